// KVNode: the persistent base of everything that has a place in a scene. A named node with an
// optional transform controller, a parent link, an ordered list of children that it usually owns,
// two ownership flags and a life span. Objects, cameras, lights and flocks derive from it and
// override some of the node operations below (slots 13 to 32, in this order).
#pragma once

#include "engine/anim/KVQuat.h"
#include "engine/anim/KVTransformController.h"
#include "engine/anim/Matrix.h"
#include "engine/anim/Point.h"
#include "engine/scene/StartBudget.h"
#include "kit/KitString.h"
#include "kit/RWOrdered.h"
#include "persistence/RWCollectable.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class OwnedParts;
class KVNode;
class KVWorker;

// What the visibility pass hands down the node tree: the current camera's view.
struct CullView {
    Point eye;            // camera position in world coordinates
    Point direction;      // unit viewing direction in world coordinates
    float cosFov = 1.0f;  // cosine of the field of view
    float cosFovSquared = 1.0f;
    float sinFov = 0.0f;
    float farDistance = 0.0f;
};

// The list of the scene content that holds a node of a class (KVWorker::registerNode).
enum class ContentList { None, Objects, Cameras, Lights, Flocks };

// A template a node keeps outside the tree and clones into it while the scene plays: a flock's
// creature, a rocket's explosion.
struct HeldTemplate {
    KVNode* node = nullptr;
    bool owned = false;        // the holder destroys it with itself
    bool clonedBelow = false;  // its clones hang below the holder (a flock's creatures); otherwise
                               // elsewhere in the tree (a rocket's explosions: from the camera or
                               // the root)
};

class KVNode : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x0465;
    static constexpr std::uint32_t kLayoutVersion = 102;
    // flags bits
    static constexpr std::uint32_t kOwnsChildren = 1;
    static constexpr std::uint32_t kOwnsController = 2;

    // How deep node trees may be, read and running (StartBudget.h): a restore that would build a
    // tree more than kMaxTreeHeight levels high, counting the templates that flocks and rockets
    // clone into the tree, is refused (depth); KVWorker keeps a running tree within
    // kMaxRunningDepth levels below the root.
    static constexpr std::uint32_t kMaxTreeHeight = budget::kMaxTreeHeight;
    static constexpr std::uint32_t kMaxRunningDepth = budget::kMaxRunningDepth;

    KitString name;
    KVTransformController* controller = nullptr;  // deleted with the node when kOwnsController
    KVNode* parent = nullptr;                     // never owned
    RWOrdered children{3};                        // KVNode*; destroyed with the node when kOwnsChildren
    std::uint32_t flags = kOwnsChildren | kOwnsController;
    float endTime = -1.0f;   // scene time after which the node has expired; -1 = never
    float startTime = 0.0f;  // subtracted from the time the node receives; neither stored nor copied

    explicit KVNode(const KitString& nodeName = KitString(), KVNode* parentNode = nullptr, float end = -1.0f);
    // Copies the controller (copy slot) and the children (copy slot), each child re-parented to the
    // new node; keeps the other's parent pointer without joining that parent's children. The new
    // node owns its children and its controller.
    KVNode(const KVNode& o);
    KVNode& operator=(const KVNode&) = delete;
    ~KVNode() override;

    // RWCollectable (slots 0 to 12)
    PERSISTENT_CLASS_DECLS
    // What the object owns and borrows, for the ownership check (persistence/OwnedParts.h).
    void ownedParts(OwnedParts& parts) const;

    // Node family (slots 13 to 32)
    // Deep clone with cloned children; the result is a plain KVNode unless a class overrides it.
    virtual KVNode* clone() const;
    // Trims the children list, rewinds every child, then the controller.
    virtual void rewind();
    // Deletes the controller if owned (null in any case); destroys the children if owned, else
    // forgets them. The flags stay.
    virtual void clear();
    virtual void reset(float t);
    virtual int isAlive(float t) const;
    // Scales the position keys of the whole subtree.
    virtual void scale(const Point& s);
    // Moves this node's own position keys only.
    virtual void translate(const Point& v);
    virtual int getPosition(Point& out) const;
    virtual int getZAxis(Point& out) const;
    virtual int getPositionAxisAngle(Point& position, Point& axis, float& angle) const;
    virtual int getPositionScaleAxisAngle(Point& position, Point& scl, Point& axis, float& angle) const;
    virtual int getPositionScaleRotation(Point& position, Point& scl, KVQuat& rotation) const;
    virtual int reservedQuery(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
    virtual int getMatrix(Matrix& out) const;
    virtual int getInverseMatrix(Matrix& out) const;
    virtual void setTransform(const Point& position, const Point& scl, const KVQuat& rotation);
    // Per-frame transform pass: the controller at local time t - startTime (not below 0), then
    // every child with that local time and the controller's matrix (or parent without controller).
    virtual int update(float t, const Matrix& parentMatrix);
    virtual int cull(float t, const CullView& view);
    virtual void rotateKeys(const KVQuat& q);
    virtual void replaceReference(RWCollectable* old, RWCollectable* replacement);

    // What the scene content asks of every node.
    // The list of the content that holds nodes of this class: none for a plain node.
    virtual ContentList contentList() const { return ContentList::None; }
    // Appends the templates this node holds to out: none for a plain node. Every walk that counts
    // what a node brings into the tree (heights, copies, textures, what a scene owns) asks here.
    virtual void heldTemplates(std::vector<HeldTemplate>& out) const { (void)out; }
    // Stops holding template t without destroying it (the caller knows the node does not own it,
    // or that it must not go).
    virtual void forgetTemplate(const KVNode* t) { (void)t; }

    // Helpers (not virtual)
    // The scene content whose tree this node hangs in, found through the parents up to the
    // content's root; null for a node outside every content's tree (or deeper than a running tree
    // may reach).
    KVWorker* world() const;
    // Levels of the tree this node heads as its last restore built it (1 without children),
    // counting the templates the node clones into the tree. Meaningful only for restored nodes.
    std::uint32_t restoredHeight() const { return restoredHeight_; }
    std::size_t childCount() const { return children.entries(); }
    KVNode* childAt(std::size_t i) const { return static_cast<KVNode*>(children(i)); }
    // Appends child and sets its parent to this node.
    void addChild(KVNode* child);
    // Removes child (by identity) from the children without deleting it; clears its parent when
    // it was this node. True when it was a child.
    bool removeChild(KVNode* child);
    bool ownsChildren() const { return (flags & kOwnsChildren) != 0; }
    bool ownsController() const { return (flags & kOwnsController) != 0; }
    // Gives the node a controller it owns; the old one is destroyed when the node owned it.
    void replaceController(KVTransformController* replacement);

protected:
    // During a restore: this node holds below (a child, or a template it clones below itself), so
    // its tree is at least one level higher than below's. Throws RWInternalErr when that would
    // exceed kMaxTreeHeight.
    void holdRestored(const KVNode& below);
    // holdRestored for every template the node holds.
    void holdRestoredTemplates();
    // What the top of a tree answers for world(): null, except for a content's root.
    virtual KVWorker* worldAtTop() const { return nullptr; }

    // The copy steps on a freshly constructed node: controller copied, children copied (or cloned
    // when cloneChildren), parent and end time and name taken over, both ownership bits set.
    void copyNodePartInto(KVNode& target, bool cloneChildren) const;

private:
    template <class In>
    static void restoreNode(KVNode& node, In& in);

    std::uint32_t restoredHeight_ = 1;
};

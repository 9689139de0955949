// KVWorker: the scene content. It holds the node tree (under an embedded root), the current
// camera, the player's flight controller, the projectile template, a background object, the
// countdown bar's controller and the lists the renderer draws from and the game walks: opaque,
// alpha-tested and blended objects, cameras, lights, flocks and templates. Each frame it runs the
// transform pass, removes expired nodes, derives the view from the camera, runs the visibility
// pass and sorts the blended objects back to front; it also tests rocket hits, fires and handles
// the flocks of the game level.
//
// The lists only point at nodes of the tree; only `templates` owns its elements. A node that leaves
// the tree (expiry, detachNode) leaves every list, and the content forgets any of its pointers that
// referred into the removed subtree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/anim/FrameWork.h"
#include "engine/anim/Matrix.h"
#include "engine/anim/Point.h"
#include "engine/scene/FillEstimate.h"
#include "engine/scene/KVNode.h"
#include "engine/scene/StartBudget.h"
#include "kit/KitString.h"
#include "kit/RWOrdered.h"
#include "persistence/RWCollectable.h"

class OwnedParts;
class CountdownController;
class FlockNode;
class KVCamera;
class KVObject;
class KVTransformController;
class ProjectileObject;
class SceneHost;
class SteeredController;

class KVWorker : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x0478;
    static constexpr std::uint32_t kLayoutVersion = 107;
    // sortMode values
    static constexpr int kSortByDepth = 0;
    static constexpr int kSortByTexture = 1;

    // The bounds of the start budget (StartBudget.h, where each is reasoned): what a world may make
    // while it plays. A spawn, a copy or a start past one throws Refusal, and the renderer then
    // refuses the world (SceneRenderer::start).
    static constexpr std::uint64_t kMaxCreatures = budget::kMaxCreatures;
    static constexpr std::uint64_t kMaxCloneUnits = budget::kMaxCloneUnits;
    static constexpr std::uint64_t kMaxProjectiles = budget::kMaxProjectiles;
    static constexpr std::uint64_t kMaxShotUnits = budget::kMaxShotUnits;
    static constexpr std::uint64_t kNodeUnits = budget::kNodeUnits;
    static constexpr std::uint64_t kMaxCopyUnits = budget::kMaxCopyUnits;
    static constexpr std::uint64_t kMaxFrameUnits = budget::kMaxFrameUnits;
    struct CloneCost {
        std::uint64_t units = 0;
        std::uint64_t projectiles = 0;  // objects marked as projectiles among the clones
    };
    // What one clone of top (KVNode::clone) makes; counting stops once units exceed limit.
    static CloneCost cloneCost(const KVNode* top, std::uint64_t limit = kMaxCloneUnits);
    // What one deep copy of top (copy) makes: the clone's units, the geometry and the templates of
    // the flocks and rockets in it; counting stops once units exceed limit.
    static std::uint64_t copyUnits(const KVNode* top, std::uint64_t limit = kMaxCloneUnits);
    // Objects in the draw lists marked as projectiles.
    std::uint64_t projectileCount() const;
    // The most work one frame of the content as it stands does: every node of the tree updated
    // with the lookups of its tracks, every object of the draw lists and the background drawn
    // whole (a bind and a lookup per run of faces of one texture index, its animation looked up
    // and blended), every flock's pairs weighed, every projectile tested against every target and
    // its faces.
    FrameWork frameWork() const;
    // The frame counts of the scene's textures, by which frameWork counts the lookup of each bind
    // (a texture it was not told of counts as a still one: an object's texture list may name what
    // is not the scene's). The renderer tells it at every start.
    void noteTextures(const RWOrdered& textures);
    // What the world's faces can cover on screen (FillEstimate.h), estimated when its flocks
    // started, its roaming part brought up to date at every later spawn; a world past
    // fill::kMaxScreens is refused, and the gun does not fire while a shot would take it past.
    const fill::Estimate& fillEstimate() const { return fill_; }

    // The root of the node tree: the nodes below it find this content through it (KVNode::world).
    class Root : public KVNode {
    public:
        explicit Root(KVWorker& content) : KVNode(KitString(), nullptr, -1.0f), content_(content) {}
        Root(const Root& o, KVWorker& content) : KVNode(o), content_(content) {}

    protected:
        KVWorker* worldAtTop() const override { return &content_; }

    private:
        KVWorker& content_;
    };

    int sortMode = kSortByDepth;
    KVCamera* camera = nullptr;                     // a node of the tree, not owned
    SteeredController* playerController = nullptr;  // not owned
    ProjectileObject* projectile = nullptr;         // an element of templates
    KVObject* background = nullptr;                 // owned here while it has no parent
    CountdownController* timerBar = nullptr;        // not owned
    CullView view;
    Root root;
    RWOrdered opaqueObjects{64};
    RWOrdered cameras{64};
    RWOrdered lights{64};
    RWOrdered flocks{64};
    RWOrdered alphaTestedObjects{5};
    RWOrdered blendedObjects{5};
    RWOrdered templates{1};  // owned
    Matrix cameraMatrix;
    Point boundsMin;
    Point boundsMax;
    int flockIndex = 0;           // not stored
    KVNode* extraNode = nullptr;  // owned; outside the tree

    KVWorker();
    // Member-wise: the root copied as a node, the lists and pointers taken over as they are (the
    // copy's lists still point at the other content's nodes).
    KVWorker(const KVWorker& o);
    KVWorker& operator=(const KVWorker&) = delete;
    ~KVWorker() override;

    // RWCollectable (slots 0 to 12)
    PERSISTENT_CLASS_DECLS
    // What the object owns and borrows, for the ownership check (persistence/OwnedParts.h).
    void ownedParts(OwnedParts& parts) const;

    // The program that shows this content, which its game objects report to (null: none); not
    // owned, not stored, not copied.
    void setHost(SceneHost* h) { host_ = h; }
    SceneHost* host() const { return host_; }
    // The host of the content whose tree node hangs in (KVNode::world), or null.
    static SceneHost* hostOf(const KVNode& node) {
        const KVWorker* w = node.world();
        return w ? w->host_ : nullptr;
    }

    // Slot 13: rewinds the tree, the templates and the background.
    virtual void rewind();

    // Deletes the background when it has no parent, the tree, the templates and extraNode, empties
    // the lists and forgets every pointer. flockIndex, cameraMatrix and view keep their values.
    void clear();

    // The per-frame pass at scene time t: transforms, expiry, view, visibility, blended sort.
    void update(float t);
    // Every projectile (hit flags 1) against every target (hit flags 0x10); once stop answers true
    // (asked before each projectile), the projectiles left are not tested.
    void collide(float t, const std::function<bool()>& stop = nullptr);
    // Clones the projectile template, adds it under the root and launches it.
    void fire(float t);
    void selectProjectile(const KitString& name);
    KVObject* findObject(const KitString& name) const;
    void setCamera(KVCamera* newCamera);
    KVTransformController* cameraController() const;
    void setPlayerController(SteeredController* controller) { playerController = controller; }
    void steerPlayer(const Point& rates, float step, float t);
    void setTimerBar(float duration, float t);
    void restartTimerBar(float t);
    // A controller about to go (a node's controller replaced during play): the player's and the
    // countdown bar's pointers into it are dropped.
    void forgetController(const KVTransformController* controller);
    // keep 0: the alpha-tested objects join the blended ones.
    void mergeAlphaTested(int keep);
    void resetAll(float t);
    void startFlocks(float t);
    void selectFlock(int index);
    void restartFlock(float t);
    // Gives a flock the template its name names after a "*" and cuts the name there. A name
    // without "*", or one that names no object of the lists, leaves the flock without a template.
    void attachTemplate(FlockNode* flock);

    // Hangs node (with its subtree) below parent (the root when null) and registers it. A node
    // that would reach more than KVNode::kMaxRunningDepth levels below the root hangs from the
    // root instead.
    void addNode(KVNode* node, KVNode* parent);
    KVNode* detachNode(KVNode* node);
    void registerNode(KVNode* node);
    void registerTree(KVNode* node);
    // Removes the node from every list that holds it.
    void unregisterNode(KVNode* node);
    void unregisterTree(KVNode* node);

    // The in-place list sort with the key of mode (kSortByDepth, kSortByTexture); sets sortMode.
    void sortList(RWOrdered& list, int mode);

private:
    PERSISTENT_CONTENTS_TEMPLATES
    template <class In>
    void restoreFields(In& in, unsigned version);
    SceneHost* host_ = nullptr;
    // Expiry below node at time t.
    void removeExpired(KVNode* node, float t);
    // Clears every member pointer that refers into the subtree of node; called before the subtree
    // leaves the lists, so that the camera can be replaced by the one that follows it in `cameras`.
    void forgetSubtree(KVNode* node);
    // The same for a set of nodes that leave together.
    void forgetNodes(const std::vector<KVNode*>& nodes);
    // The flock takes its creatures as its own, spawns and places them at t; they join the lists.
    void spawnFlock(FlockNode* flock, float t);
    // After a restore: the lists hold only nodes of the tree of their kind, or they are rebuilt
    // from the tree; pointer members that do not lie where their role puts them are dropped.
    void checkRestoredLists();
    void adoptParentless();
    float sortKey(RWCollectable* element) const;
    void quickSort(RWOrdered& list, std::ptrdiff_t lo, std::ptrdiff_t hi);
    // The start bounds: what each flock's last spawn made (flocks that made creatures only), and
    // the sums over them.
    struct SpawnShare {
        const FlockNode* flock;
        std::uint64_t creatures;
        std::uint64_t units;
    };
    void forgetSpawns();
    void releaseSpawnShare(const FlockNode* flock);
    // The budget's checks of a start, a spawn and a copy (StartBudget.cpp); each throws Refusal
    // past a bound, before anything is cloned or copied.
    // The flock's new share, once its old one went: the creatures it is to make (0: none).
    std::uint64_t reserveSpawn(FlockNode* flock);
    // The creatures a spawn made after the start bring the roaming part of the fill estimate up to date.
    void checkSpawnFill();
    // A copy of found for a flock's template, counted with the copies made since the flocks started.
    void reserveCopy(const KVNode* found);
    // The world as its flocks started: its projectiles, the work of a frame, the fill estimate.
    void checkStart();
    // True when a shot of the projectile keeps within the bounds of the clones, the projectiles and
    // the fill (the work of the frame is checked once the shot is in the tree).
    bool shotFits() const;
    std::vector<SpawnShare> spawnShares_;
    std::uint64_t spawnedCreatures_ = 0;
    std::uint64_t spawnedUnits_ = 0;
    std::uint64_t copiedUnits_ = 0;  // what the templates copied since the flocks started cost
    std::unordered_map<const RWCollectable*, std::size_t> textureFrames_;  // noteTextures
    fill::Estimate fill_;
    bool startingFlocks_ = false;  // startFlocks runs: the spawns it makes are estimated with it
    // Shots of the gun that may show: projectiles in flight and explosions.
    std::uint64_t shotsShowing() const;
    // While the flocks start: the objects of the three object lists by name, in findObject's order,
    // kept up to date as the lists change, so that each flock finds its template in O(log n).
    class ObjectNames;
    std::unique_ptr<ObjectNames> objectNames_;
    // While the flocks start: the templates taken out of the tree, whose entries in the lists and in
    // their parents' children go together once every flock has its template (a pass over each list,
    // where taking them out one by one would take a pass each).
    struct Taking;
    std::unique_ptr<Taking> taking_;
    // Takes a template found by name out of the tree (detachNode, or deferred as above).
    void takeOut(KVNode* node);
    void finishTaking();
};

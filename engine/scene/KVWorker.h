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
#include <vector>

#include "engine/anim/Matrix.h"
#include "engine/anim/Point.h"
#include "engine/scene/KVNode.h"
#include "kit/KitString.h"
#include "kit/RWOrdered.h"
#include "persistence/RWCollectable.h"

class KVCamera;
class KVFlightController;
class KVFlock;
class KVObject;
class KVRocket;
class KVTimerBarController;
class KVTransformController;

class KVWorker : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x0478;
    static constexpr std::uint32_t kLayoutVersion = 107;
    // sortMode values
    static constexpr int kSortByDepth = 0;
    static constexpr int kSortByTexture = 1;

    int sortMode = kSortByDepth;
    KVCamera* camera = nullptr;                       // a node of the tree, not owned
    KVFlightController* playerController = nullptr;  // not owned
    KVRocket* projectile = nullptr;                   // an element of templates
    KVObject* background = nullptr;                   // owned here while it has no parent
    KVTimerBarController* timerBar = nullptr;         // not owned
    CullView view;
    KVNode root;
    RWOrdered opaqueObjects{64};
    RWOrdered cameras{64};
    RWOrdered lights{64};
    RWOrdered flocks{64};
    RWOrdered alphaTestedObjects{5};
    RWOrdered blendedObjects{5};
    RWOrdered templates{1};                           // owned
    Matrix cameraMatrix;
    Point boundsMin;
    Point boundsMax;
    int flockIndex = 0;                               // not stored
    KVNode* extraNode = nullptr;                      // owned; outside the tree

    KVWorker();
    // Member-wise: the root copied as a node, the lists and pointers taken over as they are (the
    // copy's lists still point at the other content's nodes).
    KVWorker(const KVWorker& o);
    KVWorker& operator=(const KVWorker&) = delete;
    ~KVWorker() override;

    // RWCollectable (slots 0 to 12)
    PERSISTENT_CLASS_DECLS

    // Slot 13: rewinds the tree, the templates and the background.
    virtual void rewind();

    // Deletes the background when it has no parent, the tree, the templates and extraNode, empties
    // the lists and forgets every pointer. flockIndex, cameraMatrix and view keep their values.
    void clear();

    // The per-frame pass at scene time t: transforms, expiry, view, visibility, blended sort.
    void update(float t);
    // Every projectile (hit flags 1) against every target (hit flags 0x10).
    void collide(float t);
    // Clones the projectile template, adds it under the root and launches it.
    void fire(float t);
    void selectProjectile(const KitString& name);
    KVObject* findObject(const KitString& name) const;
    void setCamera(KVCamera* newCamera);
    KVTransformController* cameraController() const;
    void setPlayerController(KVFlightController* controller) { playerController = controller; }
    void steerPlayer(const Point& rates, float step, float t);
    void setTimerBar(float duration, float t);
    void restartTimerBar(float t);
    // keep 0: the alpha-tested objects join the blended ones.
    void mergeAlphaTested(int keep);
    void resetAll(float t);
    void startFlocks(float t);
    void selectFlock(int index);
    void restartFlock(float t);
    // Gives a flock the template its name names after a "*" and cuts the name there. A name
    // without "*", or one that names no object of the lists, leaves the flock without a template.
    void attachTemplate(KVFlock* flock);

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
    // Expiry below node at time t.
    void removeExpired(KVNode* node, float t);
    // Clears every member pointer that refers into the subtree of node; called before the subtree
    // leaves the lists, so that the camera can be replaced by the one that follows it in `cameras`.
    void forgetSubtree(KVNode* node);
    // The same for a set of nodes that leave together.
    void forgetNodes(const std::vector<KVNode*>& nodes);
    // The flock takes its creatures as its own, spawns and places them at t; they join the lists.
    void spawnFlock(KVFlock* flock, float t);
    // After a restore: the lists hold only nodes of the tree of their kind, or they are rebuilt
    // from the tree; pointer members that do not lie where their role puts them are dropped.
    void checkRestoredLists();
    void adoptParentless();
    float sortKey(RWCollectable* element) const;
    void quickSort(RWOrdered& list, std::ptrdiff_t lo, std::ptrdiff_t hi);
};

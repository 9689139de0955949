/*
 * Implements the tree of nodes that a scene is built from: ownership, copying, persistence, and
 * the passes that walk from a node to its children. The two ownership bits in flags decide whether
 * clear, which the destructor also runs, deletes or merely forgets the controller and the
 * children. An update pass hands each child its parent's local time and matrix, so start times and
 * transforms accumulate down the tree. Restoring rebuilds the parent links and measures the tree's
 * height from the bottom up, refusing trees that are too high.
 */
#include "engine/scene/KVNode.h"

#include "engine/anim/FrameWork.h"
#include "persistence/RestoreOwnership.h"
#include "kit/KitErrors.h"
#include "persistence/ContentsIo.h"
#include "persistence/ObjectRecords.h"
#include "persistence/OwnedParts.h"

KVNode::KVNode(const KitString& nodeName, KVNode* parentNode, float end)
    : name(nodeName), parent(parentNode), endTime(end) {}

KVNode::KVNode(const KVNode& o) : RWCollectable(o) { o.copyNodePartInto(*this, false); }

// Derived parts are already gone here, so only the node's own version of clear can run.
KVNode::~KVNode() { KVNode::clear(); }

// The replacement must not be the current controller, because an owned one is deleted before the
// new pointer is stored. Null is accepted and leaves the node without a transform.
void KVNode::replaceController(KVTransformController* replacement) {
    if (controller && ownsController()) delete controller;
    controller = replacement;
    flags |= kOwnsController;
}

void KVNode::copyNodePartInto(KVNode& target, bool cloneChildren) const {
    // Named with its class so that an override in the target's class does not run.
    target.KVNode::clear();
    target.controller = controller ? static_cast<KVTransformController*>(controller->copy()) : nullptr;
    target.flags |= kOwnsController;
    target.parent = parent;
    target.endTime = endTime;
    for (std::size_t i = 0; i < children.entries(); ++i) {
        const KVNode* child = childAt(i);
        if (!child) continue;
        KVNode* c = nullptr;
        if (cloneChildren) {
            c = child->clone();
        } else {
            // The copy slot keeps the child's class, while clone yields a plain KVNode unless
            // overridden. A copy that turns out not to be a node is deleted, since no list would
            // own it.
            RWCollectable* copied = child->copy();
            c = dynamic_cast<KVNode*>(copied);
            if (!c) delete copied;
        }
        if (c) {
            // The copied child still carries its source's parent pointer, so it must be redirected
            // to the new node.
            c->parent = &target;
            target.children.insert(c);
        }
    }
    // The new node owns what it copied.
    target.flags = kOwnsChildren | kOwnsController;
    target.name = name;
}

// ---- RWCollectable -------------------------------------------------------------------------

PERSISTENT_CLASS_DEFS(KVNode)

std::uint32_t KVNode::storedSize() const {
    // The three 4-byte terms are the version, flags and endTime; the rest follows the fields
    // written by saveContents.
    SizeScope scope(this);
    return 4 + RWCollectable::storedSize() + name.storedSize() + recordSizeOf(controller) + recordSizeOf(parent) + 4 +
           children.recordSize() + 4;
}

// Both overloads write the same field order, and restoreNode reads either form, so a layout change
// must be made in all three places.
void KVNode::saveContents(VirtualOutStream& s) const {
    insertUnsigned(s, kLayoutVersion);
    RWCollectable::saveContents(s);
    name.saveContents(s);
    savePointer(s, controller);
    savePointer(s, parent);
    s.writeUInt(flags);
    children.saveObject(s);
    s.writeFloat(endTime);
}

void KVNode::saveContents(BinaryFile& f) const {
    insertUnsigned(f, kLayoutVersion);
    RWCollectable::saveContents(f);
    name.saveContents(f);
    savePointer(f, controller);
    savePointer(f, parent);
    f.writeUInt(flags);
    children.saveObject(f);
    f.writeFloat(endTime);
}

void KVNode::holdRestored(const KVNode& below) {
    // Tested before adding the level: a part already at the maximum height would put this node one
    // above it.
    if (below.restoredHeight_ >= kMaxTreeHeight) budget::refuseTreeHeight("a node tree");
    // The highest part decides: parts of heights 1 and 3 give this node height 4.
    if (below.restoredHeight_ + 1 > restoredHeight_) restoredHeight_ = below.restoredHeight_ + 1;
}

void KVNode::holdRestoredTemplates() {
    std::vector<HeldTemplate> held;
    heldTemplates(held);
    for (const HeldTemplate& t : held)
        if (t.node) holdRestored(*t.node);
}

KVWorker* KVNode::world() const {
    const KVNode* top = this;
    // The step limit also ends the climb if the parent links form a loop; a node that still has a
    // parent afterwards counts as outside any scene.
    for (std::uint32_t steps = 0; top->parent && steps < kMaxRunningDepth; ++steps) top = top->parent;
    return top->parent ? nullptr : top->worldAtTop();
}

template <class In>
void KVNode::restoreNode(KVNode& node, In& in) {
    // Emptied before anything is read, so a refused version leaves a node without controller or
    // children.
    node.KVNode::clear();
    node.restoredHeight_ = 1;
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, contentsio::KnownVersions::range(100, KVNode::kLayoutVersion))) return;
    // While the members are read the node owns what it reads (claimed below), so an exception
    // that leaves this restore frees exactly the objects the node has claimed or created.
    node.flags = KVNode::kOwnsChildren | KVNode::kOwnsController;
    node.RWCollectable::restoreContents(in);
    node.name.restoreContents(in);
    if (!contentsio::ok(in)) return;
    restoreOwnedPointer(in, node.controller);
    if (!contentsio::ok(in)) return;
    restoreBorrowedPointer(in, node.parent);
    if (!contentsio::ok(in)) return;
    unsigned storedFlags = 0;
    extractUnsigned(in, storedFlags);
    if (!contentsio::ok(in)) return;
    // Null entries are dropped; every other entry must be a node this node can own.
    restoreOwnedList<KVNode>(in, node.children, true);
    // No null check is needed, because the list restore dropped null entries.
    for (std::size_t i = 0; i < node.childCount(); ++i) node.childAt(i)->parent = &node;
    // The children were read whole (a node still being read cannot be claimed), so their heights
    // are known: the bound is checked here, before the tree can grow any deeper.
    for (std::size_t i = 0; i < node.childCount(); ++i) node.holdRestored(*node.childAt(i));
    // Versions before 102 always own both. A stored value that disowns a part read here is not
    // kept for that part: the node has claimed it, and nobody else may free it.
    std::uint32_t flags = version >= 102 ? storedFlags : (KVNode::kOwnsChildren | KVNode::kOwnsController);
    // Stored flags of 0 with a controller and children present become 3; with neither present they
    // stay 0.
    if (node.controller) flags |= KVNode::kOwnsController;
    if (node.childCount() > 0) flags |= KVNode::kOwnsChildren;
    // Set before the stream is checked, so ownership is settled even if reading the list failed.
    node.flags = flags;
    if (!contentsio::ok(in)) return;
    // Version 100 has no end time, so such nodes never expire.
    if (version >= 101) {
        float end = -1.0f;
        in.readFloat(end);
        if (!!contentsio::ok(in)) node.endTime = end;
    } else {
        node.endTime = -1.0f;
    }
}

void KVNode::restoreContents(VirtualInStream& s) { restoreNode(*this, s); }
void KVNode::restoreContents(BinaryFile& f) { restoreNode(*this, f); }

// ---- Node family ---------------------------------------------------------------------------

KVNode* KVNode::clone() const {
    KVNode* n = new KVNode();
    copyNodePartInto(*n, true);
    return n;
}

void KVNode::rewind() {
    children.resize(children.entries());
    for (std::size_t i = 0; i < childCount(); ++i)
        if (KVNode* c = childAt(i)) c->rewind();
    if (controller) controller->rewind();
}

void KVNode::clear() {
    if (ownsController()) delete controller;
    controller = nullptr;
    if (ownsChildren())
        children.clearAndDestroy();
    else
        children.clear();
}

void KVNode::reset(float t) {
    for (std::size_t i = 0; i < childCount(); ++i)
        if (KVNode* c = childAt(i)) c->reset(t);
}

// The end time itself still counts as alive: with endTime 5, t = 5 gives 1 and t = 5.1 gives 0.
// The test for -1 is needed because any t from 0 on lies past it.
int KVNode::isAlive(float t) const { return (endTime == -1.0f || !(t > endTime)) ? 1 : 0; }

void KVNode::scale(const Point& s) {
    if (controller) controller->scalePositionKeys(s);
    // Children's positions are relative to this node, so their keys must be scaled too; translate
    // can leave them alone because they follow the parent's matrix.
    for (std::size_t i = 0; i < childCount(); ++i)
        if (KVNode* c = childAt(i)) c->scale(s);
}

void KVNode::translate(const Point& v) {
    if (controller) controller->translatePositionKeys(v);
}

int KVNode::getPosition(Point& out) const {
    if (!controller) return 0;
    // This is the position track's current value, not a position taken from the matrix.
    out = controller->position.value;
    return 1;
}

int KVNode::getZAxis(Point& out) const {
    if (!controller) return 0;
    const Matrix& m = controller->matrix;
    // Elements 8 to 10 are the third column in OpenGL's matrix order. They are not normalised
    // here, so the vector need not have unit length.
    out = Point(m.m[8], m.m[9], m.m[10]);
    return 1;
}

int KVNode::getPositionAxisAngle(Point& position, Point& axis, float& angle) const {
    if (!controller) return 0;
    Point scratchScale;
    KVQuat scratchRotation;
    const int r = controller->getPositionScaleRotation(position, scratchScale, scratchRotation);
    // Axis and angle are written only on success, so callers must check the result before using
    // them.
    if (r) scratchRotation.toAxisAngle(axis, angle);
    return r;
}

int KVNode::getPositionScaleAxisAngle(Point& position, Point& scl, Point& axis, float& angle) const {
    if (!controller) return 0;
    KVQuat scratchRotation;
    const int r = controller->getPositionScaleRotation(position, scl, scratchRotation);
    if (r) scratchRotation.toAxisAngle(axis, angle);
    return r;
}

int KVNode::getPositionScaleRotation(Point& position, Point& scl, KVQuat& rotation) const {
    if (!controller) return 0;
    return controller->getPositionScaleRotation(position, scl, rotation);
}

int KVNode::reservedQuery(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return 0; }

int KVNode::getMatrix(Matrix& out) const {
    if (!controller) return 0;
    out = controller->matrix;
    return 1;
}

int KVNode::getInverseMatrix(Matrix& out) const {
    if (!controller) return 0;
    return controller->getInverseMatrix(out);
}

// Sets the tracks' current values without touching their keys or the matrix; getMatrix called
// right afterwards still returns the earlier matrix.
void KVNode::setTransform(const Point& position, const Point& scl, const KVQuat& rotation) {
    if (!controller) return;
    controller->position.value = position;
    controller->scale.value = scl;
    controller->rotation.value = rotation;
}

int KVNode::update(float t, const Matrix& parentMatrix) {
    ++frameTally.nodes;
    // With startTime 2, t = 5 gives local time 3, and a child with startTime 1 then runs at 2.
    // Before its start a node is held at time 0.
    float local = t - startTime;
    if (local < 0.0f) local = 0.0f;
    Matrix handed = parentMatrix;
    int result = 0;
    if (controller) {
        result = controller->update(local, parentMatrix);
        handed = controller->matrix;
    }
    for (std::size_t i = 0; i < childCount(); ++i)
        if (KVNode* c = childAt(i)) c->update(local, handed);
    // The result is the controller's alone; what the children return is dropped.
    return result;
}

int KVNode::cull(float t, const CullView& view) {
    for (std::size_t i = 0; i < childCount(); ++i)
        if (KVNode* c = childAt(i)) c->cull(t, view);
    return 1;
}

void KVNode::rotateKeys(const KVQuat& q) {
    if (controller) controller->rotateKeys(q);
    for (std::size_t i = 0; i < childCount(); ++i)
        if (KVNode* c = childAt(i)) c->rotateKeys(q);
}

// A plain node compares none of its own pointers; it passes the request down for overriding
// classes to act on.
void KVNode::replaceReference(RWCollectable* old, RWCollectable* replacement) {
    for (std::size_t i = 0; i < childCount(); ++i)
        if (KVNode* c = childAt(i)) c->replaceReference(old, replacement);
}

// ---- Helpers -------------------------------------------------------------------------------

void KVNode::addChild(KVNode* child) {
    if (!child) return;
    child->parent = this;
    children.insert(child);
}

bool KVNode::removeChild(KVNode* child) {
    // The list gives up the child without deleting it, so the caller becomes responsible for it.
    if (!child || !children.removeReference(child)) return false;
    // A child already added to another node keeps its new parent link.
    if (child->parent == this) child->parent = nullptr;
    return true;
}

void KVNode::ownedParts(OwnedParts& parts) const {
    parts.name(name);
    if (ownsController())
        parts.owned(controller, "controller");
    else
        parts.borrowed(controller, "controller");
    parts.borrowed(parent, "parent");
    if (ownsChildren())
        parts.ownedList<KVNode>(children, "children", false);
    else
        parts.borrowedList<KVNode>(children, "children");
    // Templates live outside the children list, so they are reported separately, each with its own
    // ownership.
    std::vector<HeldTemplate> held;
    heldTemplates(held);
    for (const HeldTemplate& t : held) {
        if (t.owned)
            parts.owned(t.node, "template");
        else
            parts.borrowed(t.node, "template");
    }
}

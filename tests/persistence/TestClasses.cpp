/*
 * Saves and restores a tree of nodes and a time-ordered key, each through a stream and through a
 * binary file with the same field order. Restoring a node first drops what it holds, then checks
 * the version, reads the fields and claims the list and its elements for this node. The destructor
 * shares that release step, and the ownsNothing flag decides for all nodes whether it deletes or
 * merely forgets. Registration links the class ids to their creators and to the list of parts a
 * node owns.
 */
#include "TestClasses.h"

#include "persistence/OwnedParts.h"

namespace testclasses {

bool TestNode::ownsNothing = false;
std::atomic<int> TestNode::liveCount{0};

TestNode::TestNode() { ++liveCount; }

TestNode::TestNode(const char* n, float w) : weight(w), name(n) { ++liveCount; }

TestNode::~TestNode() {
    // Runs before the count goes down; the nodes it deletes lower liveCount in their own
    // destructors.
    release();
    --liveCount;
}

// Leaves the node with a null controller and no children in both branches, so it can run again, as
// it does when a restored node is later destroyed. The parent is borrowed and stays untouched.
void TestNode::release() {
    if (ownsNothing) {
        controller = nullptr;
        children.clear();
        return;
    }
    delete controller;
    controller = nullptr;
    children.clearAndDestroy();
}

// The child must not be null and must not belong to another node, because release destroys each
// element of the list.
TestNode* TestNode::add(TestNode* child) {
    child->parent = this;
    children.append(child);
    return child;
}

std::uint32_t TestNode::storedSize() const {
    // The two fours are the version and the weight. The sum has to follow saveContents field by
    // field, so a field added there needs its size added here.
    return 4 + RWCollectable::storedSize() + 4 + name.storedSize() + recordSizeOf(controller) + recordSizeOf(parent) +
           children.recordSize();
}

void TestNode::saveContents(VirtualOutStream& s) const {
    insertUnsigned(s, kVersion);
    RWCollectable::saveContents(s);
    s.writeFloat(weight);
    name.saveContents(s);
    // Both pointers are written the same way; which one is owned is decided on reading, by the
    // Ownership::Owned argument.
    savePointer(s, controller);
    savePointer(s, parent);
    children.saveObject(s);
}

void TestNode::saveContents(BinaryFile& f) const {
    insertUnsigned(f, kVersion);
    RWCollectable::saveContents(f);
    f.writeFloat(weight);
    name.saveContents(f);
    savePointer(f, controller);
    savePointer(f, parent);
    children.saveObject(f);
}

void TestNode::restoreContents(VirtualInStream& s) {
    // Without this, reading over a node in use would lose the objects its pointers held.
    release();
    unsigned version = 0;
    extractUnsigned(s, version);
    // After a failed read, version may still be 0, which would pass the check below, so the stream
    // state is tested first.
    if (!s.good()) return;
    if (version > kVersion) {
        markNewerVersion(s);
        return;
    }
    RWCollectable::restoreContents(s);
    s.readFloat(weight);
    name.restoreContents(s);
    restoreTypedPointer(s, controller, Ownership::Owned);
    restoreTypedPointer(s, parent);
    restoreObject(s, &children);
    // The list is the node's own member: claimed first (unless an earlier read of this node did),
    // so that it cannot list itself.
    claimOwnershipIfFree(&children);
    claimOwnedElements(children);
}

void TestNode::restoreContents(BinaryFile& f) {
    release();
    unsigned version = 0;
    extractUnsigned(f, version);
    if (f.atEnd() || f.hasError()) return;
    if (version > kVersion) {
        markNewerVersion(f);
        return;
    }
    RWCollectable::restoreContents(f);
    f.readFloat(weight);
    name.restoreContents(f);
    restoreTypedPointer(f, controller, Ownership::Owned);
    restoreTypedPointer(f, parent);
    restoreObject(f, &children);
    // The list is the node's own member: claimed first (unless an earlier read of this node did),
    // so that it cannot list itself.
    claimOwnershipIfFree(&children);
    claimOwnedElements(children);
}

int TestKey::compare(const RWCollectable* other) const {
    auto* k = dynamic_cast<const TestKey*>(other);
    if (!k) return RWCollectable::compare(other);
    // Times come from the data: a NaN or a huge difference must not overflow the conversion.
    const double d = (static_cast<double>(time) - static_cast<double>(k->time)) * 100.0;
    // Only a NaN differs from itself.
    if (!(d == d)) return 0;
    if (d >= 2147483647.0) return 2147483647;
    if (d <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(d);
}

std::uint32_t TestKey::hash() const {
    const double h = static_cast<double>(time) * 100.0;
    if (!(h == h) || h >= 4294967295.0 || h <= -2147483648.0) return 0;
    // A negative time goes through a signed 64-bit value because converting it straight to
    // unsigned is undefined: -0.5 gives -50, then 4294967246.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(h));
}

void TestKey::saveContents(VirtualOutStream& s) const {
    insertUnsigned(s, kVersion);
    s.writeFloat(time);
    s.writeFloat(value);
}

void TestKey::saveContents(BinaryFile& f) const {
    insertUnsigned(f, kVersion);
    f.writeFloat(time);
    f.writeFloat(value);
}

void TestKey::restoreContents(VirtualInStream& s) {
    unsigned version = 0;
    extractUnsigned(s, version);
    s.readFloat(time);
    s.readFloat(value);
}

void TestKey::restoreContents(BinaryFile& f) {
    unsigned version = 0;
    extractUnsigned(f, version);
    f.readFloat(time);
    f.readFloat(value);
}

void registerTestClasses() {
    registerKitClasses();
    registerClass(createInstance<TestNode>, kNodeId, "TestNode");
    registerClass(createInstance<TestKey>, kKeyId, "TestKey");
    registerClass(createInstance<TestNamed>, kNamedId, kNamedName);
    registerParts(kNodeId, [](const RWCollectable& object, OwnedParts& parts) {
        if (const auto* node = dynamic_cast<const TestNode*>(&object)) node->ownedParts(parts);
    });
}

// Names the same two things that release deletes, so the two must change together.
void TestNode::ownedParts(OwnedParts& parts) const {
    parts.name(name);
    parts.owned(controller, "controller");
    parts.ownedList<RWCollectable>(children, "children");  // of any class
}

}  // namespace testclasses

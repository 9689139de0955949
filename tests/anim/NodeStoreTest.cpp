// Stored form of KVNode: bytes, legacy layouts, round trips and damaged data.
#include "StoreSupport.h"

#include "engine/scene/KVNode.h"
#include "engine/scene/SceneClasses.h"

#include <gtest/gtest.h>

#include <memory>

using namespace animtest;

namespace {

class NodeStore : public testing::Test {
protected:
    // Runs once, before the first test of the suite. Nested objects are created from the class id
    // in the data, so the classes must be registered before anything is restored.
    static void SetUpTestSuite() { registerSceneClasses(); }
};

const Encoding kBoth[] = {Encoding::Stream, Encoding::File};

// Stream form of a name: outer length, then the counted body.
B& streamName(B& b, const char* s) {
    const auto n = static_cast<std::uint32_t>(std::strlen(s));
    // For "ab" this writes 2, 2 and then the two characters, without a terminating zero.
    b.u32(n).u32(n);
    for (std::uint32_t i = 0; i < n; ++i) b.ch(s[i]);
    return b;
}

// The file form has a single length: "ab" takes 4 + 2 bytes here, against 4 + 4 + 2 in a stream.
B& fileName(B& b, const char* s) {
    const auto n = static_cast<std::uint32_t>(std::strlen(s));
    b.u32(n);
    for (std::uint32_t i = 0; i < n; ++i) b.ch(s[i]);
    return b;
}

// A small stream-encoded node of the given version: name "n", no controller, no parent,
// stored flags, no children, and (from 101) the end time.
Bytes legacyStreamNode(std::uint32_t version, std::uint32_t flags, float endTime) {
    B b;
    b.open(0x0465).u32(version);
    streamName(b, "n");
    b.nil().nil().u32(flags).open(0x8028).u32(0).close();
    // Version 100 ends after the child list, so the endTime argument has no effect there.
    if (version >= 101) b.f32(endTime);
    b.close();
    return b;
}

Bytes legacyFileNode(std::uint32_t version, std::uint32_t flags, float endTime) {
    B b;
    // The magic stands once at the start of a file; nested objects go without it. File records
    // also have no closing mark, so a reader finds the end only by knowing the layout of the
    // version.
    b.magic().u16(0x0465).u32(version);
    fileName(b, "n");
    b.fileNil().fileNil().u32(flags).u16(0x8028).u32(0);
    if (version >= 101) b.f32(endTime);
    return b;
}

Bytes legacyNode(Encoding e, std::uint32_t version, std::uint32_t flags, float endTime) {
    return e == Encoding::Stream ? legacyStreamNode(version, flags, endTime) : legacyFileNode(version, flags, endTime);
}

// root "root" with a controller and two children; the second child has a child of its own.
std::unique_ptr<KVNode> sampleTree() {
    auto root = std::make_unique<KVNode>("root");
    // The node takes over its controller and its children, so only the root needs a smart pointer.
    root->controller = new KVTransformController();
    root->controller->addPositionKey(Point(1, 2, 3), 0);
    root->controller->addPositionKey(Point(3, 2, 1), 2);
    root->controller->addRotationKey(KVQuat(Point(0, 1, 0), 45), 1);
    auto* a = new KVNode("a", nullptr, 9.5f);
    auto* b = new KVNode("b");
    b->controller = new KVTransformController();
    // A value without any keys, next to the keyed tracks of the root's controller.
    b->controller->position.value = Point(0, 5, 0);
    root->addChild(a);
    root->addChild(b);
    // A grandchild makes the stored tree two levels deep, so parent references other than to the
    // root occur too.
    b->addChild(new KVNode("b1"));
    return root;
}

}  // namespace

TEST_F(NodeStore, SmallNodeBytes) {
    KVNode n("ab");
    B stream;
    stream.open(0x0465).u32(102);
    // A new node has flags 3 and end time -1, and its empty child list is still written as a
    // record with count 0.
    streamName(stream, "ab").nil().nil().u32(3).open(0x8028).u32(0).close().f32(-1).close();
    EXPECT_EQ(hex(streamBytes(n)), hex(stream));
    B file;
    file.magic().u16(0x0465).u32(102);
    fileName(file, "ab").fileNil().fileNil().u32(3).u16(0x8028).u32(0).f32(-1);
    EXPECT_EQ(hex(fileBytes(n)), hex(file));
    // recordSize counts the whole file form, magic included.
    EXPECT_EQ(n.recordSize(), file.get().size());
    // storedSize = 4 + (4 + 2) + 6 + 6 + 4 + (2 + 4) + 4
    EXPECT_EQ(n.storedSize(), 36u);
}

TEST_F(NodeStore, ParentIsABackReference) {
    KVNode root("r");
    root.addChild(new KVNode("c"));
    B file;
    file.magic().u16(0x0465).u32(102);
    fileName(file, "r").fileNil().fileNil().u32(3).u16(0x8028).u32(1);
    file.u16(0x0465).u32(102);
    // The parent goes out as a reference to object 1, the root, since numbering starts at 1.
    // Written in full it would lead back to this child without end.
    fileName(file, "c").fileNil().fileRef(1).u32(3).u16(0x8028).u32(0).f32(-1);
    // The root's own end time comes last, after the whole child list.
    file.f32(-1);
    EXPECT_EQ(hex(fileBytes(root)), hex(file));
}

TEST_F(NodeStore, RoundTripGivesIdenticalBytes) {
    const auto tree = sampleTree();
    // Saves a tree that has already been run, so state left by update is present when the bytes
    // are compared.
    tree->update(0.5f, Matrix());
    for (Encoding e : kBoth) {
        SCOPED_TRACE(name(e));
        KVNode fresh;
        expectRoundTrip(e, *tree, fresh);
        ASSERT_EQ(fresh.childCount(), 2u);
        // The parent must be the restored node itself, not the one in the tree that was saved.
        EXPECT_EQ(fresh.childAt(0)->parent, &fresh);
        EXPECT_EQ(fresh.childAt(0)->endTime, 9.5f);
        EXPECT_EQ(fresh.childAt(1)->childAt(0)->parent, fresh.childAt(1));
        ASSERT_NE(fresh.controller, nullptr);
        EXPECT_EQ(fresh.controller->position.keyCount(), 2u);
        EXPECT_EQ(fresh.childAt(1)->controller->position.value, Point(0, 5, 0));
    }
}

TEST_F(NodeStore, LegacyVersions) {
    struct Case {
        std::uint32_t version, storedFlags;
        float storedEnd;
        std::uint32_t flags;
        float endTime;
    } cases[] = {
        {100, 0, 0, 3, -1},   // flags forced to 3, no end time stored
        {100, 1, 0, 3, -1},
        {101, 0, 7.5f, 3, 7.5f},  // flags forced to 3, end time read
        {102, 3, 7.5f, 3, 7.5f},
        {102, 2, 4, 2, 4},  // the current layout keeps the stored flags
    };
    for (const Case& c : cases) {
        for (Encoding e : kBoth) {
            SCOPED_TRACE(testing::Message() << "version " << c.version << " " << name(e));
            KVNode n("", nullptr, 5);  // version 100 stores no end time: it becomes -1, not what was there
            const Restored r = restore(e, legacyNode(e, c.version, c.storedFlags, c.storedEnd), &n);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(n.name, KitString("n"));
            EXPECT_EQ(n.flags, c.flags);
            EXPECT_EQ(n.endTime, c.endTime);
        }
    }
}

TEST_F(NodeStore, UnknownVersionLeavesTheNodeEmptyAndFails) {
    // 99 and 103 are the neighbours of the known versions 100 to 102; the last has all bits set
    // and would be -1 if taken as signed.
    for (std::uint32_t version : {99u, 103u, 0xFFFFFFFFu}) {
        for (Encoding e : kBoth) {
            SCOPED_TRACE(testing::Message() << "version " << version << " " << name(e));
            KVNode n("old");
            n.controller = new KVTransformController();
            n.addChild(new KVNode("kid"));
            const Restored r = restore(e, legacyNode(e, version, 3, 1), &n);
            EXPECT_FALSE(r.ok);
            // An unknown version is reported as a failed restore without an exception, unlike an
            // object of the wrong class, which throws.
            EXPECT_FALSE(r.threw);
            EXPECT_EQ(n.controller, nullptr);  // cleared before the version was read
            EXPECT_EQ(n.childCount(), 0u);
        }
    }
}

TEST_F(NodeStore, StoredFlagsCannotDisownWhatTheNodeRead) {
    // flags 0 with a controller and a child: the node has claimed both, so it owns both
    B b;
    b.open(0x0465).u32(102);
    streamName(b, "n");
    b.open(0x0476).u32(100)
        .open(0x047B).u32(100).f32(1).f32(2).f32(3).nil().close()
        .open(0x047C).u32(100).u32(100).f32(0).f32(0).f32(0).f32(1).nil().close()
        .open(0x047B).u32(100).f32(4).f32(5).f32(6).nil().close()
        .close();
    // The parent is nil and the stored flags are 0, though a controller came before and a child
    // follows.
    b.nil().u32(0).open(0x8028).u32(1).open(0x0465).u32(102);
    streamName(b, "kid").nil().ref(1).u32(0).open(0x8028).u32(0).close().f32(-1).close();
    b.close().f32(-1).close();
    KVNode n;
    ASSERT_TRUE(restoreStream(b, &n).ok);
    // If the stored 0 were kept, the node would hold a controller and a child that it does not
    // own.
    EXPECT_EQ(n.flags, 3u);
    EXPECT_EQ(n.childAt(0)->flags, 0u);  // nothing read, nothing to own: the stored value stays
}

TEST_F(NodeStore, RestoreIntoANodeReplacesItsParts) {
    const auto tree = sampleTree();
    KVNode n("x");
    n.controller = new KVTransformController();
    n.addChild(new KVNode("old"));
    // The old controller and child must give way: the count afterwards is 2, not 3.
    ASSERT_TRUE(restoreStream(streamBytes(*tree), &n).ok);
    EXPECT_EQ(n.name, KitString("root"));
    EXPECT_EQ(n.childCount(), 2u);
}

// ---- Damaged and hostile data ----------------------------------------------------------------

namespace {

// Opens a record of the current version and leaves it open. The caller adds controller, parent,
// flags, children and end time, in that order, and closes it.
B& nodeHeader(B& b, const char* nm) {
    b.open(0x0465).u32(102);
    return streamName(b, nm);
}

Bytes emptyChildren() { return B().open(0x8028).u32(0).close(); }

}  // namespace

TEST_F(NodeStore, ControllerOfTheWrongClassFails) {
    B b;
    nodeHeader(b, "n");
    b.open(0x0465).u32(102);  // a node where the controller belongs
    streamName(b, "intruder").nil().nil().u32(3).bytes(emptyChildren()).f32(-1).close();
    // The rest of the record is well formed, so the class of the controller is the only reason to
    // fail.
    b.nil().u32(3).bytes(emptyChildren()).f32(-1).close();
    KVNode n;
    EXPECT_TRUE(restoreStream(b, &n).threw);
    // The rejected object must not stay attached to the node.
    EXPECT_EQ(n.controller, nullptr);
}

TEST_F(NodeStore, ParentOfTheWrongClassFails) {
    B b;
    nodeHeader(b, "n");
    b.nil().open(0x046B).u32(100).f32(0).f32(0).f32(0).f32(1).close();  // a KVQuat as parent
    b.u32(3).bytes(emptyChildren()).f32(-1).close();
    KVNode n;
    EXPECT_TRUE(restoreStream(b, &n).threw);
    EXPECT_EQ(n.parent, nullptr);
}

TEST_F(NodeStore, ChildOfTheWrongClassFails) {
    B b;
    nodeHeader(b, "n");
    b.nil().nil().u32(3).open(0x8028).u32(2);
    nodeHeader(b, "good").nil().ref(1).u32(3).bytes(emptyChildren()).f32(-1).close();
    b.open(0x0476).u32(100)
        .open(0x047B).u32(100).f32(1).f32(2).f32(3).nil().close()
        .open(0x047C).u32(100).u32(100).f32(0).f32(0).f32(0).f32(1).nil().close()
        .open(0x047B).u32(100).f32(4).f32(5).f32(6).nil().close()
        .close();  // a controller among the children
    b.close().f32(-1).close();
    KVNode n;
    EXPECT_TRUE(restoreStream(b, &n).threw);
    // How many children remain is left open. Those that do must be nodes, because code that walks
    // the list treats them as such.
    for (std::size_t i = 0; i < n.childCount(); ++i) EXPECT_NE(dynamic_cast<KVNode*>(n.children(i)), nullptr);
}

TEST_F(NodeStore, ForeignAndRepeatedChildrenGoOutWhereTheyStand) {
    // root (1), list (2): a (3, list 4), a rotation q1 (5), b (6, list 7), q1 again, a rotation q2
    // (8), a again, c (9, list 10). The nodes stay in their order, each once; the rotations,
    // which nothing else holds, are freed at once and leave the numbering.
    auto quat = [](B& b) { b.open(0x046B).u32(100).f32(0).f32(0).f32(0).f32(1).close(); };
    B b;
    nodeHeader(b, "root");
    // The count covers every entry, references included: a, q1, b, q1, q2, a, c.
    b.nil().nil().u32(3).open(0x8028).u32(7);
    nodeHeader(b, "a").nil().ref(1).u32(3).bytes(emptyChildren()).f32(-1).close();
    quat(b);
    nodeHeader(b, "b").nil().ref(1).u32(3).bytes(emptyChildren()).f32(-1).close();
    b.ref(5);
    quat(b);
    b.ref(3);
    nodeHeader(b, "c").nil().ref(1).u32(3).bytes(emptyChildren()).f32(-1).close();
    b.close().f32(-1).close();
    KVNode n;
    // Created before the restore so that the objects can be looked up by number afterwards.
    ReadTableGuard table;
    EXPECT_TRUE(restoreStream(b, &n).threw);
    ASSERT_EQ(n.childCount(), 3u);
    EXPECT_EQ(n.childAt(0)->name, KitString("a"));
    EXPECT_EQ(n.childAt(1)->name, KitString("b"));
    EXPECT_EQ(n.childAt(2)->name, KitString("c"));
    // The entries of freed objects are emptied, so a number cannot lead to memory that is gone.
    EXPECT_EQ(table.objectAt(5), nullptr);
    EXPECT_EQ(table.objectAt(8), nullptr);
    // Emptying 5 and 8 does not move the later numbers: c is still 9.
    EXPECT_EQ(table.objectAt(9), n.childAt(2));
    // Each object that is left has found an owner, so nothing remains to be freed apart from the
    // tree.
    EXPECT_TRUE(table.unclaimedObjects().empty());
}

TEST_F(NodeStore, ChildOwnedTwiceFails) {
    // root's children: a, and b whose children hold a again
    B b;
    nodeHeader(b, "root");
    b.nil().nil().u32(3).open(0x8028).u32(2);
    nodeHeader(b, "a").nil().ref(1).u32(3).bytes(emptyChildren()).f32(-1).close();  // index 3 (list 2)
    // b lists object 3, which the root already holds. Two owners would each delete it.
    nodeHeader(b, "b").nil().ref(1).u32(3).open(0x8028).u32(1).ref(3).close().f32(-1).close();
    b.close().f32(-1).close();
    KVNode n;
    EXPECT_TRUE(restoreStream(b, &n).threw);
}

TEST_F(NodeStore, NodeAmongItsOwnChildrenFails) {
    B b;
    nodeHeader(b, "loop");
    // The only child is a reference to object 1, the node itself. Accepted, it would own itself,
    // and a walk down the tree would not end.
    b.nil().nil().u32(3).open(0x8028).u32(1).ref(1).close().f32(-1).close();
    KVNode n;
    EXPECT_TRUE(restoreStream(b, &n).threw);
    EXPECT_EQ(n.childCount(), 0u);
}

TEST_F(NodeStore, ControllerSharedByTwoNodesFails) {
    B b;
    nodeHeader(b, "root");
    b.open(0x0476).u32(100)  // index 2
        .open(0x047B).u32(100).f32(1).f32(2).f32(3).nil().close()
        .open(0x047C).u32(100).u32(100).f32(0).f32(0).f32(0).f32(1).nil().close()
        .open(0x047B).u32(100).f32(4).f32(5).f32(6).nil().close()
        .close();
    b.nil().u32(3).open(0x8028).u32(1);
    // The kid names object 2, the root's controller, as its own. A controller has a single owner,
    // so the second claim must fail.
    nodeHeader(b, "kid").ref(2).ref(1).u32(3).bytes(emptyChildren()).f32(-1).close();
    b.close().f32(-1).close();
    KVNode n;
    EXPECT_TRUE(restoreStream(b, &n).threw);
}

TEST_F(NodeStore, ChildrenGetTheirHolderAsParent) {
    // the stored parent of the child is nil: after the restore it points at its holder
    B b;
    nodeHeader(b, "root");
    b.nil().nil().u32(3).open(0x8028).u32(1);
    nodeHeader(b, "kid").nil().nil().u32(3).bytes(emptyChildren()).f32(-1).close();
    b.close().f32(-1).close();
    KVNode n;
    ASSERT_TRUE(restoreStream(b, &n).ok);
    ASSERT_EQ(n.childCount(), 1u);
    // The holder decides, not the stored reference, so a child in the list cannot be left without
    // its parent.
    EXPECT_EQ(n.childAt(0)->parent, &n);
}

TEST_F(NodeStore, NullChildrenAreDropped) {
    B b;
    nodeHeader(b, "root");
    // The stored count of 2 includes the nil entry, so it may exceed the number of children after
    // the restore. Unlike a foreign object, a nil entry is no error.
    b.nil().nil().u32(3).open(0x8028).u32(2).nil();
    nodeHeader(b, "kid").nil().ref(1).u32(3).bytes(emptyChildren()).f32(-1).close();
    b.close().f32(-1).close();
    KVNode n;
    ASSERT_TRUE(restoreStream(b, &n).ok);
    ASSERT_EQ(n.childCount(), 1u);
    EXPECT_EQ(n.childAt(0)->name, KitString("kid"));
}

TEST_F(NodeStore, EveryTruncationFailsCleanly) {
    const auto tree = sampleTree();
    for (Encoding e : kBoth) {
        const Bytes full = save(e, *tree);
        // Covers each proper prefix, from no bytes at all to one byte short; the full length is
        // left out because it must succeed.
        for (std::size_t n = 0; n < full.size(); ++n) {
            SCOPED_TRACE(testing::Message() << name(e) << " first " << n << " bytes");
            // A new node for each cut, destroyed at the end of the pass together with whatever
            // part of the tree had been read.
            KVNode node;
            const Restored r = restore(e, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)), &node);
            // Whether the failure comes with an exception depends on where the cut falls, so only
            // the outcome is checked.
            EXPECT_FALSE(r.ok);
        }
    }
}

TEST_F(NodeStore, RegisteredUnderItsIdAndName) {
    EXPECT_EQ(classNameOf(0x0465), "KVNode");
    EXPECT_EQ(classIdOf("KVNode"), 0x0465);
    // The caller owns what createObject returns. Objects met in stored data start from this same
    // default state before their fields are read.
    std::unique_ptr<RWCollectable> made(createObject(0x0465));
    const auto* n = dynamic_cast<const KVNode*>(made.get());
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->name.isEmpty());
    EXPECT_EQ(n->parent, nullptr);
    EXPECT_EQ(n->endTime, -1);
    EXPECT_EQ(n->flags, 3u);
}

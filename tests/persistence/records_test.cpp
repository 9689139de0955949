#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include "TestClasses.h"
#include "TestSupport.h"
#include "kit/Kit.h"
#include "kit/KitErrors.h"
#include "tests/support/Refusals.h"

using namespace testclasses;
using testsupport::Bytes;
using testsupport::FileIn;
using testsupport::In;
using testsupport::TempFile;

namespace {

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// root "root" (1.5) with one child "c" (2.0) whose parent points back at root.
std::unique_ptr<TestNode> smallGraph() {
    auto root = std::make_unique<TestNode>("root", 1.5f);
    root->add(new TestNode("c", 2.0f));
    return root;
}

const Bytes kGraphStream = {
    0x3A, 0x70, 0x04, 0x7B,                                                  // root, index 1
    0x65, 0x00, 0x00, 0x00,                                                  // version 101
    0x00, 0x00, 0xC0, 0x3F,                                                  // 1.5
    0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 'r',  'o',  'o',  't',  // name
    0x40, 0x00, 0x00, 0x00, 0x00,                                            // controller: nil
    0x40, 0x00, 0x00, 0x00, 0x00,                                            // parent: nil
    0x3A, 0x28, 0x80, 0x7B, 0x01, 0x00, 0x00, 0x00,                          // children, index 2
    0x3A, 0x70, 0x04, 0x7B,                                                  // child, index 3
    0x65, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,                          //
    0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 'c',                    //
    0x40, 0x00, 0x00, 0x00, 0x00,                                            // controller: nil
    0x40, 0x01, 0x00, 0x00, 0x00,                                            // parent: root
    0x3A, 0x28, 0x80, 0x7B, 0x00, 0x00, 0x00, 0x00, 0x7D,                    // empty children, index 4
    0x7D,                                                                    // child
    0x7D,                                                                    // children
    0x7D,                                                                    // root
};

const Bytes kGraphFile = {
    0x88, 0x88, 0x00, 0x00,                                                        // magic
    0x70, 0x04, 0x65, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x3F,                    // root
    0x04, 0x00, 0x00, 0x00, 'r',  'o',  'o',  't',                                //
    0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,        // nil, nil
    0x28, 0x80, 0x01, 0x00, 0x00, 0x00,                                            // children
    0x70, 0x04, 0x65, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,                    // child
    0x01, 0x00, 0x00, 0x00, 'c',                                                  //
    0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00,        // nil, root
    0x28, 0x80, 0x00, 0x00, 0x00, 0x00,                                            // empty children
};

const Bytes kNamedStream = {
    0x3A, 0x28, 0x80, 0x7B, 0x03, 0x00, 0x00, 0x00,                     // RWOrdered, index 1, 3 elements
    0x3A, 0x8F, 0x88,                                                   // A (index 2) by name (index 3)
    0x09, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 'T', 'e', 's', 't', 'N', 'a', 'm', 'e', 'd',
    0x7B, 0x05, 0x00, 0x00, 0x00, 0x7D,                                 //
    0x3A, 0x8E, 0x88, 0x03, 0x00, 0x00, 0x00,                           // B (index 4), name index 3
    0x7B, 0x06, 0x00, 0x00, 0x00, 0x7D,                                 //
    0x40, 0x02, 0x00, 0x00, 0x00,                                       // A again
    0x7D,
};

const Bytes kNamedFile = {
    0x88, 0x88, 0x00, 0x00, 0x28, 0x80, 0x03, 0x00, 0x00, 0x00,              //
    0x8F, 0x88, 0x09, 0x00, 0x00, 0x00, 'T', 'e', 's', 't', 'N', 'a', 'm', 'e', 'd', 0x05, 0x00, 0x00, 0x00,
    0x8E, 0x88, 0x03, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,              //
    0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00,
};

class Records : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestClasses();
        liveBefore = TestNode::liveCount;
    }
    void TearDown() override {
        EXPECT_EQ(TestNode::liveCount, liveBefore) << "a restore leaked or freed a node twice";
        ReadTableGuard read;
        StoreTableGuard store;
        EXPECT_TRUE(read.owns()) << "a read table outlived its restore";
        EXPECT_TRUE(store.owns()) << "a store table outlived its save";
    }
    int liveBefore = 0;
};

void expectSmallGraph(const TestNode* root) {
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, "root");
    EXPECT_EQ(root->weight, 1.5f);
    EXPECT_EQ(root->controller, nullptr);
    EXPECT_EQ(root->parent, nullptr);
    ASSERT_EQ(root->children.entries(), 1u);
    auto* child = dynamic_cast<TestNode*>(root->children[0]);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->name, "c");
    EXPECT_EQ(child->weight, 2.0f);
    EXPECT_EQ(child->parent, root);
    EXPECT_TRUE(child->children.isEmpty());
}

}  // namespace

TEST_F(Records, GoldenGraphInBothEncodings) {
    auto root = smallGraph();
    Bytes s = testsupport::streamBytes(*root);
    EXPECT_EQ(s, kGraphStream) << testsupport::hex(s);
    Bytes f = testsupport::fileBytes(*root);
    EXPECT_EQ(f, kGraphFile) << testsupport::hex(f);
    EXPECT_EQ(root->recordSize(), kGraphFile.size());
    // The contents' size within the numbering the record begins.
    StoreTableGuard numbering;
    std::int32_t index = 0;
    numbering.add(root.get(), index);
    EXPECT_EQ(kGraphFile.size(), 4 + 2 + root->storedSize());
}

TEST_F(Records, GoldenGraphRestoresInBothEncodings) {
    {
        In in(kGraphStream);
        std::unique_ptr<RWCollectable> r(restoreObject(in.s));
        EXPECT_TRUE(in.s.good());
        expectSmallGraph(dynamic_cast<TestNode*>(r.get()));
        EXPECT_EQ(in.s.bytesLeft(), 0u);
    }
    {
        FileIn in(kGraphFile);
        TestNode root;  // read into a target
        EXPECT_EQ(restoreObject(in.f, &root), &root);
        EXPECT_FALSE(in.f.atEnd());
        EXPECT_FALSE(in.f.hasError());
        expectSmallGraph(&root);
    }
}

TEST_F(Records, NameIdentifiedClassInBothEncodings) {
    auto* a = new TestNamed(5);
    RWOrdered list;
    list.insert(a);
    list.insert(new TestNamed(6));
    list.insert(a);
    Bytes s = testsupport::streamBytes(list);
    EXPECT_EQ(s, kNamedStream) << testsupport::hex(s);
    Bytes f = testsupport::fileBytes(list);
    EXPECT_EQ(f, kNamedFile) << testsupport::hex(f);
    EXPECT_EQ(list.recordSize(), kNamedFile.size());
    list.clearAndDestroy();

    for (int encoding = 0; encoding < 2; ++encoding) {
        RWOrdered back;
        if (encoding == 0) {
            In in(kNamedStream);
            EXPECT_EQ(restoreObject(in.s, &back), &back);
            EXPECT_TRUE(in.s.good());
        } else {
            FileIn in(kNamedFile);
            EXPECT_EQ(restoreObject(in.f, &back), &back);
            EXPECT_FALSE(in.f.atEnd() || in.f.hasError());
        }
        ASSERT_EQ(back.entries(), 3u);
        EXPECT_EQ(static_cast<TestNamed*>(back[0])->value, 5u);
        EXPECT_EQ(static_cast<TestNamed*>(back[1])->value, 6u);
        EXPECT_EQ(back[2], back[0]);
        back.clearAndDestroy();
    }
}

TEST_F(Records, NullPointerAndPlainObject) {
    EXPECT_EQ(testsupport::streamBytes([](VirtualOutStream& s) { savePointer(s, nullptr); }),
              (Bytes{0x40, 0, 0, 0, 0}));
    EXPECT_EQ(testsupport::fileBytes([](BinaryFile& f) { savePointer(f, nullptr); }),
              (Bytes{0x88, 0x88, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(recordSizeOf(nullptr), 10u);  // outermost: magic + nil reference
    RWCollectable plain;
    EXPECT_EQ(testsupport::streamBytes(plain), (Bytes{0x3A, 0x07, 0x80, 0x7B, 0x7D}));
    EXPECT_EQ(testsupport::fileBytes(plain), (Bytes{0x88, 0x88, 0, 0, 0x07, 0x80}));
}

TEST_F(Records, EachOutermostSaveStartsANewNumbering) {
    auto root = smallGraph();
    Bytes twice = testsupport::streamBytes([&](VirtualOutStream& s) {
        root->saveObject(s);
        root->saveObject(s);
    });
    EXPECT_EQ(twice, cat({kGraphStream, kGraphStream}));
    Bytes files = testsupport::fileBytes([&](BinaryFile& f) {
        root->saveObject(f);
        root->saveObject(f);
    });
    EXPECT_EQ(files, cat({kGraphFile, kGraphFile}));
}

TEST_F(Records, RecordSizeCountsAReferenceAsSix) {
    auto root = smallGraph();
    StoreTableGuard outer;  // makes the calls below nested
    const std::uint32_t first = root->recordSize();
    EXPECT_EQ(first, kGraphFile.size() - 4);
    EXPECT_EQ(root->recordSize(), 6u);
    std::int32_t index = -1;
    EXPECT_FALSE(outer.add(root.get(), index));
    EXPECT_EQ(index, 1);
}

TEST_F(Records, ReferencesToNilAndOutOfRange) {
    {
        In in(Bytes{0x40, 0, 0, 0, 0});
        RWCollectable* ref = nullptr;
        restorePointer(in.s, ref);
        EXPECT_EQ(ref, nullptr);
        EXPECT_TRUE(in.s.good());
    }
    {
        In in(Bytes{0x40, 0, 0, 0, 0});
        RWOrdered target;
        EXPECT_THROW(restoreObject(in.s, &target), RWInternalErr);
    }
    for (const Bytes& b : {Bytes{0x40, 1, 0, 0, 0}, Bytes{0x40, 0xFF, 0xFF, 0xFF, 0xFF}}) {
        In in(b);
        EXPECT_THROW(restoreObject(in.s), RWInternalErr);
    }
    FileIn file(Bytes{0x88, 0x88, 0, 0, 0xFF, 0xFF, 1, 0, 0, 0});
    EXPECT_THROW(restoreObject(file.f), RWInternalErr);
}

TEST_F(Records, StreamFailuresGiveNullAndFail) {
    struct Case {
        const char* what;
        Bytes data;
        int state;
    };
    const Case cases[] = {
        {"unknown tag", Bytes{'X', 0, 0}, 2},
        {"empty", Bytes{}, 2},
        {"short index", Bytes{0x40, 1, 0}, 3},
        {"short class id", Bytes{0x3A, 0x28}, 3},
        {"missing open brace", Bytes{0x3A, 0x28, 0x80, 0x7D}, 2},
        {"short class name", Bytes{0x3A, 0x8F, 0x88, 5, 0, 0, 0, 5, 0, 0, 0, 'T'}, 3},
    };
    for (const auto& c : cases) {
        In in(c.data);
        EXPECT_EQ(restoreObject(in.s), nullptr) << c.what;
        EXPECT_EQ(in.s.rdstate() & 2, 2) << c.what;
        EXPECT_EQ(in.s.rdstate() & ~c.state, 0) << c.what;
    }
    In failed(kGraphStream);
    failed.s.clear(VirtualStreamState::badbit);
    EXPECT_EQ(restoreObject(failed.s), nullptr);
    EXPECT_EQ(failed.s.rdstate(), 4);  // unchanged
    EXPECT_EQ(failed.s.bytesLeft(), kGraphStream.size());
}

TEST_F(Records, MissingCloseBraceFailsTheStream) {
    for (const Bytes& b : {Bytes{0x3A, 0x07, 0x80, 0x7B}, Bytes{0x3A, 0x07, 0x80, 0x7B, 0x58}}) {
        In in(b);
        std::unique_ptr<RWCollectable> r(restoreObject(in.s));
        EXPECT_NE(r, nullptr);
        EXPECT_FALSE(in.s.good());
        EXPECT_EQ(in.s.rdstate() & 2, 2);
    }
}

TEST_F(Records, FileHeaderAndEndOfFile) {
    {
        FileIn in(Bytes{0x89, 0x88, 0, 0, 0x07, 0x80});
        EXPECT_THROW(restoreObject(in.f), RWExternalErr);
    }
    {
        FileIn in(Bytes{});
        EXPECT_EQ(restoreObject(in.f), nullptr);
        EXPECT_TRUE(in.f.atEnd());
    }
    {
        FileIn in(Bytes{0x88, 0x88, 0, 0});
        EXPECT_EQ(restoreObject(in.f), nullptr);
    }
    {
        BinaryFile missing("/nonexistent-folder/none.tnt", "rb");
        EXPECT_EQ(restoreObject(missing), nullptr);
    }
}

TEST_F(Records, UnregisteredClassThrows) {
    In in(Bytes{0x3A, 0x6C, 0x04, 0x7B, 0x7D});
    EXPECT_THROW(restoreObject(in.s), RWInternalErr);
    FileIn file(Bytes{0x88, 0x88, 0, 0, 0x6C, 0x04});
    EXPECT_THROW(restoreObject(file.f), RWInternalErr);
    In byName(Bytes{0x3A, 0x8F, 0x88, 2, 0, 0, 0, 2, 0, 0, 0, 'N', 'o', 0x7B, 0x7D});
    EXPECT_THROW(restoreObject(byName.s), RWInternalErr);
}

TEST_F(Records, ReferenceOfTheWrongKindThrows) {
    // '@' naming the slot of a class name.
    Bytes refToName(kNamedStream.begin(), kNamedStream.begin() + 34);
    refToName[4] = 2;  // two elements: A, then the reference below
    Bytes a = cat({refToName, Bytes{0x40, 0x03, 0, 0, 0, 0x7D}});
    In in(a);
    RWOrdered target;
    EXPECT_THROW(restoreObject(in.s, &target), RWInternalErr);
    target.clearAndDestroy();
    // 0x888E naming the slot of an object.
    In in2(Bytes{0x3A, 0x28, 0x80, 0x7B, 1, 0, 0, 0, 0x3A, 0x8E, 0x88, 1, 0, 0, 0, 0x7B, 0x7D, 0x7D});
    RWOrdered target2;
    EXPECT_THROW(restoreObject(in2.s, &target2), RWInternalErr);
}

TEST_F(Records, TargetReadsAnyRecordWithItsOwnLayoutButNotAForeignReference) {
    // A sorted-vector record read into an RWOrdered target.
    In in(Bytes{0x3A, 0x4A, 0x80, 0x7B, 1, 0, 0, 0, 0x3A, 0x07, 0x80, 0x7B, 0x7D, 0x7D});
    RWOrdered target;
    EXPECT_EQ(restoreObject(in.s, &target), &target);
    EXPECT_TRUE(in.s.good());
    ASSERT_EQ(target.entries(), 1u);
    EXPECT_EQ(target[0]->classId(), 0x8007);
    target.clearAndDestroy();

    // A node whose children field is a reference to the node itself.
    Bytes b(kGraphStream.begin(), kGraphStream.begin() + 34);
    b = cat({b, Bytes{0x40, 0x01, 0, 0, 0, 0x7D}});
    In bad(b);
    EXPECT_THROW(restoreObject(bad.s), RWInternalErr);
}

TEST_F(Records, ReadTableGrowsAndEveryReferenceResolves) {
    // 99 keys, then 99 references to them.
    Bytes b = {0x3A, 0x28, 0x80, 0x7B, 198, 0, 0, 0};
    for (int i = 0; i < 99; ++i) {
        Bytes key = {0x3A, 0x71, 0x04, 0x7B, 100, 0, 0, 0};
        float t = static_cast<float>(i);
        const auto* tb = reinterpret_cast<const unsigned char*>(&t);
        key.insert(key.end(), tb, tb + 4);
        key.insert(key.end(), {0, 0, 0, 0, 0x7D});
        b = cat({b, key});
    }
    for (int i = 0; i < 99; ++i) b = cat({b, Bytes{0x40, static_cast<unsigned char>(i + 2), 0, 0, 0}});
    b.push_back(0x7D);
    In in(b);
    RWOrdered list;
    {
        ReadTableGuard table;  // keeps the table for a look after the read
        ASSERT_EQ(table.capacity(), 30u);
        EXPECT_EQ(restoreObject(in.s, &list), &list);
        EXPECT_TRUE(in.s.good());
        EXPECT_EQ(table.count(), 101u);
        EXPECT_EQ(table.capacity(), 120u);
        for (std::size_t i = 0; i < 99; ++i) EXPECT_EQ(table.objectAt(i + 2), list[i]);
    }
    ASSERT_EQ(list.entries(), 198u);
    for (std::size_t i = 0; i < 99; ++i) {
        EXPECT_EQ(list[i + 99], list[i]);
        EXPECT_EQ(static_cast<TestKey*>(list[i])->time, static_cast<float>(i));
    }
    list.clearAndDestroy();
}

TEST_F(Records, ExceptionInsideContentsLeavesThePartObjectInTheReference) {
    // A node whose only child is of an unregistered class.
    Bytes b(kGraphStream.begin(), kGraphStream.begin() + 42);
    b = cat({b, Bytes{0x3A, 0x6C, 0x04, 0x7B, 0x7D, 0x7D, 0x7D}});
    {
        In in(b);
        RWCollectable* ref = nullptr;
        EXPECT_THROW(restorePointer(in.s, ref), RWInternalErr);
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(static_cast<TestNode*>(ref)->name, "root");
        delete ref;
    }
    {
        In in(b);
        TestNode holder;
        EXPECT_THROW(restoreTypedPointer(in.s, holder.controller, Ownership::Owned), RWInternalErr);
        ASSERT_NE(holder.controller, nullptr);
        EXPECT_EQ(holder.controller->name, "root");
    }
    {
        // Without a target, restoreObject frees the object it made.
        In in(b);
        EXPECT_THROW(restoreObject(in.s), RWInternalErr);
    }
}

TEST_F(Records, NewerLayoutVersionFailsTheRestore) {
    {
        In in(Bytes{0x3A, 0x70, 0x04, 0x7B, 0x66, 0, 0, 0, 0x7D});
        std::unique_ptr<RWCollectable> r(restoreObject(in.s));
        EXPECT_NE(r, nullptr);
        EXPECT_EQ(in.s.rdstate() & 2, 2);
    }
    {
        FileIn in(Bytes{0x88, 0x88, 0, 0, 0x70, 0x04, 0x66, 0, 0, 0});
        TestNode node;
        restoreObject(in.f, &node);
        EXPECT_TRUE(in.f.hasError());
    }
    {
        // A newer node inside a list stops the list there.
        FileIn in(Bytes{0x88, 0x88, 0, 0, 0x28, 0x80, 2, 0, 0, 0, 0x70, 0x04, 0x66, 0, 0, 0, 0x07, 0x80});
        RWOrdered list;
        restoreObject(in.f, &list);
        EXPECT_TRUE(in.f.hasError());
        EXPECT_EQ(list.entries(), 1u);
        list.clearAndDestroy();
    }
}

TEST_F(Records, TypedPointerChecksTheClass) {
    TestNode holder;
    auto* old = new TestNode("old");
    holder.controller = old;
    {
        // A key where a node belongs: refused, the key freed, the member unchanged.
        In in(Bytes{0x3A, 0x71, 0x04, 0x7B, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7D});
        EXPECT_THROW(restoreTypedPointer(in.s, holder.controller, Ownership::Owned), RWInternalErr);
        EXPECT_EQ(holder.controller, old);
    }
    {
        // A new node replaces the old one, which is freed.
        In in(Bytes{0x3A, 0x70, 0x04, 0x7B, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0,
                    0x40, 0, 0, 0, 0, 0x3A, 0x28, 0x80, 0x7B, 0, 0, 0, 0, 0x7D, 0x7D});
        const int before = TestNode::liveCount;
        restoreTypedPointer(in.s, holder.controller, Ownership::Owned);
        EXPECT_TRUE(in.s.good());
        EXPECT_NE(holder.controller, old);
        EXPECT_EQ(TestNode::liveCount, before);  // one made, one freed
    }
    {
        // The nil reference empties the member and frees what it held.
        In in(Bytes{0x40, 0, 0, 0, 0});
        restoreTypedPointer(in.s, holder.controller, Ownership::Owned);
        EXPECT_EQ(holder.controller, nullptr);
    }
    {
        // A borrowed member is type-checked but never frees anything.
        TestNode other;
        holder.parent = &other;
        In in(Bytes{0x40, 0, 0, 0, 0});
        restoreTypedPointer(in.s, holder.parent);
        EXPECT_EQ(holder.parent, nullptr);
    }
}

TEST_F(Records, AnObjectCanHaveOnlyOneOwnerPerRestore) {
    // root: controller X (new, index 2), children [X again].
    // A node record up to its controller: version 101, weight 0, empty name.
    const Bytes head = {0x3A, 0x70, 0x04, 0x7B, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes x = cat({head, Bytes{0x40, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0x3A, 0x28, 0x80, 0x7B, 0, 0, 0, 0, 0x7D, 0x7D}});
    const Bytes nilParent = {0x40, 0, 0, 0, 0};
    {
        Bytes b = cat({head, x, nilParent, Bytes{0x3A, 0x28, 0x80, 0x7B, 1, 0, 0, 0, 0x40, 2, 0, 0, 0, 0x7D, 0x7D}});
        In in(b);
        TestNode root;
        EXPECT_THROW(restoreObject(in.s, &root), RWInternalErr);
        EXPECT_NE(root.controller, nullptr);
        EXPECT_TRUE(root.children.isEmpty());  // the second claim was taken back
    }
    {
        // A node among its own children: an ownership cycle.
        Bytes b = cat({head, nilParent, nilParent, Bytes{0x3A, 0x28, 0x80, 0x7B, 1, 0, 0, 0, 0x40, 1, 0, 0, 0, 0x7D, 0x7D}});
        In in(b);
        EXPECT_THROW(restoreObject(in.s), RWInternalErr);
    }
    {
        // A node as its own controller.
        Bytes b = cat({head, Bytes{0x40, 1, 0, 0, 0}, nilParent, Bytes{0x3A, 0x28, 0x80, 0x7B, 0, 0, 0, 0, 0x7D, 0x7D}});
        In in(b);
        EXPECT_THROW(restoreObject(in.s), RWInternalErr);
    }
    // Outside a restore a claim is no check at all.
    TestNode n;
    claimOwnership(&n);
    claimOwnership(&n);
}

TEST_F(Records, ClaimingAListTakesOutWhatCannotBeClaimedWhereItStands) {
    // a, b and c are new; x is owned elsewhere. Of an object listed twice the first entry stays.
    ReadTableGuard table;  // a restore's table
    TestNode a, b, c, x;
    claimOwnership(&x);
    RWOrdered list;
    for (RWCollectable* e : {&a, &b, &a, &x, &c, &b, &a}) list.insert(e);
    EXPECT_THROW(claimOwnedElements(list), RWInternalErr);
    EXPECT_EQ(std::vector<RWCollectable*>(list.begin(), list.end()), (std::vector<RWCollectable*>{&a, &b, &c}));
    // The claims made stay: another list cannot take a, b or c.
    RWOrdered other;
    for (RWCollectable* e : {&c, &b}) other.insert(e);
    EXPECT_THROW(claimOwnedElements(other), RWInternalErr);
    EXPECT_TRUE(other.isEmpty());
    // A list that can be claimed whole is left as it was.
    TestNode d, e;
    RWOrdered fine;
    for (RWCollectable* p : {&e, &d}) fine.insert(p);
    claimOwnedElements(fine);
    EXPECT_EQ(std::vector<RWCollectable*>(fine.begin(), fine.end()), (std::vector<RWCollectable*>{&e, &d}));
}

TEST_F(Records, TheTableFindsAnObjectsLatestSlotAndForgetsIt) {
    // The same target read twice in one numbering holds two slots; freeing it forgets the later
    // one first, then the earlier one.
    const Bytes node = cat({Bytes{0x3A, 0x70, 0x04, 0x7B, 0x65, 0, 0, 0}, Bytes(12, 0),  // version, weight, name
                            Bytes{0x40, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0x3A, 0x28, 0x80, 0x7B, 0, 0, 0, 0, 0x7D, 0x7D}});
    In first(node), second(node);
    ReadTableGuard table;
    auto* n = new TestNode();
    ASSERT_EQ(restoreObject(first.s, n), n);  // slots 1 (the node) and 2 (its list)
    ASSERT_EQ(restoreObject(second.s, n), n);  // slots 3 and 4
    ASSERT_TRUE(first.s.good() && second.s.good());
    EXPECT_EQ(table.indexOf(n), 3u);
    EXPECT_EQ(table.indexOf(&n->children), 4u);
    EXPECT_FALSE(table.isUnclaimedNew(n));  // a target, not made by the restore
    const RWCollectable* gone = n;
    persistence_detail::discardNewObject(n);
    EXPECT_EQ(table.objectAt(3), nullptr);
    EXPECT_EQ(table.objectAt(1), gone);
    EXPECT_EQ(table.indexOf(gone), 1u);
    EXPECT_EQ(table.indexOf(nullptr), 0u);

    // A new object nobody claimed, then claimed.
    In made(Bytes{0x3A, 0x71, 0x04, 0x7B, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7D});
    RWCollectable* key = nullptr;
    restorePointer(made.s, key);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(table.indexOf(key), 5u);
    EXPECT_TRUE(table.isUnclaimedNew(key));
    claimOwnership(key);
    EXPECT_FALSE(table.isUnclaimedNew(key));
    persistence_detail::discardNewObject(key);
}

TEST_F(Records, OnlyTheRestoreThatReadAnObjectKnowsItsSlot) {
    // An object read by an earlier restore, or a copy of one read by this restore, holds no slot
    // of this restore: it is claimed once like any object of its holder's, and claiming it claims
    // nothing else.
    const Bytes keyRecord = {0x3A, 0x71, 0x04, 0x7B, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7D};
    RWCollectable* earlier = nullptr;
    {
        ReadTableGuard table;
        In in(keyRecord);
        restorePointer(in.s, earlier);
        ASSERT_NE(earlier, nullptr);
        ASSERT_EQ(table.indexOf(earlier), 1u);
        claimOwnership(earlier);
    }
    std::unique_ptr<RWCollectable> ownedEarlier(earlier);
    ReadTableGuard table;
    In in(keyRecord);
    RWCollectable* now = nullptr;
    restorePointer(in.s, now);
    std::unique_ptr<RWCollectable> ownedNow(now);
    ASSERT_EQ(table.indexOf(now), 1u);  // the slot the earlier object took in its own restore
    EXPECT_EQ(table.indexOf(earlier), 0u);
    EXPECT_FALSE(table.isUnclaimedNew(earlier));
    EXPECT_TRUE(claimOwnershipIfFree(earlier));
    EXPECT_FALSE(claimOwnershipIfFree(earlier));
    std::unique_ptr<RWCollectable> copy(now->copy());
    EXPECT_EQ(table.indexOf(copy.get()), 0u);
    EXPECT_TRUE(claimOwnershipIfFree(copy.get()));
    EXPECT_EQ(table.unclaimedObjects(), std::vector<RWCollectable*>{now});
    EXPECT_TRUE(claimOwnershipIfFree(now));
    EXPECT_TRUE(table.unclaimedObjects().empty());
}

TEST_F(Records, AnObjectGivenUpLivesUntilTheOutermostRestoreEnds) {
    // The small graph's root given up while the restore still runs: whatever lists it reads a live
    // node until the outermost table goes; then it is freed once, with the child it owns.
    const int before = TestNode::liveCount;
    {
        ReadTableGuard table;
        In in(kGraphStream);
        RWCollectable* root = nullptr;
        restorePointer(in.s, root);
        ASSERT_TRUE(in.s.good());
        RWOrdered lister;  // a borrowed list still naming it
        lister.insert(root);
        persistence_detail::discardNewObject(root);
        persistence_detail::discardNewObject(root);  // given up once, however often asked
        EXPECT_EQ(TestNode::liveCount, before + 2);
        expectSmallGraph(static_cast<TestNode*>(lister[0]));
        // Nobody can own it or name it any more; the loader's list of orphans leaves it out.
        EXPECT_FALSE(claimOwnershipIfFree(root));
        for (RWCollectable* p : table.unclaimedObjects()) EXPECT_NE(p, root);
        In again(Bytes{0x40, 1, 0, 0, 0});
        RWCollectable* ref = nullptr;
        EXPECT_THROW(restorePointer(again.s, ref), RWInternalErr);
    }
    EXPECT_EQ(TestNode::liveCount, before);
}

TEST_F(Records, MoreClassesThanARestoreKeepsAtHand) {
    // 100 classes in one list: every record still makes an object of its own class.
    constexpr int kClasses = 100;
    std::vector<KitString> names;
    for (int i = 0; i < kClasses; ++i) {
        names.push_back(KitString::format("ManyClasses%d", i));
        registerClass(createInstance<RWOrdered>, static_cast<ClassId>(0x0500 + i), names.back());
    }
    registerClass(createInstance<RWSortedVector>, 0x0500 + kClasses, "ManyClassesOther");
    Bytes b = {0x3A, 0x28, 0x80, 0x7B, 2 * kClasses + 1, 0, 0, 0};
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kClasses; ++i)
            b = cat({b, Bytes{0x3A, static_cast<unsigned char>(i), 0x05, 0x7B, 0, 0, 0, 0, 0x7D}});
    b = cat({b, Bytes{0x3A, static_cast<unsigned char>(kClasses), 0x05, 0x7B, 0, 0, 0, 0, 0x7D, 0x7D}});
    In in(b);
    RWOrdered list;
    restoreObject(in.s, &list);
    EXPECT_TRUE(in.s.good());
    ASSERT_EQ(list.entries(), 2u * kClasses + 1);
    for (std::size_t i = 0; i < 2u * kClasses; ++i) EXPECT_NE(dynamic_cast<RWOrdered*>(list[i]), nullptr) << i;
    EXPECT_NE(dynamic_cast<RWSortedVector*>(list[2 * kClasses]), nullptr);
    list.clearAndDestroy();
    for (int i = 0; i <= kClasses; ++i) unregisterClass(static_cast<ClassId>(0x0500 + i));
    for (const KitString& n : names) unregisterClassName(n);
    unregisterClassName("ManyClassesOther");
}

TEST_F(Records, NestingBeyondTheLimitIsRefused) {
    Bytes b;
    const int depth = 5000;
    for (int i = 0; i < depth; ++i) b = cat({b, Bytes{0x3A, 0x28, 0x80, 0x7B, 1, 0, 0, 0}});
    In in(b);
    std::vector<RWCollectable*> made;
    setRestoredObjectsSink([](const std::vector<RWCollectable*>& objs, void* d) {
        auto* v = static_cast<std::vector<RWCollectable*>*>(d);
        v->insert(v->end(), objs.begin(), objs.end());
    }, &made);
    EXPECT_THROW(restoreObject(in.s), RWInternalErr);
    setRestoredObjectsSink(nullptr, nullptr);
    for (RWCollectable* p : made) static_cast<KitCollection*>(p)->clear();
    for (RWCollectable* p : made) delete p;
}

TEST_F(Records, VersionHelpersAndCountChecks) {
    Bytes b = testsupport::streamBytes([](VirtualOutStream& s) { insertUnsigned(s, 102); });
    EXPECT_EQ(b, (Bytes{0x66, 0, 0, 0}));
    In in(cat({b, Bytes(8, 0)}));
    unsigned v = 0;
    extractUnsigned(in.s, v);
    EXPECT_EQ(v, 102u);
    EXPECT_TRUE(checkCount(in.s, 2, 4));
    EXPECT_TRUE(in.s.good());
    EXPECT_FALSE(checkCount(in.s, 3, 4));
    EXPECT_EQ(in.s.rdstate(), 2);
    In huge(Bytes(8, 0));
    EXPECT_FALSE(checkCount(huge.s, ~0ull, 16));  // the product would overflow
    EXPECT_EQ(setStreamFail(huge.s), nullptr);

    FileIn f(Bytes(8, 0));
    EXPECT_TRUE(checkCount(f.f, 8, 1));
    EXPECT_FALSE(f.f.hasError());
    EXPECT_FALSE(checkCount(f.f, 0x40000000u, 4));
    EXPECT_TRUE(f.f.hasError());
}

// Room for list elements: a stream record takes at least 5 bytes, a file record 2, and all the
// lists of one restore share what the data left when the first of them asked.
TEST_F(Records, ListsSetRoomAsideOnlyForTheRecordsTheDataCanHold) {
    In outside(Bytes(100, 0));
    EXPECT_EQ(roomForElements(outside.s, 10), 0u);  // no restore running
    struct Case {
        const char* name;
        std::size_t bytes, recordBytes;
    };
    for (const Case& c : {Case{"stream", 100, 5}, Case{"file", 100, 2}}) {
        SCOPED_TRACE(c.name);
        const bool file = std::string(c.name) == "file";
        In in(Bytes(c.bytes, 0));
        FileIn f(Bytes(c.bytes, 0));
        auto room = [&](std::uint64_t count) { return file ? roomForElements(f.f, count) : roomForElements(in.s, count); };
        const std::size_t records = c.bytes / c.recordBytes;
        {
            ReadTableGuard restore;
            EXPECT_EQ(room(3), 3u);
            EXPECT_EQ(room(0), 0u);
            EXPECT_EQ(room(1000000), records - 3);  // a hostile count: what the bytes hold
            EXPECT_EQ(room(1000000), 0u);           // a nested one: nothing left
        }
        ReadTableGuard next;  // a new restore starts afresh
        EXPECT_EQ(room(records + 1), records);
    }
    // A list whose count claims a million elements holds ten: it sets room aside for the ten.
    Bytes list{':', 0x28, 0x80, '{', 0x40, 0x42, 0x0F, 0x00};
    for (int i = 0; i < 10; ++i) list.insert(list.end(), {':', 0x07, 0x80, '{', '}'});
    In hostile(list);
    RWOrdered target(1);
    ReadTableGuard owner;  // keeps the elements to look at
    restoreObject(hostile.s, &target);
    EXPECT_FALSE(hostile.s.good());
    EXPECT_LE(target.capacity(), 2 * 10u);  // the ten, and the failed read after them
    for (RWCollectable* e : target) delete e;
}

TEST_F(Records, UnclaimedObjectsAreTheOnesNoOwnerTook) {
    // A node (the target) with controller X (owned, so claimed) and parent Y: a new node in a
    // borrowed slot, which nothing owns.
    const Bytes x = {0x70, 0x04, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0,
                     0xFF, 0xFF, 0, 0, 0, 0, 0x28, 0x80, 0, 0, 0, 0};
    const Bytes file = cat({Bytes{0x88, 0x88, 0, 0, 0x70, 0x04, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, x, x,
                            Bytes{0x28, 0x80, 0, 0, 0, 0}});
    FileIn in(file);
    TestNode root;
    std::vector<RWCollectable*> orphans;
    {
        ReadTableGuard table;  // held around the restore: the header is still read
        EXPECT_EQ(restoreObject(in.f, &root), &root);
        EXPECT_FALSE(in.f.atEnd() || in.f.hasError());
        orphans = table.unclaimedObjects();
    }
    ASSERT_NE(root.controller, nullptr);
    ASSERT_NE(root.parent, nullptr);
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0], root.parent);
    delete root.parent;
    root.parent = nullptr;
}

TEST_F(Records, ThreadsKeepTheirOwnNumbering) {
    auto work = [] {
        for (int i = 0; i < 200; ++i) {
            auto g = smallGraph();
            if (testsupport::streamBytes(*g) != kGraphStream) return false;
            In in(kGraphStream);
            std::unique_ptr<RWCollectable> r(restoreObject(in.s));
            auto* root = dynamic_cast<TestNode*>(r.get());
            if (!in.s.good() || !root || root->children.entries() != 1) return false;
        }
        return true;
    };
    bool a = false, b = false;
    std::thread t1([&] { a = work(); });
    std::thread t2([&] { b = work(); });
    t1.join();
    t2.join();
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
}

namespace {
// A (controller B, parent B) and B (parent A): A's contents point to B and B's back to A.
const Bytes kCycleStream = {
    0x3A, 0x70, 0x04, 0x7B, 0x65, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'A',  // A, index 1
    0x3A, 0x70, 0x04, 0x7B, 0x65, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'B',  // B, index 2
    0x40, 0, 0, 0, 0,                                                                 // B's controller: nil
    0x40, 1, 0, 0, 0,                                                                 // B's parent: A
    0x3A, 0x28, 0x80, 0x7B, 0, 0, 0, 0, 0x7D,                                         // B's children, index 3
    0x7D,                                                                             // B
    0x40, 2, 0, 0, 0,                                                                 // A's parent: B
    0x3A, 0x28, 0x80, 0x7B, 0, 0, 0, 0, 0x7D,                                         // A's children, index 4
    0x7D,                                                                             // A
};
const Bytes kCycleFile = {
    0x88, 0x88, 0, 0,                                                   //
    0x70, 0x04, 0x65, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'A',             // A
    0x70, 0x04, 0x65, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'B',             // B
    0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 1, 0, 0, 0, 0x28, 0x80, 0, 0, 0, 0,  // nil, A, children
    0xFF, 0xFF, 2, 0, 0, 0, 0x28, 0x80, 0, 0, 0, 0,                     // B, children
};
}  // namespace

TEST_F(Records, BackReferenceToTheOuterObjectInBothEncodings) {
    TestNode a("A");
    auto* b = new TestNode("B");
    a.controller = b;
    a.parent = b;
    b->parent = &a;
    EXPECT_EQ(testsupport::streamBytes(a), kCycleStream) << testsupport::hex(testsupport::streamBytes(a));
    EXPECT_EQ(testsupport::fileBytes(a), kCycleFile) << testsupport::hex(testsupport::fileBytes(a));
    EXPECT_EQ(a.recordSize(), kCycleFile.size());

    for (int encoding = 0; encoding < 2; ++encoding) {
        std::unique_ptr<RWCollectable> r;
        if (encoding == 0) {
            In in(kCycleStream);
            r.reset(restoreObject(in.s));
            EXPECT_TRUE(in.s.good());
        } else {
            FileIn in(kCycleFile);
            r.reset(restoreObject(in.f));
            EXPECT_FALSE(in.f.atEnd() || in.f.hasError());
        }
        auto* ra = dynamic_cast<TestNode*>(r.get());
        ASSERT_NE(ra, nullptr) << encoding;
        ASSERT_NE(ra->controller, nullptr) << encoding;
        EXPECT_EQ(ra->controller->name, "B");
        EXPECT_EQ(ra->parent, ra->controller) << encoding;
        EXPECT_EQ(ra->controller->parent, ra) << encoding;
    }
}

TEST_F(Records, RestorePointerComparesReferencesWithTheRefItHolds) {
    RWCollectable held;   // in the table at index 1
    RWCollectable other;  // never in the table
    struct Case {
        const char* what;
        Bytes data;
        RWCollectable* ref;
        bool throws;
        int state;
        RWCollectable* expect;  // ref afterwards; &other stands for "unchanged", null for "a new object"
    };
    const Case cases[] = {
        {"nil into a set ref", Bytes{0x40, 0, 0, 0, 0}, &other, true, 0, &other},
        {"another object into a set ref", Bytes{0x40, 1, 0, 0, 0}, &other, true, 0, &other},
        {"the object the ref holds", Bytes{0x40, 1, 0, 0, 0}, &held, false, 0, &held},
        {"a null ref takes any entry", Bytes{0x40, 1, 0, 0, 0}, nullptr, false, 0, &held},
        {"a failed record leaves the ref", Bytes{'X'}, &other, false, 2, &other},
        {"a new object replaces the ref", Bytes{0x3A, 0x07, 0x80, 0x7B, 0x7D}, &other, false, 0, nullptr},
    };
    for (const auto& c : cases) {
        ReadTableGuard table;
        table.append(&held);
        ASSERT_EQ(table.at(1), &held);
        In in(c.data);
        RWCollectable* ref = c.ref;
        if (c.throws) {
            EXPECT_THROW(restorePointer(in.s, ref), RWInternalErr) << c.what;
        } else {
            EXPECT_NO_THROW(restorePointer(in.s, ref)) << c.what;
        }
        EXPECT_EQ(in.s.rdstate(), c.state) << c.what;
        if (c.expect) {
            EXPECT_EQ(ref, c.expect) << c.what;
        } else {
            ASSERT_NE(ref, nullptr) << c.what;
            EXPECT_NE(ref, c.ref) << c.what;
            EXPECT_EQ(ref->classId(), 0x8007) << c.what;
            EXPECT_EQ(table.at(2), ref) << c.what;
            delete ref;
        }
    }
}

// A record that refers to nothing read, names no registered class, nests too deep or is claimed by
// a second owner is refused with that reason.
TEST_F(Records, FailuresThrowTheKitsExceptionsOrRefusalsWithTheirReason) {
    Bytes deep;
    for (int i = 0; i < 1000; ++i) deep = cat({deep, Bytes{0x3A, 0x28, 0x80, 0x7B, 1, 0, 0, 0}});
    const Bytes head = {0x3A, 0x70, 0x04, 0x7B, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes nil = {0x40, 0, 0, 0, 0};
    const struct {
        const char* what;
        Bytes data;
        std::optional<RefusalReason> reason;  // none: an RWInternalErr with an empty text
        const char* line;
    } cases[] = {
        {"reference out of range", Bytes{0x40, 1, 0, 0, 0}, RefusalReason::Reference,
         "reference: a reference to record 1, which was not read before"},
        {"unregistered class", Bytes{0x3A, 0x6C, 0x04, 0x7B, 0x7D}, RefusalReason::Class,
         "class: a record of class id 0x046C, which is not registered"},
        {"nested too deeply", deep, RefusalReason::Depth, "depth: records nested more than 512 deep"},
        {"own controller", cat({head, Bytes{0x40, 1, 0, 0, 0}, nil, Bytes{0x3A, 0x28, 0x80, 0x7B, 0, 0, 0, 0, 0x7D, 0x7D}}),
         RefusalReason::Ownership, "ownership: an object that another holder owns or that holds itself"},
        {"own child", cat({head, nil, nil, Bytes{0x3A, 0x28, 0x80, 0x7B, 1, 0, 0, 0, 0x40, 1, 0, 0, 0, 0x7D, 0x7D}}),
         RefusalReason::Ownership, "ownership: a list element that another holder owns or that holds the list"},
    };
    std::vector<RWCollectable*> made;
    setRestoredObjectsSink([](const std::vector<RWCollectable*>& objs, void* d) {
        auto* v = static_cast<std::vector<RWCollectable*>*>(d);
        v->insert(v->end(), objs.begin(), objs.end());
    }, &made);
    for (const auto& c : cases) {
        In in(c.data);
        try {
            std::unique_ptr<RWCollectable> r(restoreObject(in.s));
            ADD_FAILURE() << c.what << ": nothing thrown";
        } catch (const RWInternalErr& e) {
            const auto* refusal = dynamic_cast<const Refusal*>(&e);
            EXPECT_EQ(refusal ? std::optional<RefusalReason>(refusal->reason()) : std::nullopt, c.reason) << c.what;
            EXPECT_STREQ(e.why(), c.line) << c.what;
        }
    }
    setRestoredObjectsSink(nullptr, nullptr);
    // What the deep case left: lists holding lists.
    for (RWCollectable* p : made)
        if (auto* k = dynamic_cast<KitCollection*>(p)) k->clear();
    for (RWCollectable* p : made)
        if (dynamic_cast<KitCollection*>(p)) delete p;

    FileIn magic(Bytes{0x89, 0x88, 0, 0});
    try {
        restoreObject(magic.f);
        ADD_FAILURE() << "wrong magic: nothing thrown";
    } catch (const RWExternalErr& e) {
        EXPECT_STREQ(e.why(), "");
    }
}

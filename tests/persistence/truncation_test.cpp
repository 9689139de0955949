// Every prefix of a valid stored graph must restore to null, a failed stream or file, or an
// exception: never a crash, a hang or a leak (the sanitizer build checks the memory).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "TestClasses.h"
#include "TestSupport.h"
#include "kit/Kit.h"

using namespace testclasses;
using testsupport::Bytes;
using testsupport::TempFile;

namespace {

// A graph with every kind of member: controllers, back-references, nested lists.
std::unique_ptr<TestNode> fixtureGraph() {
    auto root = std::make_unique<TestNode>("world", 1.0f);
    root->controller = new TestNode("spin", 0.5f);
    for (int i = 0; i < 3; ++i) {
        // The middle child has an empty name and the last one a controller of its own, so cuts
        // also fall inside a zero-length string and a nested controller. With the root, its
        // controller and three leaves the graph has nine nodes.
        auto* child = root->add(new TestNode(i == 1 ? "" : "child", static_cast<float>(i)));
        if (i == 2) child->controller = new TestNode("ctl", 9.0f);
        child->add(new TestNode("leaf", -1.0f));
    }
    return root;
}

// A graph of kit collections and classes that own nothing.
std::unique_ptr<RWOrdered> fixtureCollections() {
    auto list = std::make_unique<RWOrdered>();
    auto* keys = new RWSortedVector();
    for (float t : {0.25f, 3.0f, 1.5f}) keys->insert(new TestKey(t, t));
    auto* named = new TestNamed(77);
    auto* set = new RWSet();
    set->insert(named);
    list->insert(keys);
    // named is held by both list and set, and one key below by both keys and list, so the stored
    // data must refer back to objects already written. The list ends up with seven entries, one of
    // them null, over nine distinct objects.
    list->insert(named);
    list->insert(set);
    list->insert(new TestNamed(78));
    list->insert(keys->at(1));
    list->insert(nullptr);
    auto* slist = new RWSlistCollectables();
    slist->insert(new RWCollectable());
    list->insert(slist);
    return list;
}

void destroyCollections(RWOrdered* list) {
    // Free each distinct object once: the nested collections hold shared elements.
    std::vector<RWCollectable*> all;
    // The lambda has to be held in a named std::function, because it passes itself on to forEach
    // for nested collections.
    std::function<void(RWCollectable*)> walk = [&](RWCollectable* p) {
        // Skipping objects already seen prevents a double delete and would also end the walk on a
        // cycle.
        if (!p || std::find(all.begin(), all.end(), p) != all.end()) return;
        all.push_back(p);
        if (auto* c = dynamic_cast<KitCollection*>(p)) c->forEach(walk);
    };
    list->forEach(walk);
    // All collections are emptied before the first delete, so none still points to an element that
    // is already gone.
    for (RWCollectable* p : all)
        if (auto* c = dynamic_cast<KitCollection*>(p)) c->clear();
    for (RWCollectable* p : all) delete p;
    // The list itself is not in all and stays with the caller. Its entries dangle by now and must
    // be dropped before it is used or destroyed.
    list->clear();
}

// Frees what a restore of collections made, through the read table.
void freeAll(const std::vector<RWCollectable*>& objects, void*) {
    // There is no search for duplicates here, so each object must be listed once.
    for (RWCollectable* p : objects)
        if (auto* c = dynamic_cast<KitCollection*>(p)) c->clear();
    for (RWCollectable* p : objects) delete p;
}

class Truncation : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestClasses();
        // Taken after registration, so that only nodes made by the test itself count as leaks.
        live = TestNode::liveCount;
    }
    // Runs after the test body has returned, when its local graphs and targets are already
    // destroyed.
    void TearDown() override { EXPECT_EQ(TestNode::liveCount, live); }
    int live = 0;
};

}  // namespace

TEST_F(Truncation, NodeGraphStream) {
    auto graph = fixtureGraph();
    const Bytes full = testsupport::streamBytes(*graph);
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        for (int how = 0; how < 3; ++how) {
            // The buffer sees only the first cut bytes of full, which must outlive it.
            MemoryStreamBuffer buf(full.data(), cut);
            BinaryInStream s(&buf);
            bool threw = false;
            RWCollectable* result = nullptr;
            TestNode target;
            TestNode holder;
            try {
                if (how == 0) result = restoreObject(s);
                if (how == 1) result = restoreObject(s, &target);
                if (how == 2) {
                    // The holder owns what arrives here, even when the call throws and result
                    // stays null, so its destructor does the freeing.
                    restoreTypedPointer(s, holder.controller, Ownership::Owned);
                    result = holder.controller;
                }
            } catch (const RWxmsg&) {
                threw = true;
            }
            EXPECT_TRUE(threw || !result || !s.good()) << "cut " << cut << " way " << how;
            // Only the first way hands over a new object. The others restore into target or under
            // holder, and deleting those here would free them twice. After an exception result is
            // null and the delete does nothing.
            if (how == 0) delete result;
        }
    }
    // The whole data still reads.
    MemoryStreamBuffer buf(full.data(), full.size());
    BinaryInStream s(&buf);
    std::unique_ptr<RWCollectable> back(restoreObject(s));
    EXPECT_TRUE(s.good());
    // Saving the restored graph again and comparing bytes checks names, values and links without
    // walking the nodes.
    EXPECT_EQ(testsupport::streamBytes(*back), full);
}

TEST_F(Truncation, NodeGraphFile) {
    auto graph = fixtureGraph();
    const Bytes full = testsupport::fileBytes(*graph);
    EXPECT_EQ(graph->recordSize(), full.size());
    TempFile tmp;
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        tmp.write(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
        for (int how = 0; how < 2; ++how) {
            // Opened anew for each way, so that reading starts at the first byte, and closed again
            // before the next cut rewrites the file.
            BinaryFile f(tmp.path(), "rb");
            bool threw = false;
            RWCollectable* result = nullptr;
            TestNode target;
            try {
                result = how == 0 ? restoreObject(f) : restoreObject(f, &target);
            } catch (const RWxmsg&) {
                threw = true;
            }
            EXPECT_TRUE(threw || !result || f.atEnd() || f.hasError()) << "cut " << cut;
            if (how == 0) delete result;
        }
    }
    tmp.write(full);
    BinaryFile f(tmp.path(), "rb");
    std::unique_ptr<RWCollectable> back(restoreObject(f));
    // A complete restore must stop exactly at the last byte without trying to read beyond it, or
    // the check on the cut files could not tell the two apart.
    EXPECT_FALSE(f.atEnd() || f.hasError());
    EXPECT_EQ(testsupport::fileBytes(*back), full);
}

TEST_F(Truncation, CollectionsInBothEncodings) {
    auto list = fixtureCollections();
    const Bytes stream = testsupport::streamBytes(*list);
    const Bytes file = testsupport::fileBytes(*list);
    EXPECT_EQ(list->recordSize(), file.size());
    // Both encodings are captured by now, so the originals can go before the sink is installed.
    destroyCollections(list.get());

    setRestoredObjectsSink(freeAll, nullptr);
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        MemoryStreamBuffer buf(stream.data(), cut);
        BinaryInStream s(&buf);
        RWCollectable* r = nullptr;
        bool threw = false;
        try {
            // r is only compared with null and never deleted here, because freeAll releases the
            // restored objects. That covers restores that fail halfway, where no root pointer
            // comes back.
            r = restoreObject(s);
        } catch (const RWxmsg&) {
            threw = true;
        }
        if (cut < stream.size()) EXPECT_TRUE(threw || !r || !s.good()) << "cut " << cut;
        else EXPECT_TRUE(r && s.good());
    }
    TempFile tmp;
    for (std::size_t cut = 0; cut <= file.size(); ++cut) {
        tmp.write(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
        BinaryFile f(tmp.path(), "rb");
        RWCollectable* r = nullptr;
        bool threw = false;
        try {
            r = restoreObject(f);
        } catch (const RWxmsg&) {
            threw = true;
        }
        if (cut < file.size()) EXPECT_TRUE(threw || !r || f.atEnd() || f.hasError()) << "cut " << cut;
        else EXPECT_TRUE(r && !f.atEnd() && !f.hasError());
    }
    // The sink outlasts this test. Left in place, it would also free objects that the node tests
    // delete themselves.
    setRestoredObjectsSink(nullptr, nullptr);
}

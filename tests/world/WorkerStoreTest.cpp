// The scene content's stored form: every layout version from 102 to 107, the adoption of
// parentless nodes in files without a stored root, the checks on what a file names, and the
// stored size.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WorldTestUtil.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVFlock.h"
#include "engine/game/KVRocket.h"
#include "engine/game/KVTimerBarController.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/SceneClasses.h"
#include "kit/Kit.h"

using namespace worldtest;
using scenetest::encName;
using Names = std::vector<std::string>;

namespace {

class WorkerStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerKitClasses();
        registerSceneClasses();
        registerGameClasses();
    }
};

// A content with a node of every kind in its tree, a template, a player, a countdown bar, a
// background outside the tree and an extra node.
struct FullContent {
    KVWorker w;
    KVFlightController* flight = new KVFlightController;
    KVTimerBarController* bar = new KVTimerBarController;
    FullContent() {
        KVObject* o1 = triangleObject("o1");
        o1->addChild(triangleObject("o1c"));
        w.addNode(o1, nullptr);
        w.addNode(triangleObject("al", 1, 8), nullptr);
        w.addNode(triangleObject("bl", 1, 3), nullptr);
        KVCamera* cam = cameraOf("cam", 60.0f, 70.0f);
        w.addNode(cam, nullptr);
        w.addNode(new KVLight("li"), nullptr);
        KVFlock* fl = new KVFlock("fl");
        w.addNode(fl, nullptr);
        KVNode* pilot = new KVNode("pilot");
        pilot->controller = flight;
        w.addNode(pilot, nullptr);
        KVNode* barNode = new KVNode("bar");
        barNode->controller = bar;
        w.addNode(barNode, nullptr);
        KVRocket* rocket = new KVRocket("Bouncer", nullptr, 20.0f, 10.0f);
        w.templates.insert(rocket);
        w.projectile = rocket;
        w.camera = cam;
        w.playerController = flight;
        w.timerBar = bar;
        w.background = triangleObject("bg");
        w.extraNode = new KVNode("extra");
        w.boundsMin = Point(-1, -2, -3);
        w.boundsMax = Point(4, 5, 6);
    }
};

// A content of the layouts without a root: the nodes hang nowhere, the lists name them.
struct LooseContent {
    KVWorker w;
    std::vector<KVNode*> nodes;
    LooseContent() {
        KVObject* o1 = triangleObject("o1");
        o1->addChild(triangleObject("o1c"));
        o1->controller = new KVFlightController;
        KVObject* bl = triangleObject("bl", 1, 3);
        KVCamera* cam = cameraOf("cam", 90.0f, 40.0f);
        KVLight* li = new KVLight("li");
        KVFlock* fl = new KVFlock("fl");
        nodes = {o1, bl, cam, li, fl};
        w.opaqueObjects.insert(o1);
        w.opaqueObjects.insert(o1->childAt(0));
        w.blendedObjects.insert(bl);
        w.cameras.insert(cam);
        w.lights.insert(li);
        w.flocks.insert(fl);
        w.camera = cam;
        w.playerController = static_cast<KVFlightController*>(o1->controller);
        w.boundsMax = Point(9, 9, 9);
    }
    ~LooseContent() {
        w.opaqueObjects.clear();
        w.blendedObjects.clear();
        w.cameras.clear();
        w.lights.clear();
        w.flocks.clear();
        for (KVNode* n : nodes) delete n;
    }
};

Names childNames(const KVNode& n) {
    Names out;
    for (std::size_t i = 0; i < n.childCount(); ++i) out.push_back(n.childAt(i) ? n.childAt(i)->name.str() : "-");
    return out;
}

}  // namespace

TEST_F(WorkerStoreTest, EveryVersionWithARoot) {
    FullContent full;
    for (Enc e : {Enc::Stream, Enc::File}) {
        for (unsigned v = 104; v <= 107; ++v) {
            SCOPED_TRACE(std::string(encName(e)) + " version " + std::to_string(v));
            KVWorker r;
            ASSERT_TRUE(loadInto(e, scenetest::save(e, WorkerWriter(full.w, v)), r));
            EXPECT_EQ(childNames(r.root), (Names{"o1", "al", "bl", "cam", "li", "fl", "pilot", "bar"}));
            EXPECT_EQ(namesOf(r.opaqueObjects), (Names{"o1", "o1c"}));
            EXPECT_EQ(namesOf(r.alphaTestedObjects), v >= 105 ? Names{"al"} : Names{});
            EXPECT_EQ(namesOf(r.blendedObjects), (Names{"bl"}));
            EXPECT_EQ(namesOf(r.cameras), (Names{"cam"}));
            EXPECT_EQ(namesOf(r.lights), (Names{"li"}));
            EXPECT_EQ(namesOf(r.flocks), (Names{"fl"}));
            ASSERT_EQ(r.templates.entries(), 1u);
            EXPECT_EQ(r.projectile, r.templates(0));
            ASSERT_NE(r.camera, nullptr);
            EXPECT_EQ(r.camera->name, "cam");
            EXPECT_EQ(r.camera->parent, &r.root);
            EXPECT_FLOAT_EQ(r.view.farDistance, 70.0f);  // setCamera ran
            ASSERT_NE(r.playerController, nullptr);
            EXPECT_EQ(r.playerController, r.root.childAt(6)->controller);
            ASSERT_NE(r.background, nullptr);
            EXPECT_EQ(r.background->name, "bg");
            EXPECT_EQ(r.background->parent, nullptr);
            EXPECT_EQ(r.boundsMin, Point(-1, -2, -3));
            EXPECT_EQ(r.boundsMax, Point(4, 5, 6));
            EXPECT_EQ(r.extraNode != nullptr, v >= 106);
            if (v >= 107) {
                ASSERT_NE(r.timerBar, nullptr);
                EXPECT_EQ(r.timerBar, r.root.childAt(7)->controller);
            } else {
                EXPECT_EQ(r.timerBar, nullptr);
            }
            r.update(1.0f);
        }
    }
}

// Without a stored root the parentless nodes of the lists (in the order opaque, blended,
// cameras, lights, flocks) become children of the root and own their children.
TEST_F(WorkerStoreTest, OldVersionsAdoptParentlessNodes) {
    LooseContent loose;
    for (Enc e : {Enc::Stream, Enc::File}) {
        for (unsigned v : {102u, 103u}) {
            SCOPED_TRACE(std::string(encName(e)) + " version " + std::to_string(v));
            KVWorker r;
            ASSERT_TRUE(loadInto(e, scenetest::save(e, WorkerWriter(loose.w, v)), r));
            EXPECT_EQ(childNames(r.root), (Names{"o1", "bl", "cam", "li", "fl"}));
            for (std::size_t i = 0; i < r.root.childCount(); ++i) {
                KVNode* n = r.root.childAt(i);
                EXPECT_EQ(n->parent, &r.root);
                EXPECT_TRUE(n->ownsChildren());
            }
            KVNode* o1 = r.root.childAt(0);
            ASSERT_EQ(o1->childCount(), 1u);
            EXPECT_EQ(o1->childAt(0)->parent, o1);
            EXPECT_TRUE(o1->childAt(0)->ownsChildren());
            EXPECT_EQ(namesOf(r.opaqueObjects), (Names{"o1", "o1c"}));
            EXPECT_TRUE(r.alphaTestedObjects.isEmpty());
            EXPECT_TRUE(r.templates.isEmpty());
            EXPECT_EQ(r.extraNode, nullptr);
            EXPECT_EQ(r.timerBar, nullptr);
            ASSERT_NE(r.camera, nullptr);
            EXPECT_EQ(r.camera->parent, &r.root);
            EXPECT_FLOAT_EQ(r.view.farDistance, 40.0f);
            EXPECT_EQ(r.playerController, o1->controller);
            EXPECT_EQ(r.boundsMax, Point(9, 9, 9));
            r.update(0.5f);
        }
    }
}

TEST_F(WorkerStoreTest, NewerVersionFailsAndReadsNothing) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        scenetest::Bytes b(e);
        b.u32(108);
        for (int i = 0; i < 8; ++i) b.i32(0);
        KVWorker r;
        EXPECT_FALSE(loadInto(e, scenetest::outerRecord(e, KVWorker::kClassId, b.str()), r)) << encName(e);
        EXPECT_EQ(r.root.childCount(), 0u);
        EXPECT_EQ(r.camera, nullptr);
    }
}

// What a file names is checked. A reference or list entry of the wrong class fails with
// RWInternalErr; list entries outside the tree make the lists be rebuilt from the tree; pointers
// that lie outside the tree are dropped.
TEST_F(WorkerStoreTest, ReferencesAndListEntriesAreChecked) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        {
            FullContent full;
            KVLight* light = static_cast<KVLight*>(full.w.lights(0));
            WorkerWriter writer(full.w, 107);
            writer.cameraRef = light;  // a light where the camera belongs
            KVWorker r;
            EXPECT_THROW(loadInto(e, scenetest::save(e, writer), r), RWInternalErr);
        }
        {
            FullContent full;
            full.w.opaqueObjects.insert(full.w.cameras(0));  // a camera in an object list
            KVWorker r;
            EXPECT_THROW(loadInto(e, scenetest::save(e, WorkerWriter(full.w, 107)), r), RWInternalErr);
            full.w.opaqueObjects.removeLast();
        }
        {
            FullContent full;
            std::unique_ptr<KVObject> stray(triangleObject("stray"));
            std::unique_ptr<KVCamera> looseCamera(cameraOf("loose"));
            full.w.opaqueObjects.insert(stray.get());
            full.w.opaqueObjects.removeAt(0);  // o1 only in the tree
            full.w.camera = looseCamera.get();
            KVWorker r;
            ASSERT_TRUE(loadInto(e, scenetest::save(e, WorkerWriter(full.w, 107)), r));
            EXPECT_EQ(namesOf(r.opaqueObjects), (Names{"o1", "o1c"}));
            EXPECT_EQ(namesOf(r.alphaTestedObjects), (Names{"al"}));
            EXPECT_EQ(namesOf(r.cameras), (Names{"cam"}));
            EXPECT_EQ(r.camera, nullptr);
            full.w.opaqueObjects.removeReference(stray.get());
            full.w.camera = nullptr;
        }
    }
}

// The stored size is what the file save writes; a saved content reads back to the same bytes.
TEST_F(WorkerStoreTest, StoredSizeAndRoundTrip) {
    FullContent full;
    const std::string record = scenetest::save(Enc::File, full.w);
    EXPECT_EQ(full.w.storedSize() + 6, record.size());  // magic and class id around the contents
    for (Enc e : {Enc::Stream, Enc::File}) {
        const std::string bytes = scenetest::save(e, full.w);
        KVWorker r;
        ASSERT_TRUE(loadInto(e, bytes, r)) << encName(e);
        EXPECT_EQ(scenetest::save(e, r), bytes) << encName(e);
    }
}

// The scene content at work: lists by kind, expiry, the view, the sort, camera changes, flocks,
// firing and the collide stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "WorldTestUtil.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVBillboardController.h"
#include "engine/game/KVEnvironController.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVFlock.h"
#include "engine/game/KVRocket.h"
#include "engine/game/KVRocketController.h"
#include "engine/game/KVTimerBarController.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/SceneClasses.h"

using namespace worldtest;
using Names = std::vector<std::string>;

namespace {

class WorkerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerSceneClasses();
        registerGameClasses();
    }
    KVWorker w;
};

// An object that counts the hit tests it is asked to make.
class CountingObject : public KVObject {
public:
    using KVObject::KVObject;
    int hit(KVObject* target, float) override {
        log->push_back(name.str() + ">" + target->name.str());
        return 0;
    }
    std::vector<std::string>* log = nullptr;
};

KVNode* nodeOf(const char* name, float end = -1.0f) { return new KVNode(name, nullptr, end); }

}  // namespace

// A new content: no pointers, a zero view, an identity camera matrix, a root that never ends and
// owns what hangs below it.
TEST_F(WorkerTest, NewContentStartsEmpty) {
    const CullView& v = w.view;
    EXPECT_EQ(v.eye, Point());
    EXPECT_EQ(v.direction, Point());
    EXPECT_EQ(v.cosFov, 0.0f);
    EXPECT_EQ(v.cosFovSquared, 0.0f);
    EXPECT_EQ(v.sinFov, 0.0f);
    EXPECT_EQ(v.farDistance, 0.0f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(w.cameraMatrix.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(w.root.endTime, -1.0f);
    EXPECT_EQ(w.root.flags, KVNode::kOwnsChildren | KVNode::kOwnsController);
    EXPECT_EQ(w.camera, nullptr);
    EXPECT_EQ(w.flockIndex, 0);
    EXPECT_EQ(w.opaqueObjects.capacity(), 64u);
    EXPECT_EQ(w.blendedObjects.capacity(), 5u);
    EXPECT_EQ(w.templates.capacity(), 1u);
}

TEST_F(WorkerTest, NodesGoIntoTheListOfTheirKind) {
    struct Case {
        KVNode* node;
        RWOrdered KVWorker::*list;  // null: no list
    };
    const Case cases[] = {
        {triangleObject("opaque", 1, 0), &KVWorker::opaqueObjects},
        {triangleObject("tested", 1, 8), &KVWorker::alphaTestedObjects},
        {triangleObject("blended", 1, 3), &KVWorker::blendedObjects},
        {triangleObject("negative", 1, -1), &KVWorker::blendedObjects},
        {new KVRocket(), &KVWorker::opaqueObjects},
        {cameraOf("camera"), &KVWorker::cameras},
        {new KVLight("light"), &KVWorker::lights},
        {new KVFlock("flock"), &KVWorker::flocks},
        {nodeOf("plain"), nullptr},
    };
    RWOrdered KVWorker::*all[] = {&KVWorker::opaqueObjects, &KVWorker::alphaTestedObjects, &KVWorker::blendedObjects,
                                  &KVWorker::cameras,       &KVWorker::lights,             &KVWorker::flocks};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node->name.str() + " " + std::to_string(c.node->classId()));
        w.addNode(c.node, nullptr);
        EXPECT_EQ(c.node->parent, &w.root);
        for (auto list : all) EXPECT_EQ(holds(w.*list, c.node), list == c.list);
    }
    // A subtree is registered with every node in it.
    KVNode* group = nodeOf("group");
    KVObject* inner = triangleObject("inner");
    group->addChild(inner);
    w.addNode(group, nullptr);
    EXPECT_TRUE(holds(w.opaqueObjects, inner));
}

// Expired nodes leave the tree and every list in the next update, with their subtree; the sibling
// that follows a removed node is examined in the same pass; a node is alive up to its end time.
TEST_F(WorkerTest, ExpiredNodesLeaveTreeAndListsAtTheirTime) {
    KVObject* a = triangleObject("a");
    a->endTime = 5.0f;
    KVObject* a1 = triangleObject("a1");
    a->addChild(a1);
    KVObject* b = triangleObject("b");
    b->endTime = 5.0f;
    KVObject* c = triangleObject("c");
    KVObject* c1 = triangleObject("c1", 1, 3);
    c1->endTime = 2.0f;
    c->addChild(c1);
    w.addNode(a, nullptr);
    w.addNode(b, nullptr);
    w.addNode(c, nullptr);
    KVObject* d = triangleObject("d");
    w.addNode(d, nullptr);

    w.update(1.0f);
    EXPECT_EQ(w.root.childCount(), 4u);
    w.update(5.0f);  // c1 (end 2) goes; a and b are alive at exactly their end time
    EXPECT_EQ(namesOf(w.opaqueObjects), (Names{"a", "a1", "b", "c", "d"}));
    EXPECT_TRUE(w.blendedObjects.isEmpty());
    EXPECT_EQ(c->childCount(), 0u);
    w.update(5.5f);
    ASSERT_EQ(w.root.childCount(), 2u);
    EXPECT_EQ(w.root.childAt(0), c);
    EXPECT_EQ(w.root.childAt(1), d);
    EXPECT_EQ(namesOf(w.opaqueObjects), (Names{"c", "d"}));
}

// A subtree removed by expiry takes the content's pointers into it along.
TEST_F(WorkerTest, ExpiryClearsPointersIntoTheRemovedSubtree) {
    for (bool secondCamera : {true, false}) {
        SCOPED_TRACE(secondCamera ? "another camera" : "no other camera");
        KVWorker content;
        KVNode* doomed = nodeOf("doomed", 1.0f);
        KVCamera* first = cameraOf("first");
        doomed->addChild(first);
        KVNode* player = nodeOf("player");
        auto* flight = new KVFlightController;
        player->controller = flight;
        doomed->addChild(player);
        KVNode* bar = nodeOf("bar");
        auto* timer = new KVTimerBarController;
        bar->controller = timer;
        doomed->addChild(bar);
        KVObject* back = triangleObject("back");
        doomed->addChild(back);
        content.addNode(doomed, nullptr);
        KVCamera* other = nullptr;
        if (secondCamera) {
            other = cameraOf("other", 90.0f, 50.0f);
            content.addNode(other, nullptr);
        }
        content.setCamera(first);
        content.setPlayerController(flight);
        content.timerBar = timer;
        content.background = back;

        content.update(0.5f);
        EXPECT_EQ(content.camera, first);
        content.update(2.0f);
        EXPECT_EQ(content.camera, other);
        EXPECT_EQ(content.playerController, nullptr);
        EXPECT_EQ(content.timerBar, nullptr);
        EXPECT_EQ(content.background, nullptr);
        EXPECT_EQ(content.cameras.entries(), secondCamera ? 1u : 0u);
        if (secondCamera) {
            EXPECT_FLOAT_EQ(content.view.farDistance, 50.0f);
        }
        content.steerPlayer(Point(1, 1, 1), 1.0f, 3.0f);  // nothing to steer
        content.restartTimerBar(3.0f);
        content.update(3.0f);
    }
}

// The camera that follows an expired current camera in `cameras` takes over (after the last
// comes the first); cameras that leave with it are passed over.
TEST_F(WorkerTest, ExpiredCameraIsReplacedByTheNextOne) {
    struct Case {
        const char* expiring;  // the current camera; it ends at time 1
        const char* under;     // a camera hung below it (null: none)
        const char* next;      // the camera current after the update
    };
    const Case cases[] = {
        {"b", nullptr, "c"},
        {"c", nullptr, "a"},
        {"a", nullptr, "b"},
        {"b", "c", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expiring) + (c.under ? std::string(" with ") + c.under : std::string()));
        KVWorker content;
        std::map<std::string, KVCamera*> byName;
        for (const char* name : {"a", "b", "c"}) byName[name] = cameraOf(name, 60.0f, 10.0f + name[0]);
        if (c.under) byName[c.expiring]->addChild(byName[c.under]);
        for (const char* name : {"a", "b", "c"})
            if (!c.under || name != std::string(c.under)) content.addNode(byName[name], nullptr);
        ASSERT_EQ(namesOf(content.cameras), (Names{"a", "b", "c"}));
        byName[c.expiring]->endTime = 1.0f;
        content.setCamera(byName[c.expiring]);
        content.update(2.0f);
        ASSERT_NE(content.camera, nullptr);
        EXPECT_EQ(content.camera->name, c.next);
        EXPECT_FLOAT_EQ(content.view.farDistance, 10.0f + c.next[0]);
    }
}

// Unregistering takes a node out of every list that holds it, not only the one its kind
// would choose now.
TEST_F(WorkerTest, DetachedNodesLeaveEveryList) {
    KVObject* changed = triangleObject("changed");
    KVObject* tested = triangleObject("tested", 1, 8);
    KVObject* kept = triangleObject("kept", 1, 8);
    w.addNode(changed, nullptr);
    w.addNode(tested, nullptr);
    w.addNode(kept, nullptr);
    changed->drawKind = 3;   // now of the blended kind, still in the opaque list
    w.mergeAlphaTested(0);   // the alpha-tested objects are now blended ones
    EXPECT_TRUE(w.alphaTestedObjects.isEmpty());
    EXPECT_EQ(namesOf(w.blendedObjects), (Names{"tested", "kept"}));
    w.detachNode(changed);
    w.detachNode(tested);
    EXPECT_TRUE(w.opaqueObjects.isEmpty());
    EXPECT_EQ(namesOf(w.blendedObjects), (Names{"kept"}));
    EXPECT_EQ(changed->parent, nullptr);
    EXPECT_EQ(w.root.childCount(), 1u);
    // mergeAlphaTested with keep set changes nothing.
    KVObject* again = triangleObject("again", 1, 8);
    w.addNode(again, nullptr);
    w.mergeAlphaTested(1);
    EXPECT_EQ(namesOf(w.alphaTestedObjects), (Names{"again"}));
    // A node without parent comes back untouched.
    EXPECT_EQ(w.detachNode(changed), changed);
    delete changed;
    delete tested;
}

namespace {

// A list of objects with the given depth keys, owned by the returned holder.
struct KeyedList {
    std::vector<std::unique_ptr<KVObject>> objects;
    RWOrdered list;
    explicit KeyedList(const std::vector<float>& keys) {
        for (float k : keys) {
            objects.emplace_back(new KVObject(std::to_string(k).c_str()));
            objects.back()->depthKey = k;
            list.insert(objects.back().get());
        }
    }
    std::vector<float> keys() const {
        std::vector<float> out;
        for (std::size_t i = 0; i < list.entries(); ++i) out.push_back(static_cast<KVObject*>(list(i))->depthKey);
        return out;
    }
};

}  // namespace

TEST_F(WorkerTest, DepthSortIsAscending) {
    const std::vector<std::vector<float>> cases = {
        {}, {4}, {5, 9}, {9, 5}, {3, 1, 2}, {2, 2, 1, 2}, {-1, 0.5f, -3, 7, 7, 0}, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1},
    };
    for (const auto& keys : cases) {
        KeyedList l(keys);
        w.sortList(l.list, KVWorker::kSortByDepth);
        std::vector<float> expected = keys;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(l.keys(), expected);
        EXPECT_EQ(w.sortMode, KVWorker::kSortByDepth);
    }
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
    for (int round = 0; round < 20; ++round) {
        std::vector<float> keys(static_cast<std::size_t>(round * 13 + 2));
        for (float& k : keys) k = std::floor(dist(gen));
        KeyedList l(keys);
        w.sortList(l.list, KVWorker::kSortByDepth);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(l.keys(), keys);
    }
}

// A long list that is already in order (or reversed, or all equal) sorts without deep
// recursion; a first-element pivot would recurse once per element here, and a partition that
// scans over equal keys would compare n^2 / 2 times (every creature of a swarm shares one key).
TEST_F(WorkerTest, LongOrderedListsSortWithoutDeepRecursion) {
    const std::size_t n = 60000;
    for (int shape = 0; shape < 3; ++shape) {
        std::vector<float> keys(n);
        for (std::size_t i = 0; i < n; ++i)
            keys[i] = shape == 0 ? static_cast<float>(i) : shape == 1 ? static_cast<float>(n - i) : 1.0f;
        KeyedList l(keys);
        w.sortList(l.list, KVWorker::kSortByDepth);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(l.keys(), keys) << "shape " << shape;
    }
}

// Keys that compare as neither less nor greater than any other (NaN, from damaged data): the sort
// ends and keeps every element; the other keys of a list without them come out in order.
TEST_F(WorkerTest, SortOfIncomparableKeysEndsWithEveryElement) {
    const float nan = std::nanf("");
    const std::vector<std::vector<float>> cases = {{5, nan, 1, nan, 3}, {nan, nan, nan}, {1, 1, nan, 1, 1}, {nan, 2}};
    auto byBits = [](std::vector<float> v) {
        std::vector<std::uint32_t> bits;
        for (float f : v) {
            std::uint32_t b;
            std::memcpy(&b, &f, sizeof b);
            bits.push_back(b);
        }
        std::sort(bits.begin(), bits.end());
        return bits;
    };
    for (const auto& keys : cases) {
        KeyedList l(keys);
        w.sortList(l.list, KVWorker::kSortByDepth);
        EXPECT_EQ(byBits(l.keys()), byBits(keys));
    }
}

TEST_F(WorkerTest, TextureSortGroupsObjectsOfOneTexture) {
    std::unique_ptr<KVOpenGLTexture> t1(textureOf("one")), t2(textureOf("two"));
    KVOpenGLTexture* order[] = {t2.get(), nullptr, t1.get(), t2.get(), nullptr, t1.get(), t2.get()};
    std::vector<std::unique_ptr<KVObject>> objects;
    RWOrdered list;
    for (KVOpenGLTexture* t : order) {
        objects.emplace_back(new KVObject);
        if (t) objects.back()->textures.insert(t);
        list.insert(objects.back().get());
    }
    w.sortList(list, KVWorker::kSortByTexture);
    EXPECT_EQ(w.sortMode, KVWorker::kSortByTexture);
    std::vector<const RWCollectable*> seen;
    for (std::size_t i = 0; i < list.entries(); ++i) {
        const KVObject* o = static_cast<KVObject*>(list(i));
        seen.push_back(o->textures.isEmpty() ? nullptr : o->textures(0));
    }
    // Untextured first (the null key), then each texture in one run, by address.
    std::vector<const RWCollectable*> expected(seen);
    std::sort(expected.begin(), expected.end(), [](const RWCollectable* a, const RWCollectable* b) {
        return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
    });
    EXPECT_EQ(seen, expected);
}

TEST_F(WorkerTest, UpdateDerivesTheViewFromTheCamera) {
    // Without a camera the view keeps its values and the camera matrix is the identity.
    w.view.eye = Point(7, 7, 7);
    w.update(0.0f);
    EXPECT_EQ(w.view.eye, Point(7, 7, 7));
    EXPECT_EQ(w.cameraController(), nullptr);

    KVCamera* still = cameraOf("still", 60.0f, 80.0f);
    w.addNode(still, nullptr);
    w.setCamera(still);
    EXPECT_NEAR(w.view.cosFov, 0.5f, 1e-6f);
    EXPECT_NEAR(w.view.cosFovSquared, 0.25f, 1e-6f);
    EXPECT_NEAR(w.view.sinFov, 0.8660254f, 1e-6f);
    EXPECT_FLOAT_EQ(w.view.farDistance, 80.0f);
    w.update(0.0f);
    EXPECT_EQ(w.view.direction, Point(0, 0, -1));
    EXPECT_EQ(w.view.eye, Point(0, 0, 0));

    KVCamera* moving = cameraOf("moving");
    auto* c = new KVTransformController;
    c->addPositionKey(Point(1, 2, 3), 0.0f);
    c->addRotationKey(KVQuat(Point(0, 1, 0), 90.0f), 0.0f);
    moving->controller = c;
    w.addNode(moving, nullptr);
    w.setCamera(moving);
    EXPECT_EQ(w.cameraController(), c);
    w.update(1.0f);
    EXPECT_NEAR(w.view.direction.x, -1.0f, 1e-5f);
    EXPECT_NEAR(w.view.direction.y, 0.0f, 1e-5f);
    EXPECT_NEAR(w.view.direction.z, 0.0f, 1e-5f);
    EXPECT_EQ(w.view.eye, Point(1, 2, 3));
    EXPECT_EQ(w.cameraMatrix.m[12], 1.0f);
}

// After the alpha-tested objects joined the blended ones, the update sorts them all by depth key,
// nearest first (the renderer draws the list from its end, the farthest first).
TEST_F(WorkerTest, MergedAlphaTestedObjectsAreSortedWithTheBlendedOnes) {
    KVCamera* cam = cameraOf("cam", 60.0f, 1000.0f);  // at the origin, looking down -z
    w.addNode(cam, nullptr);
    w.setCamera(cam);
    struct Placed {
        const char* name;
        std::int32_t kind;
        float z;
    };
    for (const Placed& p : {Placed{"b9", 3, -9}, Placed{"a5", 8, -5}, Placed{"b2", 3, -2}, Placed{"a7", 8, -7}}) {
        KVObject* o = triangleObject(p.name, 0.5f, p.kind);
        auto* c = new KVTransformController;
        c->addPositionKey(Point(0, 0, p.z), 0.0f);
        o->controller = c;
        w.addNode(o, nullptr);
    }
    w.resetAll(0.0f);
    w.mergeAlphaTested(0);
    w.update(0.0f);
    EXPECT_EQ(namesOf(w.blendedObjects), (Names{"b2", "a5", "a7", "b9"}));
    EXPECT_TRUE(w.alphaTestedObjects.isEmpty());
}

// A camera change moves the old camera's children with an environment or billboard controller to
// the new camera; the others stay.
TEST_F(WorkerTest, CameraChangeMovesEnvironmentChildren) {
    KVCamera* a = cameraOf("a");
    KVCamera* b = cameraOf("b");
    KVNode* sky = nodeOf("sky");
    sky->controller = new KVEnvironController;
    KVNode* sprite = nodeOf("sprite");
    sprite->controller = new KVBillboardController;
    KVNode* plain = nodeOf("plain");
    plain->controller = new KVTransformController;
    KVNode* bare = nodeOf("bare");
    for (KVNode* n : {sky, plain, sprite, bare}) a->addChild(n);
    w.addNode(a, nullptr);
    w.addNode(b, nullptr);
    w.setCamera(a);
    w.setCamera(nullptr);
    EXPECT_EQ(w.camera, a);
    w.setCamera(a);  // the same camera: nothing moves
    EXPECT_EQ(a->childCount(), 4u);
    w.setCamera(b);
    ASSERT_EQ(a->childCount(), 2u);
    EXPECT_EQ(a->childAt(0), plain);
    EXPECT_EQ(a->childAt(1), bare);
    ASSERT_EQ(b->childCount(), 2u);
    EXPECT_EQ(b->childAt(0), sky);
    EXPECT_EQ(b->childAt(1), sprite);
    EXPECT_EQ(sky->parent, b);
    EXPECT_EQ(sprite->parent, b);
}

namespace {

KVFlock* flockNamed(const char* name, std::int32_t count, std::int32_t owns) {
    KVFlock* f = new KVFlock(name);
    f->boidCount = count;
    f->spacing = 3.0f;
    f->speed = 3.0f;
    f->separationThreshold = 0.5f;
    f->ownsTemplate = owns;
    return f;
}

}  // namespace

TEST_F(WorkerTest, FlockSelection) {
    KVFlock* flocks[3];
    for (int i = 0; i < 3; ++i) {
        flocks[i] = flockNamed(("f" + std::to_string(i)).c_str(), 0, 0);
        w.addNode(flocks[i], nullptr);
    }
    struct Case {
        int index;
        int flockIndex;
        int flags[3];
    };
    const Case cases[] = {
        {1, 1, {0, 1, 0}}, {3, 1, {0, 1, 0}}, {-1, 1, {0, 1, 0}}, {0, 0, {1, 0, 0}}, {2, 2, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        w.selectFlock(c.index);
        EXPECT_EQ(w.flockIndex, c.flockIndex) << c.index;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(flocks[i]->gameFlag, c.flags[i]) << c.index << " flock " << i;
    }
    // restartFlock outside the flocks only counts on.
    w.flockIndex = 4;
    w.restartFlock(1.0f);
    EXPECT_EQ(w.flockIndex, 5);
    w.flockIndex = -1;
    w.restartFlock(1.0f);
    EXPECT_EQ(w.flockIndex, 0);
    KVWorker empty;
    empty.restartFlock(0.0f);
    EXPECT_EQ(empty.flockIndex, 1);
}

// At scene start a flock named "name*template" gets its template (a copy, or the object itself
// taken out of the tree when the flock owns its template); the played flock spawns and its
// creatures join the lists. A restart replaces them.
TEST_F(WorkerTest, FlocksStartAndRestart) {
    KVObject* shared = triangleObject("zibbet", 2.0f);
    KVObject* taken = triangleObject("wisp", 1.0f, 3);
    w.addNode(shared, nullptr);
    w.addNode(taken, nullptr);
    KVFlock* copying = flockNamed("swarm*zibbet", 4, 0);
    KVFlock* owning = flockNamed("cloud*wisp", 3, 1);
    KVFlock* resting = flockNamed("rest*zibbet", 2, 0);
    KVFlock* unnamed = flockNamed("lost*nothing", 2, 0);
    resting->gameFlag = 0;
    for (KVFlock* f : {copying, owning, resting, unnamed}) w.addNode(f, nullptr);

    w.startFlocks(0.0f);
    EXPECT_EQ(copying->name, "swarm");
    EXPECT_EQ(owning->name, "cloud");
    ASSERT_NE(copying->boidTemplate, nullptr);
    EXPECT_NE(copying->boidTemplate, shared);
    EXPECT_EQ(copying->ownsTemplate, 1);
    EXPECT_EQ(owning->boidTemplate, taken);
    EXPECT_EQ(taken->parent, nullptr);
    EXPECT_FALSE(holds(w.blendedObjects, taken));
    EXPECT_EQ(copying->childCount(), 4u);
    EXPECT_EQ(owning->childCount(), 3u);
    EXPECT_EQ(resting->childCount(), 0u);  // not played: no creatures
    EXPECT_NE(resting->boidTemplate, nullptr);
    EXPECT_EQ(unnamed->boidTemplate, nullptr);
    EXPECT_EQ(unnamed->childCount(), 0u);
    EXPECT_EQ(w.opaqueObjects.entries(), 1u + 4u);
    EXPECT_EQ(w.blendedObjects.entries(), 3u);
    for (std::size_t i = 0; i < copying->childCount(); ++i) EXPECT_TRUE(holds(w.opaqueObjects, copying->childAt(i)));

    // The restart of flock 0 replaces its creatures in the lists.
    w.flockIndex = 0;
    std::vector<const KVNode*> before;
    for (std::size_t i = 0; i < copying->childCount(); ++i) before.push_back(copying->childAt(i));
    w.restartFlock(5.0f);
    EXPECT_EQ(copying->childCount(), 4u);
    EXPECT_EQ(w.opaqueObjects.entries(), 1u + 4u);
    for (std::size_t i = 0; i < copying->childCount(); ++i) EXPECT_TRUE(holds(w.opaqueObjects, copying->childAt(i)));
    EXPECT_FLOAT_EQ(copying->startTime, 5.0f);
    w.update(5.5f);
}

// A flock whose name has no "*", or names no object after it, gets no template and spawns
// nothing, whatever template it held before the scene started: one it owned (made here, or stored
// inside its own record), or an object of the scene it pointed at. Its name is still cut at the
// "*", and the scene keeps its objects.
TEST_F(WorkerTest, FlockWithoutATemplateByNameSpawnsNothing) {
    enum class Held { Owned, SceneObject, StoredOwned, StoredBorrowed };
    struct Case {
        const char* name;
        Held held;
        const char* cutName;
    } cases[] = {
        {"swarm", Held::Owned, "swarm"},
        {"swarm*ghost", Held::Owned, "swarm"},
        {"swarm*", Held::Owned, "swarm"},
        {"swarm", Held::SceneObject, "swarm"},
        {"swarm*Zibbet", Held::SceneObject, "swarm"},  // names are matched exactly
        {"swarm", Held::StoredOwned, "swarm"},
        {"swarm*ghost", Held::StoredBorrowed, "swarm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " holding template kind " + std::to_string(static_cast<int>(c.held)));
        KVWorker content;
        KVObject* sceneObject = triangleObject("zibbet");
        content.addNode(sceneObject, nullptr);
        KVFlock* flock = flockNamed(c.name, 3, 0);
        content.addNode(flock, nullptr);
        switch (c.held) {
        case Held::Owned: flock->setTemplate(triangleObject("kept"), 1); break;
        case Held::SceneObject: flock->setTemplate(sceneObject, 0); break;
        case Held::StoredOwned:
        case Held::StoredBorrowed: {
            // The template's record lies inside the flock's: the read flock holds it as its own.
            std::unique_ptr<KVObject> stored(triangleObject("kept"));
            flock->setTemplate(stored.get(), 0);
            flock->ownsTemplate = c.held == Held::StoredOwned ? 1 : 0;
            const std::string bytes = scenetest::save(Enc::File, content);
            flock->boidTemplate = nullptr;  // the source flock lets it go
            flock->ownsTemplate = 0;
            content.clear();
            ASSERT_TRUE(loadInto(Enc::File, bytes, content));
            ASSERT_EQ(content.flocks.entries(), 1u);
            flock = static_cast<KVFlock*>(content.flocks(0));
            ASSERT_NE(flock->boidTemplate, nullptr);  // held until the scene starts
            sceneObject = content.findObject("zibbet");
            break;
        }
        }
        content.startFlocks(0.0f);
        EXPECT_EQ(flock->boidTemplate, nullptr);
        EXPECT_EQ(flock->childCount(), 0u);
        EXPECT_EQ(flock->name, c.cutName);
        EXPECT_EQ(namesOf(content.opaqueObjects), (std::vector<std::string>{"zibbet"}));
        ASSERT_NE(sceneObject, nullptr);
        EXPECT_EQ(sceneObject->parent, &content.root);
        // A restart of the played flock spawns nothing either.
        content.flockIndex = 0;
        content.restartFlock(1.0f);
        EXPECT_EQ(flock->childCount(), 0u);
        content.update(1.5f);
    }
}

// A damaged file may list a flock twice: it starts once and keeps the template it took, which
// leaves the drawing lists and the tree.
TEST_F(WorkerTest, AFlockListedTwiceStartsOnceAndKeepsItsTemplate) {
    for (std::int32_t played : {0, 1}) {
        SCOPED_TRACE(played ? "played" : "not played");
        KVWorker content;
        KVObject* ghost = triangleObject("ghost");
        content.addNode(ghost, nullptr);
        KVFlock* flock = flockNamed("swarm*ghost", 3, 1);
        flock->setPlayed(played != 0);
        content.addNode(flock, nullptr);
        content.flocks.insert(flock);
        ASSERT_EQ(content.flocks.entries(), 2u);
        content.startFlocks(0.0f);
        EXPECT_EQ(flock->boidTemplate, ghost);
        EXPECT_EQ(flock->childCount(), played ? 3u : 0u);
        EXPECT_EQ(content.opaqueObjects.entries(), played ? 3u : 0u);
        EXPECT_EQ(content.root.childCount(), 1u);
        content.update(0.5f);
    }
}

// Two flocks name one template: the first takes it and spawns its creatures, which carry the same
// name; the second must not take a creature, whose geometry is the first flock's template's and
// goes when that flock does.
TEST_F(WorkerTest, AFlockNeverTakesAnotherFlocksCreatureAsItsTemplate) {
    KVWorker content;
    KVObject* ghost = triangleObject("ghost");
    content.addNode(ghost, nullptr);
    KVFlock* first = flockNamed("first*ghost", 3, 1);
    first->setPlayed(true);
    content.addNode(first, nullptr);
    KVFlock* second = flockNamed("second*ghost", 3, 1);
    second->setPlayed(true);
    content.addNode(second, nullptr);
    content.startFlocks(0.0f);
    EXPECT_EQ(first->boidTemplate, ghost);
    EXPECT_EQ(first->childCount(), 3u);
    EXPECT_EQ(second->boidTemplate, nullptr);
    EXPECT_EQ(second->childCount(), 0u);
    delete content.detachNode(first);  // the template and its geometry go with the flock
    content.update(0.5f);
    EXPECT_EQ(content.opaqueObjects.entries(), 0u);
    EXPECT_EQ(content.frameWork().faces, 0u);
}

// A restart destroys the creatures it replaces: a content pointer into them (here a camera that
// each creature carries from its template, made current by camera cycling) goes with them, and
// the camera that follows among those that stay takes over.
TEST_F(WorkerTest, RestartForgetsPointersIntoTheOldCreatures) {
    KVObject* zibbet = triangleObject("zibbet", 2.0f);
    zibbet->addChild(cameraOf("eye", 60.0f, 30.0f));
    w.addNode(zibbet, nullptr);
    KVCamera* still = cameraOf("still", 60.0f, 80.0f);
    w.addNode(still, nullptr);
    KVFlock* swarm = flockNamed("swarm*zibbet", 3, 1);
    w.addNode(swarm, nullptr);
    w.startFlocks(0.0f);
    ASSERT_EQ(swarm->childCount(), 3u);
    EXPECT_EQ(namesOf(w.cameras), (Names{"still", "eye", "eye", "eye"}));
    KVCamera* riding = static_cast<KVCamera*>(swarm->childAt(1)->childAt(0));
    w.setCamera(riding);
    w.flockIndex = 0;
    w.restartFlock(1.0f);
    EXPECT_EQ(w.camera, still);
    EXPECT_EQ(namesOf(w.cameras), (Names{"still", "eye", "eye", "eye"}));
    w.update(1.5f);
}

TEST_F(WorkerTest, FireLaunchesACloneOfTheRocketTemplate) {
    w.fire(0.0f);  // no projectile: nothing
    EXPECT_EQ(w.root.childCount(), 0u);
    KVRocket* rocket = new KVRocket("Bouncer", nullptr, 20.0f, 10.0f);
    KVObject* dud = triangleObject("Dud");
    KVRocket* other = new KVRocket("Bouncer2", nullptr, 20.0f, 10.0f);
    w.templates.insert(dud);
    w.templates.insert(other);
    w.templates.insert(rocket);
    w.selectProjectile("Bounce");
    EXPECT_EQ(w.projectile, nullptr);
    w.selectProjectile("Bouncer");
    EXPECT_EQ(w.projectile, rocket);
    w.fire(2.0f);  // without a player controller: from the origin
    ASSERT_EQ(w.root.childCount(), 1u);
    KVNode* shot = w.root.childAt(0);
    EXPECT_NE(shot, rocket);
    EXPECT_TRUE(holds(w.opaqueObjects, shot));
    EXPECT_NE(dynamic_cast<KVRocketController*>(shot->controller), nullptr);
    EXPECT_FLOAT_EQ(shot->endTime, 12.0f);
    // It expires with its lifetime.
    w.update(12.5f);
    EXPECT_EQ(w.root.childCount(), 0u);
    EXPECT_TRUE(w.opaqueObjects.isEmpty());

    // A template that is not a rocket is never launched.
    w.selectProjectile("Dud");
    EXPECT_EQ(w.projectile, nullptr);
    w.fire(3.0f);
    EXPECT_EQ(w.root.childCount(), 0u);
}

// Every projectile tests every target of the three lists, in list order; nulls are skipped.
TEST_F(WorkerTest, CollideOffersEveryTargetToEveryProjectile) {
    std::vector<std::string> log;
    auto make = [&](const char* name, std::uint32_t flags, std::int32_t kind) {
        CountingObject* o = new CountingObject(name);
        o->hitFlags = flags;
        o->drawKind = kind;
        o->log = &log;
        w.addNode(o, nullptr);
        return o;
    };
    make("p1", KVObject::kProjectile, 3);
    make("t1", KVObject::kTarget, 0);
    make("n", 0, 0);
    make("p2", KVObject::kProjectile, 0);
    make("t2", KVObject::kTarget, 8);
    w.opaqueObjects.insert(nullptr);
    w.collide(1.0f);
    EXPECT_EQ(log, (Names{"p2>t1", "p2>t2", "p1>t1", "p1>t2"}));
}

TEST_F(WorkerTest, FindObjectMatchesWholeNamesInListOrder) {
    KVObject* blended = triangleObject("same", 1, 3);
    KVObject* opaque = triangleObject("same");
    KVObject* longer = triangleObject("same2");
    w.addNode(blended, nullptr);
    w.addNode(longer, nullptr);
    w.addNode(opaque, nullptr);
    w.opaqueObjects.prepend(nullptr);
    EXPECT_EQ(w.findObject("same"), opaque);
    EXPECT_EQ(w.findObject("same2"), longer);
    EXPECT_EQ(w.findObject("sam"), nullptr);
    EXPECT_EQ(w.findObject(""), nullptr);
}

TEST_F(WorkerTest, ClearFreesWhatTheContentOwns) {
    KVObject* loose = triangleObject("loose");  // a background outside the tree is the content's
    w.background = loose;
    w.templates.insert(new KVRocket());
    w.extraNode = nodeOf("extra");
    w.addNode(triangleObject("a"), nullptr);
    w.boundsMax = Point(1, 1, 1);
    w.flockIndex = 2;
    w.clear();
    EXPECT_EQ(w.background, nullptr);
    EXPECT_EQ(w.extraNode, nullptr);
    EXPECT_TRUE(w.templates.isEmpty());
    EXPECT_TRUE(w.opaqueObjects.isEmpty());
    EXPECT_EQ(w.root.childCount(), 0u);
    EXPECT_EQ(w.boundsMax, Point());
    EXPECT_EQ(w.flockIndex, 2);
    // A background in the tree belongs to the tree.
    KVObject* inside = triangleObject("inside");
    w.addNode(inside, nullptr);
    w.background = inside;
    w.clear();
    EXPECT_EQ(w.root.childCount(), 0u);
}

// An expired node is taken out of the children that hold it even when its parent pointer names
// another node (a clone keeps its template's parent pointer, for one).
TEST_F(WorkerTest, ExpiryTakesANodeOutOfTheChildrenThatHoldIt) {
    KVNode* other = nodeOf("other");
    w.addNode(other, nullptr);
    KVObject* stray = triangleObject("stray");
    stray->endTime = 1.0f;
    w.addNode(stray, nullptr);
    stray->parent = other;
    w.update(2.0f);
    ASSERT_EQ(w.root.childCount(), 1u);
    EXPECT_EQ(w.root.childAt(0), other);
    EXPECT_TRUE(w.opaqueObjects.isEmpty());
    w.update(3.0f);
}

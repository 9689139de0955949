// Damaged scene content and scene files (cut short at every byte, or with one byte changed): a
// cut file fails (one part of a multi-part file only when cut before that part ends), a changed
// byte fails, is refused with one of the kit's exceptions, or reads as a world that saves and
// reads back as itself (restoreDamaged); never a crash, an out-of-bounds access or a leak; what a
// quiet failure leaves is a content that still plays.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "WorldTestUtil.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVFlock.h"
#include "engine/game/KVRocket.h"
#include "engine/game/KVTimerBarController.h"
#include "engine/scene/KVFog.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/SceneClasses.h"
#include "kit/Kit.h"
#include "kit/KitErrors.h"

using namespace worldtest;
using scenetest::encName;
using scenetest::restoreDamaged;

namespace {

class WorldRobustnessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerKitClasses();
        registerSceneClasses();
        registerGameClasses();
    }
};

void buildContent(KVWorker& w, KVOpenGLTexture* texture) {
    KVObject* o1 = triangleObject("o1");
    o1->addChild(triangleObject("o1c", 1, 3));
    if (texture) o1->textures.insert(texture);
    o1->hitFlags = KVObject::kTarget;
    w.addNode(o1, nullptr);
    w.addNode(triangleObject("al", 1, 8), nullptr);
    KVCamera* cam = cameraOf("cam");
    w.addNode(cam, nullptr);
    w.addNode(new KVLight("li"), nullptr);
    KVFlock* fl = new KVFlock("fl*o1");
    fl->boidCount = 2;
    fl->spacing = 2.0f;
    fl->speed = 1.0f;
    w.addNode(fl, nullptr);
    KVNode* pilot = new KVNode("pilot");
    auto* flight = new KVFlightController;
    pilot->controller = flight;
    w.addNode(pilot, nullptr);
    KVNode* barNode = new KVNode("bar", nullptr, 3.0f);
    auto* bar = new KVTimerBarController;
    barNode->controller = bar;
    w.addNode(barNode, nullptr);
    KVRocket* rocket = new KVRocket("Bouncer", nullptr, 20.0f, 1.0f);
    rocket->hitFlags = KVObject::kProjectile;
    w.templates.insert(rocket);
    w.projectile = rocket;
    w.camera = cam;
    w.playerController = flight;
    w.timerBar = bar;
    w.background = triangleObject("bg");
}

// A start and a few frames. Damaged data may ask a start for more than it makes (a creature count
// changed to thousands): that start refuses the world with a Refusal, as the renderer's does.
void play(KVWorker& w) {
    try {
        w.rewind();
        w.startFlocks(0.0f);
        w.selectFlock(0);
        w.restartFlock(0.5f);
        w.selectProjectile("Bouncer");
        w.fire(0.5f);
        w.steerPlayer(Point(0.1f, 0.1f, 0.1f), 1.0f, 0.6f);
        for (float t : {0.7f, 2.0f, 4.0f}) {
            w.update(t);
            w.collide(t);
        }
        w.setTimerBar(10.0f, 4.0f);
        w.resetAll(0.0f);
    } catch (const Refusal&) {
    }
}

}  // namespace

TEST_F(WorldRobustnessTest, DamagedContent) {
    KVWorker w;
    buildContent(w, nullptr);
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        restoreDamaged(scenetest::save(e, w), e, [] { return new KVWorker; },
                       [](RWCollectable& c) { play(static_cast<KVWorker&>(c)); }, {1, loadInto});
    }
}

TEST_F(WorldRobustnessTest, DamagedScenes) {
    KVScene s;
    KVOpenGLTexture* t = textureOf("t.bmp");
    buildContent(s.worker, t);
    s.textures.insert(t);
    s.fogs.insert(new KVFog);
    s.duration = 5.0f;
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        restoreDamaged(scenetest::save(e, s), e, [] { return new KVScene; }, [](RWCollectable& c) {
            KVScene& scene = static_cast<KVScene&>(c);
            scene.selectFog(0);
            scene.textureFrameCount();
            play(scene.worker);
            scene.rewind();
            scene.clear();
        }, {1, loadInto});
    }
}

// A scene or content read into one that already holds a world (as a program reading a second
// world does) replaces it: reading the new tree frees the old nodes, so a read that stops half way
// must not leave lists, templates or the background pointing at them, and a whole read holds
// only what was stored.
TEST_F(WorldRobustnessTest, ReadingOverAHeldWorldReplacesIt) {
    auto heldScene = [] {
        KVScene* s = new KVScene;
        KVOpenGLTexture* t = textureOf("old.bmp");
        buildContent(s->worker, t);
        s->textures.insert(t);
        s->fogs.insert(new KVFog);
        return s;
    };
    KVScene stored;
    KVOpenGLTexture* t = textureOf("t.bmp");
    buildContent(stored.worker, t);
    stored.textures.insert(t);
    stored.duration = 5.0f;
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        const std::string record = scenetest::save(e, stored);
        std::unique_ptr<KVScene> whole(heldScene());
        ASSERT_TRUE(loadInto(e, record, *whole));
        EXPECT_EQ(whole->worker.cameras.entries(), 1u);
        EXPECT_EQ(whole->worker.templates.entries(), 1u);
        EXPECT_EQ(whole->textures.entries(), 1u);
        EXPECT_EQ(whole->fogs.entries(), 0u);
        play(whole->worker);

        restoreDamaged(record, e, heldScene, [](RWCollectable& c) { play(static_cast<KVScene&>(c).worker); },
                       {3, loadInto});
        // Content read on its own has no scene to hold the textures its objects name: they are
        // freed when the restore ends, so what it reads is played, not saved again.
        restoreDamaged(scenetest::save(e, stored.worker), e, [] {
            KVWorker* w = new KVWorker;
            buildContent(*w, nullptr);
            return w;
        }, [](RWCollectable& c) { play(static_cast<KVWorker&>(c)); }, {3, loadInto, scenetest::WholeCheck::UseOnly});
    }
}

TEST_F(WorldRobustnessTest, DamagedMultiPartFiles) {
    RWOrdered shared;
    KVOpenGLTexture* t1 = textureOf("one.bmp");
    KVOpenGLTexture* t2 = textureOf("two.bmp");
    shared.insert(t1);
    shared.insert(t2);
    KVScene a, b;
    buildContent(a.worker, t1);
    a.textures.insert(t1);
    buildContent(b.worker, t2);
    b.textures.insert(t2);
    const std::string file = multiPartFile({&a, &b}, shared);
    a.textures.clear();
    b.textures.clear();
    // The first part ends where the second begins: its offset follows the header (magic, class id,
    // version, part count) and the first part's offset.
    std::int32_t secondAt = 0;
    std::memcpy(&secondAt, &file[4 + 2 + 4 + 4 + 4], 4);
    for (int part : {1, 2}) {
        SCOPED_TRACE(part);
        scenetest::DamagedReads how{3, loadInto};
        if (part == 1) how.used = static_cast<std::size_t>(secondAt);
        restoreDamaged(file, Enc::File, [part] {
            KVScene* s = new KVScene;
            s->selectedPart = part;
            return s;
        }, [](RWCollectable& c) { play(static_cast<KVScene&>(c).worker); }, how);
    }
    shared.clearAndDestroy();
}

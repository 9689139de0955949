// The renderer as the host of its scene and the two operations engine objects call on it.
#include <gtest/gtest.h>

#include "engine/game/KVTimerBarController.h"
#include "engine/render/SceneRenderer.h"
#include "engine/scene/KVFog.h"

TEST(RendererCoreTest, EachRendererHostsItsOwnScene) {
    SceneRenderer r;
    EXPECT_EQ(r.scene.worker.host(), &r);
    EXPECT_EQ(r.boundTexture, -1);
    EXPECT_EQ(r.currentMaterial, nullptr);
    // One sum checks all five at once: it is 0 when none of them is set.
    EXPECT_EQ(r.won + r.timedOut + r.exploded + r.paused + r.looping, 0);
    EXPECT_EQ(r.scene.fogIndex, -1);
    {
        SceneRenderer other;
        EXPECT_EQ(other.scene.worker.host(), &other);
        KVNode* node = new KVNode("node");
        other.scene.worker.addNode(node, nullptr);
        EXPECT_EQ(KVWorker::hostOf(*node), &other);
    }
    // Checked again after the inner renderer is destroyed, to show that its life and end leave the
    // outer scene's host alone.
    EXPECT_EQ(r.scene.worker.host(), &r);
}

TEST(RendererCoreTest, TimerBarStartsAtTheSceneTime) {
    SceneRenderer r;
    r.startTimerBar(30.0f);  // no bar: nothing
    KVNode* barNode = new KVNode("bar");
    auto* bar = new KVTimerBarController;
    barNode->controller = bar;
    r.scene.worker.addNode(barNode, nullptr);
    r.scene.worker.timerBar = bar;
    // A start time other than 0 tells the end time from the duration: 4 + 30 = 34.
    r.sceneTime = 4.0f;
    r.startTimerBar(30.0f);
    EXPECT_FLOAT_EQ(bar->getDuration(), 30.0f);
    EXPECT_FLOAT_EQ(bar->endTime, 34.0f);
}

TEST(RendererCoreTest, FogSwitchOnlyOnChange) {
    SceneRenderer r;
    KVFog* fog = new KVFog;
    fog->colour = Point(1, 0, 0);
    r.scene.fogs.insert(fog);
    r.selectFog(-1);  // already no fog
    EXPECT_EQ(r.scene.fogIndex, -1);
    r.selectFog(0);
    EXPECT_EQ(r.scene.fogIndex, 0);
    // Selecting a fog also copies its colour into the scene, beside the index.
    EXPECT_EQ(r.scene.fogColour, Point(1, 0, 0));
    // The scene holds one fog, so 0 is its only valid index; 4 must leave the current choice
    // standing, not fall back to -1.
    r.selectFog(4);  // not a fog of the scene
    EXPECT_EQ(r.scene.fogIndex, 0);
}

// The world files the build wrote (with the build machine's generator) read back in this build of
// the engine: every scene file, both parts of the game level and the built-in world.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "SceneIo.h"
#include "SelfCheck.h"
#include "engine/game/GameClasses.h"
#include "engine/scene/KVScene.h"
#include "engine/scene/KVWorker.h"
#include "tests/support/WholeFile.h"

using namespace worldgen;

namespace {

// One problem per line, and an empty string for a report without problems, so the result can be
// streamed into any failure message.
std::string problems(const CheckReport& r) {
    std::string s;
    for (const std::string& p : r.problems) s += p + "\n";
    return s;
}

}  // namespace

TEST(ShippedFiles, EverySceneFileReadsBackWhole) {
    // Each test here registers the classes itself before it reads anything, so a test can also be
    // run alone or in another order.
    registerGameClasses();
    for (const char* name : {"isles.tnt", "pineridge.tnt", "mesa.tnt"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = testsupport::readWholeFile<Bytes>(std::string(WORLDS_DIR) + "/" + name);
        // An assertion, not an expectation: an empty read leaves the whole test at once, and the
        // names after it are not tried.
        ASSERT_FALSE(bytes.empty());
        CheckReport r;
        checkFileImage(bytes, name, r);
        EXPECT_TRUE(r.ok()) << problems(r);
        std::string error;
        std::unique_ptr<KVScene> scene = readFileBytes(bytes, 1, error);
        ASSERT_TRUE(scene) << error;
        EXPECT_GE(scene->worker.cameras.entries(), 2u);
        EXPECT_GE(scene->worker.lights.entries(), 1u);
        EXPECT_GE(scene->fogs.entries(), 1u);
        EXPECT_TRUE(scene->worker.background);
    }
}

TEST(ShippedFiles, GameLevelHasTwoPlayableParts) {
    registerGameClasses();
    const Bytes bytes = testsupport::readWholeFile<Bytes>(std::string(WORLDS_DIR) + "/zibbet_demo.tnt");
    ASSERT_FALSE(bytes.empty());
    // Parts are numbered from 1. Each is read from the same bytes on its own, and either read must
    // report a part count of 2.
    for (int part : {1, 2}) {
        SCOPED_TRACE(part);
        std::string error;
        std::unique_ptr<KVScene> scene = readFileBytes(bytes, part, error);
        ASSERT_TRUE(scene) << error;
        EXPECT_EQ(scene->partCount, 2);
        // A fresh report for each part, so problems of part 1 are not printed again under part 2.
        CheckReport r;
        checkStructure(*scene, "part", r);
        checkGameLevel(*scene, "part", r);
        EXPECT_TRUE(r.ok()) << problems(r);
    }
}

TEST(ShippedFiles, BuiltInWorldReadsFromTheStream) {
    registerGameClasses();
    const Bytes bytes = testsupport::readWholeFile<Bytes>(std::string(WORLDS_DIR) + "/builtin.bin");
    ASSERT_FALSE(bytes.empty());
    CheckReport r;
    checkStreamImage(bytes, "built-in", r);
    EXPECT_TRUE(r.ok()) << problems(r);
}

// Our worlds as they start, with each of their flocks played in turn, take under a quarter of the
// work a frame may do (KVWorker::kMaxFrameUnits) and cover under a quarter of the screens a frame
// may cover (fill::kMaxScreens).
TEST(ShippedFiles, EveryWorldStartsWithinAQuarterOfAFramesBound) {
    registerGameClasses();
    struct World {
        const char* name;
        int parts;
    };
    for (const World& w : {World{"isles.tnt", 1}, World{"pineridge.tnt", 1}, World{"mesa.tnt", 1},
                           World{"zibbet_demo.tnt", 2}, World{"builtin.bin", 1}}) {
        const Bytes bytes = testsupport::readWholeFile<Bytes>(std::string(WORLDS_DIR) + "/" + w.name);
        ASSERT_FALSE(bytes.empty()) << w.name;
        for (int part = 1; part <= w.parts; ++part) {
            // The loop has no condition because the number of flocks is known only once the scene
            // is read; the break at the bottom ends it. A world without flocks still gets one
            // pass, since 0 + 1 >= 0, and a world with three gets passes 0, 1 and 2.
            for (std::size_t flock = 0;; ++flock) {
                SCOPED_TRACE(std::string(w.name) + " part " + std::to_string(part) + " flock " + std::to_string(flock));
                std::string error;
                // The scene is read anew for each flock, so no measurement carries over what an
                // earlier flock left behind.
                std::unique_ptr<KVScene> scene = part == 1 && std::string(w.name) == "builtin.bin"
                                                     ? readStreamBytes(bytes, error)
                                                     : readFileBytes(bytes, part, error);
                ASSERT_TRUE(scene) << error;
                KVWorker& content = scene->worker;
                // Order matters: the flock is selected and the textures are noted before the
                // start, and both estimates are taken after it, so that they describe the started
                // world with this flock.
                content.selectFlock(static_cast<int>(flock));
                content.noteTextures(scene->textures);
                ASSERT_NO_THROW(content.startFlocks(0.0f));
                EXPECT_LT(content.frameWork().units(), KVWorker::kMaxFrameUnits / 4);
                EXPECT_LT(content.fillEstimate().screens(), fill::kMaxScreens / 4);
                if (flock + 1 >= content.flocks.entries()) break;
            }
        }
    }
}

// The world files the build wrote (with the build machine's generator) read back in this build of
// the engine: every scene file, both parts of the game level and the built-in world.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "SceneIo.h"
#include "SelfCheck.h"
#include "engine/game/GameClasses.h"
#include "engine/scene/KVScene.h"
#include "tests/support/WholeFile.h"

using namespace worldgen;

namespace {

std::string problems(const CheckReport& r) {
    std::string s;
    for (const std::string& p : r.problems) s += p + "\n";
    return s;
}

}  // namespace

TEST(ShippedFiles, EverySceneFileReadsBackWhole) {
    registerGameClasses();
    for (const char* name : {"isles.tnt", "pineridge.tnt", "mesa.tnt"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = testsupport::readWholeFile<Bytes>(std::string(WORLDS_DIR) + "/" + name);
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
    for (int part : {1, 2}) {
        SCOPED_TRACE(part);
        std::string error;
        std::unique_ptr<KVScene> scene = readFileBytes(bytes, part, error);
        ASSERT_TRUE(scene) << error;
        EXPECT_EQ(scene->partCount, 2);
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

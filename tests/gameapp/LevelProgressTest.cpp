// The level the game stores when the player leaves with Escape, and the copy of the director's
// settings back into the record that goes with it.
#include <gtest/gtest.h>

#include <climits>

#include "engine/director/SceneDirector.h"
#include "game/GameRules.h"
#include "settings/SaverSettings.h"

namespace {

// A game record that counts its saves instead of writing the registry.
class CountingSettings : public SaverSettings {
public:
    CountingSettings() : SaverSettings(0) {}
    int saves = 0;
    long saveGameKey() override { return ++saves, 0; }
    long saveSaverKey() override { return ADD_FAILURE() << "the game saved the saver's key", 0; }
};

class LevelProgress : public ::testing::Test {
protected:
    void SetUp() override { StageTimer::frequency = 1; }
};

TEST_F(LevelProgress, StoredOnlyWhenTheRunGotFurtherInItsGroupOfSix) {
    struct Case {
        std::int32_t level, reached;
        std::int32_t stored;  // -1: nothing written
    };
    const Case cases[] = {
        {7, 3, 9},   // group 2 at position 1, the run reached position 3
        {7, 1, -1},  // no further
        {7, 0, -1},
        {5, 0, -1},  // 0 is not past 5
        {12, 5, 17},
        {0, 2, 2},
        {-1, 0, 0},              // a damaged negative level: position -1, so 0 is further
        {INT_MAX, 5, -1},        // past the largest level there is: nothing written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << ", reached " << c.reached);
        SceneDirector director;
        CountingSettings settings;
        settings.level = c.level;
        director.applySettings(settings);
        director.levelIndex = c.reached;  // the run's level never advances by itself
        director.storeLevelProgress(settings);
        EXPECT_EQ(settings.saves, c.stored >= 0 ? 1 : 0);
        EXPECT_EQ(settings.level, c.stored >= 0 ? c.stored : c.level);
        EXPECT_EQ(director.level, settings.level);
        // Without the director (a frame stuck when the game closes) the record as loaded stores the
        // same.
        CountingSettings loaded;
        loaded.level = c.level;
        EXPECT_EQ(gamewindow::storeLevelReached(loaded, c.reached), c.stored >= 0);
        EXPECT_EQ(loaded.saves, settings.saves);
        EXPECT_EQ(loaded.level, settings.level);
    }
}

TEST_F(LevelProgress, CopyBackIsTheReverseOfApplyButForScreenAndSnapshots) {
    CountingSettings from;
    from.switchMode = 0;
    from.autoSwitchScenes = 0;
    from.switchScenesMinutes = 42;
    from.width = 1024;
    from.height = 768;
    from.bitsPerPixel = 32;
    from.level = 8;
    from.flipY = 1;
    from.useLevel = 1;
    from.playMusic = 0;
    from.playEffects = 0;
    from.scene = "C:\\w\\zibbet_demo.tnt";
    from.cdrom = "E:";
    from.playWave = 3;
    from.waveFile = "C:\\s.wav";
    from.help = "C:\\h\\index.htm";
    from.joyStick = 2;
    SceneDirector director;
    director.applySettings(from);

    CountingSettings to;
    to.fullScreen = 1;
    to.snapshotDir = "C:\\shots\\";
    to.runApp = "Zibwing.exe";
    director.copyToSettings(to);
    EXPECT_EQ(to.switchMode, 0);
    EXPECT_EQ(to.autoSwitchScenes, 0);
    EXPECT_EQ(to.switchScenesMinutes, 42);
    EXPECT_EQ(to.width, 1024);
    EXPECT_EQ(to.height, 768);
    EXPECT_EQ(to.bitsPerPixel, 32);
    EXPECT_EQ(to.level, 8);
    EXPECT_EQ(to.flipY, 1);
    EXPECT_EQ(to.useLevel, 1);
    EXPECT_EQ(to.playMusic, 0);
    EXPECT_EQ(to.playEffects, 0);
    EXPECT_EQ(to.scene, from.scene);
    EXPECT_EQ(to.cdrom, from.cdrom);
    EXPECT_EQ(to.playWave, 3);
    EXPECT_EQ(to.waveFile, from.waveFile);
    EXPECT_EQ(to.help, from.help);
    EXPECT_EQ(to.joyStick, 2);
    EXPECT_EQ(to.fullScreen, 1);
    EXPECT_EQ(to.snapshotDir, KitString("C:\\shots\\"));
    EXPECT_EQ(to.runApp, KitString("Zibwing.exe"));
    EXPECT_EQ(to.saves, 0);

    // Minutes are whole when stored.
    director.setSwitchMinutes(2.75f);
    director.copyToSettings(to);
    EXPECT_EQ(to.switchScenesMinutes, 2);
}

// A windowed game's view is its client area, smaller than the display size by the frame and caption;
// the size stored with the level is still the record's own.
TEST_F(LevelProgress, AWindowedViewNeverBecomesTheStoredDisplaySize) {
    CountingSettings settings;
    settings.width = 800;
    settings.height = 600;
    settings.level = 6;
    SceneDirector director;
    director.applySettings(settings);
    director.resize(792, 573);
    EXPECT_EQ(director.width, 792);
    director.levelIndex = 2;
    director.storeLevelProgress(settings);
    ASSERT_EQ(settings.saves, 1);
    EXPECT_EQ(settings.level, 8);
    EXPECT_EQ(settings.width, 800);
    EXPECT_EQ(settings.height, 600);
}

}  // namespace

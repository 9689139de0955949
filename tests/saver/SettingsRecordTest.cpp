// The settings record as plain data: defaults, the full-screen rule, useGL and the driver names.
#include "engine/render/GlBinding.h"
#include "saver/DisplayMode.h"
#include "saver/DriverChoice.h"
#include "saver/SaverSettings.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Saves useGL when constructed and writes it back when destroyed. useGL is a global, so without
// the guard the last value a test stored would reach the tests that run after it. The destructor
// also runs when a test returns early.
struct UseGLGuard {
    int saved = useGL;
    ~UseGLGuard() { useGL = saved; }
};

// Does the same for the desktop globals. All four are saved together, so a test may change
// whichever it needs.
struct DesktopGuard {
    int bits = desktopBits, w = desktopWidth, h = desktopHeight, refresh = desktopRefresh;
    ~DesktopGuard() {
        desktopBits = bits;
        desktopWidth = w;
        desktopHeight = h;
        desktopRefresh = refresh;
    }
};

// Both flavours are built because the starting values must not depend on the flavour. Only the
// flavour field itself differs between the two records.
TEST(SaverSettings, ConstructsWithTheDefaultsOfEveryField) {
    for (int flavour : {1, 0}) {
        SaverSettings s(flavour);
        EXPECT_EQ(s.flavour, flavour);
        EXPECT_TRUE(s.scene.isEmpty());
        EXPECT_TRUE(s.snapshotDir.isEmpty());
        EXPECT_TRUE(s.help.isEmpty());
        EXPECT_EQ(s.level, 0);
        EXPECT_EQ(s.width, 800);
        EXPECT_EQ(s.height, 600);
        EXPECT_EQ(s.bitsPerPixel, 16);
        EXPECT_EQ(s.flipY, 0);
        EXPECT_EQ(s.switchMode, 1);
        EXPECT_EQ(s.autoSwitchScenes, 1);
        EXPECT_EQ(s.switchScenesMinutes, 1);
        EXPECT_TRUE(s.cdrom.isEmpty());
        EXPECT_EQ(s.playWave, 0);
        EXPECT_TRUE(s.waveFile.isEmpty());
        EXPECT_EQ(s.fullScreen, 0);
        EXPECT_EQ(s.useLevel, 0);
        EXPECT_EQ(s.playMusic, 1);
        EXPECT_EQ(s.playEffects, 1);
        EXPECT_TRUE(s.runApp.isEmpty());
        EXPECT_EQ(s.joyStick, 0);
        EXPECT_EQ(s.updateServer, "updates.korvane.example");
    }
}

// The desktop size is set to 1024 x 768 here so that the result does not depend on the machine.
// Without the flag, width and height must both match. The answer is exactly 0 or 1: a flag of 7
// gives 1, not 7.
TEST(SaverSettings, IsFullScreenWhenFlaggedOrSizedLikeTheDesktop) {
    DesktopGuard guard;
    desktopWidth = 1024;
    desktopHeight = 768;
    struct Case {
        int fullScreen, width, height, expected;
    } cases[] = {
        {1, 640, 480, 1},   // the flag alone
        {0, 1024, 768, 1},  // the desktop's size
        {0, 1024, 600, 0},  // only the width matches
        {0, 800, 768, 0},   // only the height matches
        {0, 800, 600, 0},
        {7, 800, 600, 1},   // any non-zero flag
    };
    for (const Case& c : cases) {
        SaverSettings s(1);
        s.fullScreen = c.fullScreen;
        s.width = c.width;
        s.height = c.height;
        EXPECT_EQ(s.isFullScreen(), c.expected) << c.fullScreen << " " << c.width << "x" << c.height;
    }
}

// Values 1 to 3 are stored as given and the others tried fall back to 1, so 4 and -1 both end as
// 1.
TEST(SaverSettings, SetUseGLKeepsOnlyTheKnownAlternatives) {
    UseGLGuard guard;
    struct Case {
        int given, stored;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 1}, {4, 1}, {7, 1}, {-1, 1}};
    for (const Case& c : cases) {
        // 99 is neither an alternative nor the fallback, so a call that left useGL untouched would
        // fail the check, even where the expected value is 1.
        useGL = 99;
        setUseGL(c.given);
        EXPECT_EQ(useGL, c.stored) << c.given;
    }
}

// The display values a load takes: sizes a screen can have and the usual colour depths. Stored
// sizes such as 0xFFFFFFFF, 0 or 100000 once made a full-screen saver window of no size.
TEST(SaverSettings, DisplayValuesALoadTakes) {
    // The rows sit on both sides of each limit. Widths run from 320 to 16384 and heights from 200
    // to 16384, so 200 is a height but not a width. Depths are a fixed set, not a range: 15 and 16
    // pass while 12 and 64 do not.
    struct Case {
        std::int32_t value;
        bool width, height, depth;
    } cases[] = {
        {-1, false, false, false},     {0, false, false, false},       {8, false, false, true},
        {12, false, false, false},     {15, false, false, true},       {16, false, false, true},
        {24, false, false, true},      {32, false, false, true},       {64, false, false, false},
        {199, false, false, false},    {200, false, true, false},      {319, false, true, false},
        {320, true, true, false},      {16384, true, true, false},     {16385, false, false, false},
        {100000, false, false, false}, {INT32_MIN, false, false, false},
    };
    // Each value goes through all three checks, which shows that they are independent: 32 is a
    // colour depth but is refused as a width and as a height.
    for (const Case& c : cases) {
        EXPECT_EQ(isDisplayWidth(c.value), c.width) << c.value;
        EXPECT_EQ(isDisplayHeight(c.value), c.height) << c.value;
        EXPECT_EQ(isColourDepth(c.value), c.depth) << c.value;
    }
}

// Ids outside 1 to 3 get the first entry, for the name and the library alike. Only -1 has a
// special meaning; -2 is just another unknown id.
TEST(DriverChoice, NamesAndLibrariesByUseGL) {
    UseGLGuard guard;
    struct Case {
        int id;
        const char* name;
        const char* library;
    } cases[] = {
        {1, "System OpenGL", "opengl32.dll"},   {2, "Voodoo OpenGL", "3dfxvgl.dll"},
        {3, "OpenGL via DirectX", "vexogl.dll"}, {0, "System OpenGL", "opengl32.dll"},
        {7, "System OpenGL", "opengl32.dll"},   {-2, "System OpenGL", "opengl32.dll"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(getDriverName(c.id), c.name) << c.id;
        EXPECT_STREQ(getDriverLibrary(c.id), c.library) << c.id;
    }
    // -1 means the current useGL, even a stored value outside the table.
    for (const Case& c : cases) {
        // Assigned directly, not through setUseGL, which would turn 0, 7 and -2 into 1 before the
        // lookup ever saw them.
        useGL = c.id;
        EXPECT_STREQ(getDriverName(), c.name) << c.id;
        EXPECT_STREQ(getDriverName(-1), c.name) << c.id;
        EXPECT_STREQ(getDriverLibrary(), c.library) << c.id;
    }
}

// load and save follow the flavour; a load resets only switchMode (saver) and level (both).
class CountingSettings : public SaverSettings {
public:
    explicit CountingSettings(int flavour) : SaverSettings(flavour) {}
    // The four overrides touch no stored settings. Each returns its own code, 11 to 14, so the
    // result of load or save tells which one ran and that its code is passed back unchanged.
    long loadGameKey() override { ++gameLoads; return 11; }
    long loadSaverKey() override { ++saverLoads; return 12; }
    long saveGameKey() override { ++gameSaves; return 13; }
    long saveSaverKey() override { ++saverSaves; return 14; }
    int gameLoads = 0, saverLoads = 0, gameSaves = 0, saverSaves = 0;
};

// The flavour is changed on a living object, so the choice has to be made in each call and not
// once in the constructor.
TEST(SettingsRecord, LoadAndSaveFollowTheFlavourAtTheTimeOfTheCall) {
    CountingSettings s(1);
    EXPECT_EQ(s.load(), 12);
    EXPECT_EQ(s.save(), 14);
    s.flavour = 0;
    EXPECT_EQ(s.load(), 11);
    EXPECT_EQ(s.save(), 13);
    s.flavour = -5;  // any non-zero value is the screen saver's
    s.load();
    // Two saver loads: one with flavour 1 and one with -5. The game's load and both saves ran once
    // each.
    EXPECT_EQ(s.saverLoads, 2);
    EXPECT_EQ(s.gameLoads, 1);
    EXPECT_EQ(s.saverSaves, 1);
    EXPECT_EQ(s.gameSaves, 1);
}

#ifndef _WIN32
TEST(SaverSettings, WithoutARegistryLoadsKeepTheFieldsAndReportTheMissingKey) {
    SaverSettings s(1);
    // These values differ from the constructor's defaults, so a field that was kept can be told
    // from one that was set back to its default.
    s.switchMode = 0;
    s.level = 9;
    s.width = 1280;
    s.scene = "C:\\worlds\\a.tnt";
    EXPECT_NE(s.load(), 0);
    EXPECT_EQ(s.switchMode, 1);  // reset before the key is opened
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.scene, "C:\\worlds\\a.tnt");
    // The same record now takes the game's path, which must report the missing key as well.
    s.flavour = 0;
    EXPECT_NE(s.load(), 0);
    EXPECT_EQ(s.level, 0);
    EXPECT_NE(s.save(), 0);
}
#endif

}  // namespace

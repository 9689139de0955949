// The game window's plain decisions: the world's path from the command line, the window's size and
// style, the GL library, the cursor zones, and pointer and joystick messages on their way in.
#include <gtest/gtest.h>

#include <string>

#include "game/GameRules.h"

using namespace gamewindow;

TEST(GameRules, WorldPathFromTheCommandLine) {
    struct Case {
        const char* line;
        const char* path;
    };
    const Case cases[] = {
        {"zibbet_demo.tnt", "zibbet_demo.tnt"},
        {"\"C:\\My Worlds\\zibbet_demo.tnt\"", "C:\\My Worlds\\zibbet_demo.tnt"},
        {"C:\\My Worlds\\zibbet_demo.tnt", "C:\\My Worlds\\zibbet_demo.tnt"},  // unquoted blanks stay
        {"", ""},
        {"\"\"", ""},
        {"\"", "\""},                                    // one quote is no pair
        {"\"a.tnt\" \"b.tnt\"", "\"a.tnt\" \"b.tnt\""},  // two quoted parts: left as they are
        {" \"a.tnt\"", " \"a.tnt\""},                    // nothing trimmed
        {"\"a.tnt", "\"a.tnt"},
    };
    for (const Case& c : cases) EXPECT_EQ(scenePathFromCommandLine(c.line), KitString(c.path)) << c.line;
    EXPECT_EQ(scenePathFromCommandLine(nullptr), KitString());
}

TEST(GameRules, WindowSizeStyleAndGlLibrary) {
    const WindowSize full = windowSize(1, 800, 600, 19);
    EXPECT_EQ(full.width, 800);
    EXPECT_EQ(full.height, 600);
    const WindowSize windowed = windowSize(0, 800, 600, 19);
    EXPECT_EQ(windowed.width, 800);
    EXPECT_EQ(windowed.height, 619);
    EXPECT_EQ(windowStyle(1), 0x86000000u);
    EXPECT_EQ(windowStyle(0), 0x86CE0000u);

    struct Case {
        int fullScreen, useGL, library;
    };
    const Case cases[] = {
        {1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {1, 7, 1},
        {0, 1, 1}, {0, 2, 1}, {0, 3, 3}, {0, 0, 1},  // the Voodoo library draws in full screen only
    };
    for (const Case& c : cases)
        EXPECT_EQ(glLibraryChoice(c.fullScreen, c.useGL), c.library) << "full screen " << c.fullScreen << ", useGL " << c.useGL;
}

TEST(GameRules, ZonesComeFromTheWindowLessItsFrame) {
    const ScreenRect window = {100, 50, 740, 569};
    FrameMetrics windowed;
    windowed.menuHeight = 19;
    windowed.frameWidth = 4;
    windowed.frameHeight = 4;
    const ScreenRect inner = shrinkWindowRect(window, windowed);
    EXPECT_EQ(inner.left, 104);
    EXPECT_EQ(inner.top, 69);
    EXPECT_EQ(inner.right, 736);
    EXPECT_EQ(inner.bottom, 565);
    const ScreenRect full = shrinkWindowRect({0, 0, 800, 600}, FrameMetrics());
    EXPECT_EQ(full.right, 800);
    EXPECT_EQ(full.bottom, 600);
}

// A windowed game at (104, 69) on the screen: the mouse's client positions meet the zones in screen
// coordinates; the first move after the start only records where the pointer is, in every mode.
TEST(GameRules, MouseMovesReachTheZonesInScreenCoordinates) {
    for (std::int32_t mode : {SceneInput::Keyboard, SceneInput::Joystick, SceneInput::Mouse}) {
        SCOPED_TRACE(::testing::Message() << "input mode " << mode);
        SceneInput input;
        input.inputMode = mode;
        input.setZones({104, 69, 736, 565});  // inner box (325, 243)-(514, 391), centre (420, 317)
        InputRouter router;
        router.mouseMove(input, 300, 240, 104, 69);  // screen (404, 309)
        EXPECT_EQ(input.lastX, 404);
        EXPECT_EQ(input.lastY, 309);
        EXPECT_EQ(input.accumulatorX + input.accumulatorY, 0);
        EXPECT_EQ(router.firstMouseMove, 0);
        router.mouseMove(input, 304, 240, 104, 69);  // 4 pixels right, inside the box
        EXPECT_EQ(input.right, mode == SceneInput::Mouse ? 1 : 0);
    }
    // Taken as screen positions, client positions near the window's corner would lie outside the
    // box and steer nothing.
    SceneInput input;
    input.inputMode = SceneInput::Mouse;
    input.setZones({104, 69, 736, 565});
    InputRouter router;
    router.mouseMove(input, 230, 200, 104, 69);
    router.mouseMove(input, 230, 194, 104, 69);
    EXPECT_EQ(input.up, 1);
}

TEST(GameRules, JoystickButtonsFireInJoystickModeAndAChangeAloneIsDropped) {
    SceneInput input;
    input.inputMode = SceneInput::Joystick;
    InputRouter router;
    router.joystickButtonDown(input, kJoystickButtonChangedOnly);
    EXPECT_EQ(input.firePressed, 0);
    router.joystickButtonDown(input, 0x101);  // button 1 changed and down
    EXPECT_EQ(input.firePressed, 1);
    router.joystickButtonUp(input, 0x100);
    EXPECT_EQ(input.firePressed, 0);
    input.inputMode = SceneInput::Mouse;
    router.joystickButtonDown(input, 0x101);
    EXPECT_EQ(input.firePressed, 0);
}

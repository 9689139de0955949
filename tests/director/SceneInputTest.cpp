// The director's input state: cursor zones, the cursor poll (activation, hidden cursor, mouse
// steering outside the inner box), the keyboard poll, and the game window's joystick and mouse
// handlers.
#include <gtest/gtest.h>

#include "DirectorFakes.h"
#include "engine/director/SceneInput.h"

namespace {

// A window rectangle with the centre and inner box that setZones must derive from it.
struct ZoneCase {
    const char* what;
    ScreenRect window;
    std::int32_t centreX, centreY;
    ScreenRect box;
};

TEST(SceneInputZones, CentreAndInnerBoxOfWindowRectangles) {
    // The centre is the left edge plus half the width, and the box reaches 15 percent of the width
    // to either side, with the same rule for the height. For the odd window the width is 641: -7 +
    // 320 = 313, and 96 to either side gives 217 and 409. The inverted one has width -101: half is
    // -50, so the centre is 50, and the reach of -15 puts the left side at 65 and the right at 35.
    const ZoneCase cases[] = {
        {"full screen 800x600", {0, 0, 800, 600}, 400, 300, {280, 210, 520, 390}},
        // Odd sizes off the origin: every division truncates.
        {"window at (-7,13) of 641x481", {-7, 13, 634, 494}, 313, 253, {217, 181, 409, 325}},
        // An inverted rectangle: negative halves truncate towards zero, not downwards.
        {"inverted 101x101", {100, 100, -1, -1}, 50, 50, {65, 65, 35, 35}},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.what);
        SceneInput in;
        // Neither centre coordinate is -1 in the cases, so the checks on the last position show
        // that setZones moved it to the centre.
        in.lastX = in.lastY = -1;
        in.setZones(c.window);
        EXPECT_EQ(in.windowRect.left, c.window.left);
        EXPECT_EQ(in.windowRect.bottom, c.window.bottom);
        EXPECT_EQ(in.centreX, c.centreX);
        EXPECT_EQ(in.centreY, c.centreY);
        EXPECT_EQ(in.innerBox.left, c.box.left);
        EXPECT_EQ(in.innerBox.top, c.box.top);
        EXPECT_EQ(in.innerBox.right, c.box.right);
        EXPECT_EQ(in.innerBox.bottom, c.box.bottom);
        EXPECT_EQ(in.lastX, c.centreX);
        EXPECT_EQ(in.lastY, c.centreY);
    }
}

// Members are built in this order: the fake must exist before the override installs it, and both
// are in place before the input state is used.
class SceneInputPoll : public ::testing::Test {
protected:
    FakeInput fake;
    SeamOverride<InputSource> installed{fake};
    SceneInput in;
    void SetUp() override { in.setZones({0, 0, 800, 600}); }  // inner box (280,210)-(520,390)
};

TEST_F(SceneInputPoll, CursorOverWindowHidesItAndLeavingRestoresIt) {
    fake.moveTo(10, 10);
    in.pollCursor();
    EXPECT_EQ(in.active, 1);
    ASSERT_EQ(fake.cursorCalls.size(), 1u);
    // The null cursor is the hidden one. The value kept in savedCursor is what the second call has
    // to hand back when the cursor leaves the window.
    EXPECT_EQ(fake.cursorCalls[0], nullptr);
    EXPECT_EQ(in.savedCursor, reinterpret_cast<void*>(std::uintptr_t{0xA1}));

    // Cursor calls belong to the change of state, not to each poll; repeating the hide could
    // overwrite the saved cursor with the hidden one.
    in.pollCursor();  // still inside: nothing more
    EXPECT_EQ(fake.cursorCalls.size(), 1u);

    fake.moveTo(800, 10);  // the right edge is outside
    in.pollCursor();
    EXPECT_EQ(in.active, 0);
    ASSERT_EQ(fake.cursorCalls.size(), 2u);
    EXPECT_EQ(fake.cursorCalls[1], reinterpret_cast<void*>(std::uintptr_t{0xA1}));

    in.pollCursor();  // still outside: nothing more
    EXPECT_EQ(fake.cursorCalls.size(), 2u);
}

TEST_F(SceneInputPoll, UnreadableCursorChangesNothing) {
    // Activating sets the flag without a cursor call, so the empty call list at the end covers
    // this step as well as the poll.
    in.activate();
    in.inputMode = SceneInput::Mouse;
    fake.cursorKnown = false;
    in.left = 1;
    in.pollCursor();
    EXPECT_EQ(in.active, 1);
    EXPECT_EQ(in.left, 1);
    EXPECT_TRUE(fake.cursorCalls.empty());
}

// In mouse mode a cursor in the window but outside the box sets the flags by position alone. The
// two axes are judged separately, so a corner such as (100,100) gives left and up together.
TEST_F(SceneInputPoll, MouseOutsideInnerBoxSteersBySide) {
    struct Case {
        std::int32_t x, y;
        int left, right, up, down;
    };
    const Case cases[] = {
        {100, 300, 1, 0, 0, 0}, {700, 300, 0, 1, 0, 0}, {400, 100, 0, 0, 1, 0}, {400, 500, 0, 0, 0, 1},
        {100, 100, 1, 0, 1, 0}, {799, 599, 0, 1, 0, 1},
        // On the box's right and bottom edges: outside the box, yet beyond neither side.
        {520, 300, 0, 0, 0, 0}, {400, 390, 0, 0, 0, 0},
    };
    in.inputMode = SceneInput::Mouse;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cursor at " << c.x << "," << c.y);
        // Starting from all ones and filled accumulators, the expected zeros show that the poll
        // clears whatever it does not set. On the box's edge at x = 520 that leaves no direction
        // at all.
        in.left = in.right = in.up = in.down = 1;
        in.accumulatorX = 3;
        in.accumulatorY = -3;
        fake.moveTo(c.x, c.y);
        in.pollCursor();
        EXPECT_EQ(in.left, c.left);
        EXPECT_EQ(in.right, c.right);
        EXPECT_EQ(in.up, c.up);
        EXPECT_EQ(in.down, c.down);
        EXPECT_EQ(in.accumulatorX, 0);
        EXPECT_EQ(in.accumulatorY, 0);
    }
}

TEST_F(SceneInputPoll, CursorPollLeavesFlagsAloneInsideTheBoxOrOutsideMouseMode) {
    struct Case {
        const char* what;
        std::int32_t mode;
        std::int32_t x, y;
    };
    // The box includes its left and top edges, so (280,210) counts as inside, whereas 520 and 390
    // on the opposite edges count as outside.
    const Case cases[] = {
        {"mouse mode inside the box", SceneInput::Mouse, 400, 300},
        {"mouse mode on the box's top-left corner", SceneInput::Mouse, 280, 210},
        {"keyboard mode outside the box", SceneInput::Keyboard, 100, 100},
        {"joystick mode outside the box", SceneInput::Joystick, 100, 100},
        {"mouse mode outside the window", SceneInput::Mouse, 900, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        in.inputMode = c.mode;
        // Two flags set and two cleared, so that a stray write in either direction shows up.
        in.left = in.up = 1;
        in.right = in.down = 0;
        in.accumulatorX = 3;
        fake.moveTo(c.x, c.y);
        in.pollCursor();
        EXPECT_EQ(in.left, 1);
        EXPECT_EQ(in.up, 1);
        EXPECT_EQ(in.right, 0);
        EXPECT_EQ(in.down, 0);
        EXPECT_EQ(in.accumulatorX, 3);
    }
}

// No mode is set before the first loop, which relies on a new SceneInput starting in keyboard
// mode.
TEST_F(SceneInputPoll, KeyboardPollReadsArrowsAndFireInKeyboardModeOnly) {
    struct Case {
        std::set<int> keys;
        int left, right, up, down, fire;
    };
    // The cases share one input state, so each poll must also clear the flags of keys released
    // since the case before. Opposite arrows do not cancel: left and right held together set both
    // flags. Space and control each fire.
    const Case cases[] = {
        {{}, 0, 0, 0, 0, 0},
        {{keys::kLeft, keys::kUp}, 1, 0, 1, 0, 0},
        {{keys::kRight, keys::kDown}, 0, 1, 0, 1, 0},
        {{keys::kSpace}, 0, 0, 0, 0, 1},
        {{keys::kControl, keys::kLeft, keys::kRight}, 1, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        fake.keysDown = c.keys;
        in.pollKeyboard();
        EXPECT_EQ(in.left, c.left);
        EXPECT_EQ(in.right, c.right);
        EXPECT_EQ(in.up, c.up);
        EXPECT_EQ(in.down, c.down);
        EXPECT_EQ(in.firePressed, c.fire);
    }
    // Joystick and mouse modes: the keys are not read.
    for (std::int32_t mode : {SceneInput::Joystick, SceneInput::Mouse}) {
        in.inputMode = mode;
        fake.keysDown = {keys::kLeft, keys::kSpace};
        // The last keyboard case left both flags at 1, so they are cleared before checking that
        // the poll does not set them.
        in.left = in.firePressed = 0;
        in.pollKeyboard();
        EXPECT_EQ(in.left, 0);
        EXPECT_EQ(in.firePressed, 0);
    }
}

TEST_F(SceneInputPoll, EnableActivatesAndCentreCursorMovesToTheCentre) {
    EXPECT_EQ(in.enable(), 0);
    EXPECT_EQ(in.active, 1);
    in.deactivate();
    EXPECT_EQ(in.active, 0);
    // Moves the last position off the centre, so that the checks below notice if only the real
    // cursor is moved. Were the two to disagree, the next mouse move would be counted as a step
    // that nobody made.
    in.lastX = in.lastY = 5;
    in.centreCursor();
    // One move in total also means that setZones, enable and deactivate leave the cursor's
    // position alone.
    ASSERT_EQ(fake.moves.size(), 1u);
    EXPECT_EQ(fake.moves[0], std::make_pair(400, 300));
    EXPECT_EQ(in.lastX, 400);
    EXPECT_EQ(in.lastY, 300);
}

TEST(SceneInputHandlers, JoystickDeadZoneAndDirections) {
    struct Case {
        std::int32_t x, y;
        int left, right, up, down;  // starting from left = up = 1, right = down = 0
    };
    // The axes rest at 0x8000 and act from a distance of 3000; 2999 is still too little. Each axis
    // is judged alone, and one inside the dead zone keeps its flags: in the second case x turns
    // left into right while the centred y leaves up at 1.
    const Case cases[] = {
        {0x8000 + 2999, 0x8000 - 2999, 1, 0, 1, 0},  // inside the dead zone: unchanged
        {0x8000 + 3000, 0x8000, 0, 1, 1, 0},
        {0x8000 - 3000, 0x8000, 1, 0, 1, 0},
        {0x8000, 0, 1, 0, 1, 0},                      // stick pushed away: up
        {0x8000, 0xFFFF, 1, 0, 0, 1},
        {0, 0xFFFF, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "joystick at " << c.x << "," << c.y);
        SceneInput in;
        in.inputMode = SceneInput::Joystick;
        in.left = in.up = 1;
        in.onJoystickMove(c.x, c.y);
        EXPECT_EQ(in.left, c.left);
        EXPECT_EQ(in.right, c.right);
        EXPECT_EQ(in.up, c.up);
        EXPECT_EQ(in.down, c.down);
    }
    // A new state is in keyboard mode, so even a stick pushed fully into the corner sets nothing.
    SceneInput keyboard;
    keyboard.onJoystickMove(0, 0);
    EXPECT_EQ(keyboard.left + keyboard.up + keyboard.right + keyboard.down, 0);
}

TEST(SceneInputHandlers, ButtonsFireOnlyInTheirOwnMode) {
    struct Case {
        std::int32_t mode;
        bool joystickButton;
        int fire;
    };
    // Each mode is tried with both kinds of button; keyboard mode accepts neither, as its fire
    // flag comes from the keyboard poll.
    const Case cases[] = {
        {SceneInput::Joystick, true, 1}, {SceneInput::Joystick, false, 0},
        {SceneInput::Mouse, false, 1},   {SceneInput::Mouse, true, 0},
        {SceneInput::Keyboard, true, 0}, {SceneInput::Keyboard, false, 0},
    };
    for (const Case& c : cases) {
        SceneInput in;
        in.inputMode = c.mode;
        if (c.joystickButton)
            in.onJoystickButton(1, 1);
        else
            in.onMouseButton(1, 1);
        EXPECT_EQ(in.firePressed, c.fire) << "mode " << c.mode << (c.joystickButton ? " joystick" : " mouse");
        // The release is checked only where the press registered, since elsewhere the flag is
        // already 0 and the check would show nothing.
        if (c.fire) {
            if (c.joystickButton)
                in.onJoystickButton(0, 0);
            else
                in.onMouseButton(0, 0);
            EXPECT_EQ(in.firePressed, 0);
        }
    }
}

TEST(SceneInputHandlers, MouseMovesAccumulateInsideTheBoxOnly) {
    SceneInput in;
    in.inputMode = SceneInput::Mouse;
    in.setZones({0, 0, 800, 600});  // box (280,210)-(520,390), last position (400,300)
    // Each call adds its distance from the last position, here one pixel, and three pixels are not
    // yet enough for a direction.
    for (int step = 1; step <= 3; ++step) {
        in.onMouseMove(400 + step, 300);
        EXPECT_EQ(in.right, 0) << "after " << step << " pixels";
        EXPECT_EQ(in.accumulatorX, step);
    }
    in.left = 1;
    // The fourth pixel brings the sum to 4, which sets right, clears the opposite flag and starts
    // the sum again from 0.
    in.onMouseMove(404, 300);
    EXPECT_EQ(in.right, 1);
    EXPECT_EQ(in.left, 0);
    EXPECT_EQ(in.accumulatorX, 0);

    // Upwards by 4: up set, down cleared.
    in.down = 1;
    // One step of 4 counts like four steps of 1. Screen y grows downwards, so going from 300 to
    // 296 is up.
    in.onMouseMove(404, 296);
    EXPECT_EQ(in.up, 1);
    EXPECT_EQ(in.down, 0);

    // Outside the box only the last position moves: wandering outside adds nothing, re-entering
    // adds only the step from the last position.
    in.right = 0;
    // Starting from 404, the moves to 700 and then 521 are both outside the box. The step back in
    // to 519 therefore adds 519 - 521 = -2, not the 115 pixels from where the cursor left the box,
    // and -2 is too small to set a direction.
    in.onMouseMove(700, 296);
    in.onMouseMove(521, 296);
    EXPECT_EQ(in.lastX, 521);
    EXPECT_EQ(in.accumulatorX, 0);
    in.onMouseMove(519, 296);
    EXPECT_EQ(in.accumulatorX, -2);
    EXPECT_EQ(in.left + in.right, 0);

    // Other modes ignore mouse moves.
    SceneInput keyboard;
    keyboard.setZones({0, 0, 800, 600});
    // The point (300,300) lies inside the box, so it is the mode alone that keeps the last
    // position at the centre.
    keyboard.onMouseMove(300, 300);
    EXPECT_EQ(keyboard.lastX, 400);
}

}  // namespace

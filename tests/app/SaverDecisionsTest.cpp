// The screen saver's plain decisions: the command line, the relaunch paths, the start sound and the
// display-mode guard.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/seams/Seam.h"
#include "saver/app/DisplayModeGuard.h"
#include "saver/app/SaverCommandLine.h"
#include "settings/DisplayMode.h"

namespace {

// One command line with the mode, parent handle and foreground flag that parsing must yield.
struct CommandCase {
    const char* line;
    std::int32_t mode;
    std::uint64_t parent;
    bool foreground;
};

// The rows fix these rules: a switch may follow the closing quote without a blank, its letter
// counts in either case, and '-' or no sign works like '/'. Digits are read up to the first other
// character, so "12x4" gives 12, while no digits or a number beyond 64 bits gives 0. The
// foreground flag is set only for a configuration switch without a handle; the program name alone
// also means configuration but leaves the flag clear.
const CommandCase kCommands[] = {
    // The program name alone, plain or quoted with blanks.
    {"Vantrel.scr", ModeConfigure, 0, false},
    {"Vantrel.scr   ", ModeConfigure, 0, false},
    {"\"C:\\Program Files\\Vantrel.scr\"", ModeConfigure, 0, false},
    {"\"C:\\Program Files\\Vantrel.scr\" /S", ModeSaver, 0, false},
    {"\"C:\\Program Files\\Vantrel.scr\"/s", ModeSaver, 0, false},
    {"C:\\WINDOWS\\VANTREL.SCR /s", ModeSaver, 0, false},
    {"Vantrel.scr s", ModeSaver, 0, false},
    {"Vantrel.scr -S", ModeSaver, 0, false},
    // Preview: the parent's handle after blanks or ':'.
    {"Vantrel.scr /p 1234", ModePreview, 1234, false},
    {"Vantrel.scr /p:1234", ModePreview, 1234, false},
    {"Vantrel.scr -l 1234", ModePreview, 1234, false},
    {"Vantrel.scr /L:  1234", ModePreview, 1234, false},
    {"Vantrel.scr /p", ModePreview, 0, false},
    {"Vantrel.scr /p abc", ModePreview, 0, false},
    {"Vantrel.scr /p 12x4", ModePreview, 12, false},
    {"Vantrel.scr /p 99999999999999999999", ModePreview, 0, false},  // too large for a handle
    // Configuration: with a handle, or owned by the foreground window.
    {"Vantrel.scr /c", ModeConfigure, 0, true},
    {"Vantrel.scr /c   ", ModeConfigure, 0, true},
    {"Vantrel.scr /C:4711", ModeConfigure, 4711, false},
    {"Vantrel.scr -c 99", ModeConfigure, 99, false},
    // Change-password request.
    {"Vantrel.scr /a 12", ModePassword, 12, false},
    {"Vantrel.scr /A", ModePassword, 0, false},
    // Unknown switches, and a lone '/'.
    {"Vantrel.scr /x", ModeUnknown, 0, false},
    {"Vantrel.scr /", ModeUnknown, 0, false},
    {"Vantrel.scr -", ModeUnknown, 0, false},
    {"Vantrel.scr //s", ModeUnknown, 0, false},
    // An unterminated quote swallows the whole line.
    {"\"Vantrel.scr /s", ModeConfigure, 0, false},
    {"", ModeConfigure, 0, false},
};

TEST(SaverCommandLine, ModesAndParentWindows) {
    for (const CommandCase& c : kCommands) {
        const SaverCommand command = parseSaverCommandLine(c.line);
        EXPECT_EQ(c.mode, command.mode) << c.line;
        EXPECT_EQ(c.parent, command.parentWindow) << c.line;
        EXPECT_EQ(c.foreground, command.parentIsForeground) << c.line;
    }
    // A null line is treated like an empty one.
    EXPECT_EQ(ModeConfigure, parseSaverCommandLine(nullptr).mode);
}

// The extension matters by its exact case: ".scr" and ".SCR" with the matching name pass, the
// mixed "Vantrel.Scr" does not. Vantrex.exe, the name the relaunch test below expects for the
// copy, must not count as the screen saver file.
TEST(SaverCommandLine, ScreenSaverFileNameInExactlyTwoSpellings) {
    EXPECT_TRUE(namesScreenSaverFile("\"C:\\x\\Vantrel.scr\" /s"));
    EXPECT_TRUE(namesScreenSaverFile("C:\\X\\VANTREL.SCR /s"));
    EXPECT_FALSE(namesScreenSaverFile("C:\\x\\Vantrel.Scr /s"));
    EXPECT_FALSE(namesScreenSaverFile("\"C:\\x\\Vantrex.exe\" /s"));
    EXPECT_FALSE(namesScreenSaverFile(nullptr));
}

TEST(SaverRelaunch, CopyInTheProgramsOwnFolderStartedByItsQuotedPath) {
    // Only the part behind the last backslash is replaced; a path without a folder becomes the
    // bare new name.
    EXPECT_EQ("C:\\Program Files\\Korvane\\Vantrex.exe", relaunchTargetPath("C:\\Program Files\\Korvane\\Vantrel.scr"));
    EXPECT_EQ("C:\\Vantrex.exe", relaunchTargetPath("C:\\Vantrel.scr"));
    EXPECT_EQ("Vantrex.exe", relaunchTargetPath("Vantrel.scr"));
    // The quotes keep "Program Files" together as one argument.
    EXPECT_EQ("\"C:\\Program Files\\Korvane\\Vantrex.exe\" /s",
              relaunchCommandLine("C:\\Program Files\\Korvane\\Vantrex.exe"));
}

// Choice 0 is silent, 2 needs any non-empty file name, and 3 ignores the file. Each other number,
// including 7 and -1, plays only a file ending in ".wav", in either case.
TEST(SaverStartSound, ChoiceAndFileName) {
    struct Case {
        std::int32_t playWave;
        const char* file;
        StartSound expected;
    } cases[] = {
        {0, "C:\\sounds\\sea.wav", StartSound::None},
        {1, "C:\\sounds\\sea.wav", StartSound::WaveFile},
        {1, "C:\\sounds\\SEA.WAV", StartSound::WaveFile},
        {1, "C:\\sounds\\sea.mp3", StartSound::None},  // not ".wav" in any case: nothing plays
        {1, "", StartSound::None},
        {7, "sea.Wav", StartSound::WaveFile},  // any other choice counts as a wave file
        {-1, "sea.mid", StartSound::None},
        {2, "C:\\music\\song.mid", StartSound::HelperProgram},
        {2, "", StartSound::None},
        {3, "", StartSound::CdAudio},
        {3, "C:\\sounds\\sea.wav", StartSound::CdAudio},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, chooseStartSound(c.playWave, c.file)) << c.playWave << " " << c.file;
}

// ---- the display-mode guard ----------------------------------------------------------------------

class RecordingDisplay : public DisplaySystem {
public:
    // A fixed desktop of 1024x768 at 32 bits. The guard tests depend on these numbers: a request
    // for the same mode is the one that needs no change.
    bool queryScreen(ScreenFacts& facts) override {
        facts.bitsPerPixel = 32;
        facts.width = 1024;
        facts.height = 768;
        facts.refresh = 60;
        return true;
    }
    // A null mode is the request to return to the desktop's mode and is logged as "restore". A
    // change reads width, height, depth, so change(1, 16, 800, 600) appears as "change
    // 800x600x16". The flags are not recorded.
    void changeSettings(const DisplayModeRequest* mode, std::uint32_t flags) override {
        calls.push_back(mode ? "change " + std::to_string(mode->width) + "x" + std::to_string(mode->height) + "x" +
                                   std::to_string(mode->bitsPerPel)
                             : std::string("restore"));
    }
    std::vector<std::string> calls;
};

class DisplayModeGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixture members are constructed before SetUp runs, so the override already exists when
        // the desktop mode is captured.
        captureDesktopMode();
    }
    // Declared before the override that refers to it, so it is constructed first and destroyed
    // last.
    RecordingDisplay display_;
    SeamOverride<DisplaySystem> installed_{display_};
};

TEST_F(DisplayModeGuardTest, RestoresOnceOnEveryWayOut) {
    {
        DisplayModeGuard guard;
        guard.change(1, 16, 800, 600);
        // The destructor follows at the end of the block, and the single "restore" expected below
        // shows that it must not restore a second time.
        guard.restore();
    }
    EXPECT_EQ((std::vector<std::string>{"change 800x600x16", "restore"}), display_.calls);

    display_.calls.clear();
    try {
        DisplayModeGuard guard;
        guard.change(1, 16, 640, 480);
        // Here restore is never called; the destructor has to do it while the exception unwinds
        // the block.
        throw std::runtime_error("the loop failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ((std::vector<std::string>{"change 640x480x16", "restore"}), display_.calls);
}

TEST_F(DisplayModeGuardTest, RestoresEvenWhenNoChangeWasAskedAndNeverWithoutASwitch) {
    {
        DisplayModeGuard guard;
        // No "change" is logged, yet "restore" is expected: having called change is what obliges
        // the guard to restore, even if the mode stayed the same.
        guard.change(1, 32, 1024, 768);  // the desktop's own mode: nothing to ask
    }
    EXPECT_EQ((std::vector<std::string>{"restore"}), display_.calls);

    display_.calls.clear();
    { DisplayModeGuard unused; }
    EXPECT_TRUE(display_.calls.empty());
}

}  // namespace

/*
 * Runs a copy of the game in a work folder of its own and reads back what it did. SetUp fills the
 * folder, startGame writes the settings and launches the copy with tracing on, and the trace
 * functions split the library's file into words that tests match by prefix. The trace is read
 * again from disk on each poll, so it can be followed while the game runs. A test changes setup_
 * before it starts the game, since the settings are written at that moment.
 */
#include "GameFixture.h"

#include <sstream>

namespace gametest {

void GameTest::SetUp() {
    work_ = freshWorkFolder("vantrel game");
    makeFolders(work_ + "shots");
    makeFolders(work_ + "sounds");
    for (const char* file : {"Zibwing.exe", "QMDX.dll"})
        ASSERT_TRUE(copyFile(binFolder() + file, work_ + file)) << "no " << file << " in " << binFolder();
    for (const char* sound : {"zibbets.wav", "Bgun.wav", "fail.wav", "winner.wav", "explode.wav"})
        ASSERT_TRUE(copyFile(binFolder() + "sounds\\" + sound, work_ + "sounds\\" + sound)) << "no sound " << sound;
    setup_ = GameSetup();
    setup_.snapshotDir = shots();
    SetCursorPos(300, 300);
}

void GameTest::TearDown() {
    // Takes the variable out of the test process too, so that programs started later do not
    // inherit it.
    SetEnvironmentVariableA("QMDX_TRACE", nullptr);
    removeTree(work_);
}

bool GameTest::copyWorld(const std::string& name) { return copyFile(binFolder() + name, work_ + name); }

bool GameTest::startGame(Process& process, const std::string& commandLine) {
    writeGameSettings(setup_);
    // A trace left by an earlier start in the same test would otherwise satisfy waitForTrace at
    // once.
    DeleteFileA(tracePath().c_str());
    // The game inherits the variable; the library in it writes the trace.
    SetEnvironmentVariableA("QMDX_TRACE", tracePath().c_str());
    // The quotes are needed because the work folder's name holds a blank. The command line is
    // added as it is, so a caller quotes its own paths.
    const std::string line = "\"" + work_ + "Zibwing.exe\"" + (commandLine.empty() ? "" : " " + commandLine);
    return process.start(line, work_);
}

// A failure here does not end the test; the caller has to check for null before using the window.
HWND GameTest::startGameWindow(Process& process, const std::string& commandLine) {
    if (!startGame(process, commandLine)) {
        ADD_FAILURE() << "the game did not start";
        return nullptr;
    }
    HWND window = waitForWindow("Korvane", process.id(), kWindowWaitMs);
    if (!window) ADD_FAILURE() << "no game window appeared";
    return window;
}

void GameTest::expectEscapeEnds(Process& process, HWND window) {
    postKey(window, VK_ESCAPE);
    EXPECT_EQ(0u, process.waitExit(kExitWaitMs)) << "Escape did not end the game with exit code 0";
}

Picture GameTest::snapshot(HWND window, const std::string& keepAs) {
    const Picture picture = apptest::snapshot(window, shots(), keepAs);
    makeFolders(GAME_TEST_OUTPUT_DIR);
    // The extension is swapped, so "a.jpg" is kept as "a.png"; a name without a dot just gets
    // ".png".
    writePng(std::string(GAME_TEST_OUTPUT_DIR) + keepAs.substr(0, keepAs.rfind('.')) + ".png", picture);
    return picture;
}

std::vector<TraceLine> GameTest::trace() const {
    std::vector<TraceLine> lines;
    std::istringstream in(readWholeFile<std::string>(tracePath()));
    std::string text;
    while (std::getline(in, text)) {
        // Without this a blank line ending in CR LF would pass the empty check and become an entry
        // with no words.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || text[0] == '#') continue;
        TraceLine words;
        std::istringstream split(text);
        std::string word;
        while (split >> word) words.push_back(word);
        lines.push_back(words);
    }
    return lines;
}

// start needs at least one word, because the failure message prints start[0]. The trace is read
// before the clock is checked, so even a wait of 0 ms looks once.
std::vector<TraceLine> GameTest::waitForTrace(const TraceLine& start, int ms, std::size_t from) const {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    for (;;) {
        std::vector<TraceLine> lines = trace();
        const int at = find(lines, start, from);
        if (at >= 0) {
            // The match becomes the last line: found at index 4, five lines are returned, and
            // their count can serve as `from` for the next wait.
            lines.resize(static_cast<std::size_t>(at) + 1);
            return lines;
        }
        if (GetTickCount64() >= end) {
            ADD_FAILURE() << "the trace shows no " << start[0] << " within " << ms << " ms";
            return {};
        }
        pumpFor(50);
    }
}

// Whole words are compared, so an entry's name alone matches it with any arguments and result.
bool startsWith(const TraceLine& line, const TraceLine& words) {
    if (line.size() < words.size()) return false;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (line[i] != words[i]) return false;
    return true;
}

int find(const std::vector<TraceLine>& lines, const TraceLine& words, std::size_t from) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (startsWith(lines[i], words)) return static_cast<int>(i);
    return -1;
}

// The system hands the key to the window that has the focus, so the game must be in front. The
// same record is sent again with the key-up flag, which releases exactly the key that was pressed.
void holdKey(WORD key, int ms) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
    SendInput(1, &input, sizeof input);
    pumpFor(ms);
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

}  // namespace gametest

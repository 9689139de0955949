// The fixture of the game's end-to-end tests under Wine: a fresh work folder (with a blank in its
// name) holding a copy of Zibwing.exe, QMDX.dll and the sounds, the game's settings written before
// each start, the library's trace of the run read back as lines, and input as the system delivers
// it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/AppTestUtil.h"

namespace gametest {

using namespace apptest;

// Generous limits: the first start in a new Wine prefix is slow, and the game level is large.
constexpr int kWindowWaitMs = 60000;
constexpr int kExitWaitMs = 20000;

// One line of the QMDX trace split at blanks: the entry's name, its arguments, "->", its result.
using TraceLine = std::vector<std::string>;

class GameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& work() const { return work_; }
    std::string shots() const { return work_ + "shots\\"; }
    std::string tracePath() const { return work_ + "qmdx trace.txt"; }

    // Copies a world from the build's program folder into the work folder; false when it is missing.
    bool copyWorld(const std::string& name);
    // Writes setup_ and starts the game's copy with the command line, in the work folder, with the
    // library's trace going to tracePath().
    bool startGame(Process& process, const std::string& commandLine);
    // startGame, then its visible window (null, with a failure, when none appears).
    HWND startGameWindow(Process& process, const std::string& commandLine);
    // Escape, then exit code 0.
    void expectEscapeEnds(Process& process, HWND window);

    // The trace so far, one split line each (the comment lines left out).
    std::vector<TraceLine> trace() const;
    // Waits until the trace holds a line from index `from` on that starts with these words; the
    // lines up to it, or an empty list (with a failure) when none came.
    std::vector<TraceLine> waitForTrace(const TraceLine& start, int ms, std::size_t from = 0) const;
    // F3, then the decoded JPEG, also kept as a PNG named after keepAs in the build's folder of game
    // screens, for a look at it.
    Picture snapshot(HWND window, const std::string& keepAs);

    GameSetup setup_;

private:
    std::string work_;
};

// Whether a trace line starts with these words.
bool startsWith(const TraceLine& line, const TraceLine& words);
// Index of the first line from `from` on that starts with the words; -1 when none.
int find(const std::vector<TraceLine>& lines, const TraceLine& words, std::size_t from = 0);

// Holds a key down for ms milliseconds through the system's input queue (the game polls the key
// state, which posted messages do not change).
void holdKey(WORD key, int ms);

}  // namespace gametest

// The fixture of the end-to-end tests: a fresh work folder holding a copy of Vantrel.scr and a
// snapshot folder, the saver's settings written before each start, and the program's exit checked.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AppTestUtil.h"

namespace apptest {

// Generous limits: the first start in a new Wine prefix is slow.
constexpr int kWindowWaitMs = 30000;
constexpr int kExitWaitMs = 15000;
constexpr int kFileWaitMs = 15000;
constexpr int kPictureWaitMs = 20000;

// A frame that shows a world, not a cleared screen: many colours, none covering most of it.
bool showsAWorld(const Picture& picture);
void expectShowsAWorld(const Picture& picture, const std::string& what);
// The share of pixels in which green or blue is at least as strong as red: the red desert world
// (mesa.tnt) has next to none, the island world (isles.tnt) has sea, sky and hills.
double coolShare(const Picture& picture);

class SaverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The work folder (trailing backslash) and the program's copy in it.
    const std::string& work() const { return work_; }
    const std::string& program() const { return program_; }
    std::string shots() const { return work_ + "shots\\"; }

    // Writes setup_ and starts the copy with the arguments, in the work folder.
    bool startSaver(Process& process, const std::string& arguments);
    // Starts "/s" and waits for its window; null (with a failure) when none appears.
    HWND startSaverWindow(Process& process);
    // Escape, then exit code 0.
    void expectEscapeEnds(Process& process, HWND window);
    // Whether the saver has handled every input posted to window so far, and what those inputs
    // asked for in turn: an F3 picture is written after them, and a second one after whatever they
    // posted (a close the saver asks itself for). False when the saver ended or took no picture.
    bool handledSoFar(Process& process, HWND window);
    // The saver handled what was posted and still runs; `what` names the input in the failure.
    void expectStays(Process& process, HWND window, const std::string& what);
    // F3 pictures (kept as keepAs) until one shows a world, for up to kPictureWaitMs (the first
    // frames may still be empty); the last one taken.
    Picture worldShown(HWND window, const std::string& keepAs);
    // F3 pictures until one differs from `from` by more than `least` (the mean difference a
    // channel): the scene has been drawn again and moved on. The last one taken.
    Picture movedOn(HWND window, const std::string& keepAs, const Picture& from, double least);
    // True when the program's copy carries the built-in world.
    bool hasBuiltinWorld() const;

    // The sound file of the next start ("waveFile").
    void setWaveFile(const std::string& file) { setup_.waveFile = file; }

    SaverSetup setup_;

private:
    std::string work_;
    std::string program_;
};

}  // namespace apptest

/*
 * Drives the saver from outside: tests change setup_ after SetUp, a start writes it out and
 * launches the copy, and posted keys then make the running saver write pictures. Those pictures
 * serve both as proof that earlier input was handled and as material for the colour measures at
 * the end. Waiting is done by polling with a time limit, so a helper can return without its
 * condition met and callers check the result.
 */
#include "SaverFixture.h"

namespace apptest {

void SaverTest::SetUp() {
    // A blank in the folder name: paths must be quoted wherever they are handed on.
    work_ = freshWorkFolder("vantrel app");
    makeFolders(work_ + "shots");
    program_ = work_ + "Vantrel.scr";
    // A failed assertion leaves only this function, so a derived SetUp has to check
    // HasFatalFailure() before it goes on.
    ASSERT_TRUE(copyFile(binFolder() + "Vantrel.scr", program_)) << "no Vantrel.scr in " << binFolder();
    setup_ = SaverSetup();
    setup_.snapshotDir = shots();
    // The cursor starts away from the corners, with room to move on every side.
    SetCursorPos(300, 300);
}

void SaverTest::TearDown() { removeTree(work_); }

bool SaverTest::startSaver(Process& process, const std::string& arguments) {
    // Written at each start, so a change to setup_ counts only if made before this call.
    writeSettings(setup_);
    return process.start("\"" + program_ + "\" " + arguments, work_);
}

HWND SaverTest::startSaverWindow(Process& process) {
    if (!startSaver(process, "/s")) {
        ADD_FAILURE() << "the saver did not start";
        return nullptr;
    }
    HWND window = waitForSaverWindow(process.id(), kWindowWaitMs);
    if (!window) ADD_FAILURE() << "no saver window appeared";
    return window;
}

void SaverTest::expectEscapeEnds(Process& process, HWND window) {
    postKey(window, VK_ESCAPE);
    EXPECT_EQ(0u, process.waitExit(kExitWaitMs)) << "Escape did not end the saver with exit code 0";
}

bool SaverTest::handledSoFar(Process& process, HWND window) {
    const std::string path = shots() + "scrn0000.jpg";
    for (int picture = 0; picture < 2; ++picture) {
        // Both rounds use the same file name: a picture left from before would end the wait at
        // once and prove nothing.
        DeleteFileA(path.c_str());
        postKey(window, VK_F3);
        pumpUntil([&] { return fileComplete(path) || !process.running(); }, kFileWaitMs);
        // Checked again because the wait also ends when the process exits or time runs out.
        const bool taken = fileComplete(path);
        DeleteFileA(path.c_str());
        if (!taken) return false;
    }
    return process.running();
}

void SaverTest::expectStays(Process& process, HWND window, const std::string& what) {
    EXPECT_TRUE(handledSoFar(process, window)) << what << " closed the saver (or it took no picture)";
}

Picture SaverTest::worldShown(HWND window, const std::string& keepAs) {
    Picture picture;
    pumpUntil([&] {
        // A picture without pixels ends the wait at once and is returned as it is.
        picture = snapshot(window, shots(), keepAs);
        return picture.rgb.empty() || showsAWorld(picture);
    }, kPictureWaitMs);
    return picture;
}

Picture SaverTest::movedOn(HWND window, const std::string& keepAs, const Picture& from, double least) {
    Picture picture;
    pumpUntil([&] {
        picture = snapshot(window, shots(), keepAs);
        return picture.rgb.empty() || meanDifference(from, picture) > least;
    }, kPictureWaitMs);
    return picture;
}

bool SaverTest::hasBuiltinWorld() const {
    HMODULE module = LoadLibraryExA(program_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    // The id comes before the type in this call: resource 106 of type 300.
    const bool found = FindResourceA(module, MAKEINTRESOURCEA(106), MAKEINTRESOURCEA(300)) != nullptr;
    FreeLibrary(module);
    return found;
}

namespace {
constexpr int kWorldColours = 40;
constexpr double kWorldDominantShare = 0.6;
}  // namespace

bool showsAWorld(const Picture& picture) {
    const PictureStats stats = measure(picture);
    return stats.distinctColours >= kWorldColours && stats.dominantShare < kWorldDominantShare;
}

void expectShowsAWorld(const Picture& picture, const std::string& what) {
    const PictureStats stats = measure(picture);
    // Two separate checks with the limits of showsAWorld, so a failure tells which one was missed.
    EXPECT_GE(stats.distinctColours, kWorldColours) << what << " shows too few colours";
    EXPECT_LT(stats.dominantShare, kWorldDominantShare) << what << " is mostly one colour";
}

double coolShare(const Picture& picture) {
    const std::size_t pixels = picture.rgb.size() / 3;
    std::size_t cool = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned char* p = &picture.rgb[3 * i];
        // Ties count as cool, so grey and black do too: (90, 90, 90) counts, (200, 120, 60) does
        // not.
        if (p[1] >= p[0] || p[2] >= p[0]) ++cool;
    }
    // No pixels gives 0.0, the same as an all-red picture.
    return pixels ? static_cast<double>(cool) / static_cast<double>(pixels) : 0.0;
}

}  // namespace apptest

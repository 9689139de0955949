#include "SaverFixture.h"

namespace apptest {

void SaverTest::SetUp() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // A blank in the folder name: paths must be quoted wherever they are handed on.
    work_ = std::string(temp) + "vantrel app\\" + name + "\\";
    removeTree(work_);
    makeFolders(work_ + "shots");
    program_ = work_ + "Vantrel.scr";
    ASSERT_TRUE(copyFile(binFolder() + "Vantrel.scr", program_)) << "no Vantrel.scr in " << binFolder();
    setup_ = SaverSetup();
    setup_.snapshotDir = shots();
    // The cursor starts away from the corners, with room to move on every side.
    SetCursorPos(300, 300);
}

void SaverTest::TearDown() { removeTree(work_); }

bool SaverTest::startSaver(Process& process, const std::string& arguments) {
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

bool SaverTest::hasBuiltinWorld() const {
    HMODULE module = LoadLibraryExA(program_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    const bool found = FindResourceA(module, MAKEINTRESOURCEA(106), MAKEINTRESOURCEA(300)) != nullptr;
    FreeLibrary(module);
    return found;
}

bool waitForFile(const std::string& path, int ms) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    while (!fileExists(path)) {
        if (GetTickCount64() >= end) return false;
        pumpFor(50);
    }
    pumpFor(300);  // let the writer finish
    return true;
}

void expectShowsAWorld(const Picture& picture, const std::string& what) {
    const PictureStats stats = measure(picture);
    EXPECT_GE(stats.distinctColours, 40) << what << " shows too few colours";
    EXPECT_LT(stats.dominantShare, 0.6) << what << " is mostly one colour";
}

Picture snapshot(HWND window, const std::string& folder, const std::string& keepAs) {
    Picture picture;
    const std::string path = folder + "scrn0000.jpg";
    DeleteFileA(path.c_str());
    postKey(window, VK_F3);
    if (!waitForFile(path, kFileWaitMs)) {
        ADD_FAILURE() << "F3 wrote no scrn0000.jpg";
        return picture;
    }
    std::string error;
    EXPECT_TRUE(readJpeg(path, picture, error)) << error;
    MoveFileA(path.c_str(), (folder + keepAs).c_str());
    return picture;
}

double coolShare(const Picture& picture) {
    const std::size_t pixels = picture.rgb.size() / 3;
    std::size_t cool = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned char* p = &picture.rgb[3 * i];
        if (p[1] >= p[0] || p[2] >= p[0]) ++cool;
    }
    return pixels ? static_cast<double>(cool) / static_cast<double>(pixels) : 0.0;
}

}  // namespace apptest

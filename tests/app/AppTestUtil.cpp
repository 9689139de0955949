/*
 * Helpers for tests that run a Windows program from outside and judge what it shows. They write
 * registry settings, start or attach to a process, find its window, send it input and compare
 * pictures of it. Waits mostly go through pumpUntil or pumpFor, which keep dispatching this
 * thread's window messages while time passes. Settings and environment variables must be in place
 * before the process that reads them starts. Pictures from JPEG, TGA or the screen all end up as
 * top-down RGB rows of three bytes a pixel, so the measuring and PNG code needs no format cases.
 */
#include "AppTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <csetjmp>
#include <map>
#include <utility>

#include <jpeglib.h>
#include <zlib.h>

namespace apptest {

std::string binFolder() { return APP_TEST_BIN_DIR; }

// A folder at this path counts as no file.
bool fileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// FALSE lets the copy replace a file that already exists at the target.
bool copyFile(const std::string& from, const std::string& to) { return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0; }

void makeFolders(const std::string& path) {
    // Starting at 3 skips a drive root such as "C:\". For "C:\a\b\" the loop creates "C:\a" at i =
    // 4 and "C:\a\b" at i = 6, then tries the full path at i = 7. Results are ignored because a
    // folder that already exists also makes the call fail.
    for (std::size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    }
}

// Works depth first, since RemoveDirectoryA only removes an empty folder. A missing folder finds
// nothing and passes silently, as does a file that cannot be deleted.
void removeTree(const std::string& path) {
    std::string folder = path;
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // These two entries are the folder itself and its parent; following them would recurse
            // without end and delete outside the tree.
            if (name == "." || name == "..") continue;
            const std::string full = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(full);
            else
                DeleteFileA(full.c_str());
        } while (FindNextFileA(search, &found));
        // The search handle keeps the folder open, so it must be closed before the folder can be
        // removed.
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

// Gives each test its own empty folder, named after suite and test. Call it from inside a running
// test, because gtest has no current test info elsewhere. The returned path ends in a backslash,
// so callers can append a file name directly.
std::string freshWorkFolder(const std::string& kind) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Parameterized tests have a slash in their names, which would otherwise become an extra
    // folder level: "Modes/Draw.Runs/0" turns into "Modes_Draw-Runs_0" once the parts are joined.
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + kind + "\\" + name + "\\";
    removeTree(folder);
    makeFolders(folder);
    return folder;
}

DEVMODEA currentDisplayMode() {
    DEVMODEA mode = {};
    // Windows reads dmSize to learn which version of the structure it is filling, so it is set
    // before the call.
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return mode;
}

void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Pumps at least once, even for 0 ms.
void pumpFor(int ms) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    do {
        pumpMessages();
        Sleep(10);
    } while (GetTickCount64() < end);
}

bool pumpUntil(const std::function<bool()>& done, int ms) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    for (;;) {
        pumpMessages();
        // The condition is tested before the deadline, so it gets one try even with 0 ms, and
        // something that came true during the last sleep still counts.
        if (done()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(10);
    }
}

// ---- settings ----------------------------------------------------------------------------------

namespace {

void setString(HKEY key, const char* name, const std::string& value) {
    // The size includes the terminating zero, as REG_SZ data requires.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

void setNumber(HKEY key, const char* name, std::uint32_t value) {
    const DWORD v = value;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// The "Display" subkey of a settings key with the display values; null when it cannot be made.
HKEY createDisplayKey(HKEY parent, std::uint32_t bits, std::uint32_t width, std::uint32_t height, std::uint32_t useGL,
                      const std::string& snapshotDir) {
    // The caller owns the returned key and must close it.
    HKEY display = nullptr;
    if (RegCreateKeyExA(parent, "Display", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &display, nullptr) != ERROR_SUCCESS)
        return nullptr;
    setNumber(display, "bitsPerPixel", bits);
    setNumber(display, "width", width);
    setNumber(display, "height", height);
    setNumber(display, "useGL", useGL);
    setString(display, "snapshotDir", snapshotDir);
    return display;
}

}  // namespace

void writeSettings(const SaverSetup& setup) {
    // Removing the whole key first keeps values and subkeys of an earlier test from leaking into
    // this one.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Korvane\\Saver");
    HKEY saver = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Korvane\\Saver", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &saver,
                        nullptr) != ERROR_SUCCESS)
        return;
    setString(saver, "scene", setup.scene);
    setString(saver, "waveFile", setup.waveFile);
    setNumber(saver, "switch", setup.switchMode);
    setNumber(saver, "playWave", setup.playWave);
    setNumber(saver, "autoSwitchScenes", setup.autoSwitch);
    setNumber(saver, "switchScenesMinutes", setup.switchMinutes);
    // An empty server leaves the value absent rather than storing an empty string.
    if (!setup.updateServer.empty()) setString(saver, "updateServer", setup.updateServer);
    HKEY display = createDisplayKey(saver, setup.bitsPerPixel, setup.width, setup.height, setup.useGL, setup.snapshotDir);
    if (display) RegCloseKey(display);
    RegCloseKey(saver);
}

void writeGameSettings(const GameSetup& setup) {
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Korvane\\ZibwingDemo");
    HKEY game = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Korvane\\ZibwingDemo", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &game, nullptr) != ERROR_SUCCESS)
        return;
    setNumber(game, "level", static_cast<std::uint32_t>(setup.level));
    setNumber(game, "useLevel", setup.useLevel);
    setNumber(game, "playMusic", setup.playMusic);
    setNumber(game, "playEffects", setup.playEffects);
    setNumber(game, "joyStick", setup.joyStick);
    if (HKEY display = createDisplayKey(game, setup.bitsPerPixel, setup.width, setup.height, setup.useGL,
                                        setup.snapshotDir)) {
        // Only the game has this value; it joins the shared display values while the subkey is
        // still open.
        setNumber(display, "fullScreen", setup.fullScreen);
        RegCloseKey(display);
    }
    RegCloseKey(game);
}

// The wide return type keeps -1 apart from every stored value: a DWORD of 0xFFFFFFFF comes back as
// 4294967295. A missing value and one that is not a DWORD both give -1.
long long readGameNumber(const std::string& subkey, const char* name) {
    // An empty subkey reads from the game key itself; "Display" reads from the subkey that
    // writeGameSettings fills.
    const std::string path = "Software\\Korvane\\ZibwingDemo" + (subkey.empty() ? "" : "\\" + subkey);
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return -1;
    return static_cast<long long>(value);
}

// ---- processes and windows ---------------------------------------------------------------------

Process::~Process() {
    // The object owns its process, attached ones included: a process still running is ended here.
    // This comes before closing the handle, which kill needs.
    if (running()) kill();
    if (handle_) CloseHandle(handle_);
}

bool Process::start(const std::string& commandLine, const std::string& folder) {
    // CreateProcessA takes a non-const command line, so it gets a private copy.
    std::string line = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        return false;
    // Only the process handle is used later; the thread handle would stay open if not closed here.
    CloseHandle(info.hThread);
    handle_ = info.hProcess;
    id_ = info.dwProcessId;
    return true;
}

bool Process::attach(DWORD processId) {
    // Each right serves a method: query for the exit code and image path, terminate for kill, and
    // synchronize for the waits in waitExit and running.
    handle_ = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
    id_ = processId;
    return handle_ != nullptr;
}

// STILL_ACTIVE doubles as the answer for a timeout and for an object without a process, so callers
// can tell both from an ordinary exit code.
DWORD Process::waitExit(int ms) {
    if (!handle_) return STILL_ACTIVE;
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    for (;;) {
        // Waiting in slices of 10 ms leaves room to pump messages in between. One long wait would
        // block any window of this thread that the other process sends messages to.
        if (WaitForSingleObject(handle_, 10) == WAIT_OBJECT_0) {
            DWORD code = STILL_ACTIVE;
            GetExitCodeProcess(handle_, &code);
            return code;
        }
        pumpMessages();
        if (GetTickCount64() >= end) return STILL_ACTIVE;
    }
}

// A zero timeout only polls. Without a handle the answer is false.
bool Process::running() { return handle_ && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT; }

std::string Process::imagePath() {
    char path[MAX_PATH * 2] = {};
    // Goes in as the buffer's capacity and comes back as the path length without the terminating
    // zero.
    DWORD size = sizeof path;
    if (!handle_ || !QueryFullProcessImageNameA(handle_, 0, path, &size)) return std::string();
    return std::string(path, size);
}

void Process::kill() {
    if (!handle_) return;
    // A process ended this way reports exit code 99 from waitExit.
    TerminateProcess(handle_, 99);
    // TerminateProcess returns before the process is gone, so wait up to 5 seconds for the end.
    WaitForSingleObject(handle_, 5000);
}

namespace {

// Carries the wanted class and process into the enumeration callback and the match back out. A
// processId of 0 accepts any process.
struct WindowSearch {
    const char* className;
    DWORD processId;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Visible: creation has finished (the style gains WS_VISIBLE only after WM_CREATE).
    if ((search->processId == 0 || owner == search->processId) && windowClass(window) == search->className &&
        (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE)) {
        search->found = window;
        // FALSE stops the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND waitForSaverWindow(DWORD processId, int ms, HWND parent) { return waitForWindow("ScrClass", processId, ms, parent); }

// Without a parent this looks at top-level windows; with one it looks at all its descendants. At
// least one search is made even with 0 ms, and null means the time ran out.
HWND waitForWindow(const char* className, DWORD processId, int ms, HWND parent) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    for (;;) {
        WindowSearch search = {className, processId, nullptr};
        if (parent)
            EnumChildWindows(parent, matchWindow, reinterpret_cast<LPARAM>(&search));
        else
            EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        if (GetTickCount64() >= end) return nullptr;
        // Pumping rather than plain sleeping lets a parent window that belongs to this thread
        // answer messages while the child is being created.
        pumpFor(50);
    }
}

std::string windowClass(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string windowTitle(HWND window) {
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    return title;
}

void postKey(HWND window, WPARAM key) {
    PostMessageA(window, WM_KEYDOWN, key, 1);
    // Bits 31 and 30 mark a release of a key that was down, and the low 1 is the repeat count, as
    // in a real WM_KEYUP.
    PostMessageA(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

void moveCursor(HWND window, int x, int y) {
    SetCursorPos(x, y);
    // SetCursorPos takes screen coordinates but WM_MOUSEMOVE carries client ones. With the client
    // area starting at (100, 50), screen point (130, 70) is posted as (30, 20).
    POINT client = {x, y};
    ScreenToClient(window, &client);
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
}

void postButton(HWND window, UINT message) { PostMessageA(window, message, 0, 0); }

// Create this before starting the process under test, because a child receives its copy of the
// environment at creation. The folder must end in a separator, since file names are appended to
// it. The trigger file is written only when stuck is set, and placed_ is true only if every step
// asked for succeeded.
StuckGl::StuckGl(const std::string& library, const std::string& folder, const char* name, bool stuck)
    : trigger_(folder + "stuck") {
    SetEnvironmentVariableA("VANTREL_STUCK_GL_TRIGGER", trigger_.c_str());
    placed_ = copyFile(library, folder + name) && (!stuck || writeWholeFile(trigger_, {}));
}

// Clears the variable so that processes started later do not inherit it. The files stay in the
// folder.
StuckGl::~StuckGl() { SetEnvironmentVariableA("VANTREL_STUCK_GL_TRIGGER", nullptr); }

bool StuckGl::waitUntilHeld(int ms) const {
    return pumpUntil([&] { return fileExists(trigger_ + ".held"); }, ms);
}

// Both times count from asked, a GetTickCount64 value taken by the caller, and so does the limit
// ms. A time that stays negative means the event was not seen.
CloseTimes timeClose(Process& process, HWND window, ULONGLONG asked, int ms, const std::string& what) {
    CloseTimes times;
    const ULONGLONG spent = GetTickCount64() - asked;
    // If asked lies 2000 ms back and ms is 5000, 3000 ms remain. If it lies 6000 ms back the rest
    // is 0 rather than negative, and pumpUntil still checks once.
    const int left = spent < static_cast<ULONGLONG>(ms) ? ms - static_cast<int>(spent) : 0;
    pumpUntil([&] {
        const long long now = static_cast<long long>(GetTickCount64() - asked);
        // Each time is stored at its first sighting only, so later rounds cannot overwrite it
        // while the other event is awaited.
        if (times.windowGoneMs < 0 && !IsWindow(window)) times.windowGoneMs = now;
        if (times.endedMs < 0 && !process.running()) times.endedMs = now;
        return times.windowGoneMs >= 0 && times.endedMs >= 0;
    }, left);
    std::printf("%s: window gone after %lld ms, process ended after %lld ms\n", what.c_str(), times.windowGoneMs,
                times.endedMs);
    std::fflush(stdout);
    return times;
}

bool fileComplete(const std::string& path) {
    // An open that shares nothing succeeds only when nobody else holds the file.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool waitForFile(const std::string& path, int ms) {
    return pumpUntil([&] { return fileComplete(path); }, ms);
}

// SendInput produces real mouse input, which goes to whatever window is at that screen point,
// unlike postButton, which addresses one window.
void clickAt(int x, int y) {
    SetCursorPos(x, y);
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, click, sizeof(INPUT));
}

// ---- pictures ----------------------------------------------------------------------------------

Picture snapshot(HWND window, const std::string& folder, const std::string& keepAs) {
    Picture picture;
    const std::string path = folder + "scrn0000.jpg";
    // An older picture of the same name would satisfy the wait at once and be taken for the new
    // one.
    DeleteFileA(path.c_str());
    postKey(window, VK_F3);
    if (!waitForFile(path, 15000)) {
        ADD_FAILURE() << "F3 wrote no scrn0000.jpg";
        return picture;
    }
    std::string error;
    EXPECT_TRUE(readJpeg(path, picture, error)) << error;
    // Keeps the picture under its own name and frees the fixed name for the next snapshot.
    MoveFileExA(path.c_str(), (folder + keepAs).c_str(), MOVEFILE_REPLACE_EXISTING);
    return picture;
}

namespace {

// The manager must stay the first member: libjpeg hands back a pointer to it, and jpegFailed casts
// that to the whole structure.
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, and its default ends the program. This one
// saves the message and jumps back into decodeJpeg.
void jpegFailed(j_common_ptr info) {
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    info->err->format_message(info, failure->message);
    std::longjmp(failure->back, 1);
}

bool decodeJpeg(FILE* file, Picture& picture, JpegFailure& failure) {
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegFailed;
    // Reached a second time, with a nonzero result, when jpegFailed jumps here. The jump skips
    // destructors, so keep objects that need one out of this function; the picture and failure
    // belong to the caller.
    if (setjmp(failure.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Must stand between reading the header, which sets the defaults, and starting the
    // decompression, which uses them. The buffer below counts on three bytes a pixel.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.rgb.assign(static_cast<std::size_t>(picture.width) * picture.height * 3, 0);
    while (info.output_scanline < info.output_height) {
        // output_scanline advances with each row read, so every row is decoded straight into its
        // place: row 2 of a picture 640 wide starts at byte 3840.
        JSAMPROW row = &picture.rgb[static_cast<std::size_t>(info.output_scanline) * picture.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

bool readJpeg(const std::string& path, Picture& picture, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    JpegFailure failure = {};
    // The file is opened and closed here, outside the reach of the jump, so it is closed on
    // failure too. After a failure the picture may be partly filled.
    const bool ok = decodeJpeg(file, picture, failure);
    std::fclose(file);
    if (!ok) error = failure.message;
    return ok;
}

bool readTga(const std::string& path, Picture& picture, std::string& error) {
    const Bytes bytes = readWholeFile<Bytes>(path);
    static const char signature[] = "TRUEVISION-XFILE.";
    // 18 bytes of header plus 26 of footer is the least a file can have; the fixed offsets below
    // rely on it.
    if (bytes.size() < 18 + 26) {
        error = "too short";
        return false;
    }
    if (bytes[2] != 2 || bytes[16] != 24) {
        error = "not an uncompressed 24-bit image";
        return false;
    }
    // Sizes are stored low byte first: 0x80, 0x02 gives 640.
    const int width = bytes[12] | (bytes[13] << 8);
    const int height = bytes[14] | (bytes[15] << 8);
    // Byte 0 is the length of an optional ID field between header and pixels.
    const std::size_t pixelStart = 18u + bytes[0];
    const std::size_t pixelBytes = static_cast<std::size_t>(width) * height * 3;
    if (bytes.size() < pixelStart + pixelBytes + 26) {
        error = "pixels missing";
        return false;
    }
    // The footer ends with the 17 signature characters and a zero byte, so the text starts 18
    // bytes from the end.
    if (std::string(reinterpret_cast<const char*>(&bytes[bytes.size() - 18]), 17) != signature ||
        bytes[bytes.size() - 1] != 0) {
        error = "no TGA 2.0 footer";
        return false;
    }
    const bool topDown = (bytes[17] & 0x20) != 0;
    picture.width = width;
    picture.height = height;
    picture.rgb.assign(pixelBytes, 0);
    for (int y = 0; y < height; ++y) {
        // Without the top-down flag the file stores the bottom row first: for height 3, output row
        // 0 comes from stored row 2.
        const int sourceRow = topDown ? y : height - 1 - y;
        const unsigned char* from = &bytes[pixelStart + static_cast<std::size_t>(sourceRow) * width * 3];
        unsigned char* to = &picture.rgb[static_cast<std::size_t>(y) * width * 3];
        for (int x = 0; x < width; ++x) {
            // TGA stores blue, green, red; swapping the outer two gives RGB.
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return true;
}

PictureStats measure(const Picture& picture) {
    PictureStats stats;
    std::map<int, std::size_t> counts;
    const std::size_t pixels = picture.rgb.size() / 3;
    for (std::size_t i = 0; i < pixels; ++i) {
        // Keeps the top four bits of each channel, so shades in the same step of 16 count as one
        // colour. The pixel (255, 128, 7) gives 15, 8 and 0, key 0xF80.
        const int key = ((picture.rgb[3 * i] >> 4) << 8) | ((picture.rgb[3 * i + 1] >> 4) << 4) | (picture.rgb[3 * i + 2] >> 4);
        ++counts[key];
    }
    std::size_t most = 0;
    for (const auto& c : counts) most = c.second > most ? c.second : most;
    stats.distinctColours = static_cast<int>(counts.size());
    // An empty picture gets a share of 1.0 and no colours, so it looks blank instead of causing a
    // division by zero.
    stats.dominantShare = pixels ? static_cast<double>(most) / static_cast<double>(pixels) : 1.0;
    return stats;
}

// Mean absolute difference per channel byte, from 0 to 255. Bytes 10, 20, 30 against 13, 20, 27
// give (3 + 0 + 3) / 3 = 2.0. Empty pictures or differing data sizes return the maximum.
double meanDifference(const Picture& a, const Picture& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 255.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += a.rgb[i] > b.rgb[i] ? a.rgb[i] - b.rgb[i] : b.rgb[i] - a.rgb[i];
    return sum / static_cast<double>(a.rgb.size());
}

namespace {

BOOL CALLBACK findUnpainted(HWND window, LPARAM found) {
    // With a null rectangle the call only tells whether an update region exists; FALSE keeps it
    // from erasing the background.
    if (!GetUpdateRect(window, nullptr, FALSE)) return TRUE;
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

// True while the window or one of its children still has something to paint.
bool paintPending(HWND window) {
    bool found = GetUpdateRect(window, nullptr, FALSE) != FALSE;
    if (!found) EnumChildWindows(window, findUnpainted, reinterpret_cast<LPARAM>(&found));
    return found;
}

// What the screen shows in the window's rectangle now.
bool grabWindow(HWND window, Picture& picture) {
    RECT r = {};
    if (!GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top) return false;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    // This is the whole screen's DC, so anything covering the window is captured with it.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel, rows need no padding, so pixel i starts at byte 4 * i in the copy loop.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY) != FALSE;
        // A bitmap cannot be deleted while it is selected into a DC, so the old object goes back
        // first.
        SelectObject(memory, old);
        const auto* bgra = static_cast<const unsigned char*>(bits);
        picture.width = width;
        picture.height = height;
        picture.rgb.resize(static_cast<std::size_t>(width) * height * 3);
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
            picture.rgb[3 * i] = bgra[4 * i + 2];
            picture.rgb[3 * i + 1] = bgra[4 * i + 1];
            picture.rgb[3 * i + 2] = bgra[4 * i];
        }
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

}  // namespace

bool captureWindow(HWND window, Picture& picture) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // A painted window reaches the screen a little later: the same picture for 100 ms with nothing
    // left to paint is the window's own.
    constexpr ULONGLONG kSteadyMs = 100;
    // Starts out empty, so the first successful grab counts as a change and starts the steady
    // period.
    Picture shown;
    ULONGLONG steadySince = GetTickCount64();
    bool grabbed = true;
    pumpUntil([&] {
        Picture now;
        grabbed = grabWindow(window, now);
        // Returning true only ends the wait; grabbed stays false and tells the caller about the
        // failure.
        if (!grabbed) return true;
        const ULONGLONG at = GetTickCount64();
        // Any change or pending paint restarts the clock. If the last change is seen at 40 ms, the
        // picture is accepted at 140 ms at the earliest.
        if (paintPending(window) || now.width != shown.width || now.height != shown.height || now.rgb != shown.rgb) {
            shown = std::move(now);
            steadySince = at;
            return false;
        }
        return at - steadySince >= kSteadyMs;
    }, 5000);
    // When the window keeps changing for the full 5 seconds, the latest grab is handed over and
    // the result is still true.
    picture = std::move(shown);
    return grabbed;
}

namespace {

// PNG stores its numbers high byte first: 640 becomes 00 00 02 80.
void putBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void putChunk(Bytes& out, const char* type, const Bytes& body) {
    putBigEndian(out, static_cast<std::uint32_t>(body.size()));
    // Marks the chunk type, because the CRC covers type and body but not the length before them.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    putBigEndian(out, static_cast<std::uint32_t>(crc32(0, &out[start], static_cast<uInt>(out.size() - start))));
}

}  // namespace

bool writePng(const std::string& path, const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return false;
    // Every row starts with filter type 0 (none).
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
    Bytes raw;
    raw.reserve((rowBytes + 1) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        raw.push_back(0);
        const unsigned char* row = &picture.rgb[y * rowBytes];
        raw.insert(raw.end(), row, row + rowBytes);
    }
    // compressBound gives the worst-case size, so the buffer cannot be too small. compress2 then
    // replaces packedSize with the real length, and the buffer is trimmed to it.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
    packed.resize(packedSize);

    Bytes header;
    putBigEndian(header, static_cast<std::uint32_t>(picture.width));
    putBigEndian(header, static_cast<std::uint32_t>(picture.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits a channel, RGB, deflate, no filter set, no interlace
    // The fixed PNG signature comes before the first chunk. IHDR must then lead and IEND, which
    // has no body, must close the file.
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    putChunk(file, "IHDR", header);
    putChunk(file, "IDAT", packed);
    putChunk(file, "IEND", Bytes());
    return writeWholeFile(path, file);
}

}  // namespace apptest

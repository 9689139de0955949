// Helpers for the end-to-end tests of the screen saver program under Wine: a work folder with a copy
// of the program, the saver's registry settings, starting the program and finding its window,
// posting input, and reading the screenshots it writes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/WholeFile.h"

namespace apptest {

using Bytes = std::vector<unsigned char>;
using testsupport::readWholeFile;
using testsupport::writeWholeFile;

// The build's program folder (where Vantrel.scr and the sample worlds are), with a trailing backslash.
std::string binFolder();
bool fileExists(const std::string& path);
// Copies a file; false when it fails.
bool copyFile(const std::string& from, const std::string& to);
// Creates the folder and any missing parents.
void makeFolders(const std::string& path);
// Removes a folder with everything in it (best effort).
void removeTree(const std::string& path);

// A fresh, empty folder for the running test: "<temp>\<kind>\<suite>-<test>\" (with a trailing
// backslash). A kind with a blank makes every path in it need quotes wherever it is handed on.
std::string freshWorkFolder(const std::string& kind);

// The display's current mode.
DEVMODEA currentDisplayMode();

// Runs the thread's message queue for a moment (test windows that the saver's preview window is a
// child of must answer its messages).
void pumpMessages();
// Sleeps ms milliseconds while pumping messages.
void pumpFor(int ms);
// Pumps messages until done() holds, checking every 10 ms for up to ms milliseconds; whether it held.
bool pumpUntil(const std::function<bool()>& done, int ms);

// The screen saver's settings for a run, written to HKEY_CURRENT_USER before the start.
struct SaverSetup {
    std::string scene;                // "scene"
    std::string snapshotDir;          // "snapshotDir" of the "Display" subkey
    std::uint32_t switchMode = 0;     // "switch": keep the display mode
    std::uint32_t autoSwitch = 0;     // "autoSwitchScenes"
    std::uint32_t switchMinutes = 1;  // "switchScenesMinutes"
    std::uint32_t playWave = 0;
    std::string waveFile;  // "waveFile"
    std::uint32_t bitsPerPixel = 24;
    std::uint32_t width = 800;
    std::uint32_t height = 600;
    std::uint32_t useGL = 1;  // "useGL": 2 draws with a "3dfxvgl.dll" beside the program
    std::string updateServer;  // "updateServer", written when not empty
};
void writeSettings(const SaverSetup& setup);

// The game's settings for a run ("Software\Korvane\ZibwingDemo" and its "Display" subkey).
struct GameSetup {
    std::uint32_t fullScreen = 0;
    std::uint32_t width = 640;
    std::uint32_t height = 480;
    std::uint32_t bitsPerPixel = 24;
    std::string snapshotDir;
    std::int32_t level = 0;
    std::uint32_t useLevel = 0;
    std::uint32_t playMusic = 1;
    std::uint32_t playEffects = 1;
    std::uint32_t joyStick = 0;
    std::uint32_t useGL = 1;  // "useGL": 3 draws with a "vexogl.dll" beside the program
};
void writeGameSettings(const GameSetup& setup);
// A DWORD value of the game's key (subkey: "" or "Display"); -1 when it is missing.
long long readGameNumber(const std::string& subkey, const char* name);

// A started program.
class Process {
public:
    Process() = default;
    ~Process();  // ends the program when it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts the command line in the folder; false when the start fails.
    bool start(const std::string& commandLine, const std::string& folder);
    // Takes over a running program by its id (a copy that another program started).
    bool attach(DWORD processId);
    // The exit code, or STILL_ACTIVE after waiting ms milliseconds (pumping messages meanwhile).
    DWORD waitExit(int ms);
    bool running();
    DWORD id() const { return id_; }
    HANDLE handle() const { return handle_; }
    // The full path of the program's image.
    std::string imagePath();
    void kill();

private:
    HANDLE handle_ = nullptr;
    DWORD id_ = 0;
};

// The visible top-level or child window of the class that belongs to the process (any process when
// processId is 0); waits up to ms milliseconds, pumping messages. Null when none appeared.
HWND waitForWindow(const char* className, DWORD processId, int ms, HWND parent = nullptr);
// The same for the saver's class "ScrClass".
HWND waitForSaverWindow(DWORD processId, int ms, HWND parent = nullptr);
std::string windowClass(HWND window);
std::string windowTitle(HWND window);

// Input as the system would deliver it to the saver's window.
void postKey(HWND window, WPARAM key);
// Moves the cursor to the screen position and tells the window about it.
void moveCursor(HWND window, int x, int y);
void postButton(HWND window, UINT message);
// A left click at the screen position as the user makes one: the system delivers it to whatever
// window lies there.
void clickAt(int x, int y);

// The GL library whose swap holds for ever once its trigger file exists (tests/app/StuckGl.cpp),
// copied into a program's folder under the name the program looks for. The trigger's path goes to
// the programs this process starts in VANTREL_STUCK_GL_TRIGGER until the object goes; with `stuck`
// the trigger is written at once, so that the first frame holds.
class StuckGl {
public:
    StuckGl(const std::string& library, const std::string& folder, const char* name, bool stuck);
    ~StuckGl();
    StuckGl(const StuckGl&) = delete;
    StuckGl& operator=(const StuckGl&) = delete;
    bool placed() const { return placed_; }
    // Waits up to ms milliseconds (pumping messages) for a swap to hold; whether one did.
    bool waitUntilHeld(int ms) const;

private:
    std::string trigger_;
    bool placed_ = false;
};

// How long a close took from the input that asked for it: until the window was gone and until the
// process had ended, in milliseconds (-1: not within the time given).
struct CloseTimes {
    long long windowGoneMs = -1;
    long long endedMs = -1;
};
// Waits up to ms milliseconds from `asked` (GetTickCount64 when the input was posted), pumping
// messages, for the window to go and the process to end; prints both times as a line that starts
// with `what`.
CloseTimes timeClose(Process& process, HWND window, ULONGLONG asked, int ms, const std::string& what);

// True when the file exists and nobody holds it open (its writer has closed it).
bool fileComplete(const std::string& path);
// Waits up to ms milliseconds (pumping messages) for the file to be complete; false when it was not.
bool waitForFile(const std::string& path, int ms);

// A decoded picture: rows top to bottom, 3 bytes per pixel (RGB).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};
// F3 to the program's window, then the decoded JPEG it writes into the snapshot folder; the file is
// moved aside to keepAs so the next F3 (which again writes scrn0000.jpg) cannot be mistaken for it.
// An empty picture (with a failure) when none came.
Picture snapshot(HWND window, const std::string& folder, const std::string& keepAs);
// Decodes a JPEG file with libjpeg; false when it is not a readable JPEG.
bool readJpeg(const std::string& path, Picture& picture, std::string& error);
// Reads an uncompressed 24-bit TGA file with the TGA 2.0 footer; false when it is not one.
bool readTga(const std::string& path, Picture& picture, std::string& error);
// How much the picture shows: the number of distinct colours (at 4 bits a channel) and the share of
// the most frequent one.
struct PictureStats {
    int distinctColours = 0;
    double dominantShare = 1.0;
};
PictureStats measure(const Picture& picture);
// The mean absolute difference per channel of two pictures of equal size (255: everything differs).
double meanDifference(const Picture& a, const Picture& b);

// What the screen shows of the window (its window rectangle), after it has painted itself: nothing
// of it is left to paint and the screen has shown the same for a moment (a window that keeps
// changing gives what it shows after a few seconds).
bool captureWindow(HWND window, Picture& picture);
// Writes the picture as a PNG file (8-bit RGB); false when the file cannot be written.
bool writePng(const std::string& path, const Picture& picture);

}  // namespace apptest

// cdplayer.exe: plays the audio CD of one drive through MCI and ends when the disc has played.
//   cdplayer.exe /play E:
// It never shows a window or a message: a drive that is missing, is not a CD drive or holds no audio
// disc simply ends the program. Exit codes: 0 played to the end (or stopped by someone else),
// 1 bad command line, 2 no such CD drive, 3 no disc or the device could not be opened, 4 the disc
// holds no audio track, 5 the play was refused.
#include <windows.h>
#include <mmsystem.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const deviceAlias = "korvacd";

// The drive named after "/play": a letter and a colon.
bool parseCommandLine(const char* line, char& drive) {
    // Skip the program's own name (quoted or not).
    const char* p = line;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    auto skipBlanks = [&p] {
        while (*p == ' ' || *p == '\t') ++p;
    };
    skipBlanks();
    if (_strnicmp(p, "/play", 5) != 0 || (p[5] != ' ' && p[5] != '\t')) return false;
    p += 5;
    skipBlanks();
    if (!std::isalpha(static_cast<unsigned char>(p[0])) || p[1] != ':') return false;
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    p += 2;
    if (*p == '\\') ++p;
    skipBlanks();
    return *p == '\0';
}

std::string mciAnswer(const std::string& command, HWND callback = nullptr, MCIERROR* error = nullptr) {
    char answer[128] = {};
    MCIERROR rc = mciSendStringA(command.c_str(), answer, sizeof answer, callback);
    if (error) *error = rc;
    return rc == 0 ? std::string(answer) : std::string();
}

bool mciDo(const std::string& command, HWND callback = nullptr) {
    MCIERROR rc = 0;
    mciAnswer(command, callback, &rc);
    return rc == 0;
}

LRESULT CALLBACK notifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MM_MCINOTIFY) {
        // Played to the end, or stopped or taken over by another program: done. A failed play: 5.
        PostQuitMessage(wParam == MCI_NOTIFY_FAILURE ? 5 : 0);
        return 0;
    }
    if (message == WM_CLOSE || message == WM_ENDSESSION) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int play(char drive) {
    const std::string device = std::string(1, drive) + ":";
    if (!mciDo("open " + device + " type cdaudio alias " + deviceAlias + " shareable wait")) return 3;
    struct Closer {
        ~Closer() { mciSendStringA((std::string("close ") + deviceAlias).c_str(), nullptr, 0, nullptr); }
    } closer;
    const std::string alias = deviceAlias;
    if (mciAnswer("status " + alias + " media present wait") != "true") return 3;
    int tracks = std::atoi(mciAnswer("status " + alias + " number of tracks wait").c_str());
    int first = 0;
    for (int t = 1; t <= tracks && first == 0; ++t)
        if (mciAnswer("status " + alias + " type track " + std::to_string(t) + " wait") == "audio") first = t;
    if (first == 0) return 4;
    if (!mciDo("set " + alias + " time format tmsf wait")) return 5;

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = notifyProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "KorvaCdPlayer";
    RegisterClassA(&windowClass);
    HWND window =
        CreateWindowA("KorvaCdPlayer", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    if (!window) return 5;
    if (!mciDo("play " + alias + " from " + std::to_string(first) + " notify", window)) {
        DestroyWindow(window);
        return 5;
    }
    MSG message;
    int result = 0;
    while (true) {
        BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            result = static_cast<int>(message.wParam);
            break;
        }
        if (got == -1) break;
        DispatchMessageA(&message);
    }
    DestroyWindow(window);
    return result;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // No "insert a disc" or "drive not ready" boxes from the system.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    char drive = 0;
    if (!parseCommandLine(GetCommandLineA(), drive)) return 1;
    const char root[] = {drive, ':', '\\', '\0'};
    if (GetDriveTypeA(root) != DRIVE_CDROM) return 2;
    return play(drive);
}

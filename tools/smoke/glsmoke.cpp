// glsmoke: opens a window, draws with the system OpenGL library loaded by name, reads a pixel back
// and compares it; then writes and reads a registry value under HKCU. Exit code 0 on success.
//   glsmoke --clear R,G,B [--expect R,G,B] [--hold SECONDS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

typedef unsigned int GLenum;
typedef unsigned int GLbitfield;
typedef int GLint;
typedef int GLsizei;
typedef float GLclampf;
typedef unsigned char GLubyte;

const GLbitfield kColorBufferBit = 0x00004000;
const GLenum kRgb = 0x1907;
const GLenum kUnsignedByte = 0x1401;
const GLenum kBack = 0x0405;
const GLenum kVendor = 0x1F00;
const GLenum kRenderer = 0x1F01;
const GLenum kVersion = 0x1F02;
const GLenum kPackAlignment = 0x0D05;

// Entry points that main fetches from opengl32.dll by name through resolve. The pointers hold no
// value until then, so main leaves before the first call if a single one is missing. WINAPI is
// part of each type because the library's functions use that calling convention.
struct Gl {
    HGLRC(WINAPI* createContext)(HDC);
    BOOL(WINAPI* makeCurrent)(HDC, HGLRC);
    BOOL(WINAPI* deleteContext)(HGLRC);
    void(WINAPI* clearColor)(GLclampf, GLclampf, GLclampf, GLclampf);
    void(WINAPI* clear)(GLbitfield);
    void(WINAPI* finish)();
    void(WINAPI* readBuffer)(GLenum);
    void(WINAPI* pixelStorei)(GLenum, GLint);
    void(WINAPI* readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    const GLubyte*(WINAPI* getString)(GLenum);
};

// F is deduced from the slot, so the untyped address takes on the exact signature declared in Gl.
// The slot ends up null when the export is missing.
template <typename F>
bool resolve(HMODULE lib, const char* name, F& slot) {
    slot = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
    if (!slot) std::fprintf(stderr, "glsmoke: %s is missing\n", name);
    return slot != nullptr;
}

// Accepts three decimal numbers from 0 to 255. On failure rgb may be partly overwritten: "10,20"
// stores two numbers and returns false.
bool parseColour(const char* text, int rgb[3]) {
    return std::sscanf(text, "%d,%d,%d", &rgb[0], &rgb[1], &rgb[2]) == 3 && rgb[0] >= 0 && rgb[0] <= 255 &&
           rgb[1] >= 0 && rgb[1] <= 255 && rgb[2] >= 0 && rgb[2] <= 255;
}

LRESULT CALLBACK windowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(wnd, msg, wp, lp); }

int checkRegistry() {
    const char* keyPath = "Software\\Korvane\\HarnessCheck";
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        std::fprintf(stderr, "glsmoke: cannot create the registry key\n");
        return 1;
    }
    DWORD written = 0x1234ABCD;
    DWORD read = 0, size = sizeof read, type = 0;
    bool ok = RegSetValueExA(key, "probe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&written), sizeof written) ==
                  ERROR_SUCCESS &&
              RegQueryValueExA(key, "probe", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) == ERROR_SUCCESS &&
              type == REG_DWORD && read == written;
    // Cleanup runs before ok is examined, so a failed comparison doesn't skip it.
    RegCloseKey(key);
    RegDeleteKeyA(HKEY_CURRENT_USER, keyPath);
    if (!ok) {
        std::fprintf(stderr, "glsmoke: registry value did not come back\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int clearRgb[3] = {0, 0, 0};
    int expectRgb[3] = {-1, -1, -1};
    bool haveClear = false, haveExpect = false;
    double holdSeconds = 0;
    // Options are taken in pairs of name and value. A last name without a value is ignored: with
    // --clear 0,0,0 --hold argc is 4, and at i = 3 the test 4 < 4 ends the loop.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--clear"))
            haveClear = parseColour(argv[i + 1], clearRgb);
        else if (!std::strcmp(argv[i], "--expect"))
            haveExpect = parseColour(argv[i + 1], expectRgb);
        else if (!std::strcmp(argv[i], "--hold"))
            holdSeconds = std::atof(argv[i + 1]);
    }
    // Exit code 2 marks a bad command line; failed checks give 1.
    if (!haveClear) {
        std::fprintf(stderr, "usage: glsmoke --clear R,G,B [--expect R,G,B] [--hold SECONDS]\n");
        return 2;
    }
    if (!haveExpect) std::memcpy(expectRgb, clearRgb, sizeof clearRgb);

    HMODULE lib = LoadLibraryA("opengl32.dll");
    if (!lib) {
        std::fprintf(stderr, "glsmoke: opengl32.dll cannot be loaded\n");
        return 1;
    }
    Gl gl;
    // & rather than && evaluates every call, so one run reports all missing names instead of just
    // the first.
    bool resolved = resolve(lib, "wglCreateContext", gl.createContext) &
                    resolve(lib, "wglMakeCurrent", gl.makeCurrent) &
                    resolve(lib, "wglDeleteContext", gl.deleteContext) & resolve(lib, "glClearColor", gl.clearColor) &
                    resolve(lib, "glClear", gl.clear) & resolve(lib, "glFinish", gl.finish) &
                    resolve(lib, "glReadBuffer", gl.readBuffer) & resolve(lib, "glPixelStorei", gl.pixelStorei) &
                    resolve(lib, "glReadPixels", gl.readPixels) & resolve(lib, "glGetString", gl.getString);
    if (!resolved) return 1;

    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = "GlSmoke";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassA(&wc);
    // A popup without border or caption has a client area of the full 320 by 240, so the pixel
    // read at 160,120 lies in its middle.
    HWND wnd = CreateWindowExA(0, "GlSmoke", "GL smoke", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                               instance, nullptr);
    if (!wnd) {
        std::fprintf(stderr, "glsmoke: no window\n");
        return 1;
    }
    HDC dc = GetDC(wnd);
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 16;
    pfd.iLayerType = PFD_MAIN_PLANE;
    int format = ChoosePixelFormat(dc, &pfd);
    // The format must be set before the context is created, since wglCreateContext takes it from
    // the device context.
    if (!format || !SetPixelFormat(dc, format, &pfd)) {
        std::fprintf(stderr, "glsmoke: no pixel format\n");
        return 1;
    }
    HGLRC rc = gl.createContext(dc);
    if (!rc || !gl.makeCurrent(dc, rc)) {
        std::fprintf(stderr, "glsmoke: no GL context\n");
        return 1;
    }
    std::printf("glsmoke: %s / %s / %s\n", reinterpret_cast<const char*>(gl.getString(kVendor)),
                reinterpret_cast<const char*>(gl.getString(kRenderer)),
                reinterpret_cast<const char*>(gl.getString(kVersion)));

    gl.clearColor(clearRgb[0] / 255.0f, clearRgb[1] / 255.0f, clearRgb[2] / 255.0f, 1.0f);
    gl.clear(kColorBufferBit);
    gl.finish();
    GLubyte pixel[4] = {0, 0, 0, 0};
    // The read comes before SwapBuffers because a swap may leave the back buffer undefined.
    gl.readBuffer(kBack);
    gl.pixelStorei(kPackAlignment, 1);
    gl.readPixels(160, 120, 1, 1, kRgb, kUnsignedByte, pixel);
    SwapBuffers(dc);

    DWORD until = GetTickCount() + static_cast<DWORD>(holdSeconds * 1000);
    // The signed difference keeps working when the tick count wraps: with until at 5 and the clock
    // at 0xFFFFFFFB it is 10, so the loop goes on. A hold of 0 skips the loop.
    while (static_cast<LONG>(until - GetTickCount()) > 0) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        // The back buffer can't be relied on after a swap, so the picture is drawn again each
        // round.
        gl.clear(kColorBufferBit);
        SwapBuffers(dc);
        Sleep(50);
    }

    // The context is released from the thread before it is deleted, and the dc before its window
    // goes.
    gl.makeCurrent(nullptr, nullptr);
    gl.deleteContext(rc);
    ReleaseDC(wnd, dc);
    DestroyWindow(wnd);

    int result = 0;
    // One step of difference per channel is allowed for rounding: an expected 128 accepts 127 to
    // 129.
    for (int i = 0; i < 3; ++i)
        if (std::abs(pixel[i] - expectRgb[i]) > 1) result = 1;
    std::printf("glsmoke: read %d,%d,%d, expected %d,%d,%d\n", pixel[0], pixel[1], pixel[2], expectRgb[0], expectRgb[1],
                expectRgb[2]);
    if (result) std::fprintf(stderr, "glsmoke: colour read back is wrong\n");
    // | has no short circuit, so the registry is tested even after a colour failure; both sides
    // are 0 or 1, and so is the exit code.
    return result | checkRegistry();
}

/*
 * Wraps the Win32 calls behind void pointers, so that callers need no windows.h. Messages are
 * dispatched only when a caller pumps them, which opening and closing also do once.
 */
#include "ViewerWindow.h"

#include <windows.h>

namespace {

LRESULT CALLBACK viewerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Nonzero tells Windows the background is already erased, so nothing is painted over the GL
    // picture.
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void* openViewerWindow(int width, int height, void** dc)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = viewerProc;
    wc.hInstance = instance;
    wc.lpszClassName = "VantrelDrawingViewer";
    RegisterClassA(&wc);
    // A popup has no border or caption, so the client area is the full width x height.
    HWND window = CreateWindowExA(0, wc.lpszClassName, "Drawing viewer", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                                  nullptr, nullptr, instance, nullptr);
    if (!window)
        return nullptr;
    *dc = GetDC(window);
    pumpViewerMessages();
    return window;
}

void pumpViewerMessages()
{
    MSG msg;
    // PeekMessageA returns at once when the queue is empty, so a frame loop never blocks here.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void closeViewerWindow(void* window, void* dc)
{
    if (dc)
        ReleaseDC(static_cast<HWND>(window), static_cast<HDC>(dc));
    if (window)
        DestroyWindow(static_cast<HWND>(window));
    pumpViewerMessages();
}

double viewerMilliseconds()
{
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    // Ticks over ticks per second: 25,000 ticks at 10,000,000 per second give 2.5 ms.
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

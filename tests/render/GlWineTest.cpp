// Windows only, run under Wine: the binding against the real system GL library. Every entry of the
// table resolves, and a hidden window gets a pixel format and a current context that renders.
#include <windows.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/render/GlBinding.h"
#include "platform/seams/FakeSeams.h"

namespace {

// Loads a GL library through the binding and checks the process-wide state it leaves behind: the
// flags, the library handles and glTable. The last test goes on from a loaded table to a window, a
// pixel format, a context, a clear and a read-back. That state outlives a test, so the two tests
// that need a filled table load opengl32.dll themselves. missingEntries lists the null entries by
// name, so a failure shows which ones did not resolve.
std::string missingEntries() {
    std::string missing;
#define VANTREL_WINE_ENTRY(result, name, params) \
    if (!glTable.name) missing += std::string(missing.empty() ? "" : ", ") + #name;
    VANTREL_GL_ENTRIES(VANTREL_WINE_ENTRY)
#undef VANTREL_WINE_ENTRY
    return missing;
}

LRESULT CALLBACK windowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(wnd, msg, wp, lp); }

class HiddenWindow {
public:
    // The window class is registered again for each object; a repeat in the same process fails
    // harmlessly, since the class from the first time still exists. CS_OWNDC gives the window a
    // device context of its own, so the pixel format set on dc stays with it.
    HiddenWindow() {
        WNDCLASSA wc = {};
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VantrelGlTest";
        RegisterClassA(&wc);
        wnd = CreateWindowExA(0, "VantrelGlTest", "", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, wc.hInstance, nullptr);
        dc = wnd ? GetDC(wnd) : nullptr;
    }
    // The device context goes first, because ReleaseDC needs a window that still exists.
    ~HiddenWindow() {
        if (dc) ReleaseDC(wnd, dc);
        if (wnd) DestroyWindow(wnd);
    }
    HWND wnd = nullptr;
    HDC dc = nullptr;
};

class WineGlTest : public ::testing::Test {
protected:
    // A failing step would otherwise show a real message box and wait for a click.
    FakeMessageBoxes boxes;
    // Declared after boxes, so it is destroyed first and the seam never points at a dead fake.
    SeamOverride<MessageBoxes> useBoxes{boxes};
};

TEST_F(WineGlTest, AMissingLibraryFailsAndLeavesTheTableEmpty) {
    EXPECT_EQ(loadGlLibrary("vexogl.dll"), 0);
    EXPECT_EQ(systemGl, 0);
    EXPECT_EQ(alphaTestCapable, 0);
    EXPECT_EQ(glLibrary, nullptr);
    EXPECT_EQ(glTable.glClear, nullptr);
    const char* splash = std::getenv("FX_GLIDE_NO_SPLASH");
    ASSERT_NE(splash, nullptr);
    EXPECT_STREQ(splash, "1");
    // The failed load left this process-wide flag at 0; it is set back for whatever runs next.
    alphaTestCapable = 1;
}

TEST_F(WineGlTest, TheSystemLibraryResolvesEveryEntry) {
    ASSERT_EQ(loadGlLibrary("opengl32.dll"), 1);
    EXPECT_EQ(systemGl, 1);
    EXPECT_EQ(missingEntries(), "");
    // The GDI pixel-format functions are GDI32's own.
    EXPECT_EQ(reinterpret_cast<void*>(glTable.ChoosePixelFormat),
              reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(gdiLibrary), "ChoosePixelFormat")));
}

TEST_F(WineGlTest, AHiddenWindowGetsAPixelFormatAndAContextThatRenders) {
    ASSERT_EQ(loadGlLibrary("opengl32.dll"), 1);
    HiddenWindow window;
    ASSERT_NE(window.dc, nullptr);
    ASSERT_EQ(setPixelFormat(window.dc, 32), 1) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
    EXPECT_EQ(colourBits, 32);
    EXPECT_GT(GetPixelFormat(window.dc), 0);

    GlRc context = createGlContext(window.dc);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(glTable.wglGetCurrentContext(), context);
    EXPECT_EQ(glTable.wglGetCurrentDC(), window.dc);
    const GLubyte* version = glTable.glGetString(GL_VERSION);
    ASSERT_NE(version, nullptr);
    std::printf("GL version: %s\n", reinterpret_cast<const char*>(version));

    // Clear to a colour and read it back.
    glTable.glViewport(0, 0, 64, 48);
    glTable.glClearColor(0.2f, 0.4f, 0.8f, 1.0f);
    glTable.glClear(GL_COLOR_BUFFER_BIT);
    glTable.glFinish();
    unsigned char pixel[4] = {0, 0, 0, 0};
    // Rows are padded to 4 bytes by default; with an alignment of 1 the single RGB pixel takes
    // exactly 3.
    glTable.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glTable.glReadPixels(10, 10, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(glTable.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The clear colour times 255: 0.2 gives 51, 0.4 gives 102, 0.8 gives 204. The tolerance of 2
    // allows for rounding in the framebuffer.
    EXPECT_NEAR(pixel[0], 51, 2);
    EXPECT_NEAR(pixel[1], 102, 2);
    EXPECT_NEAR(pixel[2], 204, 2);

    // Must come before the end of the scope, where HiddenWindow releases the device context the
    // context was made for.
    EXPECT_EQ(releaseGlContext(context), nullptr);
    EXPECT_EQ(glTable.wglGetCurrentContext(), nullptr);
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace

/*
 * Fills one process-wide table of function pointers from two libraries loaded at run time, then
 * works through that table to set a pixel format and manage the rendering context. loadGlLibrary
 * has to succeed first: its test of the library name also decides which family of pixel format
 * entries is used later. After a failed load the table is empty, and pixel format and context
 * setup report failure instead of calling through null.
 */
#include "engine/render/GlBinding.h"

#include <cstdlib>
#include <cstring>

#include "engine/render/GlPixelFormat.h"
#include "platform/seams/MessageBoxes.h"

GlFunctionTable glTable;
ModuleHandle glLibrary = nullptr;
ModuleHandle gdiLibrary = nullptr;
int systemGl = 1;
int alphaTestCapable = 1;
int colourBits = 16;

// Generated from the same entry list that drives the resolver, so names and resolving order cannot
// drift apart.
const char* const kGlEntryNames[kGlEntryCount] = {
#define VANTREL_GL_NAME(result, name, params) #name,
    VANTREL_GL_ENTRIES(VANTREL_GL_NAME)
#undef VANTREL_GL_NAME
};

namespace {

#define VANTREL_GL_COUNT(result, name, params) +1
// Each list entry expands to +1, so the sum is the list's length; adding an entry without raising
// kGlEntryCount stops the build.
static_assert(0 VANTREL_GL_ENTRIES(VANTREL_GL_COUNT) == kGlEntryCount, "the table has 86 entries");
#undef VANTREL_GL_COUNT
static_assert(kGlOpenGlEntries + kGlWglEntries + kGlGdiEntries == kGlEntryCount, "families add up");

void putNoSplash() {
#if defined(_WIN32)
    _putenv("FX_GLIDE_NO_SPLASH=1");
#else
    setenv("FX_GLIDE_NO_SPLASH", "1", 1);
#endif
}

void showError(const char* text) { messageBoxes().show(nullptr, text, "Error", MessageBoxes::kOk); }

}  // namespace

void clearGlFunctions() { glTable = GlFunctionTable(); }

ModuleProc findGlFunction(const char* name) {
    ModuleLoader& loader = moduleLoader();
    ModuleProc entry = glLibrary ? loader.procAddress(glLibrary, name) : nullptr;
    if (!entry && gdiLibrary) entry = loader.procAddress(gdiLibrary, name);
    return entry;
}

void loadGlFunctions() {
    clearGlFunctions();
#define VANTREL_GL_RESOLVE(result, name, params) resolveGlFunction(glTable.name, #name);
    VANTREL_GL_ENTRIES(VANTREL_GL_RESOLVE)
#undef VANTREL_GL_RESOLVE
}

int loadGlLibrary(const KitString& libraryName) {
    ModuleLoader& loader = moduleLoader();
    if (glLibrary) {
        loader.freeLibrary(glLibrary);
        glLibrary = nullptr;
    }

    // A name matching neither test leaves systemGl at 0 and alphaTestCapable unchanged.
    systemGl = 0;
    if (libraryName.contains("opengl32"))
        systemGl = 1;
    else if (libraryName.contains("vexogl.dll"))
        alphaTestCapable = 0;

    // Set before the load so that the library already finds the variable in the environment when
    // it initialises.
    putNoSplash();

    glLibrary = loader.loadLibrary(libraryName.c_str());
    if (gdiLibrary) {
        loader.freeLibrary(gdiLibrary);
        gdiLibrary = nullptr;
    }
    gdiLibrary = loader.loadLibrary("GDI32.dll");

    // If only the GL library fails, GDI32 stays loaded and the next call frees it.
    if (!glLibrary || !gdiLibrary) {
        // Whatever the table held may point into the library freed above.
        clearGlFunctions();
        if (glLibrary) {
            loader.freeLibrary(glLibrary);
            glLibrary = nullptr;
        }
        return 0;
    }
    loadGlFunctions();
    return 1;
}

int setPixelFormat(GlDc dc, int bits) {
    colourBits = bits;

    GlPixelFormatDescriptor pfd;
    std::memset(&pfd, 0, sizeof pfd);
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = static_cast<unsigned char>(colourBits);
    pfd.cDepthBits = colourBits == 16 ? 16 : 24;
    pfd.iLayerType = PFD_MAIN_PLANE;

    // The system GL takes its pixel format through GDI; another GL library is asked through its
    // own wgl entries.
    const bool gdi = systemGl != 0;
    GlFunctionTable::ChoosePixelFormat_fn choose = gdi ? glTable.ChoosePixelFormat : glTable.wglChoosePixelFormat;
    GlFunctionTable::DescribePixelFormat_fn describe =
        gdi ? glTable.DescribePixelFormat : glTable.wglDescribePixelFormat;
    GlFunctionTable::SetPixelFormat_fn set = gdi ? glTable.SetPixelFormat : glTable.wglSetPixelFormat;

    const int format = choose ? choose(dc, &pfd) : 0;
    if (format == 0) {
        showError(gdi ? "ChoosePixelFormat failed" : "wglChoosePixelFormat failed");
        return 0;
    }

    // Without a describe entry this step counts as failed, like the other two.
    GlPixelFormatDescriptor described;
    std::memset(&described, 0, sizeof described);
    if (describe) describe(dc, format, sizeof described, &described);
    if (!describe || (described.dwFlags & PFD_NEED_PALETTE)) {
        showError("Needs palette");
        return 0;
    }

    // Windows lets a window's pixel format be set only once, so the palette check has to come
    // before this call.
    if (!set || !set(dc, format, &pfd)) {
        showError(gdi ? "SetPixelFormat failed" : "wglSetPixelFormat failed");
        return 0;
    }
    return 1;
}

GlRc createGlContext(GlDc dc) {
    // Both entries are checked up front, so no context is created that could not then be made
    // current.
    if (!glTable.wglCreateContext || !glTable.wglMakeCurrent) return nullptr;
    GlRc context = glTable.wglCreateContext(dc);
    if (!context) return nullptr;
    if (!glTable.wglMakeCurrent(dc, context)) {
        if (glTable.wglDeleteContext) glTable.wglDeleteContext(context);
        return nullptr;
    }
    return context;
}

GlRc releaseGlContext(GlRc context) {
    // Runs even for a null context, and before the deletion, so the context is no longer current
    // on this thread when it is deleted.
    if (glTable.wglMakeCurrent) glTable.wglMakeCurrent(nullptr, nullptr);
    if (context && glTable.wglDeleteContext) glTable.wglDeleteContext(context);
    return nullptr;
}

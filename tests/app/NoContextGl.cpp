// A GL library that can set a pixel format but cannot make a rendering context: it has no
// wglCreateContext. The saver finds it as the Voodoo library in its own folder. Every other entry
// of the GL function table is here and writes its name, the first time it is called, to the file
// that VANTREL_FAKE_GL_LOG names, so a test sees whether anything was drawn or set up without a
// context. (No <windows.h> here: it declares the WGL names as imports.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "engine/render/GlFunctionTable.h"

namespace {

void note(const char* name) {
    static std::set<std::string> noted;
    if (!noted.insert(name).second) return;
    const char* path = std::getenv("VANTREL_FAKE_GL_LOG");
    if (!path) return;
    if (std::FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "%s\n", name);
        std::fclose(log);
    }
}

}  // namespace

#define FAKE_EXPORT extern "C" __declspec(dllexport)

// The pixel-format functions succeed with format 1, which needs no palette.
FAKE_EXPORT int wglChoosePixelFormat(GlDc, const GlPixelFormatDescriptor*) {
    note("wglChoosePixelFormat");
    return 1;
}
FAKE_EXPORT int wglDescribePixelFormat(GlDc, int, unsigned int size, GlPixelFormatDescriptor* pfd) {
    note("wglDescribePixelFormat");
    if (pfd) std::memset(static_cast<void*>(pfd), 0, size);
    return 1;
}
FAKE_EXPORT GlBool wglSetPixelFormat(GlDc, int, const GlPixelFormatDescriptor*) {
    note("wglSetPixelFormat");
    return 1;
}

// Every other entry: it notes its call and returns 0. The entries defined above and the one this
// library lacks are renamed out of the way while the table's list is expanded (64-bit Windows has
// one calling convention, so a stub that ignores its arguments fits every entry).
#define wglChoosePixelFormat definedAbove_wglChoosePixelFormat
#define wglDescribePixelFormat definedAbove_wglDescribePixelFormat
#define wglSetPixelFormat definedAbove_wglSetPixelFormat
#define wglCreateContext missing_wglCreateContext
#define FAKE_STUB(result, name, params)  \
    FAKE_EXPORT std::intptr_t name() {   \
        note(#name);                     \
        return 0;                        \
    }
VANTREL_GL_ENTRIES(FAKE_STUB)

// A GL library that passes every entry of the GL function table on to the system's opengl32.dll
// (or, for the GDI entries, gdi32.dll), but whose swap never returns once a trigger file exists: a
// frame stuck inside one driver call. The screen saver finds it as "3dfxvgl.dll" in its folder, the
// game as "vexogl.dll". VANTREL_STUCK_GL_TRIGGER names the trigger file; when the swap begins to
// hold, it writes a file of that name with ".held" appended, so that a test knows the frame is
// stuck. Every other entry is a tail jump to the system library's entry: 64-bit Windows has one
// calling convention, so a jump forwards any signature. (No <windows.h> here: it declares the WGL
// names as imports.)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/render/GlFunctionTable.h"

#if !defined(__x86_64__)
#error "the forwarding stubs are written for x86_64"
#endif

extern "C" {
__declspec(dllimport) void* __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);
}

// glFlush is no entry of the table: taking its import makes the loader load opengl32.dll before
// this library, so that DllMain finds it.
extern "C" __declspec(dllimport) void __stdcall glFlush();
void (*volatile keepOpenGlImport)() = &glFlush;

namespace {

void* realSwap = nullptr;

void* systemEntry(const char* name) {
    if (void* entry = GetProcAddress(GetModuleHandleA("opengl32.dll"), name)) return entry;
    return GetProcAddress(GetModuleHandleA("gdi32.dll"), name);
}

bool exists(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

}  // namespace

extern "C" __declspec(dllexport) GlBool wglSwapBuffers(GlDc dc) {
    const char* trigger = std::getenv("VANTREL_STUCK_GL_TRIGGER");
    if (trigger && exists(trigger)) {
        if (std::FILE* held = std::fopen((std::string(trigger) + ".held").c_str(), "wb")) std::fclose(held);
        for (;;) Sleep(1000);
    }
    return reinterpret_cast<GlBool (*)(GlDc)>(realSwap)(dc);
}

// The table's own stub for the swap goes by another name (the helpers below see names expanded).
#define wglSwapBuffers forwardedSwapBuffers

// Per entry: the system's function (filled by DllMain) and an exported stub that jumps to it.
#define STUCK_GL_TARGET(result, name, params) STUCK_GL_TARGET_OF(name)
#define STUCK_GL_TARGET_OF(name) \
    extern "C" {                 \
    void* target_##name = nullptr; \
    }
VANTREL_GL_ENTRIES(STUCK_GL_TARGET)
#define STUCK_GL_STUB(result, name, params) STUCK_GL_STUB_OF(name)
#define STUCK_GL_STUB_OF(name)                \
    asm(".text\n"                             \
        ".globl " #name "\n" #name ":\n"      \
        "    jmp *target_" #name "(%rip)\n"   \
        ".section .drectve\n"                 \
        ".ascii \" -export:" #name "\"\n"     \
        ".text\n");
VANTREL_GL_ENTRIES(STUCK_GL_STUB)

extern "C" int __stdcall DllMain(void*, unsigned long reason, void*) {
    if (reason == 1) {  // DLL_PROCESS_ATTACH
#define STUCK_GL_RESOLVE(result, name, params) STUCK_GL_RESOLVE_OF(name)
#define STUCK_GL_RESOLVE_OF(name) target_##name = systemEntry(#name);
        VANTREL_GL_ENTRIES(STUCK_GL_RESOLVE)
        realSwap = systemEntry("wglSwapBuffers");
    }
    return 1;
}

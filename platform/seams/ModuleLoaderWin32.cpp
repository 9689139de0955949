#include <windows.h>

#include "platform/seams/ModuleLoader.h"

namespace {

class Win32Modules : public ModuleLoader {
public:
    ModuleHandle loadLibrary(const char* fileName) override {
        return reinterpret_cast<ModuleHandle>(LoadLibraryA(fileName));
    }
    ModuleProc procAddress(ModuleHandle module, const char* name) override {
        // FARPROC to the generic entry type; callers cast it to the entry's own type.
        return reinterpret_cast<ModuleProc>(
            reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name)));
    }
    bool freeLibrary(ModuleHandle module) override { return FreeLibrary(reinterpret_cast<HMODULE>(module)) != 0; }
};

}  // namespace

ModuleLoader& ModuleLoader::system() {
    static Win32Modules loader;
    return loader;
}

#include "platform/seams/ModuleLoader.h"

#if !defined(_WIN32)
namespace {

// Outside Windows there are no DLLs to load: every load fails.
class NoModules : public ModuleLoader {
public:
    ModuleHandle loadLibrary(const char*) override { return nullptr; }
    ModuleProc procAddress(ModuleHandle, const char*) override { return nullptr; }
    bool freeLibrary(ModuleHandle) override { return false; }
};

}  // namespace

ModuleLoader& ModuleLoader::system() {
    static NoModules loader;
    return loader;
}
#endif

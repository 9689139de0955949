// Loading libraries at run time by file name (LoadLibraryA, GetProcAddress, FreeLibrary).
#pragma once

#include "platform/seams/Seam.h"

typedef struct ModuleTag* ModuleHandle;  // a loaded module (HMODULE on Windows); null for none
typedef void (*ModuleProc)();            // an exported entry, to be cast to its real type

class ModuleLoader {
public:
    virtual ~ModuleLoader() = default;
    // The module of that file name, or null when it cannot be loaded.
    virtual ModuleHandle loadLibrary(const char* fileName) = 0;
    // The entry exported under that name, or null.
    virtual ModuleProc procAddress(ModuleHandle module, const char* name) = 0;
    // Releases one load of the module; false when the handle is not a loaded module.
    virtual bool freeLibrary(ModuleHandle module) = 0;

    // The system's loader (outside Windows one that loads nothing).
    static ModuleLoader& system();
};

// The loader in use: Seam<ModuleLoader>::current().
inline ModuleLoader& moduleLoader() { return Seam<ModuleLoader>::current(); }

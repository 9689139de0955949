/*
 * Maps driver numbers to display names and library files, with 1, the system library, as the
 * fallback both when a choice is stored and when one is looked up.
 */
#include "settings/DriverChoice.h"

int useGL = 1;

bool isDriverChoice(std::int32_t value) { return value >= 1 && value <= 3; }

void setUseGL(int value) { useGL = isDriverChoice(value) ? value : 1; }

const char* const systemDriverName = "System OpenGL";
const char* const voodooDriverName = "Voodoo OpenGL";
const char* const directXDriverName = "OpenGL via DirectX";

const char* const systemGlLibrary = "opengl32.dll";
const char* const voodooGlLibrary = "3dfxvgl.dll";
const char* const directXGlLibrary = "vexogl.dll";
const char* const replacementGlLibrary = "vexoglr9.dll";

const char* getDriverName(int id) {
    if (id == -1) id = useGL;
    switch (id) {
    case 2:
        return voodooDriverName;
    case 3:
        return directXDriverName;
    default:
        return systemDriverName;
    }
}

const char* getDriverLibrary(int id) {
    // Resolved before the switch: with useGL at 3, -1 gives "vexogl.dll", while 7 reaches the
    // default and gives "opengl32.dll".
    if (id == -1) id = useGL;
    switch (id) {
    case 2:
        return voodooGlLibrary;
    case 3:
        return directXGlLibrary;
    default:
        return systemGlLibrary;
    }
}

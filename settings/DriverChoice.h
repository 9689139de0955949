// The OpenGL library the programs draw with in full screen: the process-wide useGL, its names and
// its library files. 1 the system library, 2 the Voodoo library, 3 OpenGL over DirectX. Both
// settings keys store it (the value "useGL" of their "Display" subkey), but a process holds one
// value; the window code maps it to a library.
#pragma once

#include <cstdint>

extern int useGL;  // 1 unless set

// The driver choices a useGL value can name: 1, 2 or 3.
bool isDriverChoice(std::int32_t value);
// Stores a new useGL: 2 and 3 stay, anything else is 1.
void setUseGL(int value);

extern const char* const systemDriverName;   // "System OpenGL"
extern const char* const voodooDriverName;   // "Voodoo OpenGL"
extern const char* const directXDriverName;  // "OpenGL via DirectX"

extern const char* const systemGlLibrary;       // "opengl32.dll"
extern const char* const voodooGlLibrary;       // "3dfxvgl.dll"
extern const char* const directXGlLibrary;      // "vexogl.dll"
extern const char* const replacementGlLibrary;  // "vexoglr9.dll": the saver relaunches as an .exe

// The name for a useGL value: 2 and 3 as above, anything else "System OpenGL"; -1 means the
// current useGL.
const char* getDriverName(int id = -1);
// The library file name for a useGL value, by the same rule.
const char* getDriverLibrary(int id = -1);

// The OpenGL libraries the programs can draw with, by the process-wide useGL value:
// 1 the system library, 2 the Voodoo library, 3 OpenGL over DirectX.
#pragma once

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

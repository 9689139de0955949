// The OpenGL binding: loads the GL library chosen at run time and GDI32, resolves every entry of
// the process-wide GlFunctionTable by name, sets the window's pixel format and creates, selects and
// releases the rendering context. Calling order: loadGlLibrary, setPixelFormat on the window's DC,
// createGlContext, the renderer's start; at close the renderer's releaseScene, then releaseGlContext.
#pragma once

#include "engine/render/GlConstants.h"
#include "engine/render/GlFunctionTable.h"
#include "kit/KitString.h"
#include "platform/seams/ModuleLoader.h"

// Process-wide binding state.
extern GlFunctionTable glTable;  // every entry null until loadGlFunctions resolves it
extern ModuleHandle glLibrary;   // the loaded GL library; null when none
extern ModuleHandle gdiLibrary;  // the loaded "GDI32.dll"; null when none
extern int systemGl;             // 1 when the library name contains "opengl32" (default 1)
extern int alphaTestCapable;     // 0 once "vexogl.dll" was loaded, until a renderer is built (default 1)
extern int colourBits;           // colour depth last asked of setPixelFormat (default 16)

// Frees the previous GL library, derives systemGl / alphaTestCapable from the name (case-sensitive),
// sets FX_GLIDE_NO_SPLASH=1, loads the library and "GDI32.dll" and fills the table. 1 on success;
// 0 when either cannot be loaded: the table is then empty and a GL library loaded by this call
// is freed again when GDI32 fails.
int loadGlLibrary(const KitString& libraryName);

// Looks one name up in glLibrary, then in gdiLibrary; the entry is null when neither exports it.
ModuleProc findGlFunction(const char* name);
template <typename Entry>
void resolveGlFunction(Entry& entry, const char* name) {
    entry = reinterpret_cast<Entry>(findGlFunction(name));
}

// Empties the table, then resolves every entry in the table's order.
void loadGlFunctions();

// Empties the table (every entry null).
void clearGlFunctions();

// Chooses and sets a double-buffered RGBA pixel format with colourBits colour bits (and a 16-bit
// depth buffer for 16 colour bits, else 24) through the GDI functions when systemGl is set, else
// the WGL ones. 1 on success; 0 after an "Error" message box.
int setPixelFormat(GlDc dc, int bits);

// Creates a rendering context on the DC and makes it current. Null when no context could be
// created or made current (nothing is left behind); callers then do not start the renderer.
GlRc createGlContext(GlDc dc);

// Makes no context current and deletes the given one (when not null); returns null for the caller
// to store back.
GlRc releaseGlContext(GlRc context);

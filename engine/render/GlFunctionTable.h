// GlFunctionTable: the OpenGL 1.1, WGL and GDI pixel-format entry points the engine uses, as typed
// function pointers resolved by name from the GL library chosen at run time (see GlBinding.h).
// Nothing links against an OpenGL library; drawing code calls through the table, e.g.
//   glTable.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
// The types are our own, so native builds need no GL or Windows headers. In the Windows builds a
// compile-time check (GlTableCheck.cpp) proves that every pointer type equals the prototype in the
// toolchain's GL and GDI headers, calling convention included.
#pragma once

#include <cstdint>

// The calling convention of OpenGL, WGL and GDI entry points: __stdcall on 32-bit x86 Windows (a
// mismatch there corrupts the stack), the platform default everywhere else.
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define VANTREL_APIENTRY __stdcall
#else
#define VANTREL_APIENTRY
#endif

// OpenGL 1.1 scalar types (the same types <GL/gl.h> names, so the two may meet in one file).
typedef unsigned int GLenum;
// One byte, unlike the four-byte GlBool further down. The two are not interchangeable: glDepthMask
// and glIsList use this one, while the WGL and GDI calls report success with GlBool, and a pointer
// type built with the wrong one no longer equals the toolchain's prototype.
typedef unsigned char GLboolean;
// A set of bits joined with |, as in the masks of glClear and glPushAttrib. It is the same C type
// as GLenum, so the compiler does not notice when an enum value is passed where a mask belongs.
typedef unsigned int GLbitfield;
// The sign is spelled out because plain char may be signed or unsigned depending on the platform,
// and signed char is a distinct type from char in any case.
typedef signed char GLbyte;
typedef short GLshort;
// Signed, and also the type of glTexImage2D's internalformat, although the format parameter beside
// it is a GLenum. That is why uploadMipChain keeps GL_RGBA8 or GL_RGBA in a GLint and casts only
// the other format to GLenum.
typedef int GLint;
// Counts and sizes are signed in GL, and a negative one is reported as GL_INVALID_VALUE. Container
// sizes are size_t, so callers narrow them explicitly, as freeGlObjects does with names.size()
// before glDeleteTextures.
typedef int GLsizei;
// Serves both as a colour component, 0 to 255, and as the character type of glGetString, whose
// result therefore needs a cast before it can be used as a const char*.
typedef unsigned char GLubyte;
typedef unsigned short GLushort;
// Names of textures and display lists. glGenLists returns 0 when it cannot reserve a range, and
// buildDisplayLists then falls back to face loops. The scene keeps texture names as signed 32-bit
// values with -1 for no texture, so bindObjectTexture handles -1 before it casts to this type.
typedef unsigned int GLuint;
// The calls ending in v read a fixed number of these from the pointer without knowing the array's
// length: 3 for glVertex3fv, 2 for glTexCoord2fv, 16 in column order for glLoadMatrixf. The caller
// must check the index first, as drawFaces does.
typedef float GLfloat;
// The same C type as GLfloat. The name only records that GL clamps the value to 0..1, as with the
// 0.5 reference of glAlphaFunc; the compiler enforces no range.
typedef float GLclampf;
// glOrtho and glFrustum take double precision even though matrices are loaded as floats. Changing
// these parameters to GLfloat would alter the argument layout of the call.
typedef double GLdouble;
// A double that GL clamps to 0..1. setupGlState clears depth to 1.0, the farthest value, so that
// with GL_LEQUAL the first fragment at a pixel passes.
typedef double GLclampd;
// An alias of void, so any object pointer converts to const GLvoid* without a cast. GL learns the
// element type from a separate argument, such as GL_UNSIGNED_BYTE in glCallLists, and the two must
// agree.
typedef void GLvoid;

// Window-system handles: the very types <windows.h> declares (strict handles are pointers to these
// tags), opaque everywhere else.
struct HDC__;
struct HGLRC__;
// Declared but not defined here, and in the global namespace, so that the definition in
// GlPixelFormat.h or <windows.h> completes this same type. Moving it into a namespace would create
// an unrelated type.
struct tagPIXELFORMATDESCRIPTOR;
// wglGetCurrentDC yields null when no context is current on the calling thread, so buildFont tests
// for null before it selects a font.
typedef HDC__* GlDc;                                       // device context
// Its tag differs from that of GlDc, so swapping the two arguments of wglMakeCurrent is a compile
// error.
typedef HGLRC__* GlRc;                                     // rendering context
// Incomplete at this point: pointers to it are fine, but code that creates one, reads a field or
// takes its size must include GlPixelFormat.h.
typedef tagPIXELFORMATDESCRIPTOR GlPixelFormatDescriptor;  // full layout in GlPixelFormat.h
// An int and not a C++ bool, whose size and type differ. Any nonzero value means success, so test
// it against zero, as buildFont does with !made, and do not compare it with 1.
typedef int GlBool;                                        // Win32 BOOL
#if defined(_WIN32)
// On Windows unsigned int has the same size but is a different type, and GlTableCheck.cpp compares
// types, so it would reject that spelling against DWORD.
typedef unsigned long GlDword;  // Win32 DWORD (4 bytes there)
#else
// Elsewhere unsigned long is commonly 8 bytes on 64-bit systems, so the fixed-width type keeps
// this at 4.
typedef std::uint32_t GlDword;
#endif
// A generic function pointer without parameters. A result of wglGetProcAddress must be cast to the
// entry's real pointer type before it is called, since calling through this type would pass no
// arguments.
typedef std::intptr_t(VANTREL_APIENTRY* GlProc)();  // Win32 PROC

// Every entry in the order the binding resolves them: X(result, name, parameters).
// 67 OpenGL, 14 WGL, 5 GDI.
#define VANTREL_GL_ENTRIES(X)                                                                                         \
    X(void, glArrayElement, (GLint i))                                                                                \
    X(void, glAlphaFunc, (GLenum func, GLclampf ref))                                                                 \
    X(void, glBegin, (GLenum mode))                                                                                   \
    X(void, glBindTexture, (GLenum target, GLuint texture))                                                           \
    X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor))                                                            \
    X(void, glCallList, (GLuint list))                                                                                \
    X(void, glCallLists, (GLsizei n, GLenum type, const GLvoid* lists))                                               \
    X(void, glClear, (GLbitfield mask))                                                                               \
    X(void, glClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha))                              \
    X(void, glClearDepth, (GLclampd depth))                                                                           \
    X(void, glColor3f, (GLfloat red, GLfloat green, GLfloat blue))                                                    \
    X(void, glColor3fv, (const GLfloat* v))                                                                           \
    X(void, glColor3ubv, (const GLubyte* v))                                                                          \
    X(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer))                         \
    X(void, glCullFace, (GLenum mode))                                                                                \
    X(void, glDeleteLists, (GLuint list, GLsizei range))                                                              \
    X(void, glDeleteTextures, (GLsizei n, const GLuint* textures))                                                    \
    X(void, glDepthFunc, (GLenum func))                                                                               \
    X(void, glDepthMask, (GLboolean flag))                                                                            \
    X(void, glDisable, (GLenum cap))                                                                                  \
    X(void, glDisableClientState, (GLenum array))                                                                     \
    X(void, glEnable, (GLenum cap))                                                                                   \
    X(void, glEnableClientState, (GLenum array))                                                                      \
    X(void, glEnd, ())                                                                                                \
    X(void, glEndList, ())                                                                                            \
    X(void, glFinish, ())                                                                                             \
    X(void, glFogf, (GLenum pname, GLfloat param))                                                                    \
    X(void, glFogfv, (GLenum pname, const GLfloat* params))                                                           \
    X(void, glFogi, (GLenum pname, GLint param))                                                                      \
    X(void, glFrustum, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar)) \
    X(GLuint, glGenLists, (GLsizei range))                                                                            \
    X(void, glGenTextures, (GLsizei n, GLuint * textures))                                                            \
    X(GLenum, glGetError, ())                                                                                         \
    X(const GLubyte*, glGetString, (GLenum name))                                                                     \
    X(void, glHint, (GLenum target, GLenum mode))                                                                     \
    X(GLboolean, glIsList, (GLuint list))                                                                             \
    X(GLboolean, glIsTexture, (GLuint texture))                                                                       \
    X(void, glLightModelfv, (GLenum pname, const GLfloat* params))                                                    \
    X(void, glLightf, (GLenum light, GLenum pname, GLfloat param))                                                    \
    X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat* params))                                           \
    X(void, glListBase, (GLuint base))                                                                                \
    X(void, glLoadIdentity, ())                                                                                       \
    X(void, glLoadMatrixf, (const GLfloat* m))                                                                        \
    X(void, glMaterialf, (GLenum face, GLenum pname, GLfloat param))                                                  \
    X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params))                                         \
    X(void, glMatrixMode, (GLenum mode))                                                                              \
    X(void, glMultMatrixf, (const GLfloat* m))                                                                        \
    X(void, glNewList, (GLuint list, GLenum mode))                                                                    \
    X(void, glNormal3fv, (const GLfloat* v))                                                                          \
    X(void, glNormalPointer, (GLenum type, GLsizei stride, const GLvoid* pointer))                                    \
    X(void, glOrtho, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar))   \
    X(void, glPixelStorei, (GLenum pname, GLint param))                                                               \
    X(void, glPopAttrib, ())                                                                                          \
    X(void, glPopMatrix, ())                                                                                          \
    X(void, glPushAttrib, (GLbitfield mask))                                                                          \
    X(void, glPushMatrix, ())                                                                                         \
    X(void, glRasterPos2i, (GLint x, GLint y))                                                                        \
    X(void, glReadPixels,                                                                                             \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid * pixels))                 \
    X(void, glShadeModel, (GLenum mode))                                                                              \
    X(void, glTexCoord2fv, (const GLfloat* v))                                                                        \
    X(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer))                      \
    X(void, glTexEnvf, (GLenum target, GLenum pname, GLfloat param))                                                  \
    X(void, glTexImage2D,                                                                                             \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format,  \
       GLenum type, const GLvoid* pixels))                                                                            \
    X(void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param))                                            \
    X(void, glVertex3fv, (const GLfloat* v))                                                                          \
    X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer))                        \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height))                                            \
    X(int, wglChoosePixelFormat, (GlDc dc, const GlPixelFormatDescriptor* pfd))                                       \
    X(GlRc, wglCreateContext, (GlDc dc))                                                                              \
    X(GlBool, wglDeleteContext, (GlRc rc))                                                                            \
    X(int, wglDescribePixelFormat, (GlDc dc, int format, unsigned int bytes, GlPixelFormatDescriptor* pfd))           \
    X(GlRc, wglGetCurrentContext, ())                                                                                 \
    X(GlDc, wglGetCurrentDC, ())                                                                                      \
    X(GlProc, wglGetDefaultProcAddress, (const char* name))                                                           \
    X(int, wglGetPixelFormat, (GlDc dc))                                                                              \
    X(GlProc, wglGetProcAddress, (const char* name))                                                                  \
    X(GlBool, wglMakeCurrent, (GlDc dc, GlRc rc))                                                                     \
    X(GlBool, wglSetPixelFormat, (GlDc dc, int format, const GlPixelFormatDescriptor* pfd))                           \
    X(GlBool, wglSwapBuffers, (GlDc dc))                                                                              \
    X(GlBool, wglUseFontBitmapsA, (GlDc dc, GlDword first, GlDword count, GlDword listBase))                          \
    X(GlBool, wglUseFontBitmapsW, (GlDc dc, GlDword first, GlDword count, GlDword listBase))                          \
    X(int, ChoosePixelFormat, (GlDc dc, const GlPixelFormatDescriptor* pfd))                                          \
    X(int, DescribePixelFormat, (GlDc dc, int format, unsigned int bytes, GlPixelFormatDescriptor* pfd))              \
    X(int, GetPixelFormat, (GlDc dc))                                                                                 \
    X(GlBool, SetPixelFormat, (GlDc dc, int format, const GlPixelFormatDescriptor* pfd))                              \
    X(GlBool, SwapBuffers, (GlDc dc))

// One macro list generates both the types and the members, so a pointer and its type cannot drift
// apart. A new entry goes into VANTREL_GL_ENTRIES, but the counts below and the checks in
// GlTableCheck.cpp are written by hand and must be extended with it. Any pointer may be null, so
// callers test it first; SceneDrawing.cpp does this for void calls with its gl() helper and by
// hand where it needs a result.
struct GlFunctionTable {
    // One pointer type per entry: GlFunctionTable::glClear_fn and so on.
#define VANTREL_GL_TYPEDEF(result, name, params) typedef result(VANTREL_APIENTRY* name##_fn) params;
    // For example, X(void, glClear, (GLbitfield mask)) becomes a typedef of glClear_fn as a
    // pointer to a function taking a GLbitfield and returning void. The parameter list keeps its
    // own parentheses so that its commas do not split it into several macro arguments. This
    // expansion must come before the members, which use the _fn names.
    VANTREL_GL_ENTRIES(VANTREL_GL_TYPEDEF)
#undef VANTREL_GL_TYPEDEF

    // The entries; null until resolved, and null when the library does not export the name.
#define VANTREL_GL_MEMBER(result, name, params) name##_fn name = nullptr;
    VANTREL_GL_ENTRIES(VANTREL_GL_MEMBER)
#undef VANTREL_GL_MEMBER
};

// The names in resolving order, and how many there are of each family.
constexpr int kGlEntryCount = 86;
// The first family in the list, at indices 0 (glArrayElement) to 66 (glViewport). The three family
// counts must add up to kGlEntryCount: 67 + 14 + 5 = 86.
constexpr int kGlOpenGlEntries = 67;
// Follows the OpenGL family, at indices 67 (wglChoosePixelFormat) to 80 (wglUseFontBitmapsW). An
// entry inserted in the wrong family shifts these ranges even if the total stays right.
constexpr int kGlWglEntries = 14;
// The last family, at indices 81 (ChoosePixelFormat) to 85 (SwapBuffers). Each has a WGL
// counterpart of the same signature; render, for instance, swaps through SwapBuffers when systemGl
// is set and through wglSwapBuffers otherwise.
constexpr int kGlGdiEntries = 5;
// Only declared here; the array has a single definition elsewhere, and the bound in its type ties
// that definition to kGlEntryCount. Both the pointers and the characters are const, so the names
// cannot be changed at run time.
extern const char* const kGlEntryNames[kGlEntryCount];

// Windows builds only: every pointer type of GlFunctionTable must be exactly the type of the
// toolchain's prototype (result, parameters and calling convention), and the descriptor must be
// the Windows structure. A mismatch stops the build here instead of corrupting the stack at run
// time in the 32-bit programs.
#if defined(_WIN32)

#include <windows.h>
#include <GL/gl.h>

#include <type_traits>

#include "engine/render/GlConstants.h"
#include "engine/render/GlFunctionTable.h"
#include "engine/render/GlPixelFormat.h"

namespace {

// Unevaluated, so nothing here imports the functions: the conversion fails to compile on a
// calling-convention mismatch even where a type comparison might overlook the attribute.
#define VANTREL_SAME_ENTRY(Entry, prototype) \
    (std::is_same<Entry, decltype(&::prototype)>::value && sizeof(static_cast<Entry>(&::prototype)) > 0)

static_assert(std::is_same<GlDc, HDC>::value, "device context handle");
static_assert(std::is_same<GlRc, HGLRC>::value, "rendering context handle");
static_assert(std::is_same<GlPixelFormatDescriptor, PIXELFORMATDESCRIPTOR>::value, "pixel-format descriptor");
static_assert(std::is_same<GlBool, BOOL>::value, "BOOL");
static_assert(std::is_same<GlDword, DWORD>::value, "DWORD");
static_assert(std::is_same<GlProc, PROC>::value, "PROC");

// Entries the toolchain declares under their own names.
#define VANTREL_CHECK_AS(name, prototype) \
    static_assert(VANTREL_SAME_ENTRY(GlFunctionTable::name##_fn, prototype), #name " does not match " #prototype);
#define VANTREL_CHECK(name) VANTREL_CHECK_AS(name, name)

VANTREL_CHECK(glArrayElement)
VANTREL_CHECK(glAlphaFunc)
VANTREL_CHECK(glBegin)
VANTREL_CHECK(glBindTexture)
VANTREL_CHECK(glBlendFunc)
VANTREL_CHECK(glCallList)
VANTREL_CHECK(glCallLists)
VANTREL_CHECK(glClear)
VANTREL_CHECK(glClearColor)
VANTREL_CHECK(glClearDepth)
VANTREL_CHECK(glColor3f)
VANTREL_CHECK(glColor3fv)
VANTREL_CHECK(glColor3ubv)
VANTREL_CHECK(glColorPointer)
VANTREL_CHECK(glCullFace)
VANTREL_CHECK(glDeleteLists)
VANTREL_CHECK(glDeleteTextures)
VANTREL_CHECK(glDepthFunc)
VANTREL_CHECK(glDepthMask)
VANTREL_CHECK(glDisable)
VANTREL_CHECK(glDisableClientState)
VANTREL_CHECK(glEnable)
VANTREL_CHECK(glEnableClientState)
VANTREL_CHECK(glEnd)
VANTREL_CHECK(glEndList)
VANTREL_CHECK(glFinish)
VANTREL_CHECK(glFogf)
VANTREL_CHECK(glFogfv)
VANTREL_CHECK(glFogi)
VANTREL_CHECK(glFrustum)
VANTREL_CHECK(glGenLists)
VANTREL_CHECK(glGenTextures)
VANTREL_CHECK(glGetError)
VANTREL_CHECK(glGetString)
VANTREL_CHECK(glHint)
VANTREL_CHECK(glIsList)
VANTREL_CHECK(glIsTexture)
VANTREL_CHECK(glLightModelfv)
VANTREL_CHECK(glLightf)
VANTREL_CHECK(glLightfv)
VANTREL_CHECK(glListBase)
VANTREL_CHECK(glLoadIdentity)
VANTREL_CHECK(glLoadMatrixf)
VANTREL_CHECK(glMaterialf)
VANTREL_CHECK(glMaterialfv)
VANTREL_CHECK(glMatrixMode)
VANTREL_CHECK(glMultMatrixf)
VANTREL_CHECK(glNewList)
VANTREL_CHECK(glNormal3fv)
VANTREL_CHECK(glNormalPointer)
VANTREL_CHECK(glOrtho)
VANTREL_CHECK(glPixelStorei)
VANTREL_CHECK(glPopAttrib)
VANTREL_CHECK(glPopMatrix)
VANTREL_CHECK(glPushAttrib)
VANTREL_CHECK(glPushMatrix)
VANTREL_CHECK(glRasterPos2i)
VANTREL_CHECK(glReadPixels)
VANTREL_CHECK(glShadeModel)
VANTREL_CHECK(glTexCoord2fv)
VANTREL_CHECK(glTexCoordPointer)
VANTREL_CHECK(glTexEnvf)
VANTREL_CHECK(glTexImage2D)
VANTREL_CHECK(glTexParameterf)
VANTREL_CHECK(glVertex3fv)
VANTREL_CHECK(glVertexPointer)
VANTREL_CHECK(glViewport)
VANTREL_CHECK(wglCreateContext)
VANTREL_CHECK(wglDeleteContext)
VANTREL_CHECK(wglGetCurrentContext)
VANTREL_CHECK(wglGetCurrentDC)
VANTREL_CHECK(wglGetProcAddress)
VANTREL_CHECK(wglMakeCurrent)
VANTREL_CHECK(wglUseFontBitmapsA)
VANTREL_CHECK(wglUseFontBitmapsW)
VANTREL_CHECK(ChoosePixelFormat)
VANTREL_CHECK(DescribePixelFormat)
VANTREL_CHECK(GetPixelFormat)
VANTREL_CHECK(SetPixelFormat)
VANTREL_CHECK(SwapBuffers)

// The GL library's own pixel-format and swap entries, which the toolchain does not declare, have
// the signatures of their GDI counterparts.
VANTREL_CHECK_AS(wglChoosePixelFormat, ChoosePixelFormat)
VANTREL_CHECK_AS(wglDescribePixelFormat, DescribePixelFormat)
VANTREL_CHECK_AS(wglGetPixelFormat, GetPixelFormat)
VANTREL_CHECK_AS(wglSetPixelFormat, SetPixelFormat)
VANTREL_CHECK_AS(wglSwapBuffers, SwapBuffers)
VANTREL_CHECK_AS(wglGetDefaultProcAddress, wglGetProcAddress)

#undef VANTREL_CHECK
#undef VANTREL_CHECK_AS
#undef VANTREL_SAME_ENTRY

}  // namespace

#endif  // _WIN32

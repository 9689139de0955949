/*
 * Brings up GL in a fixed order, window, library, pixel format, context, because each step needs
 * the one before. A failed step returns at once and leaves its predecessors in the members for
 * close().
 */
#include "ViewerGl.h"

#include "ViewerWindow.h"
#include "engine/render/GlBinding.h"

bool ViewerGl::open(int width, int height, std::string& error)
{
    window = openViewerWindow(width, height, &dc);
    if (!window) {
        error = "no window";
        return false;
    }
    if (!loadGlLibrary("opengl32.dll")) {
        error = "opengl32.dll could not be loaded";
        return false;
    }
    if (!setPixelFormat(static_cast<GlDc>(dc), 32)) {
        error = "no pixel format";
        return false;
    }
    context = createGlContext(static_cast<GlDc>(dc));
    if (!context) {
        error = "no GL context";
        return false;
    }
    return true;
}

void ViewerGl::close()
{
    // The context goes first, while the window and device context it was made for still exist.
    if (context)
        context = releaseGlContext(static_cast<GlRc>(context));
    closeViewerWindow(window, dc);
    window = dc = nullptr;
}

std::string ViewerGl::description() const
{
    if (!glTable.glGetString)
        return "?";
    // glGetString returns null on an error, for example with no current context.
    const GLubyte* r = glTable.glGetString(GL_RENDERER);
    const GLubyte* v = glTable.glGetString(GL_VERSION);
    return std::string(r ? reinterpret_cast<const char*>(r) : "?") + " / " +
           (v ? reinterpret_cast<const char*>(v) : "?");
}

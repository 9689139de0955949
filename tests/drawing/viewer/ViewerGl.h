// The GL set-up shared by the viewer and the benchmark: a window with the system OpenGL library
// loaded through the binding, a pixel format and a current context.
#pragma once

#include <string>

struct ViewerGl {
    void* window = nullptr;
    void* dc = nullptr;
    void* context = nullptr;

    // False with a message when any step fails (what was made is released by close()).
    bool open(int width, int height, std::string& error);
    void close();
    // The GL_RENDERER and GL_VERSION strings.
    std::string description() const;
};

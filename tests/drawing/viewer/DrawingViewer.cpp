// drawing_viewer: a test-only program that draws a world with the engine's renderer through the
// system OpenGL library and writes its screenshots into the current folder: scrn0000.tga from a
// frame of a screenshot series and scrn0000.jpg from a single screenshot. The pixels are checked
// afterwards by an independent decoder (check_viewer.py).
//   drawing_viewer [--world PATH] [--size WIDTHxHEIGHT] [--frames N]
// Without --world it draws the world built in ViewerWorlds.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ViewerGl.h"
#include "ViewerWindow.h"
#include "ViewerWorlds.h"
#include "engine/render/GlBinding.h"
#include "engine/render/SceneRenderer.h"
#include "platform/seams/MessageBoxes.h"

namespace {

// Messages go to the standard error stream: a modal box would stop the unattended run.
class StderrBoxes : public MessageBoxes {
public:
    int show(void*, const char* text, const char* caption, unsigned) override
    {
        std::fprintf(stderr, "drawing_viewer: message box \"%s\": %s\n", caption ? caption : "", text ? text : "");
        ++shown;
        return kIdOk;
    }
    int shown = 0;
};

void frame(SceneRenderer& renderer)
{
    renderer.currentTime();
    renderer.drawFrame(0, 0, 0, 0, 0, 0);
    pumpViewerMessages();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string world;
    int width = 160, height = 120, frames = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--world"))
            world = argv[i + 1];
        else if (!std::strcmp(argv[i], "--size"))
            std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        else if (!std::strcmp(argv[i], "--frames"))
            frames = std::atoi(argv[i + 1]);
    }
    if (width < 1 || height < 1) {
        std::fprintf(stderr, "usage: drawing_viewer [--world PATH] [--size WIDTHxHEIGHT] [--frames N]\n");
        return 2;
    }

    StderrBoxes boxes;
    SeamOverride<MessageBoxes> boxesOverride(boxes);
    ViewerGl gl;
    std::string error;
    if (!gl.open(width, height, error)) {
        std::fprintf(stderr, "drawing_viewer: %s\n", error.c_str());
        gl.close();
        return 1;
    }
    std::printf("drawing_viewer: %s\n", gl.description().c_str());

    int result = 0;
    {
        SceneRenderer renderer;
        if (world.empty()) {
            buildTestWorld(renderer);
        } else if (!loadWorld(renderer, world, error)) {
            std::fprintf(stderr, "drawing_viewer: %s\n", error.c_str());
            result = 1;
        }
        if (result == 0) {
            renderer.start(width, height);
            for (int i = 0; i < frames; ++i)
                frame(renderer);

            // One frame of a series (F4 twice around it), then a single screenshot (F3).
            renderer.toggleClock();
            renderer.beginSnapshots("", 1);
            frame(renderer);
            renderer.endSnapshots();
            renderer.toggleClock();

            renderer.toggleClock();
            renderer.beginSnapshots("", 0);
            renderer.writeSnapshot();
            renderer.endSnapshots();
            renderer.toggleClock();

            std::printf("drawing_viewer: %d triangles in the last frame, scene time %.3f s, %d display lists, font %u\n",
                        renderer.triangles, static_cast<double>(renderer.sceneTime), renderer.displayListCount,
                        renderer.fontBase);
            renderer.releaseScene();
        }
    }
    gl.close();
    if (boxes.shown)
        result = 1;
    return result;
}

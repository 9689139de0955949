// drawing_bench: frames per second and the three stage times of the renderer at 640 x 480 through
// the system OpenGL library (under Wine: Mesa's llvmpipe), for each world named on the command
// line ("test" is the world built in ViewerWorlds.cpp), and what a frame sends to GL: texture binds
// (and the textures they name) and material calls, those inside display lists counted whenever a
// list is called. Prints one line per world.
//   drawing_bench [--frames N] [--size WIDTHxHEIGHT] WORLD...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ViewerGl.h"
#include "ViewerWindow.h"
#include "ViewerWorlds.h"
#include "GlDrawTally.h"
#include "engine/render/GlBinding.h"
#include "engine/render/SceneRenderer.h"
#include "platform/seams/MessageBoxes.h"

namespace {

class StderrBoxes : public MessageBoxes {
public:
    int show(void*, const char* text, const char* caption, unsigned) override
    {
        std::fprintf(stderr, "drawing_bench: message box \"%s\": %s\n", caption ? caption : "", text ? text : "");
        return kIdOk;
    }
};

struct Totals {
    double render = 0, transform = 0, collide = 0, wall = 0;
    long long triangles = 0, binds = 0, textures = 0, materialCalls = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    int frames = 300, width = 640, height = 480;
    std::vector<std::string> worlds;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        else
            worlds.push_back(argv[i]);
    }
    if (worlds.empty())
        worlds.push_back("test");
    if (frames < 1 || width < 1 || height < 1) {
        std::fprintf(stderr, "usage: drawing_bench [--frames N] [--size WIDTHxHEIGHT] WORLD...\n");
        return 2;
    }

    StderrBoxes boxes;
    SeamOverride<MessageBoxes> boxesOverride(boxes);
    ViewerGl gl;
    std::string error;
    if (!gl.open(width, height, error)) {
        std::fprintf(stderr, "drawing_bench: %s\n", error.c_str());
        gl.close();
        return 1;
    }
    std::printf("drawing_bench: %s, %dx%d, %d frames per world\n", gl.description().c_str(), width, height, frames);

    int result = 0;
    for (const std::string& world : worlds) {
        SceneRenderer renderer;
        GlDrawTally tally(glTable, true);  // sees the lists compiled at the start
        if (world == "test") {
            buildTestWorld(renderer);
        } else if (!loadWorld(renderer, world, error)) {
            std::fprintf(stderr, "drawing_bench: %s\n", error.c_str());
            result = 1;
            continue;
        }
        renderer.start(width, height);
        for (int i = 0; i < 10; ++i) {  // warm-up: first uploads and compiles in the driver
            renderer.currentTime();
            renderer.drawFrame(0, 0, 0, 0, 0, 0);
            pumpViewerMessages();
        }
        Totals t;
        tally.takeFrame();
        const double started = viewerMilliseconds();
        for (int i = 0; i < frames; ++i) {
            renderer.currentTime();
            renderer.drawFrame(0, 0, 0, 0, 0, 0);
            pumpViewerMessages();
            t.render += renderer.renderTimer.last;
            t.transform += renderer.transformTimer.last;
            t.collide += renderer.collideTimer.last;
            t.triangles += renderer.triangles;
            const GlDrawTally::Frame sent = tally.takeFrame();
            t.binds += sent.binds;
            t.textures += sent.textures;
            t.materialCalls += sent.materialCalls;
        }
        t.wall = (viewerMilliseconds() - started) / 1000.0;
        const double n = frames;
        std::printf("%-24s %8.1f fps   render %7.3f ms   transform %7.3f ms   collide %7.3f ms   %7.0f triangles/frame"
                    "   %6.1f texture binds (%4.1f textures)   %6.1f material calls/frame\n",
                    world.c_str(), t.wall > 0 ? n / t.wall : 0.0, 1000.0 * t.render / n, 1000.0 * t.transform / n,
                    1000.0 * t.collide / n, static_cast<double>(t.triangles) / n, static_cast<double>(t.binds) / n,
                    static_cast<double>(t.textures) / n, static_cast<double>(t.materialCalls) / n);
        std::fflush(stdout);
        renderer.releaseScene();
    }
    gl.close();
    return result;
}

// drawing_bench: frames per second and the three stage times of the renderer at 640 x 480 through
// the system OpenGL library (under Wine: Mesa's llvmpipe), for each world named on the command
// line ("test" is the world built in ViewerWorlds.cpp). First, once:
//   hand-over     what a job that does nothing costs the frame thread: handed over, run and
//                 waited for.
// Then per world:
//   start         the time of the renderer's start, and whether it refused the world;
//   first frame   the time of the first frame after the start (uploads, list compiles);
//   fps           frames through the plain GL entries (nothing counts the calls meanwhile);
//   thread        the same frames, each a job of the programs' frame thread (FrameThread.h): the
//                 window's thread hands it over and dispatches messages until it returns; timed in
//                 six turns with the plain frames, so that both see the same load on the machine;
//   floor         frames of the same size that only clear and swap: what any frame costs here;
//   GL calls      what a frame sends to GL, from a separate pass that counts through wrapped
//                 entries: texture binds (and the textures they name) and material calls, those
//                 inside display lists counted whenever a list is called.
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
#include "desktop/FrameThread.h"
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
    double start = 0, firstFrame = 0, render = 0, transform = 0, collide = 0, wall = 0, threadWall = 0, triangles = 0;
    bool refused = false;
    std::string reason;  // the refusal's, when the start refused the world
    double binds = 0, textures = 0, materialCalls = 0;  // per frame
};

constexpr int kWarmUpFrames = 10;
constexpr int kTurns = 6;

bool load(SceneRenderer& renderer, const std::string& world, std::string& error)
{
    if (world != "test")
        return loadWorld(renderer, world, error);
    buildTestWorld(renderer);
    return true;
}

void drawFrames(SceneRenderer& renderer, int frames)
{
    for (int i = 0; i < frames; ++i) {
        renderer.currentTime();
        renderer.drawFrame(0, 0, 0, 0, 0, 0);
        pumpViewerMessages();
    }
}

// The frames again, each a job of the frame thread, on which the context is current meanwhile; the
// seconds they took.
double drawFramesOnFrameThread(SceneRenderer& renderer, int frames, const ViewerGl& gl)
{
    FrameThread thread;
    thread.start();
    const GlDc dc = static_cast<GlDc>(gl.dc);
    const GlRc context = static_cast<GlRc>(gl.context);
    glTable.wglMakeCurrent(nullptr, nullptr);
    thread.onFrameThread([&] { glTable.wglMakeCurrent(dc, context); });
    const double started = viewerMilliseconds();
    for (int i = 0; i < frames; ++i) {
        thread.onFrameThread([&] {
            renderer.currentTime();
            renderer.drawFrame(0, 0, 0, 0, 0, 0);
        });
        pumpViewerMessages();
    }
    const double seconds = (viewerMilliseconds() - started) / 1000.0;
    thread.onFrameThread([] { glTable.wglMakeCurrent(nullptr, nullptr); });
    thread.stop();
    glTable.wglMakeCurrent(dc, context);
    return seconds;
}

// A frame that only clears the window and swaps it, as a frame of the renderer begins and ends.
void clearAndSwap()
{
    glTable.glClear(static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    if (glTable.wglGetCurrentDC) {
        GlDc dc = glTable.wglGetCurrentDC();
        if (systemGl)
            glTable.SwapBuffers(dc);
        else
            glTable.wglSwapBuffers(dc);
    }
    pumpViewerMessages();
}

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
    {
        constexpr int kJobs = 2000;
        FrameThread thread;
        thread.start();
        const double started = viewerMilliseconds();
        for (int i = 0; i < kJobs; ++i) thread.onFrameThread([] {});
        std::printf("frame thread: %.1f us a job handed over, run and waited for\n",
                    1000.0 * (viewerMilliseconds() - started) / kJobs);
        thread.stop();
    }

    int result = 0;
    for (const std::string& world : worlds) {
        // Counting pass: the tally is in place from the start, so that it sees the display lists
        // compiled by the first frames; it goes again before the timed frames.
        Totals t;
        {
            SceneRenderer counted;
            GlDrawTally tally(glTable, true);
            if (!load(counted, world, error)) {
                std::fprintf(stderr, "drawing_bench: %s\n", error.c_str());
                result = 1;
                continue;
            }
            counted.start(width, height);
            drawFrames(counted, kWarmUpFrames);
            tally.takeFrame();
            for (int i = 0; i < frames; ++i) {
                drawFrames(counted, 1);
                const GlDrawTally::Frame sent = tally.takeFrame();
                t.binds += sent.binds;
                t.textures += sent.textures;
                t.materialCalls += sent.materialCalls;
            }
            t.binds /= frames;
            t.textures /= frames;
            t.materialCalls /= frames;
            counted.releaseScene();
        }

        SceneRenderer renderer;
        if (!load(renderer, world, error)) {
            std::fprintf(stderr, "drawing_bench: %s\n", error.c_str());
            result = 1;
            continue;
        }
        double started = viewerMilliseconds();
        t.refused = renderer.start(width, height) == 0;
        if (t.refused && renderer.lastRefusal) t.reason = std::string(" (refused: ") + renderer.lastRefusal->what() + ")";
        if (t.refused && t.reason.empty()) t.reason = " (refused)";
        t.start = viewerMilliseconds() - started;
        started = viewerMilliseconds();
        drawFrames(renderer, 1);
        t.firstFrame = viewerMilliseconds() - started;
        drawFrames(renderer, kWarmUpFrames - 1);  // the driver's first uploads and compiles
        // Plain frames and frame thread jobs in turns, a share of the frames each time.
        for (int turn = 0; turn < kTurns; ++turn) {
            const int part = frames * (turn + 1) / kTurns - frames * turn / kTurns;
            started = viewerMilliseconds();
            for (int i = 0; i < part; ++i) {
                drawFrames(renderer, 1);
                t.render += renderer.renderTimer.last;
                t.transform += renderer.transformTimer.last;
                t.collide += renderer.collideTimer.last;
                t.triangles += static_cast<double>(renderer.triangles);
            }
            t.wall += (viewerMilliseconds() - started) / 1000.0;
            t.threadWall += drawFramesOnFrameThread(renderer, part, gl);
        }
        renderer.releaseScene();

        // The floor, right after the world so that both see the same load on the machine.
        started = viewerMilliseconds();
        for (int i = 0; i < frames; ++i)
            clearAndSwap();
        const double floorSeconds = (viewerMilliseconds() - started) / 1000.0;

        const double n = frames;
        std::printf("%-20s start %7.1f ms%s   first frame %7.1f ms   %7.1f fps (thread %7.1f fps, floor %7.1f fps)"
                    "   render %7.3f ms   transform %7.3f ms   collide %7.3f ms   %7.0f triangles/frame"
                    "   %6.1f texture binds (%4.1f textures)   %6.1f material calls/frame\n",
                    world.c_str(), t.start, t.reason.c_str(), t.firstFrame, t.wall > 0 ? n / t.wall : 0.0,
                    t.threadWall > 0 ? n / t.threadWall : 0.0, floorSeconds > 0 ? n / floorSeconds : 0.0,
                    1000.0 * t.render / n, 1000.0 * t.transform / n, 1000.0 * t.collide / n, t.triangles / n, t.binds,
                    t.textures, t.materialCalls);
        std::fflush(stdout);
    }
    gl.close();
    return result;
}

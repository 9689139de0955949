// heavy_worlds_bench: small scene files whose start or frames would multiply their lists (many
// template copies, alternating animated textures, long mesh animations, one animated texture on
// many objects, projectiles inside a large target, many flocks naming their templates, many
// textured faces) or whose faces each cover the whole view (in one object, an object each,
// blended, before a camera that turns onto them), read, started and played natively the way the programs do it (readScene,
// start, drawFrame; the GL table holds only display-list stubs, so the lists are compiled and
// called but nothing is drawn). Prints one line per world: its size, the time of the start (and
// whether the world was refused there, by the reason), the units of work its start estimates for a frame
// (KVWorker::frameWork), the screens its faces can cover (KVWorker::fillEstimate, also for a world
// refused), the mean time of a frame and the growth of the process's peak memory while it ran.
//   heavy_worlds_bench [--write FOLDER] [--only TEXT] [WORLD.tnt...]
// --write keeps the files in FOLDER (for scripts/bench-wine, whose drawing benchmark reads them);
// --only runs the worlds whose names contain TEXT; scene files named on the command line (our own
// worlds, say) run after the made ones.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/GlBinding.h"
#include "engine/render/SceneRenderer.h"
#include "kit/KitErrors.h"
#include "tests/support/HostileWorlds.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"

namespace {

using hostile::Bytes;
using hostile::Encoding;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Display lists that exist as names only: the lists are compiled (the face loops run) and called.
GLuint VANTREL_APIENTRY genLists(GLsizei) { return 1; }
GLboolean VANTREL_APIENTRY isList(GLuint) { return 0; }

struct World {
    std::string name;
    std::function<Bytes()> make;
};

}  // namespace

int main(int argc, char** argv) {
    std::string keep, only;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--write") && i + 1 < argc)
            keep = argv[++i];
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else
            files.push_back(argv[i]);
    }
    hostile::registerClasses();
    clearGlFunctions();
    glTable.glGenLists = genLists;
    glTable.glIsList = isList;

    const Encoding f = Encoding::File;
    std::vector<World> worlds = {
        {"copies_100x262k_keys", [f] { return hostile::copiedTemplates(f, 100, 262000); }},
        {"alternating_1k_faces_1k_frames", [f] { return hostile::alternatingTextures(f, 1000, 1000, true); }},
        {"alternating_5k_faces_5k_frames", [f] { return hostile::alternatingTextures(f, 5000, 5000, true); }},
        {"alternating_20k_faces_10k_frames", [f] { return hostile::alternatingTextures(f, 20000, 10000, true); }},
        {"mesh_256x100k_frames", [f] { return hostile::longMeshAnimation(f, 100000, 256); }},
        {"shared_5k_objects_5k_frames", [f] { return hostile::sharedAnimatedTexture(f, 5000, 5000); }},
        {"projectiles_64_in_100k_faces", [f] { return hostile::projectilesInTarget(f, 64, 100000); }},
        {"flocks_20k_copying", [f] { return hostile::flocksByName(f, 20000, 0); }},
        {"flocks_40k_copying", [f] { return hostile::flocksByName(f, 40000, 0); }},
        {"flocks_20k_taking", [f] { return hostile::flocksByName(f, 20000, 1); }},
        {"flocks_40k_taking", [f] { return hostile::flocksByName(f, 40000, 1); }},
        {"faces_60k_objects_1_face", [f] { return hostile::staticTexturedFaces(f, 60000, 1, 1); }},
        {"faces_60k_objects_60k_textures", [f] { return hostile::staticTexturedFaces(f, 60000, 1, 60000); }},
        {"faces_1_object_60k_faces", [f] { return hostile::staticTexturedFaces(f, 1, 60000, 1); }},
        {"faces_60k_2_textures_in_turn", [f] { return hostile::alternatingTextures(f, 60000, 1, false); }},
        {"faces_60k_2_textures_30k_frames", [f] { return hostile::alternatingTextures(f, 60000, 30000, false, 0.0f); }},
    };
    using hostile::FillApproach;
    using hostile::FillSpread;
    struct Fill {
        const char* name;
        FillSpread spread;
        bool blended;
        FillApproach approach;
    };
    for (const Fill& s : {Fill{"one_object", FillSpread::OneObject, false, FillApproach::Facing},
                          Fill{"object_each", FillSpread::ObjectEach, false, FillApproach::Facing},
                          Fill{"blended", FillSpread::OneObject, true, FillApproach::Facing},
                          Fill{"turning_camera", FillSpread::OneObject, false, FillApproach::TurningOnto}})
        for (int faces : {200, 2000, 20000})
            worlds.push_back({"fill_" + std::to_string(faces) + "_" + s.name,
                              [f, faces, s] { return hostile::fullViewFaces(f, faces, s.spread, s.blended, s.approach); }});
    for (const std::string& file : files) {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        worlds.push_back({name.substr(0, name.rfind(".tnt")), [file] { return testsupport::readWholeFile<Bytes>(file); }});
    }

    testsupport::ScratchFolder scratch("heavy-bench");
    std::printf("%-34s %9s %10s %11s %10s %8s %10s %8s %9s\n", "world", "KB", "start ms", "started", "units",
                "screens", "frame ms", "frames", "peak +MB");
    for (const World& w : worlds) {
        if (!only.empty() && w.name.find(only) == std::string::npos) continue;
        const std::string path = (keep.empty() ? scratch.file(w.name) : keep + "/" + w.name) + ".tnt";
        std::size_t size = 0;
        {
            const Bytes bytes = w.make();
            size = bytes.size();
            if (!testsupport::writeWholeFile(path, bytes)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
        const long peakBefore = peakKilobytes();
        SceneRenderer renderer;
        if (!renderer.readScene(path.c_str())) {
            std::printf("%-34s %9zu   not read\n", w.name.c_str(), size / 1024);
            continue;
        }
        Clock::time_point t0 = Clock::now();
        const int started = renderer.start(640, 480);
        const double startMs = msSince(t0);
        const unsigned long long units = started ? renderer.scene.worker.frameWork().units() : 0;
        // A world refused has gone with its estimate: its content is estimated on its own.
        double screens = started ? renderer.scene.worker.fillEstimate().screens() : -1.0;
        if (!started) {
            SceneRenderer alone;
            if (alone.readScene(path.c_str())) {
                KVWorker& content = alone.scene.worker;
                content.noteTextures(alone.scene.textures);
                try {
                    content.startFlocks(0.0f);
                } catch (const RWxmsg&) {
                    // Refused there too; the estimate, when it was made, stays.
                }
                if (!content.fillEstimate().views.empty()) screens = content.fillEstimate().screens();
            }
        }
        // Frames 3.7 s of scene time apart (so that the lookups by time land all over their lists,
        // which last up to 1000 s here), until 2 s have passed (at least 3).
        int frames = 0;
        t0 = Clock::now();
        while (frames < 3 || (msSince(t0) < 2000.0 && frames < 300)) {
            renderer.sceneTime = 0.5f + 3.7f * static_cast<float>(frames);
            renderer.drawFrame(0, 0, 0, 0, 0, 0);
            ++frames;
        }
        const double frameMs = msSince(t0) / frames;
        renderer.releaseScene();
        const char* refused = renderer.lastRefusal ? refusalName(renderer.lastRefusal->reason()) : "refused";
        std::printf("%-34s %9zu %10.1f %11s %10llu %8.1f %10.3f %8d %9.1f\n", w.name.c_str(), size / 1024, startMs,
                    started ? "yes" : refused, units, screens, frameMs, frames,
                    static_cast<double>(peakKilobytes() - peakBefore) / 1024.0);
        std::fflush(stdout);
    }
    clearGlFunctions();
    return 0;
}

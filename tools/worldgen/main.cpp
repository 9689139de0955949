// worldgen: builds the worlds that ship with the programs, in code, with the engine's own classes,
// and writes them with the engine's own save operations: the sample scene files, the game level
// (two parts) and the built-in world of the screen saver (stream encoding). Every world is read
// back and checked before it is written; any failed check fails the run (and so the build).
//
//   worldgen --out <folder> [--builtin <file>] [--preview <folder> [--time <seconds>]]
//   worldgen --picture <world.tnt> <picture.ppm> [--part <n>] [--camera <n>] [--time <seconds>]
//            [--size <width>x<height>]
//
// --preview also draws every camera of every world (as read back) with a small software renderer
// into PPM pictures, for looking at the worlds without a GL context. --picture draws one camera of
// a scene file the same way (part 1, camera 0, 6 seconds in, 480 x 360 unless told otherwise): the
// programs' pictures of their worlds are made from the files the build has just written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "SceneIo.h"
#include "Preview.h"
#include "SelfCheck.h"
#include "Worlds.h"
#include "engine/game/GameClasses.h"
#include "engine/scene/KVScene.h"

using namespace worldgen;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: worldgen --out <folder> [--builtin <file>] [--preview <folder> [--time <s>]]\n"
                 "       worldgen --picture <world.tnt> <picture.ppm> [--part <n>] [--camera <n>] [--time <s>]"
                 " [--size <w>x<h>]\n");
    return 2;
}

bool report(const CheckReport& r, const std::string& what, std::size_t bytes) {
    if (r.ok()) {
        std::printf("worldgen: %-22s %9zu bytes, self-check passed\n", what.c_str(), bytes);
        return true;
    }
    std::fprintf(stderr, "worldgen: %s failed its self-check:\n", what.c_str());
    for (const std::string& p : r.problems) std::fprintf(stderr, "  %s\n", p.c_str());
    return false;
}

bool writeOut(const std::string& path, const Bytes& bytes) {
    if (writeBytes(path, bytes)) return true;
    std::fprintf(stderr, "worldgen: cannot write %s\n", path.c_str());
    return false;
}

std::string previewDir;
float previewTime = 6.0f;

void preview(KVScene& scene, const std::string& name) {
    if (previewDir.empty()) return;
    const std::size_t cameras = scene.worker.cameras.entries();
    for (std::size_t i = 0; i < cameras; ++i) {
        const std::string path = previewDir + "/" + name + "-cam" + std::to_string(i) + ".ppm";
        if (!writePreview(scene, static_cast<int>(i), previewTime, path))
            std::fprintf(stderr, "worldgen: no preview for %s\n", path.c_str());
    }
}

void previewFile(const Bytes& bytes, int part, const std::string& name) {
    if (previewDir.empty()) return;
    std::string error;
    std::unique_ptr<KVScene> scene = readFileBytes(bytes, part, error);
    if (scene) preview(*scene, name);
}

// One picture of a scene file: --picture <world.tnt> <picture.ppm> [options].
int picture(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string world = argv[2], out = argv[3];
    int part = 1, camera = 0, width = 480, height = 360;
    float time = 6.0f;
    for (int i = 4; i < argc; ++i) {
        if (i + 1 >= argc) return usage();
        const char* value = argv[++i];
        if (!std::strcmp(argv[i - 1], "--part"))
            part = std::atoi(value);
        else if (!std::strcmp(argv[i - 1], "--camera"))
            camera = std::atoi(value);
        else if (!std::strcmp(argv[i - 1], "--time"))
            time = static_cast<float>(std::atof(value));
        else if (!std::strcmp(argv[i - 1], "--size") && std::sscanf(value, "%dx%d", &width, &height) == 2)
            continue;
        else
            return usage();
    }
    if (part < 1 || camera < 0 || width < 1 || height < 1 || width > 4096 || height > 4096) return usage();
    registerGameClasses();
    std::string error;
    std::unique_ptr<KVScene> scene = readFile(world, part, error);
    if (!scene) {
        std::fprintf(stderr, "worldgen: %s: %s\n", world.c_str(), error.c_str());
        return 1;
    }
    if (camera >= static_cast<int>(scene->worker.cameras.entries())) {
        std::fprintf(stderr, "worldgen: %s has no camera %d\n", world.c_str(), camera);
        return 1;
    }
    if (!writePreview(*scene, camera, time, out, width, height)) {
        std::fprintf(stderr, "worldgen: cannot draw %s into %s\n", world.c_str(), out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && !std::strcmp(argv[1], "--picture")) return picture(argc, argv);
    std::string outDir, builtinPath;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            outDir = argv[++i];
        else if (!std::strcmp(argv[i], "--builtin") && i + 1 < argc)
            builtinPath = argv[++i];
        else if (!std::strcmp(argv[i], "--preview") && i + 1 < argc)
            previewDir = argv[++i];
        else if (!std::strcmp(argv[i], "--time") && i + 1 < argc)
            previewTime = static_cast<float>(std::atof(argv[++i]));
        else
            return usage();
    }
    if (outDir.empty()) return usage();
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    setScratchDirectory(outDir);
    registerGameClasses();

    bool ok = true;
    struct Sample {
        const char* file;
        std::unique_ptr<KVScene> (*build)();
    };
    const Sample samples[] = {{"isles.tnt", buildIsles}, {"pineridge.tnt", buildPineRidge}, {"mesa.tnt", buildMesa}};
    for (const Sample& s : samples) {
        std::unique_ptr<KVScene> scene = s.build();
        CheckReport r;
        checkStructure(*scene, s.file, r);
        const Bytes bytes = fileBytes(*scene);
        checkFileImage(bytes, s.file, r);
        ok = report(r, s.file, bytes.size()) && writeOut(outDir + "/" + s.file, bytes) && ok;
        previewFile(bytes, 1, s.file);
    }

    {
        GameLevel level = buildGameLevel();
        CheckReport r;
        const std::string name = "zibbet_demo.tnt";
        checkStructure(*level.day, name + " part 1", r);
        checkStructure(*level.storm, name + " part 2", r);
        checkGameLevel(*level.day, name + " part 1", r);
        checkGameLevel(*level.storm, name + " part 2", r);
        const std::vector<Bytes> singles = {fileBytes(*level.day), fileBytes(*level.storm)};
        std::string error;
        const Bytes bytes = multiPartBytes({level.day.get(), level.storm.get()}, level.shared, error);
        if (bytes.empty())
            r.fail(name + ": " + error);
        else
            checkMultiPartImage(bytes, singles, name, r);
        ok = report(r, name, bytes.size()) && writeOut(outDir + "/" + name, bytes) && ok;
        previewFile(bytes, 1, name + "-part1");
        previewFile(bytes, 2, name + "-part2");
    }

    if (!builtinPath.empty()) {
        std::unique_ptr<KVScene> scene = buildMeadow();
        CheckReport r;
        checkStructure(*scene, "built-in world", r);
        const Bytes bytes = streamBytes(*scene);
        checkStreamImage(bytes, "built-in world", r);
        ok = report(r, "built-in world", bytes.size()) && writeOut(builtinPath, bytes) && ok;
        std::string error;
        if (std::unique_ptr<KVScene> back = readStreamBytes(bytes, error)) preview(*back, "builtin");
    }
    return ok ? 0 : 1;
}

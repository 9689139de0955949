// Writes engine fuzz seeds of the hostile kinds the tests make (tests/support/HostileWorlds.h), at
// sizes within the fuzzer's input limit (SeedFiles.h): reference chains deeper than a tree may be, a deep tree,
// damaged child lists, repeated references, foreign textures, a texture among a node's children
// that an object before it lists, keys in decreasing order, textures that state more pixels than
// they carry, flocks that ask a start for too many creatures or copies, worlds whose start or
// frames would multiply their lists, worlds whose faces cover the view many times over, and a
// multi-part file whose part borrows a shared object that the part's read frees. Each is written in both encodings (first byte 0 stream, 1 file; the
// multi-part file in the file encoding only); one that is too big is skipped with a note.
// Build it against a native build's static libraries, e.g. with B=build/native:
//   g++ -std=c++17 -g -fsanitize=address,undefined -I. tests/fuzz/make_hostile_corpus.cpp \
//       $B/tests/support/libhostile_worlds.a $B/tools/worldgen/libworldgen_core.a \
//       $B/engine/render/libengine_render.a \
//       $B/engine/game/libengine_game.a $B/engine/scene/libengine_scene.a \
//       $B/engine/render/libengine_render.a $B/engine/game/libengine_game.a \
//       $B/engine/scene/libengine_scene.a $B/platform/seams/libplatform_seams.a \
//       $B/engine/anim/libengine_anim.a $B/persistence/libpersistence.a -ljpeg -lpthread \
//       -o /tmp/make_hostile_corpus && /tmp/make_hostile_corpus tests/fuzz/engine_corpus
// (libhostile_worlds.a and libworldgen_core.a are built with
// `cmake --build $B --target hostile_worlds worldgen_core`.)
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/fuzz/HostileSeeds.h"
#include "tests/fuzz/SeedFiles.h"
#include "tests/support/HostileWorlds.h"

using hostile::Encoding;

namespace {

constexpr std::size_t kMaxSeed = fuzzseeds::kMaxSeedBytes;

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    if (!fuzzseeds::seedFolder(argc, argv, dir)) return 2;
    const std::vector<hostileseeds::Seed> seeds = hostileseeds::allSeeds();
    int written = 0;
    for (const hostileseeds::Seed& seed : seeds) {
        const hostile::Bytes stream = seed.make(Encoding::Stream);
        const hostile::Bytes file = seed.make(Encoding::File);
        if (stream.size() + 1 > kMaxSeed || file.size() + 1 > kMaxSeed) {
            std::fprintf(stderr, "%s: %zu / %zu bytes, left out\n", seed.name, stream.size(), file.size());
            continue;
        }
        fuzzseeds::writeSeeds(dir, seed.name, stream, file);
        written += 2;
    }
    // The multi-part layout exists in the file encoding only.
    const hostile::Bytes parts = hostile::flockBorrowingASharedObject();
    if (parts.size() + 1 <= kMaxSeed) {
        fuzzseeds::writeSeed(dir + "/hostile_shared_template.file", 1, parts);
        ++written;
    }
    std::printf("%d seeds written to %s\n", written, dir.c_str());
    return 0;
}

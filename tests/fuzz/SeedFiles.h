// The engine fuzz target's seed files, for the programs that write them (make_*_corpus): the first
// byte (EngineInput.h: the encoding, and how a scene is played), then the record.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "tests/persistence/TestSupport.h"

namespace fuzzseeds {

using testsupport::Bytes;

// The largest input the engine fuzzer makes (scripts/fuzz gives it as -max_len): a seed with its
// first byte fits it.
constexpr std::size_t kMaxSeedBytes = 8192;

// The folder a seed writer's only argument names; false, after a usage line, without one.
inline bool seedFolder(int argc, char** argv, std::string& dir) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return false;
    }
    dir = argv[1];
    return true;
}

// Writes one seed; a file that cannot be written is reported and left out.
inline void writeSeed(const std::string& path, unsigned char first, const Bytes& record) {
    Bytes seed(1, first);
    seed.insert(seed.end(), record.begin(), record.end());
    if (!testsupport::writeWholeFile(path, seed)) std::perror(path.c_str());
}

// The two seeds of one object: dir/name.stream and dir/name.file (first byte 0 and 1).
inline void writeSeeds(const std::string& dir, const std::string& name, const Bytes& stream, const Bytes& file) {
    writeSeed(dir + "/" + name + ".stream", 0, stream);
    writeSeed(dir + "/" + name + ".file", 1, file);
}

}  // namespace fuzzseeds

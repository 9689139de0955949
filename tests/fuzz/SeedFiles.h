// The engine fuzz target's seed files, for the programs that write them (make_engine_corpus,
// make_world_corpus): the byte that chooses the encoding (0 stream, 1 file), then the record.
#pragma once

#include <cstdio>
#include <string>

#include "tests/persistence/TestSupport.h"

namespace fuzzseeds {

using testsupport::Bytes;

// Writes one seed; a file that cannot be written is reported and left out.
inline void writeSeed(const std::string& path, char encoding, const Bytes& record) {
    Bytes seed(1, static_cast<unsigned char>(encoding));
    seed.insert(seed.end(), record.begin(), record.end());
    if (!testsupport::writeWholeFile(path, seed)) std::perror(path.c_str());
}

// The two seeds of one object: dir/name.stream and dir/name.file.
inline void writeSeeds(const std::string& dir, const std::string& name, const Bytes& stream, const Bytes& file) {
    writeSeed(dir + "/" + name + ".stream", 0, stream);
    writeSeed(dir + "/" + name + ".file", 1, file);
}

}  // namespace fuzzseeds

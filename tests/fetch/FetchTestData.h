// Bytes the download tests serve and unpack: gzip data made here with zlib, and patterns that differ
// from case to case but not from run to run. Portable: the native tests use them too.
#pragma once

#include <cstddef>
#include <string>

namespace fetchtest {

std::string gzipBytes(const std::string& data);
// Gzip members one after the other that unpack to `mebibytes` MiB of zeros: about 1 KB a MiB.
std::string gzipOfZeros(std::size_t mebibytes);
// Bytes that differ from case to case but not from run to run.
std::string patternBytes(std::size_t size, unsigned seed);

}  // namespace fetchtest

// Reading and writing a whole file for the tests and test tools of every module.
#pragma once

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

// Every byte of the file at path, in a container of char-sized bytes (std::string,
// std::vector<unsigned char>, ...); empty when the file cannot be read.
template <class Bytes = std::string>
Bytes readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Bytes();
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file at path with size bytes from data (none: an empty file). False when the file
// cannot be opened, written or closed.
inline bool writeWholeFile(const std::string& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

// The same for a container of char-sized bytes; a braced list of bytes ({} or {1, 0x88}) is taken
// as a std::vector<unsigned char>.
template <class Bytes = std::vector<unsigned char>>
bool writeWholeFile(const std::string& path, const Bytes& bytes) {
    return writeWholeFile(path, bytes.data(), bytes.size());
}

}  // namespace testsupport

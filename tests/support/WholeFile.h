// Reading a whole file for the tests and test tools of every module.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// Every byte of the file at path, in a container of char-sized bytes (std::string,
// std::vector<unsigned char>, ...); empty when the file cannot be read.
template <class Bytes = std::string>
Bytes readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Bytes();
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testsupport

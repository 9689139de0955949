// resgen: makes the programs' resource files at build time, in code, so that nothing is copied into
// the tree.
//
//   resgen icon <design> <file.ico> [size ...]     an icon file with one image per size (default 32 16)
//
// Exits with 0 when the file was written, 1 when it could not be, 2 on a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "IconFile.h"
#include "Icons.h"

using namespace resgen;

namespace {

int usage() {
    std::fprintf(stderr, "usage: resgen icon <design> <file.ico> [size ...]\n  designs:");
    for (const std::string& d : iconDesigns()) std::fprintf(stderr, " %s", d.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

int makeIcon(int argc, char** argv) {
    if (argc < 4) return usage();
    std::vector<int> sizes;
    for (int i = 4; i < argc; ++i) {
        const int s = std::atoi(argv[i]);
        if (s < 1 || s > 256) return usage();
        sizes.push_back(s);
    }
    if (sizes.empty()) sizes = {32, 16};
    std::vector<Canvas> images;
    for (int s : sizes) {
        Canvas c(s, s);
        if (!drawIcon(argv[2], s, c)) return usage();
        images.push_back(c);
    }
    if (writeFile(argv[3], iconFile(images))) return 0;
    std::fprintf(stderr, "resgen: cannot write %s\n", argv[3]);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "icon") return makeIcon(argc, argv);
    return usage();
}

// resgen: makes the programs' resource files at build time, in code, so that nothing is copied into
// the tree.
//
//   resgen icon <design> <file.ico> [size ...]     an icon file with one image per size (default 32 16)
//   resgen bitmap <picture.ppm> <file.bmp>          a 24-bit bitmap file of a picture (a world generator
//                                                   picture, drawn at build time)
//   resgen wave <design> <file.wav>                 a sound, as a RIFF PCM wave file
//
// Exits with 0 when the file was written, 1 when it could not be, 2 on a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BitmapFile.h"
#include "IconFile.h"
#include "Icons.h"
#include "Sounds.h"
#include "WaveFile.h"

using namespace resgen;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: resgen icon <design> <file.ico> [size ...]\n"
                 "       resgen bitmap <picture.ppm> <file.bmp>\n  icon designs:");
    for (const std::string& d : iconDesigns()) std::fprintf(stderr, " %s", d.c_str());
    std::fprintf(stderr, "\n       resgen wave <design> <file.wav>\n  designs:");
    for (const std::string& d : soundDesigns()) std::fprintf(stderr, " %s", d.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

int writeOrComplain(const char* path, const std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty() && writeFile(path, bytes)) return 0;
    std::fprintf(stderr, "resgen: cannot write %s\n", path);
    return 1;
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
    return writeOrComplain(argv[3], iconFile(images));
}

int makeWave(int argc, char** argv) {
    if (argc != 4) return usage();
    Sound sound;
    if (!makeSound(argv[2], sound)) return usage();
    return writeOrComplain(argv[3], waveFile(sound));
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::uint8_t buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool read = !std::ferror(f);
    std::fclose(f);
    return read;
}

int makeBitmap(int argc, char** argv) {
    if (argc != 4) return usage();
    std::vector<std::uint8_t> bytes;
    if (!readFile(argv[2], bytes)) {
        std::fprintf(stderr, "resgen: cannot read %s\n", argv[2]);
        return 1;
    }
    RgbPicture picture;
    std::string error;
    if (!readPpm(bytes, picture, error)) {
        std::fprintf(stderr, "resgen: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return writeOrComplain(argv[3], bitmapFile(picture));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "icon") return makeIcon(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "bitmap") return makeBitmap(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "wave") return makeWave(argc, argv);
    return usage();
}

/*
 * Supplies the drawing tests with test pictures painted in memory, the bytes of written files, and
 * an outside opinion on what an image file shows. decodeImage runs the decoder as a child process,
 * passes the sample points as arguments and parses the text it prints: width, height, format, then
 * three numbers per point. When DRAWING_DECODER is not defined, decoderAvailable returns false and
 * decodeImage only reports an error, so tests ask decoderAvailable first.
 */
#include "DrawingTestUtil.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "tests/support/WholeFile.h"

namespace drawingtest {

namespace fs = std::filesystem;

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

Bytes readFile(const std::string& path)
{
    return testsupport::readWholeFile<Bytes>(path);
}

void RgbImage::set(int x, int y, unsigned char r, unsigned char g, unsigned char b)
{
    // Rows are packed without padding: in an image 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1)
    // * 3 = 27.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
}

void RgbImage::fill(int x0, int y0, int x1, int y1, unsigned char r, unsigned char g, unsigned char b)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            set(x, y, r, g, b);
}

#ifdef DRAWING_DECODER
bool decoderAvailable()
{
    const std::string cmd = std::string(DRAWING_PYTHON) + " -c \"import PIL\" >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

Decoded decodeImage(const std::string& path, const std::vector<std::pair<int, int>>& points)
{
    Decoded d;
    std::string cmd = std::string(DRAWING_PYTHON) + " " + DRAWING_DECODER + " '" + path + "'";
    for (const auto& p : points)
        cmd += " " + std::to_string(p.first) + "," + std::to_string(p.second);
    // Sends stderr into the same pipe, so a failing decoder's own message ends up in d.error.
    cmd += " 2>&1";
    std::FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) {
        d.error = "cannot start the decoder";
        return d;
    }
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe))
        out += buf;
    const int status = pclose(pipe);
    if (status != 0) {
        d.error = out.empty() ? "decoder failed" : out;
        return d;
    }
    std::istringstream in(out);
    in >> d.width >> d.height >> d.format;
    for (std::size_t i = 0; i < points.size(); ++i) {
        Rgb c;
        in >> c.r >> c.g >> c.b;
        d.colours.push_back(c);
    }
    // One check is enough, because a failed read leaves the stream failed for all later ones.
    d.ok = static_cast<bool>(in);
    if (!d.ok)
        d.error = "unexpected decoder output: " + out;
    return d;
}
#else
bool decoderAvailable() { return false; }
Decoded decodeImage(const std::string&, const std::vector<std::pair<int, int>>&)
{
    Decoded d;
    d.error = "no decoder in this build";
    return d;
}
#endif

bool near(const Rgb& c, int r, int g, int b, int tolerance)
{
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

}  // namespace drawingtest

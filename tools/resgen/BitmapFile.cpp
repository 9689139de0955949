/*
 * Turns a binary PPM picture into the bytes of a 24-bit Windows bitmap, all in memory. readPpm
 * takes three numbers from the header through one moving position, checks them, and only then
 * fills the RgbPicture, so a refused picture leaves the caller's unchanged. bitmapFile takes such
 * a picture and appends headers and rows through put16 and put32, which write the low byte first
 * whatever the machine's own byte order.
 */
#include "BitmapFile.h"

#include <cctype>

namespace resgen {

namespace {

// The header's next number, after blanks and comments; -1 when there is none.
long headerNumber(const std::vector<std::uint8_t>& bytes, std::size_t& at) {
    // Loops because blanks and comments may alternate. A comment ends before its line break, which
    // the next round skips as a blank.
    for (;;) {
        while (at < bytes.size() && std::isspace(bytes[at])) ++at;
        if (at < bytes.size() && bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') ++at;
            continue;
        }
        break;
    }
    // Starting at -1 keeps a missing number apart from a written 0.
    long value = -1;
    while (at < bytes.size() && std::isdigit(bytes[at])) {
        value = (value < 0 ? 0 : value * 10) + (bytes[at++] - '0');
        // Stops long before a long could overflow: the value is at most 1000000 here, so the next
        // step gives at most 10000009.
        if (value > 1000000) return -1;
    }
    return value;
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

bool readPpm(const std::vector<std::uint8_t>& bytes, RgbPicture& picture, std::string& error) {
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') {
        error = "not a binary PPM picture";
        return false;
    }
    std::size_t at = 2;
    const long width = headerNumber(bytes, at);
    const long height = headerNumber(bytes, at);
    const long maximum = headerNumber(bytes, at);
    // A missing number is -1 and fails the lower bounds, so it needs no test of its own.
    if (width < 1 || height < 1 || width > 16384 || height > 16384 || maximum < 1 || maximum > 255 ||
        at >= bytes.size() || !std::isspace(bytes[at])) {
        error = "a damaged PPM header";
        return false;
    }
    ++at;  // the one blank before the pixels
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    // The position is at most the size here, so the subtraction cannot wrap. Bytes after the
    // pixels are ignored.
    if (bytes.size() - at < size) {
        error = "the PPM picture is cut short";
        return false;
    }
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    // Scales with rounding: with a maximum of 15, a 7 becomes (1785 + 7) / 15 = 119. Values above
    // the maximum become 255.
    if (maximum != 255)
        for (std::uint8_t& v : picture.rgb)
            v = static_cast<std::uint8_t>(v >= maximum ? 255 : (v * 255 + maximum / 2) / maximum);
    return true;
}

std::vector<std::uint8_t> bitmapFile(const RgbPicture& picture) {
    // Rounds up to a multiple of 4: a width of 5 gives 15 bytes and a stride of 16, so each row
    // ends with one zero byte.
    const std::uint32_t stride = (static_cast<std::uint32_t>(picture.width) * 3 + 3) & ~3u;
    const std::uint32_t pixels = stride * static_cast<std::uint32_t>(picture.height);
    const std::uint32_t offset = 14 + 40;
    std::vector<std::uint8_t> out;
    out.reserve(offset + pixels);
    out.push_back('B');
    out.push_back('M');
    put32(out, offset + pixels);
    put32(out, 0);  // reserved
    put32(out, offset);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(picture.width));
    put32(out, static_cast<std::uint32_t>(picture.height));  // positive: rows bottom to top
    put16(out, 1);                                           // planes
    put16(out, 24);                                          // bits a pixel
    put32(out, 0);                                           // no compression
    put32(out, pixels);
    put32(out, 2835);  // 72 dots an inch, in dots a metre
    put32(out, 2835);
    put32(out, 0);  // no palette
    put32(out, 0);
    for (int y = picture.height - 1; y >= 0; --y) {
        const std::uint8_t* row = picture.rgb.data() + static_cast<std::size_t>(y) * picture.width * 3;
        for (int x = 0; x < picture.width; ++x) {
            out.push_back(row[3 * x + 2]);
            out.push_back(row[3 * x + 1]);
            out.push_back(row[3 * x]);
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(picture.width) * 3; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

}  // namespace resgen

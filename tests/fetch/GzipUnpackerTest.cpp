// The gzip unpacker of ".gz" downloads: what it unpacks, fed and drained in pieces of any size, and
// that only data ending right after a matching trailer counts as whole (cut, damaged, not gzip,
// trailing bytes never do).
#include "saver/fetch/GzipUnpacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FetchTestData.h"

namespace {

using fetchtest::gzipBytes;
using fetchtest::patternBytes;

// Result of one run through the unpacker. largestPiece keeps the highest count a single call
// produced, so a test can check that no call went past the buffer it was given.
struct Unpacked {
    bool whole = false;
    bool broken = false;
    std::string data;
    std::size_t largestPiece = 0;
};

// Gives the input in pieces of `in` bytes and drains each into a buffer of `out` bytes.
Unpacked unpackAll(const std::string& input, std::size_t in, std::size_t out) {
    GzipUnpacker unpacker;
    Unpacked result;
    std::vector<char> buffer(out);
    // The last piece is shortened to what is left: 10 bytes in pieces of 4 go in as 4, 4 and 2.
    // Empty input skips the loop, so the answer comes from an unpacker that was given nothing.
    for (std::size_t at = 0; at < input.size() && !result.broken; at += in) {
        unpacker.give(input.data() + at, std::min(in, input.size() - at));
        // A step of output means the same piece may hold more, so the next piece is given only
        // after some other step.
        for (;;) {
            std::size_t produced = 0;
            const GzipUnpacker::Step step = unpacker.unpack(buffer.data(), out, produced);
            // Appended before the step is looked at, so bytes from the call that ends or breaks
            // the run count too.
            result.data.append(buffer.data(), produced);
            result.largestPiece = std::max(result.largestPiece, produced);
            if (step == GzipUnpacker::Step::broken) result.broken = true;
            if (step != GzipUnpacker::Step::output) break;
        }
    }
    result.whole = unpacker.endedWhole();
    return result;
}

std::string flipped(std::string bytes, std::size_t at) {
    // XOR with a nonzero value changes the byte whatever it was, so the damage is certain.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    return bytes;
}

TEST(GzipUnpacker, UnpacksWholeDataFedAndDrainedInPiecesOfAnySize) {
    const std::string a = patternBytes(40000, 1);
    const std::string b = patternBytes(3000, 2);
    const std::string zeros(1 << 20, '\0');
    struct Case {
        const char* what;
        std::string input;
        std::string data;
    } cases[] = {
        {"one member", gzipBytes(a), a},
        {"two members one after the other", gzipBytes(a) + gzipBytes(b), a + b},
        {"an empty member", gzipBytes(""), ""},
        {"a MiB of zeros from a KB", gzipBytes(zeros), zeros},
    };
    for (const Case& c : cases) {
        for (std::size_t in : {std::size_t(1), std::size_t(7), std::size_t(4096), c.input.size()}) {
            for (std::size_t out : {std::size_t(1), std::size_t(13), std::size_t(16384)}) {
                // Only the zeros case is this long. Its input is about a KB, so the whole-input
                // size also falls under 4096, which leaves one run: 4096 in, 16384 out.
                if (c.data.size() > 100000 && (in < 4096 || out < 16384)) continue;  // slow and nothing new
                const Unpacked u = unpackAll(c.input, in, out);
                EXPECT_TRUE(u.whole) << c.what << ", pieces " << in << " in, " << out << " out";
                EXPECT_FALSE(u.broken) << c.what;
                EXPECT_TRUE(u.data == c.data) << c.what << ": " << u.data.size() << " bytes unpacked";
                EXPECT_LE(u.largestPiece, out) << c.what;
            }
        }
    }
}

TEST(GzipUnpacker, DataThatDoesNotEndOnAMatchingTrailerIsNeverWhole) {
    const std::string data = patternBytes(3000, 3);
    const std::string whole = gzipBytes(data);
    // A gzip member ends in eight bytes, the CRC and then the length, four each with the low byte
    // first. So size - 8 hits the CRC and size - 4 the length.
    const std::size_t size = whole.size();
    struct Case {
        const char* what;
        std::string input;
    } cases[] = {
        {"nothing", ""},
        {"a bad CRC", flipped(whole, size - 8)},
        {"a bad length", flipped(whole, size - 4)},
        {"a damaged middle", flipped(whole, size / 2)},
        {"a damaged header", flipped(whole, 0)},
        {"not gzip", data},
        {"zlib data, not gzip", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)},
        {"bytes after the trailer", whole + "junk"},
        {"a second member cut short", whole + whole.substr(0, size / 2)},
    };
    for (const Case& c : cases) {
        for (std::size_t in : {std::size_t(1), std::size_t(4096)}) {
            EXPECT_FALSE(unpackAll(c.input, in, 16384).whole) << c.what << ", pieces of " << in;
        }
    }
    // Cut anywhere short of its end.
    for (std::size_t cut = 0; cut < size; ++cut) {
        const Unpacked u = unpackAll(whole.substr(0, cut), 4096, 16384);
        EXPECT_FALSE(u.whole) << "cut at " << cut;
        // Data unpacked before the cut must be a true beginning of the original; output longer
        // than the original fails as well.
        EXPECT_TRUE(data.compare(0, u.data.size(), u.data) == 0) << "cut at " << cut;
    }
}

TEST(GzipUnpacker, StaysBrokenOnceBroken) {
    GzipUnpacker unpacker;
    const std::string notGzip = patternBytes(100, 4);
    unpacker.give(notGzip.data(), notGzip.size());
    char out[64];
    // Starts at 1 so that the check for 0 proves the call sets it.
    std::size_t produced = 1;
    EXPECT_EQ(unpacker.unpack(out, sizeof out, produced), GzipUnpacker::Step::broken);
    EXPECT_EQ(produced, 0u);
    // Good gzip data given after the failure must not revive the unpacker.
    const std::string whole = gzipBytes("scene");
    unpacker.give(whole.data(), whole.size());
    EXPECT_EQ(unpacker.unpack(out, sizeof out, produced), GzipUnpacker::Step::broken);
    EXPECT_FALSE(unpacker.endedWhole());
}

}  // namespace

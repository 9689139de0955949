/*
 * Builds payloads in memory: gzipOfZeros compresses one MiB through gzipBytes and repeats the
 * result, and patternBytes fills a string from a seed alone.
 */
#include "FetchTestData.h"

#include <zlib.h>

namespace fetchtest {

std::string gzipBytes(const std::string& data) {
    z_stream stream = {};
    // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    // One call is enough, as the buffer has at least the deflateBound size.
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string gzipOfZeros(std::size_t mebibytes) {
    const std::string member = gzipBytes(std::string(1 << 20, '\0'));
    std::string bytes;
    bytes.reserve(member.size() * mebibytes);
    // Gzip allows members in a row, so only one MiB is ever compressed.
    for (std::size_t i = 0; i < mebibytes; ++i) bytes += member;
    return bytes;
}

std::string patternBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        // Unsigned, so the overflow wraps in a defined way.
        state = state * 1103515245u + 12345u;
        // Runs of repeated bytes, so that gzip has something to compress.
        c = static_cast<char>((state >> 24) & 0x0f);
    }
    return bytes;
}

}  // namespace fetchtest

#include "saver/fetch/GzipUnpacker.h"

#include <zlib.h>

#include <climits>

namespace {

// zlib's window bits for a gzip wrapper only (no zlib or raw data), with the largest window.
constexpr int gzipOnly = 15 + 16;

// zlib counts in uInt; larger pieces go in parts.
uInt clampToUInt(std::size_t size) { return size > UINT_MAX ? UINT_MAX : static_cast<uInt>(size); }

}  // namespace

struct GzipUnpacker::Stream {
    z_stream z = {};
    bool ready = false;
    // The part of the given input that zlib has not been handed yet (beyond its uInt counts).
    const char* pending = nullptr;
    std::size_t pendingSize = 0;

    // Hands zlib the next part of the input once it has used up the last one.
    void feed() {
        if (z.avail_in != 0 || pendingSize == 0) return;
        const uInt part = clampToUInt(pendingSize);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pending));
        z.avail_in = part;
        pending += part;
        pendingSize -= part;
    }
    bool inputLeft() const { return z.avail_in != 0 || pendingSize != 0; }
};

GzipUnpacker::GzipUnpacker() : stream_(new Stream) {
    stream_->ready = inflateInit2(&stream_->z, gzipOnly) == Z_OK;
    broken_ = !stream_->ready;
}

GzipUnpacker::~GzipUnpacker() {
    if (stream_->ready) inflateEnd(&stream_->z);
}

void GzipUnpacker::give(const char* data, std::size_t size) {
    stream_->pending = data;
    stream_->pendingSize = size;
    stream_->z.avail_in = 0;
    stream_->feed();
}

GzipUnpacker::Step GzipUnpacker::unpack(char* out, std::size_t capacity, std::size_t& produced) {
    produced = 0;
    if (broken_) return Step::broken;
    z_stream& z = stream_->z;
    const uInt room = clampToUInt(capacity);
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = room;
    Step step = Step::output;
    while (z.avail_out > 0) {
        stream_->feed();
        if (!inMember_) {
            if (!stream_->inputLeft()) {
                step = Step::needInput;
                break;
            }
            inflateReset(&z);  // the next member, which must be gzip again
            inMember_ = true;
        }
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {  // the member's trailer matched what it unpacked to
            inMember_ = false;
            ++members_;
            continue;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            broken_ = true;
            step = Step::broken;
            break;
        }
        if (z.avail_out == 0) break;
        // zlib stops short of a full buffer only when it has used up its input.
        if (z.avail_in == 0) {
            stream_->feed();
            if (!stream_->inputLeft()) {
                step = Step::needInput;
                break;
            }
        } else if (result == Z_BUF_ERROR) {
            broken_ = true;
            step = Step::broken;
            break;
        }
    }
    produced = room - z.avail_out;
    return step;
}

bool GzipUnpacker::endedWhole() const { return !broken_ && !inMember_ && members_ > 0; }

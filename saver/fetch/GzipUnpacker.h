// GzipUnpacker: unpacks gzip data that comes in pieces, one gzip member or several one after the
// other, and tells whether it ended whole: every member checked against its trailer (the CRC and the
// length of what it unpacks to) and nothing after the last one. Data cut short, damaged, or not gzip
// at all never counts as whole. The unpacked bytes are handed out in pieces of the caller's size, so
// that a small input that unpacks to a great deal never needs much memory.
#pragma once

#include <cstddef>
#include <memory>

class GzipUnpacker {
public:
    enum class Step { output, needInput, broken };

    GzipUnpacker();
    ~GzipUnpacker();
    GzipUnpacker(const GzipUnpacker&) = delete;
    GzipUnpacker& operator=(const GzipUnpacker&) = delete;

    // The next piece of input, which must stay in place until unpack asks for more.
    void give(const char* data, std::size_t size);
    // Unpacks into [out, out + capacity) and sets `produced`: output while the input given may hold
    // more (the buffer is full), needInput once it is used up, broken (from then on) for data that
    // is not gzip or fails a check.
    Step unpack(char* out, std::size_t capacity, std::size_t& produced);
    // After the last input was unpacked: true when at least one member came and the input ended
    // right after a member's trailer.
    bool endedWhole() const;

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    bool inMember_ = false;
    bool broken_ = false;
    std::size_t members_ = 0;
};

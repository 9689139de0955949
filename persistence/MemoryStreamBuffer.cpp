/*
 * Sets the get area of std::streambuf to the whole block once, so the base class reads straight
 * from it and the overrides only move the read position or report what is left.
 */
#include "persistence/MemoryStreamBuffer.h"

MemoryStreamBuffer::MemoryStreamBuffer(const void* data, std::size_t size) {
    // The get area points into the caller's block; nothing is ever written through it.
    char* begin = const_cast<char*>(static_cast<const char*>(data));
    if (!begin) size = 0;
    setg(begin, begin, begin + size);
}

MemoryStreamBuffer::pos_type MemoryStreamBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                         std::ios_base::openmode which) {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    off_type base = 0;
    if (dir == std::ios_base::cur)
        base = gptr() - eback();
    else if (dir == std::ios_base::end)
        base = egptr() - eback();
    off_type target = base + off;
    // A 10-byte block accepts targets 0 to 10, where 10 is the end; others fail and leave the read
    // position unchanged.
    if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

MemoryStreamBuffer::pos_type MemoryStreamBuffer::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

std::streamsize MemoryStreamBuffer::showmanyc() {
    std::streamsize n = egptr() - gptr();
    // -1 reports a certain end, where 0 would mean unknown.
    return n > 0 ? n : -1;
}

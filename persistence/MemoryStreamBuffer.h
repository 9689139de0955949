// A read-only stream buffer over a block of memory that it does not own (a resource, a file mapped
// into memory): the bytes are read in place without copying. Supports seeking, so a BinaryInStream
// over it knows how many bytes are left.
#pragma once

#include <cstddef>
#include <streambuf>

class MemoryStreamBuffer final : public std::streambuf {
public:
    MemoryStreamBuffer(const void* data, std::size_t size);

    // The bytes not read yet.
    std::size_t available() const { return static_cast<std::size_t>(egptr() - gptr()); }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    std::streamsize showmanyc() override;
};

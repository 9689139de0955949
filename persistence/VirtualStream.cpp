/*
 * Each allocating operator>> passes its pointer and the matching single-value read to readNew, so
 * the overloads differ only in element type and in the read they name.
 */
#include "persistence/VirtualStream.h"

namespace {
// The read arrives as a pointer to a virtual member, so the call still dispatches to the concrete
// stream's override.
template <class T>
VirtualInStream& readNew(VirtualInStream& s, T*& p, VirtualInStream& (VirtualInStream::*read)(T&)) {
    // Set before the read, so the caller can delete the element even when the read fails or
    // throws. T() zeroes it: a read that stores nothing leaves 0.
    p = new T();
    return (s.*read)(*p);
}
}  // namespace

VirtualInStream& operator>>(VirtualInStream& s, char*& p) { return readNew(s, p, &VirtualInStream::readChar); }
VirtualInStream& operator>>(VirtualInStream& s, unsigned char*& p) {
    return readNew(s, p, &VirtualInStream::readUChar);
}
VirtualInStream& operator>>(VirtualInStream& s, double*& p) { return readNew(s, p, &VirtualInStream::readDouble); }
VirtualInStream& operator>>(VirtualInStream& s, float*& p) { return readNew(s, p, &VirtualInStream::readFloat); }
VirtualInStream& operator>>(VirtualInStream& s, int*& p) { return readNew(s, p, &VirtualInStream::readInt); }
VirtualInStream& operator>>(VirtualInStream& s, long*& p) { return readNew(s, p, &VirtualInStream::readLong); }
VirtualInStream& operator>>(VirtualInStream& s, short*& p) { return readNew(s, p, &VirtualInStream::readShort); }
VirtualInStream& operator>>(VirtualInStream& s, unsigned int*& p) { return readNew(s, p, &VirtualInStream::readUInt); }
VirtualInStream& operator>>(VirtualInStream& s, unsigned long*& p) {
    return readNew(s, p, &VirtualInStream::readULong);
}
VirtualInStream& operator>>(VirtualInStream& s, unsigned short*& p) {
    return readNew(s, p, &VirtualInStream::readUShort);
}

// The int result keeps the end (-1) distinct from a stored byte 0xFF, which comes back as 255.
int get(VirtualInStream& s) { return s.get(); }

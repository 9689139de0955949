/*
 * Writes and reads a point as bare floats in the order x, y, z, for streams and for BinaryFile;
 * each save and its restore must keep that order.
 */
#include "engine/anim/Point.h"

#include "persistence/BinaryFile.h"
#include "persistence/VirtualStream.h"

void Point::savePoint(VirtualOutStream& s) const {
    s.writeFloat(x);
    s.writeFloat(y);
    s.writeFloat(z);
}

void Point::savePoint(BinaryFile& f) const {
    f.writeFloat(x);
    f.writeFloat(y);
    f.writeFloat(z);
}

void Point::restorePoint(VirtualInStream& s) {
    s.readFloat(x);
    s.readFloat(y);
    s.readFloat(z);
}

void Point::restorePoint(BinaryFile& f) {
    f.readFloat(x);
    f.readFloat(y);
    f.readFloat(z);
}

#include "engine/game/KVBillboardController.h"

#include "persistence/ObjectRecords.h"

#include <cmath>

KVBillboardController& KVBillboardController::operator=(const KVBillboardController& o) {
    if (this == &o) return *this;
    KVTransformController::operator=(o);
    spherical = o.spherical;
    return *this;
}

RWCollectable* KVBillboardController::newInstance() const { return new KVBillboardController(); }
RWCollectable* KVBillboardController::copy() const { return new KVBillboardController(*this); }
ClassId KVBillboardController::classId() const { return kClassId; }
std::uint32_t KVBillboardController::layoutVersion() const { return kLayoutVersion; }
std::uint32_t KVBillboardController::storedSize() const { return 4 + KVTransformController::storedSize() + 4; }

void KVBillboardController::saveContents(VirtualOutStream& s) const {
    insertUnsigned(s, kLayoutVersion);
    KVTransformController::saveContents(s);
    s.writeInt(spherical);
}

void KVBillboardController::saveContents(BinaryFile& f) const {
    insertUnsigned(f, kLayoutVersion);
    KVTransformController::saveContents(f);
    f.writeInt(spherical);
}

// The version is read and ignored.
void KVBillboardController::restoreContents(VirtualInStream& s) {
    unsigned version = 0;
    extractUnsigned(s, version);
    if (!s.good()) return;
    KVTransformController::restoreContents(s);
    if (!s.good()) return;
    int v = 0;
    s.readInt(v);
    if (s.good()) spherical = v;
}

void KVBillboardController::restoreContents(BinaryFile& f) {
    unsigned version = 0;
    extractUnsigned(f, version);
    if (f.atEnd() || f.hasError()) return;
    KVTransformController::restoreContents(f);
    if (f.atEnd() || f.hasError()) return;
    int v = 0;
    if (f.readInt(v)) spherical = v;
}

int KVBillboardController::update(float, const Matrix& parent) {
    matrix.identity();
    Matrix t;
    t.setTranslation(position.value);
    matrix.multiply(matrix, t);
    if (spherical != 0) {
        Matrix turn = parent;
        turn.m[12] = turn.m[13] = turn.m[14] = 0.0f;
        turn.m[15] = 1.0f;
        matrix.multiply(matrix, turn);
    } else {
        const double heading = std::atan2(static_cast<double>(parent.m[8]), static_cast<double>(parent.m[10]));
        matrix.rotateY(static_cast<float>(heading * 57.29577951308232));
    }
    Matrix r;
    rotation.value.toMatrix(r);
    matrix.multiply(matrix, r);
    Matrix s;
    s.zero();
    s.setDiagonal(scale.value);
    matrix.multiply(matrix, s);
    return 1;
}

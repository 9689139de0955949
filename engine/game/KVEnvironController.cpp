#include "engine/game/KVEnvironController.h"

#include "persistence/ObjectRecords.h"

RWCollectable* KVEnvironController::newInstance() const { return new KVEnvironController(); }
RWCollectable* KVEnvironController::copy() const { return new KVEnvironController(*this); }
ClassId KVEnvironController::classId() const { return kClassId; }
std::uint32_t KVEnvironController::layoutVersion() const { return kLayoutVersion; }
std::uint32_t KVEnvironController::storedSize() const { return 4 + KVTransformController::storedSize(); }

void KVEnvironController::saveContents(VirtualOutStream& s) const {
    insertUnsigned(s, kLayoutVersion);
    KVTransformController::saveContents(s);
}

void KVEnvironController::saveContents(BinaryFile& f) const {
    insertUnsigned(f, kLayoutVersion);
    KVTransformController::saveContents(f);
}

// The version is read and ignored.
void KVEnvironController::restoreContents(VirtualInStream& s) {
    unsigned version = 0;
    extractUnsigned(s, version);
    if (!s.good()) return;
    KVTransformController::restoreContents(s);
}

void KVEnvironController::restoreContents(BinaryFile& f) {
    unsigned version = 0;
    extractUnsigned(f, version);
    if (f.atEnd() || f.hasError()) return;
    KVTransformController::restoreContents(f);
}

int KVEnvironController::update(float, const Matrix& parent) {
    Matrix base;
    base.setTranslation(Point(parent.m[12], parent.m[13], parent.m[14]));
    composeFrom(base);
    return 1;
}

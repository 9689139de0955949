#include "engine/anim/KVKeys.h"

#include "engine/anim/RestoreChecks.h"
#include "persistence/ObjectRecords.h"

#include <climits>
#include <cmath>

int compareKeyTimes(float a, float b) {
    const double d = (static_cast<double>(a) - static_cast<double>(b)) * 100.0;
    if (std::isnan(d)) return 0;
    if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(d);  // truncated toward zero
}

// ---- KVPositionKey -------------------------------------------------------------------------

RWCollectable* KVPositionKey::newInstance() const { return new KVPositionKey(); }
RWCollectable* KVPositionKey::copy() const { return new KVPositionKey(*this); }
ClassId KVPositionKey::classId() const { return kClassId; }
std::uint32_t KVPositionKey::layoutVersion() const { return kLayoutVersion; }
std::uint32_t KVPositionKey::storedSize() const { return 4 + RWCollectable::storedSize() + 12 + 4; }

int KVPositionKey::compare(const RWCollectable* other) const {
    const auto* k = dynamic_cast<const KVPositionKey*>(other);
    if (!k) return RWCollectable::compare(other);
    return compareKeyTimes(time, k->time);
}

bool KVPositionKey::isEqual(const RWCollectable* other) const { return compare(other) == 0; }

void KVPositionKey::saveContents(VirtualOutStream& s) const {
    insertUnsigned(s, kLayoutVersion);
    RWCollectable::saveContents(s);
    value.savePoint(s);
    s.writeFloat(time);
}

void KVPositionKey::saveContents(BinaryFile& f) const {
    insertUnsigned(f, kLayoutVersion);
    RWCollectable::saveContents(f);
    value.savePoint(f);
    f.writeFloat(time);
}

// The version is read and not compared.
void KVPositionKey::restoreContents(VirtualInStream& s) {
    unsigned version = 0;
    extractUnsigned(s, version);
    RWCollectable::restoreContents(s);
    value.restorePoint(s);
    s.readFloat(time);
}

void KVPositionKey::restoreContents(BinaryFile& f) {
    unsigned version = 0;
    extractUnsigned(f, version);
    RWCollectable::restoreContents(f);
    value.restorePoint(f);
    f.readFloat(time);
}

// ---- KVRotationKey -------------------------------------------------------------------------

RWCollectable* KVRotationKey::newInstance() const { return new KVRotationKey(); }
RWCollectable* KVRotationKey::copy() const { return new KVRotationKey(*this); }
ClassId KVRotationKey::classId() const { return kClassId; }
std::uint32_t KVRotationKey::layoutVersion() const { return kLayoutVersion; }
std::uint32_t KVRotationKey::storedSize() const {
    SizeScope scope(this);
    return 4 + RWCollectable::storedSize() + value.recordSize() + 4;
}

int KVRotationKey::compare(const RWCollectable* other) const {
    const auto* k = dynamic_cast<const KVRotationKey*>(other);
    if (!k) return RWCollectable::compare(other);
    if (time < k->time) return -1;
    if (time > k->time) return 1;
    return 0;
}

bool KVRotationKey::isEqual(const RWCollectable* other) const { return compare(other) == 0; }

void KVRotationKey::saveContents(VirtualOutStream& s) const {
    insertUnsigned(s, kLayoutVersion);
    RWCollectable::saveContents(s);
    value.saveObject(s);
    s.writeFloat(time);
}

void KVRotationKey::saveContents(BinaryFile& f) const {
    insertUnsigned(f, kLayoutVersion);
    RWCollectable::saveContents(f);
    value.saveObject(f);
    f.writeFloat(time);
}

void KVRotationKey::restoreContents(VirtualInStream& s) {
    unsigned version = 0;
    extractUnsigned(s, version);
    RWCollectable::restoreContents(s);
    restoreObject(s, &value);
    claimEmbedded(value);
    s.readFloat(time);
}

void KVRotationKey::restoreContents(BinaryFile& f) {
    unsigned version = 0;
    extractUnsigned(f, version);
    RWCollectable::restoreContents(f);
    restoreObject(f, &value);
    claimEmbedded(value);
    f.readFloat(time);
}

// ---- KVFloatKey ----------------------------------------------------------------------------

RWCollectable* KVFloatKey::newInstance() const { return new KVFloatKey(); }
RWCollectable* KVFloatKey::copy() const { return new KVFloatKey(*this); }
ClassId KVFloatKey::classId() const { return kClassId; }
std::uint32_t KVFloatKey::layoutVersion() const { return kLayoutVersion; }
std::uint32_t KVFloatKey::storedSize() const { return 4 + RWCollectable::storedSize() + 4 + 4; }

int KVFloatKey::compare(const RWCollectable* other) const {
    const auto* k = dynamic_cast<const KVFloatKey*>(other);
    if (!k) return RWCollectable::compare(other);
    return compareKeyTimes(time, k->time);
}

bool KVFloatKey::isEqual(const RWCollectable* other) const { return compare(other) == 0; }

void KVFloatKey::saveContents(VirtualOutStream& s) const {
    insertUnsigned(s, kLayoutVersion);
    RWCollectable::saveContents(s);
    s.writeFloat(value);
    s.writeFloat(time);
}

void KVFloatKey::saveContents(BinaryFile& f) const {
    insertUnsigned(f, kLayoutVersion);
    RWCollectable::saveContents(f);
    f.writeFloat(value);
    f.writeFloat(time);
}

void KVFloatKey::restoreContents(VirtualInStream& s) {
    unsigned version = 0;
    extractUnsigned(s, version);
    RWCollectable::restoreContents(s);
    s.readFloat(value);
    s.readFloat(time);
}

void KVFloatKey::restoreContents(BinaryFile& f) {
    unsigned version = 0;
    extractUnsigned(f, version);
    RWCollectable::restoreContents(f);
    f.readFloat(value);
    f.readFloat(time);
}

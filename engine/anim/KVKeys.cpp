/*
 * Orders, compares, sizes, saves and restores the three kinds of animation key. A sorted list
 * places keys through compare, so the time alone decides the order and the value plays no part.
 * isEqual follows compare, which makes two keys with different values equal when their times
 * match. saveTo and restoreFrom handle the same fields in the same order, and storedSize has to
 * change together with them.
 */
#include "engine/anim/KVKeys.h"

#include "persistence/RestoreOwnership.h"
#include "persistence/ContentsIo.h"
#include "persistence/ObjectRecords.h"

#include "engine/anim/WholeNumbers.h"

// Subtracts in double, then drops the fraction of a hundredth: 1.0 against 1.5 gives -50, while
// 1.0 against 1.0078125 gives -0.78 and so 0. Keys less than a hundredth apart therefore compare
// equal, and a list sorted this way need not be in exact time order.
int compareKeyTimes(float a, float b) {
    return truncToInt<int>((static_cast<double>(a) - static_cast<double>(b)) * 100.0);
}

// ---- KVPositionKey -------------------------------------------------------------------------

PERSISTENT_CLASS_DEFS(KVPositionKey)
std::uint32_t KVPositionKey::storedSize() const { return 4 + RWCollectable::storedSize() + 12 + 4; }

int KVPositionKey::compare(const RWCollectable* other) const {
    const auto* k = dynamic_cast<const KVPositionKey*>(other);
    // An object of another class, or null, has no key time to compare, so the base class decides.
    if (!k) return RWCollectable::compare(other);
    return compareKeyTimes(time, k->time);
}

bool KVPositionKey::isEqual(const RWCollectable* other) const { return compare(other) == 0; }

template <class Out>
void KVPositionKey::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    value.savePoint(out);
    out.writeFloat(time);
}

// The version is read and not compared.
template <class In>
void KVPositionKey::restoreFrom(In& in) {
    unsigned version = 0;
    // Without a readable version nothing more is read, and value and time keep what they held.
    if (!contentsio::readVersion(in, version, contentsio::KnownVersions::any())) return;
    RWCollectable::restoreContents(in);
    value.restorePoint(in);
    in.readFloat(time);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVPositionKey)

// ---- KVRotationKey -------------------------------------------------------------------------

PERSISTENT_CLASS_DEFS(KVRotationKey)
std::uint32_t KVRotationKey::storedSize() const {
    SizeScope scope(this);
    // The value counts as a whole record here because saveTo writes it with saveObject, not as
    // bare contents.
    return 4 + RWCollectable::storedSize() + value.recordSize() + 4;
}

int KVRotationKey::compare(const RWCollectable* other) const {
    const auto* k = dynamic_cast<const KVRotationKey*>(other);
    if (!k) return RWCollectable::compare(other);
    // Compares the times exactly, unlike the other two keys: 1.0 against 1.0078125 gives -1 here
    // and 0 there. A NaN time fails both tests and ends as equal.
    if (time < k->time) return -1;
    if (time > k->time) return 1;
    return 0;
}

bool KVRotationKey::isEqual(const RWCollectable* other) const { return compare(other) == 0; }

template <class Out>
void KVRotationKey::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    value.saveObject(out);
    out.writeFloat(time);
}

template <class In>
void KVRotationKey::restoreFrom(In& in) {
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, contentsio::KnownVersions::any())) return;
    RWCollectable::restoreContents(in);
    // Reads back the full record that saveObject wrote; restoring bare contents here would misread
    // the record's own data as the quaternion.
    restoreEmbedded(in, value);
    in.readFloat(time);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVRotationKey)

// ---- KVFloatKey ----------------------------------------------------------------------------

PERSISTENT_CLASS_DEFS(KVFloatKey)
std::uint32_t KVFloatKey::storedSize() const { return 4 + RWCollectable::storedSize() + 4 + 4; }

int KVFloatKey::compare(const RWCollectable* other) const {
    const auto* k = dynamic_cast<const KVFloatKey*>(other);
    if (!k) return RWCollectable::compare(other);
    return compareKeyTimes(time, k->time);
}

bool KVFloatKey::isEqual(const RWCollectable* other) const { return compare(other) == 0; }

template <class Out>
void KVFloatKey::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    out.writeFloat(value);
    out.writeFloat(time);
}

template <class In>
void KVFloatKey::restoreFrom(In& in) {
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, contentsio::KnownVersions::any())) return;
    RWCollectable::restoreContents(in);
    in.readFloat(value);
    in.readFloat(time);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVFloatKey)

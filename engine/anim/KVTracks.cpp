#include "engine/anim/KVTracks.h"

#include "engine/anim/RestoreChecks.h"
#include "kit/KitErrors.h"
#include "kit/RWSortedVector.h"
#include "persistence/ObjectRecords.h"

#include <cmath>
#include <new>

namespace {

// Where time t falls among the keys of a track.
enum class Span { None, Before, Exact, Between };

struct Located {
    Span span = Span::None;
    std::size_t i0 = 0;  // Exact: the key whose value is the result; Between: the earlier key
    float u = 0.0f;      // Between: 0..1 from key i0 to key i0 + 1
};

// Shared evaluation rule of the three tracks.
template <class Key>
Located locate(const RWSortedVector* keys, float t, int loop) {
    Located r;
    if (!keys || keys->entries() == 0) return r;
    const std::size_t n = keys->entries();
    auto key = [keys](std::size_t i) { return static_cast<const Key*>((*keys)(i)); };
    const float lastTime = key(n - 1)->time;
    if (loop != 0 && lastTime != 0.0f) t = std::fmod(t, lastTime);
    if (t < key(0)->time) {
        r.span = Span::Before;
        return r;
    }
    r.span = Span::Exact;
    if (n == 1) {
        r.i0 = 0;
        return r;
    }
    for (std::size_t i = 1; i < n; ++i) {
        const Key* k0 = key(i - 1);
        const Key* k1 = key(i);
        if (k0->time <= t && t <= k1->time) {
            const float dt = k1->time - k0->time;
            r.i0 = i - 1;
            if (dt == 0.0f) return r;
            r.span = Span::Between;
            r.u = (t - k0->time) / dt;
            return r;
        }
    }
    r.i0 = n - 1;  // after the last key
    return r;
}

// Reads a track's key list: every element must be a Key, and the track becomes its only owner.
// Elements of another class are taken out and the restore fails; the same check runs when an
// exception leaves the list's restore, so the track never holds a key of another class.
template <class Key, class In>
void restoreKeys(In& in, RWSortedVector*& keys) {
    restoreOwnedListPointer<Key>(in, keys);
}

void destroyKeys(RWSortedVector*& keys) {
    if (!keys) return;
    keys->clearAndDestroy();
    delete keys;
    keys = nullptr;
}

// Creates the list when needed and inserts key; the key is freed when it cannot go in.
int insertInto(RWSortedVector*& keys, RWCollectable* key) {
    if (!key) return 0;
    if (!keys) {
        keys = new (std::nothrow) RWSortedVector(RWSortedVector::defaultCapacity);
        if (!keys) {
            delete key;
            return 0;
        }
    }
    RWCollectable* held = nullptr;
    try {
        held = keys->insert(key);
    } catch (const std::bad_alloc&) {
        held = nullptr;
    }
    if (held != key) {
        delete key;
        return 0;
    }
    return 1;
}

void compact(RWSortedVector* keys) {
    if (keys) keys->resize(keys->entries());
}

template <class Key>
float lastKeyTime(const RWSortedVector* keys) {
    if (!keys || keys->entries() == 0) return 0.0f;
    return static_cast<const Key*>(keys->last())->time;
}

template <class Track, class Key>
void copyKeysFrom(Track& dst, const RWSortedVector* src) {
    dst.clearKeys();
    if (!src) return;
    for (std::size_t i = 0; i < src->entries(); ++i) {
        dst.insertKey(static_cast<Key*>(static_cast<const Key*>((*src)(i))->copy()));
    }
}

}  // namespace

// ---- KVAnimatedPoint -----------------------------------------------------------------------

KVAnimatedPoint::KVAnimatedPoint(const KVAnimatedPoint& o) : RWCollectable(o), value(o.value) {
    copyKeysFrom<KVAnimatedPoint, KVPositionKey>(*this, o.keys);
}

KVAnimatedPoint& KVAnimatedPoint::operator=(const KVAnimatedPoint& o) {
    if (this == &o) return *this;
    value = o.value;
    copyKeysFrom<KVAnimatedPoint, KVPositionKey>(*this, o.keys);
    return *this;
}

KVAnimatedPoint::~KVAnimatedPoint() { clearKeys(); }

RWCollectable* KVAnimatedPoint::newInstance() const { return new KVAnimatedPoint(); }
RWCollectable* KVAnimatedPoint::copy() const { return new KVAnimatedPoint(*this); }
ClassId KVAnimatedPoint::classId() const { return kClassId; }
std::uint32_t KVAnimatedPoint::layoutVersion() const { return kLayoutVersion; }

std::uint32_t KVAnimatedPoint::storedSize() const {
    SizeScope scope(this);
    return 4 + RWCollectable::storedSize() + 12 + recordSizeOf(keys);
}

void KVAnimatedPoint::saveContents(VirtualOutStream& s) const {
    insertUnsigned(s, kLayoutVersion);
    RWCollectable::saveContents(s);
    value.savePoint(s);
    savePointer(s, keys);
}

void KVAnimatedPoint::saveContents(BinaryFile& f) const {
    insertUnsigned(f, kLayoutVersion);
    RWCollectable::saveContents(f);
    value.savePoint(f);
    savePointer(f, keys);
}

void KVAnimatedPoint::restoreContents(VirtualInStream& s) {
    clearKeys();
    unsigned version = 0;  // read and not compared
    extractUnsigned(s, version);
    RWCollectable::restoreContents(s);
    value.restorePoint(s);
    if (!s.good()) return;
    restoreKeys<KVPositionKey>(s, keys);
}

void KVAnimatedPoint::restoreContents(BinaryFile& f) {
    clearKeys();
    unsigned version = 0;
    extractUnsigned(f, version);
    RWCollectable::restoreContents(f);
    value.restorePoint(f);
    if (f.atEnd() || f.hasError()) return;
    restoreKeys<KVPositionKey>(f, keys);
}

void KVAnimatedPoint::compactKeys() { compact(keys); }
int KVAnimatedPoint::hasKeys() const { return keys ? 1 : 0; }
void KVAnimatedPoint::clearKeys() { destroyKeys(keys); }
float KVAnimatedPoint::duration() const { return lastKeyTime<KVPositionKey>(keys); }
std::size_t KVAnimatedPoint::keyCount() const { return keys ? keys->entries() : 0; }
KVPositionKey* KVAnimatedPoint::keyAt(std::size_t i) const { return static_cast<KVPositionKey*>(keys->at(i)); }

int KVAnimatedPoint::evaluate(Point& out, float t, int loop) const {
    const Located at = locate<KVPositionKey>(keys, t, loop);
    switch (at.span) {
        case Span::None:
            return 0;
        case Span::Before:
            return 1;
        case Span::Exact:
            out = keyAt(at.i0)->value;
            return 1;
        case Span::Between: {
            const Point& a = keyAt(at.i0)->value;
            const Point& b = keyAt(at.i0 + 1)->value;
            out = Point(a.x + at.u * (b.x - a.x), a.y + at.u * (b.y - a.y), a.z + at.u * (b.z - a.z));
            return 1;
        }
    }
    return 0;
}

void KVAnimatedPoint::update(float t, int loop) {
    Point p(0.0f, 0.0f, 0.0f);
    if (evaluate(p, t, loop)) value = p;
}

int KVAnimatedPoint::insertKey(KVPositionKey* key) { return insertInto(keys, key); }

int KVAnimatedPoint::addKey(const Point& p, float time) {
    if (!keys) {
        keys = new (std::nothrow) RWSortedVector(RWSortedVector::defaultCapacity);
        if (!keys) return 0;
    }
    return insertKey(new KVPositionKey(p, time));
}

void KVAnimatedPoint::scaleKeys(const Point& s) {
    for (std::size_t i = 0; i < keyCount(); ++i) {
        Point& v = keyAt(i)->value;
        v = Point(v.x * s.x, v.y * s.y, v.z * s.z);
    }
    value = Point(value.x * s.x, value.y * s.y, value.z * s.z);
}

void KVAnimatedPoint::translateKeys(const Point& d) {
    for (std::size_t i = 0; i < keyCount(); ++i) {
        Point& v = keyAt(i)->value;
        v = v + d;
    }
    value = value + d;
}

// ---- KVAnimatedQuat ------------------------------------------------------------------------

KVAnimatedQuat::KVAnimatedQuat(const KVAnimatedQuat& o) : RWCollectable(o), value(o.value) {
    copyKeysFrom<KVAnimatedQuat, KVRotationKey>(*this, o.keys);
}

KVAnimatedQuat& KVAnimatedQuat::operator=(const KVAnimatedQuat& o) {
    if (this == &o) return *this;
    value = o.value;
    copyKeysFrom<KVAnimatedQuat, KVRotationKey>(*this, o.keys);
    return *this;
}

KVAnimatedQuat::~KVAnimatedQuat() { clearKeys(); }

RWCollectable* KVAnimatedQuat::newInstance() const { return new KVAnimatedQuat(); }
RWCollectable* KVAnimatedQuat::copy() const { return new KVAnimatedQuat(*this); }
ClassId KVAnimatedQuat::classId() const { return kClassId; }
std::uint32_t KVAnimatedQuat::layoutVersion() const { return kLayoutVersion; }

std::uint32_t KVAnimatedQuat::storedSize() const {
    SizeScope scope(this);
    return 4 + RWCollectable::storedSize() + value.storedSize() + recordSizeOf(keys);
}

// The quaternion's contents are stored inline, without a record of their own.
void KVAnimatedQuat::saveContents(VirtualOutStream& s) const {
    insertUnsigned(s, kLayoutVersion);
    RWCollectable::saveContents(s);
    value.saveContents(s);
    savePointer(s, keys);
}

void KVAnimatedQuat::saveContents(BinaryFile& f) const {
    insertUnsigned(f, kLayoutVersion);
    RWCollectable::saveContents(f);
    value.saveContents(f);
    savePointer(f, keys);
}

void KVAnimatedQuat::restoreContents(VirtualInStream& s) {
    clearKeys();
    unsigned version = 0;
    extractUnsigned(s, version);
    RWCollectable::restoreContents(s);
    value.restoreContents(s);
    if (!s.good()) return;
    restoreKeys<KVRotationKey>(s, keys);
}

void KVAnimatedQuat::restoreContents(BinaryFile& f) {
    clearKeys();
    unsigned version = 0;
    extractUnsigned(f, version);
    RWCollectable::restoreContents(f);
    value.restoreContents(f);
    if (f.atEnd() || f.hasError()) return;
    restoreKeys<KVRotationKey>(f, keys);
}

void KVAnimatedQuat::compactKeys() { compact(keys); }
int KVAnimatedQuat::hasKeys() const { return keys ? 1 : 0; }
void KVAnimatedQuat::clearKeys() { destroyKeys(keys); }
float KVAnimatedQuat::duration() const { return lastKeyTime<KVRotationKey>(keys); }
std::size_t KVAnimatedQuat::keyCount() const { return keys ? keys->entries() : 0; }
KVRotationKey* KVAnimatedQuat::keyAt(std::size_t i) const { return static_cast<KVRotationKey*>(keys->at(i)); }

int KVAnimatedQuat::evaluate(KVQuat& out, float t, int loop) const {
    const Located at = locate<KVRotationKey>(keys, t, loop);
    switch (at.span) {
        case Span::None:
            return 0;
        case Span::Before:
            return 1;
        case Span::Exact:
            out = keyAt(at.i0)->value;
            return 1;
        case Span::Between:
            out = KVQuat::slerp(at.u, keyAt(at.i0)->value, keyAt(at.i0 + 1)->value);
            return 1;
    }
    return 0;
}

void KVAnimatedQuat::update(float t, int loop) {
    KVQuat q;
    if (evaluate(q, t, loop)) value = q;
}

void KVAnimatedQuat::rotateKeys(const KVQuat& r) {
    value = value * r;
    for (std::size_t i = 0; i < keyCount(); ++i) {
        KVQuat& v = keyAt(i)->value;
        v = v * r;
    }
}

int KVAnimatedQuat::insertKey(KVRotationKey* key) { return insertInto(keys, key); }

int KVAnimatedQuat::addKey(const KVQuat& q, float time) { return insertKey(new KVRotationKey(q, time)); }

void KVAnimatedQuat::fixSigns() {
    if (keyCount() < 2) return;
    const KVRotationKey* reference = keyAt(0);
    for (std::size_t i = 1; i < keyCount(); ++i) {
        KVRotationKey* k = keyAt(i);
        if (dot(reference->value, k->value) < 0.0) {
            k->value = -k->value;
            reference = k;
        }
    }
}

// ---- KVAnimatedFloat -----------------------------------------------------------------------

KVAnimatedFloat::KVAnimatedFloat(const KVAnimatedFloat& o)
    : RWCollectable(o), interpolate(o.interpolate), value(o.value) {
    copyKeysFrom<KVAnimatedFloat, KVFloatKey>(*this, o.keys);
}

KVAnimatedFloat& KVAnimatedFloat::operator=(const KVAnimatedFloat& o) {
    if (this == &o) return *this;
    value = o.value;
    copyKeysFrom<KVAnimatedFloat, KVFloatKey>(*this, o.keys);
    return *this;
}

KVAnimatedFloat::~KVAnimatedFloat() { clearKeys(); }

RWCollectable* KVAnimatedFloat::newInstance() const { return new KVAnimatedFloat(); }
RWCollectable* KVAnimatedFloat::copy() const { return new KVAnimatedFloat(*this); }
ClassId KVAnimatedFloat::classId() const { return kClassId; }
std::uint32_t KVAnimatedFloat::layoutVersion() const { return kLayoutVersion; }

std::uint32_t KVAnimatedFloat::storedSize() const {
    SizeScope scope(this);
    return 4 + RWCollectable::storedSize() + 4 + recordSizeOf(keys);
}

void KVAnimatedFloat::saveContents(VirtualOutStream& s) const {
    insertUnsigned(s, kLayoutVersion);
    RWCollectable::saveContents(s);
    s.writeFloat(value);
    savePointer(s, keys);
}

void KVAnimatedFloat::saveContents(BinaryFile& f) const {
    insertUnsigned(f, kLayoutVersion);
    RWCollectable::saveContents(f);
    f.writeFloat(value);
    savePointer(f, keys);
}

void KVAnimatedFloat::restoreContents(VirtualInStream& s) {
    clearKeys();
    unsigned version = 0;
    extractUnsigned(s, version);
    RWCollectable::restoreContents(s);
    s.readFloat(value);
    if (!s.good()) return;
    restoreKeys<KVFloatKey>(s, keys);
}

void KVAnimatedFloat::restoreContents(BinaryFile& f) {
    clearKeys();
    unsigned version = 0;
    extractUnsigned(f, version);
    RWCollectable::restoreContents(f);
    f.readFloat(value);
    if (f.atEnd() || f.hasError()) return;
    restoreKeys<KVFloatKey>(f, keys);
}

void KVAnimatedFloat::compactKeys() { compact(keys); }
void KVAnimatedFloat::setInterpolate(int on) { interpolate = on; }
int KVAnimatedFloat::hasKeys() const { return keys ? 1 : 0; }
void KVAnimatedFloat::clearKeys() { destroyKeys(keys); }
float KVAnimatedFloat::duration() const { return lastKeyTime<KVFloatKey>(keys); }
std::size_t KVAnimatedFloat::keyCount() const { return keys ? keys->entries() : 0; }
KVFloatKey* KVAnimatedFloat::keyAt(std::size_t i) const { return static_cast<KVFloatKey*>(keys->at(i)); }

int KVAnimatedFloat::insertKey(KVFloatKey* key) { return insertInto(keys, key); }

int KVAnimatedFloat::addKey(float v, float time) {
    if (!keys) {
        keys = new (std::nothrow) RWSortedVector(RWSortedVector::defaultCapacity);
        if (!keys) return 0;
    }
    if (keys->entries() > 0 && static_cast<const KVFloatKey*>(keys->last())->value == v) return 0;
    return insertKey(new KVFloatKey(v, time));
}

void KVAnimatedFloat::evaluate(float t, int loop) {
    const Located at = locate<KVFloatKey>(keys, t, loop);
    switch (at.span) {
        case Span::None:
        case Span::Before:
            return;
        case Span::Exact:
            value = keyAt(at.i0)->value;
            return;
        case Span::Between: {
            const float a = keyAt(at.i0)->value;
            if (interpolate == 0) {
                value = a;
                return;
            }
            const float b = keyAt(at.i0 + 1)->value;
            value = a + at.u * (b - a);
            return;
        }
    }
}

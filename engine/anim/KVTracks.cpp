#include "engine/anim/KVTracks.h"

#include "engine/anim/FrameWork.h"
#include "engine/anim/RestoreChecks.h"
#include "kit/KitErrors.h"
#include "kit/RWSortedVector.h"
#include "persistence/ContentsIo.h"
#include "persistence/ObjectRecords.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

// Where time t falls among the keys of a track.
enum class Span { None, Before, Exact, Between };

struct Located {
    Span span = Span::None;
    std::size_t i0 = 0;  // Exact: the key whose value is the result; Between: the earlier key
    float u = 0.0f;      // Between: 0..1 from key i0 to key i0 + 1
};

using KeyIndex = timesearch::ListIndex<timesearch::Spans>;

// Shared evaluation rule of the three tracks. The first segment of two keys around t is the walk's
// (the keys may stand out of time order): searched through the track's index.
template <class Key>
Located locate(const RWSortedVector* keys, KeyIndex& index, float t, int loop) {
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
    std::size_t i = timesearch::npos;
    const timesearch::Spans* spans = index.of(keys, [&] {
        std::vector<float> times(n);
        for (std::size_t k = 0; k < n; ++k) times[k] = key(k)->time;
        return timesearch::Spans(times);
    });
    if (spans) {
        i = spans->first(t);
    } else {
        for (std::size_t k = 1; k < n && i == timesearch::npos; ++k) {
            ++frameTally.steps;
            if (key(k - 1)->time <= t && t <= key(k)->time) i = k;
        }
    }
    if (i == timesearch::npos) {
        r.i0 = n - 1;  // after the last key
        return r;
    }
    const Key* k0 = key(i - 1);
    const Key* k1 = key(i);
    const float dt = k1->time - k0->time;
    r.i0 = i - 1;
    if (dt == 0.0f) return r;
    r.span = Span::Between;
    r.u = (t - k0->time) / dt;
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

// The current value of a track, stored inline: a point as three f32, a rotation as the
// quaternion's contents (without a record of their own), a number as one f32.
template <class Out>
void saveValue(Out& out, const Point& v) { v.savePoint(out); }
template <class Out>
void saveValue(Out& out, const KVQuat& v) { v.saveContents(out); }
template <class Out>
void saveValue(Out& out, float v) { out.writeFloat(v); }
template <class In>
void restoreValue(In& in, Point& v) { v.restorePoint(in); }
template <class In>
void restoreValue(In& in, KVQuat& v) { v.restoreContents(in); }
template <class In>
void restoreValue(In& in, float& v) { in.readFloat(v); }

// The stored form shared by the three tracks: u32 version, the base part, the current value, the
// key list as a pointer record.
template <class Track, class Out>
void saveTrack(const Track& t, Out& out) {
    insertUnsigned(out, Track::kLayoutVersion);
    t.RWCollectable::saveContents(out);
    saveValue(out, t.value);
    savePointer(out, t.keys);
}

// Reads what saveTrack writes; the version is read and not compared. The old keys go first.
template <class Key, class Track, class In>
void restoreTrack(Track& t, In& in) {
    t.clearKeys();
    unsigned version = 0;
    extractUnsigned(in, version);
    t.RWCollectable::restoreContents(in);
    restoreValue(in, t.value);
    if (!contentsio::ok(in)) return;
    restoreKeys<Key>(in, t.keys);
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

PERSISTENT_CLASS_DEFS(KVAnimatedPoint)

std::uint32_t KVAnimatedPoint::storedSize() const {
    SizeScope scope(this);
    return 4 + RWCollectable::storedSize() + 12 + recordSizeOf(keys);
}

template <class Out>
void KVAnimatedPoint::saveTo(Out& out) const {
    saveTrack(*this, out);
}

template <class In>
void KVAnimatedPoint::restoreFrom(In& in) {
    restoreTrack<KVPositionKey>(*this, in);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVAnimatedPoint)

void KVAnimatedPoint::compactKeys() { compact(keys); }
int KVAnimatedPoint::hasKeys() const { return keys ? 1 : 0; }
void KVAnimatedPoint::clearKeys() {
    keyIndex_.forget();
    destroyKeys(keys);
}
float KVAnimatedPoint::duration() const { return lastKeyTime<KVPositionKey>(keys); }
std::size_t KVAnimatedPoint::keyCount() const { return keys ? keys->entries() : 0; }
KVPositionKey* KVAnimatedPoint::keyAt(std::size_t i) const { return static_cast<KVPositionKey*>(keys->at(i)); }

int KVAnimatedPoint::evaluate(Point& out, float t, int loop) const {
    const Located at = locate<KVPositionKey>(keys, keyIndex_, t, loop);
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

PERSISTENT_CLASS_DEFS(KVAnimatedQuat)

std::uint32_t KVAnimatedQuat::storedSize() const {
    SizeScope scope(this);
    return 4 + RWCollectable::storedSize() + value.storedSize() + recordSizeOf(keys);
}

template <class Out>
void KVAnimatedQuat::saveTo(Out& out) const {
    saveTrack(*this, out);
}

template <class In>
void KVAnimatedQuat::restoreFrom(In& in) {
    restoreTrack<KVRotationKey>(*this, in);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVAnimatedQuat)

void KVAnimatedQuat::compactKeys() { compact(keys); }
int KVAnimatedQuat::hasKeys() const { return keys ? 1 : 0; }
void KVAnimatedQuat::clearKeys() {
    keyIndex_.forget();
    destroyKeys(keys);
}
float KVAnimatedQuat::duration() const { return lastKeyTime<KVRotationKey>(keys); }
std::size_t KVAnimatedQuat::keyCount() const { return keys ? keys->entries() : 0; }
KVRotationKey* KVAnimatedQuat::keyAt(std::size_t i) const { return static_cast<KVRotationKey*>(keys->at(i)); }

int KVAnimatedQuat::evaluate(KVQuat& out, float t, int loop) const {
    const Located at = locate<KVRotationKey>(keys, keyIndex_, t, loop);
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

PERSISTENT_CLASS_DEFS(KVAnimatedFloat)

std::uint32_t KVAnimatedFloat::storedSize() const {
    SizeScope scope(this);
    return 4 + RWCollectable::storedSize() + 4 + recordSizeOf(keys);
}

template <class Out>
void KVAnimatedFloat::saveTo(Out& out) const {
    saveTrack(*this, out);
}

template <class In>
void KVAnimatedFloat::restoreFrom(In& in) {
    restoreTrack<KVFloatKey>(*this, in);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVAnimatedFloat)

void KVAnimatedFloat::compactKeys() { compact(keys); }
void KVAnimatedFloat::setInterpolate(int on) { interpolate = on; }
int KVAnimatedFloat::hasKeys() const { return keys ? 1 : 0; }
void KVAnimatedFloat::clearKeys() {
    keyIndex_.forget();
    destroyKeys(keys);
}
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
    const Located at = locate<KVFloatKey>(keys, keyIndex_, t, loop);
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

/*
 * Evaluates, edits, copies and stores tracks of timed values. locate turns a time into a Located:
 * no keys, before the first key, one key, or a pair with a fraction. evaluateKeys turns that into
 * a value with the blend its caller passes. Insertions go through insertInto, which takes over the
 * key whether or not it succeeds. Destruction, assignment and restoring all release the old keys
 * through clearKeys, which also drops the search index.
 */
#include "engine/anim/KVTracks.h"

#include "engine/anim/FrameWork.h"
#include "persistence/RestoreOwnership.h"
#include "kit/KitErrors.h"
#include "kit/RWSortedVector.h"
#include "persistence/ContentsIo.h"
#include "persistence/ObjectRecords.h"
#include "persistence/OwnedParts.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

// Where time t falls among the keys of a track.
enum class Span { None, Before, Exact, Between };

// The answer of locate. i0 has a meaning only for Exact and Between, u only for Between.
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
    // Wraps t into the track's length: with the last key at 3, t = 7 becomes 1 and t = 3 becomes
    // 0. A negative t stays negative. A last time of 0 is left out because fmod by 0 gives NaN.
    if (loop != 0 && lastTime != 0.0f) t = std::fmod(t, lastTime);
    if (t < key(0)->time) {
        r.span = Span::Before;
        return r;
    }
    // Exact is the default from here on; only a pair of keys with different times turns it into
    // Between.
    r.span = Span::Exact;
    if (n == 1) {
        r.i0 = 0;
        return r;
    }
    std::size_t i = timesearch::npos;
    // The callback copies the key times in list order, so position k in the index is key k of the
    // list.
    const timesearch::Spans* spans = index.of(keys, [&] {
        std::vector<float> times(n);
        for (std::size_t k = 0; k < n; ++k) times[k] = key(k)->time;
        return timesearch::Spans(times);
    });
    if (spans) {
        i = spans->first(t);
    } else {
        // Without an index the segments are walked in order, each one counted as a step of the
        // frame. i is the later key of the first segment that holds t. Both ends count: with keys
        // at 0, 1 and 2, t = 1 picks the segment 0 to 1, and u becomes 1.
        for (std::size_t k = 1; k < n && i == timesearch::npos; ++k) {
            ++frameTally.steps;
            if (key(k - 1)->time <= t && t <= key(k)->time) i = k;
        }
    }
    // No segment holds t: the last key's value is used.
    if (i == timesearch::npos) {
        r.i0 = n - 1;  // after the last key
        return r;
    }
    const Key* k0 = key(i - 1);
    const Key* k1 = key(i);
    const float dt = k1->time - k0->time;
    r.i0 = i - 1;
    // Two keys at the same time leave no span to divide by; the earlier one is the result.
    if (dt == 0.0f) return r;
    r.span = Span::Between;
    // With keys at 2 and 4, t = 2.5 gives 0.5 / 2 = 0.25.
    r.u = (t - k0->time) / dt;
    return r;
}

// Creates the list when needed and inserts key; the key is freed when it cannot go in.
int insertInto(RWSortedVector*& keys, RWCollectable* key) {
    // A null key is refused before a list is created for it.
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
    // Covers a thrown bad_alloc as well as an insert that did not hand back this key. The list
    // does not hold it then, so it is freed here, and callers must not touch a key after passing
    // it in.
    if (held != key) {
        delete key;
        return 0;
    }
    return 1;
}

// The current value of a track, stored inline: a point as three f32, a rotation as the
// quaternion's contents (without a record of their own), a number as one f32.
template <class Out>
void saveValue(Out& out, const Point& v) {
    v.savePoint(out);
}
template <class Out>
void saveValue(Out& out, const KVQuat& v) {
    v.saveContents(out);
}
template <class Out>
void saveValue(Out& out, float v) {
    out.writeFloat(v);
}
template <class In>
void restoreValue(In& in, Point& v) {
    v.restorePoint(in);
}
template <class In>
void restoreValue(In& in, KVQuat& v) {
    // The track stores its quaternion as bare contents, unlike KVRotationKey, whose value has a
    // record of its own; the two must not be swapped.
    v.restoreContents(in);
}
template <class In>
void restoreValue(In& in, float& v) {
    in.readFloat(v);
}
std::uint32_t storedValueSize(const Point&) { return 12; }
std::uint32_t storedValueSize(const KVQuat& v) { return v.storedSize(); }
std::uint32_t storedValueSize(float) { return 4; }

Point lerp(const Point& a, const Point& b, float u) {
    return Point(a.x + u * (b.x - a.x), a.y + u * (b.y - a.y), a.z + u * (b.z - a.z));
}

}  // namespace

// ---- what the three tracks share -------------------------------------------------------------

template <class Key, class Value>
KVTrack<Key, Value>::KVTrack(const KVTrack& o) : RWCollectable(o), value(o.value) {
    *this = o;
}

template <class Key, class Value>
KVTrack<Key, Value>& KVTrack<Key, Value>::operator=(const KVTrack& o) {
    // Without this test clearKeys would destroy the keys about to be copied.
    if (this == &o) return *this;
    value = o.value;
    clearKeys();
    if (!o.keys) return *this;
    // The copies go through insertKey, which creates the list at the first one. Assigning from a
    // track with an empty list therefore leaves this one with no list at all.
    for (std::size_t i = 0; i < o.keys->entries(); ++i)
        insertKey(static_cast<Key*>(static_cast<const Key*>((*o.keys)(i))->copy()));
    return *this;
}

template <class Key, class Value>
KVTrack<Key, Value>::~KVTrack() {
    clearKeys();
}

template <class Key, class Value>
std::uint32_t KVTrack<Key, Value>::storedSize() const {
    SizeScope scope(this);
    // Adds up what saveTo writes: version, base part, inline value, and the record of the key
    // list.
    return 4 + RWCollectable::storedSize() + storedValueSize(value) + recordSizeOf(keys);
}

template <class Key, class Value>
template <class Out>
void KVTrack<Key, Value>::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    saveValue(out, value);
    savePointer(out, keys);
}

// The old keys go first. Every element of the list read must be a Key, and the track becomes its
// only owner: elements of another class are taken out and the restore fails; the same check runs
// when an exception leaves the list's restore, so the track never holds a key of another class.
template <class Key, class Value>
template <class In>
void KVTrack<Key, Value>::restoreFrom(In& in) {
    clearKeys();
    unsigned version = 0;
    // The old keys are already gone, so a failure from here on does not bring them back.
    if (!contentsio::readVersion(in, version, contentsio::KnownVersions::any())) return;
    RWCollectable::restoreContents(in);
    restoreValue(in, value);
    // After a failed read of the value the stream is not at the key list, so the list is not
    // attempted.
    if (!contentsio::ok(in)) return;
    restoreOwnedListPointer<Key>(in, keys);
}

template <class Key, class Value>
void KVTrack<Key, Value>::restoreContents(VirtualInStream& s) {
    restoreFrom(s);
}
template <class Key, class Value>
void KVTrack<Key, Value>::restoreContents(BinaryFile& f) {
    restoreFrom(f);
}
template <class Key, class Value>
void KVTrack<Key, Value>::saveContents(VirtualOutStream& s) const {
    saveTo(s);
}
template <class Key, class Value>
void KVTrack<Key, Value>::saveContents(BinaryFile& f) const {
    saveTo(f);
}

template <class Key, class Value>
void KVTrack<Key, Value>::compactKeys() {
    if (keys) keys->resize(keys->entries());
}

template <class Key, class Value>
int KVTrack<Key, Value>::hasKeys() const {
    return keys ? 1 : 0;
}

template <class Key, class Value>
void KVTrack<Key, Value>::clearKeys() {
    // The index was built from this list, so it is dropped before the list is freed.
    keyIndex_.forget();
    if (!keys) return;
    keys->clearAndDestroy();
    delete keys;
    // Later calls test this pointer; null lets insertKey start a new list and keeps the destructor
    // from freeing twice.
    keys = nullptr;
}

template <class Key, class Value>
float KVTrack<Key, Value>::duration() const {
    if (!keys || keys->entries() == 0) return 0.0f;
    return static_cast<const Key*>(keys->last())->time;
}

template <class Key, class Value>
int KVTrack<Key, Value>::insertKey(Key* key) {
    return insertInto(keys, key);
}

template <class Key, class Value>
std::size_t KVTrack<Key, Value>::keyCount() const {
    return keys ? keys->entries() : 0;
}

template <class Key, class Value>
Key* KVTrack<Key, Value>::keyAt(std::size_t i) const {
    // The track must have a list and i must be below keyCount(). Loops up to keyCount() meet both,
    // as the count is 0 without a list.
    return static_cast<Key*>(keys->at(i));
}

template <class Key, class Value>
bool KVTrack<Key, Value>::makeKeyList() {
    if (!keys) keys = new (std::nothrow) RWSortedVector(RWSortedVector::defaultCapacity);
    return keys != nullptr;
}

template <class Key, class Value>
template <class Blend>
int KVTrack<Key, Value>::evaluateKeys(Value& out, float t, int loop, bool stepped, const Blend& blend) const {
    const Located at = locate<Key>(keys, keyIndex_, t, loop);
    switch (at.span) {
    case Span::None:
        return 0;
    case Span::Before:
        // out is not written, so before the first key the caller's starting value is the result.
        return 1;
    case Span::Exact:
        out = keyAt(at.i0)->value;
        return 1;
    case Span::Between:
        // i0 + 1 exists here, because locate reports Between only for two neighbouring keys.
        out = stepped ? keyAt(at.i0)->value : blend(keyAt(at.i0)->value, keyAt(at.i0 + 1)->value, at.u);
        return 1;
    }
    return 0;
}

template <class Key, class Value>
void KVTrack<Key, Value>::ownedParts(OwnedParts& parts) const {
    parts.ownedListPointer<Key>(keys, "keys");
}

// The member bodies are in this file only, and the header declares these instantiations extern. A
// further kind of track needs its own line here.
template class KVTrack<KVPositionKey, Point>;
template class KVTrack<KVRotationKey, KVQuat>;
template class KVTrack<KVFloatKey, float>;

// ---- KVAnimatedPoint -----------------------------------------------------------------------

PERSISTENT_CLASS_DEFS(KVAnimatedPoint)

int KVAnimatedPoint::evaluate(Point& out, float t, int loop) const { return evaluateKeys(out, t, loop, false, lerp); }

void KVAnimatedPoint::update(float t, int loop) {
    // The starting value matters: before the first key evaluate returns 1 without writing p, and
    // value becomes this zero point.
    Point p(0.0f, 0.0f, 0.0f);
    if (evaluate(p, t, loop)) value = p;
}

int KVAnimatedPoint::addKey(const Point& p, float time) {
    // Tried first, so no key is allocated when there is no list to hold it.
    if (!makeKeyList()) return 0;
    return insertKey(new KVPositionKey(p, time));
}

void KVAnimatedPoint::scaleKeys(const Point& s) {
    // Changes values only; the times, and with them the order and the search index, stay valid.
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

PERSISTENT_CLASS_DEFS(KVAnimatedQuat)

int KVAnimatedQuat::evaluate(KVQuat& out, float t, int loop) const {
    return evaluateKeys(out, t, loop, false,
                        [](const KVQuat& a, const KVQuat& b, float u) { return KVQuat::slerp(u, a, b); });
}

void KVAnimatedQuat::update(float t, int loop) {
    // Starts as the identity, which is what value becomes before the first key.
    KVQuat q;
    if (evaluate(q, t, loop)) value = q;
}

void KVAnimatedQuat::rotateKeys(const KVQuat& r) {
    // The factors do not commute, so r has to stay on the right. It is read again for each key and
    // must not refer to this track's value or to one of its keys, which change along the way.
    value = value * r;
    for (std::size_t i = 0; i < keyCount(); ++i) {
        KVQuat& v = keyAt(i)->value;
        v = v * r;
    }
}

int KVAnimatedQuat::addKey(const KVQuat& q, float time) { return insertKey(new KVRotationKey(q, time)); }

void KVAnimatedQuat::fixSigns() {
    if (keyCount() < 2) return;
    const KVRotationKey* reference = keyAt(0);
    for (std::size_t i = 1; i < keyCount(); ++i) {
        KVRotationKey* k = keyAt(i);
        // A negative dot product means slerp would turn the long way round. Negating the key keeps
        // its rotation and moves it to the near side: w = 1 against w = -0.9 gives -0.9, and the
        // key becomes 0.9.
        if (dot(reference->value, k->value) < 0.0) {
            k->value = -k->value;
            // Only a negated key becomes the reference. Keys that pass are compared with it, not
            // with their direct neighbours.
            reference = k;
        }
    }
}

// ---- KVAnimatedFloat -----------------------------------------------------------------------

PERSISTENT_CLASS_DEFS(KVAnimatedFloat)

KVAnimatedFloat& KVAnimatedFloat::operator=(const KVAnimatedFloat& o) {
    // Only the shared part is assigned; interpolate keeps this track's setting.
    KVTrack::operator=(o);
    return *this;
}

void KVAnimatedFloat::setInterpolate(int on) { interpolate = on; }

int KVAnimatedFloat::addKey(float v, float time) {
    // The list must exist before its last key can be looked at.
    if (!makeKeyList()) return 0;
    // The time plays no part: after 2 at time 1, adding 2 at time 3 is refused and duration()
    // stays 1.
    if (keys->entries() > 0 && static_cast<const KVFloatKey*>(keys->last())->value == v) return 0;
    return insertKey(new KVFloatKey(v, time));
}

void KVAnimatedFloat::evaluate(float t, int loop) {
    // Writes straight into value, so it survives when there are no keys or t lies before the first
    // one. Any nonzero interpolate blends linearly.
    evaluateKeys(value, t, loop, interpolate == 0, [](float a, float b, float u) { return a + u * (b - a); });
}

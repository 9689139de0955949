// Animation tracks: a current value and an owned, time-ordered list of keys. Evaluating a track at
// time t interpolates between the two keys around t (linearly for points and numbers, spherically
// for rotations), optionally looping over the track's length.
//
// Every track owns its key list and the keys in it; copies and assignment copy the keys. The keys
// around a time are found by a search (TimeSearch.h); a key's time is not changed while it is in
// a list.
#pragma once

#include "engine/anim/KVKeys.h"
#include "engine/anim/KVQuat.h"
#include "engine/anim/Point.h"
#include "engine/anim/TimeSearch.h"
#include "persistence/RWCollectable.h"

#include <cstddef>
#include <cstdint>

class OwnedParts;
class RWSortedVector;

// What the three tracks share: the current value, the owned key list (keys of class Key, each
// holding a Value and a time) with its search index, copying, the list operations and the stored
// form (u32 version 100, read and not compared; the base part; the value inline; the key list as a
// pointer record). Each track adds how it evaluates and what else it does with its keys.
template <class Key, class Value>
class KVTrack : public RWCollectable {
public:
    static constexpr std::uint32_t kLayoutVersion = 100;

    Value value;
    RWSortedVector* keys = nullptr;  // owned; null until the first key arrives

    ~KVTrack() override;

    PERSISTENT_CONTENTS_DECLS
    // What the object owns and borrows, for the ownership check (persistence/OwnedParts.h).
    void ownedParts(OwnedParts& parts) const;

    // Shrinks the key list's storage to its number of entries.
    virtual void compactKeys();
    // 1 when the track owns a key list (even an empty one).
    virtual int hasKeys() const;
    // Destroys every key and the list.
    virtual void clearKeys();
    // Time of the last key; 0 without keys.
    virtual float duration() const;

    // Takes the key (deleted again when it cannot be inserted); 1 when inserted.
    int insertKey(Key* key);
    std::size_t keyCount() const;
    Key* keyAt(std::size_t i) const;

protected:
    explicit KVTrack(const Value& initial) : value(initial) {}
    // Copies value and a copy of each key.
    KVTrack(const KVTrack& o);
    // Copies value and a copy of each key; assigning a track to itself changes nothing.
    KVTrack& operator=(const KVTrack& o);

    // The value of the keys at t into out: 0 without keys (out untouched), 1 otherwise (out
    // untouched before the first key). Between two keys blend(a, b, u) gives the value, or with
    // stepped the earlier key's value.
    template <class Blend>
    int evaluateKeys(Value& out, float t, int loop, bool stepped, const Blend& blend) const;
    // Creates the empty key list when there is none; false when it cannot be made.
    bool makeKeyList();

private:
    template <class In>
    void restoreFrom(In& in);
    template <class Out>
    void saveTo(Out& out) const;

    mutable timesearch::ListIndex<timesearch::Spans> keyIndex_;
};

extern template class KVTrack<KVPositionKey, Point>;
extern template class KVTrack<KVRotationKey, KVQuat>;
extern template class KVTrack<KVFloatKey, float>;

// ---- Point track ---------------------------------------------------------------------------

class KVAnimatedPoint : public KVTrack<KVPositionKey, Point> {
public:
    static constexpr ClassId kClassId = 0x047B;

    KVAnimatedPoint() : KVTrack(Point(1.0f, 1.0f, 1.0f)) {}
    KVAnimatedPoint(const KVAnimatedPoint& o) = default;
    KVAnimatedPoint& operator=(const KVAnimatedPoint& o) = default;
    ~KVAnimatedPoint() override = default;

    PERSISTENT_COPY_DECLS
    std::uint32_t layoutVersion() const override;

    // value = the keys at t; before the first key (0, 0, 0); no keys: value unchanged.
    virtual void update(float t, int loop);
    // Returns 1 when the key went in.
    virtual int addKey(const Point& p, float time);
    virtual void scaleKeys(const Point& s);      // every key and value, componentwise
    virtual void translateKeys(const Point& d);  // every key and value

    // 0 without keys (out untouched); 1 otherwise (out untouched before the first key).
    int evaluate(Point& out, float t, int loop) const;
};

// ---- Rotation track ------------------------------------------------------------------------

class KVAnimatedQuat : public KVTrack<KVRotationKey, KVQuat> {
public:
    static constexpr ClassId kClassId = 0x047C;

    KVAnimatedQuat() : KVTrack(KVQuat()) {}  // identity
    KVAnimatedQuat(const KVAnimatedQuat& o) = default;
    KVAnimatedQuat& operator=(const KVAnimatedQuat& o) = default;
    ~KVAnimatedQuat() override = default;

    PERSISTENT_COPY_DECLS
    std::uint32_t layoutVersion() const override;

    // value = the keys at t (slerp, no shortest-path flip); before the first key the identity.
    virtual void update(float t, int loop);
    // value = value x r and each key = key x r (r acts first).
    virtual void rotateKeys(const KVQuat& r);
    virtual int addKey(const KVQuat& q, float time);
    // Negates keys that lie in the opposite hemisphere of the reference (key 0, or the most
    // recently negated key).
    virtual void fixSigns();

    int evaluate(KVQuat& out, float t, int loop) const;
};

// ---- Number track --------------------------------------------------------------------------

class KVAnimatedFloat : public KVTrack<KVFloatKey, float> {
public:
    static constexpr ClassId kClassId = 0x0483;

    int interpolate = 1;  // 1 linear, 0 step; neither stored nor assigned

    KVAnimatedFloat() : KVTrack(0.0f) {}
    // Copies interpolate too.
    KVAnimatedFloat(const KVAnimatedFloat& o) = default;
    // Copies value and the keys, not interpolate.
    KVAnimatedFloat& operator=(const KVAnimatedFloat& o);
    ~KVAnimatedFloat() override = default;

    PERSISTENT_COPY_DECLS
    std::uint32_t layoutVersion() const override;

    virtual void setInterpolate(int on);
    // A key whose value equals the last key's value is refused (0).
    virtual int addKey(float v, float time);
    // value = the keys at t; before the first key, or without keys, value stays.
    virtual void evaluate(float t, int loop);
};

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

class RWSortedVector;

// ---- Point track ---------------------------------------------------------------------------

class KVAnimatedPoint : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x047B;
    static constexpr std::uint32_t kLayoutVersion = 100;

    Point value{1.0f, 1.0f, 1.0f};
    RWSortedVector* keys = nullptr;  // owned; null until the first key arrives

    KVAnimatedPoint() = default;
    KVAnimatedPoint(const KVAnimatedPoint& o);
    // Copies value and a copy of each key; assigning a track to itself changes nothing.
    KVAnimatedPoint& operator=(const KVAnimatedPoint& o);
    ~KVAnimatedPoint() override;

    PERSISTENT_CLASS_DECLS

    // Shrinks the key list's storage to its number of entries.
    virtual void compactKeys();
    // 1 when the track owns a key list (even an empty one).
    virtual int hasKeys() const;
    // Destroys every key and the list.
    virtual void clearKeys();
    // Time of the last key; 0 without keys.
    virtual float duration() const;
    // value = the keys at t; before the first key (0, 0, 0); no keys: value unchanged.
    virtual void update(float t, int loop);
    // Returns 1 when the key went in.
    virtual int addKey(const Point& p, float time);
    virtual void scaleKeys(const Point& s);      // every key and value, componentwise
    virtual void translateKeys(const Point& d);  // every key and value

    // 0 without keys (out untouched); 1 otherwise (out untouched before the first key).
    int evaluate(Point& out, float t, int loop) const;
    // Takes the key (deleted again when it cannot be inserted); 1 when inserted.
    int insertKey(KVPositionKey* key);
    std::size_t keyCount() const;
    KVPositionKey* keyAt(std::size_t i) const;

private:
    PERSISTENT_CONTENTS_TEMPLATES
    mutable timesearch::ListIndex<timesearch::Spans> keyIndex_;
};

// ---- Rotation track ------------------------------------------------------------------------

class KVAnimatedQuat : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x047C;
    static constexpr std::uint32_t kLayoutVersion = 100;

    KVQuat value;                    // identity
    RWSortedVector* keys = nullptr;  // owned

    KVAnimatedQuat() = default;
    KVAnimatedQuat(const KVAnimatedQuat& o);
    KVAnimatedQuat& operator=(const KVAnimatedQuat& o);
    ~KVAnimatedQuat() override;

    PERSISTENT_CLASS_DECLS

    virtual void compactKeys();
    virtual int hasKeys() const;
    virtual void clearKeys();
    virtual float duration() const;
    // value = the keys at t (slerp, no shortest-path flip); before the first key the identity.
    virtual void update(float t, int loop);
    // value = value x r and each key = key x r (r acts first).
    virtual void rotateKeys(const KVQuat& r);
    virtual int addKey(const KVQuat& q, float time);
    // Negates keys that lie in the opposite hemisphere of the reference (key 0, or the most
    // recently negated key).
    virtual void fixSigns();

    int evaluate(KVQuat& out, float t, int loop) const;
    int insertKey(KVRotationKey* key);
    std::size_t keyCount() const;
    KVRotationKey* keyAt(std::size_t i) const;

private:
    PERSISTENT_CONTENTS_TEMPLATES
    mutable timesearch::ListIndex<timesearch::Spans> keyIndex_;
};

// ---- Number track --------------------------------------------------------------------------

class KVAnimatedFloat : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x0483;
    static constexpr std::uint32_t kLayoutVersion = 100;

    int interpolate = 1;  // 1 linear, 0 step; neither stored nor assigned
    float value = 0.0f;
    RWSortedVector* keys = nullptr;  // owned

    KVAnimatedFloat() = default;
    // Copies interpolate too.
    KVAnimatedFloat(const KVAnimatedFloat& o);
    // Copies value and the keys, not interpolate.
    KVAnimatedFloat& operator=(const KVAnimatedFloat& o);
    ~KVAnimatedFloat() override;

    PERSISTENT_CLASS_DECLS

    virtual void compactKeys();
    virtual void setInterpolate(int on);
    virtual int hasKeys() const;
    virtual void clearKeys();
    virtual float duration() const;
    // A key whose value equals the last key's value is refused (0).
    virtual int addKey(float v, float time);
    // value = the keys at t; before the first key, or without keys, value stays.
    virtual void evaluate(float t, int loop);

    int insertKey(KVFloatKey* key);
    std::size_t keyCount() const;
    KVFloatKey* keyAt(std::size_t i) const;

private:
    PERSISTENT_CONTENTS_TEMPLATES
    mutable timesearch::ListIndex<timesearch::Spans> keyIndex_;
};

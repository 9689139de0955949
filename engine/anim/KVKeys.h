// Animation keys: one value at one time (seconds). Tracks keep them sorted by time through the
// keys' compare.
#pragma once

#include "engine/anim/KVQuat.h"
#include "engine/anim/Point.h"
#include "persistence/RWCollectable.h"

#include <cstdint>

// Time difference in hundredths of a second, truncated toward zero, as an int. Saturates at the
// int range for huge differences; a NaN difference compares equal.
int compareKeyTimes(float a, float b);

class KVPositionKey : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x0474;
    static constexpr std::uint32_t kLayoutVersion = 100;

    Point value;  // (0, 0, 0)
    float time = 0.0f;

    KVPositionKey() = default;
    KVPositionKey(const Point& v, float t) : value(v), time(t) {}
    KVPositionKey(const KVPositionKey&) = default;
    KVPositionKey& operator=(const KVPositionKey&) = default;
    ~KVPositionKey() override = default;

    PERSISTENT_CLASS_DECLS
    int compare(const RWCollectable* other) const override;
    bool isEqual(const RWCollectable* other) const override;

private:
    PERSISTENT_CONTENTS_TEMPLATES
};

class KVRotationKey : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x0475;
    static constexpr std::uint32_t kLayoutVersion = 100;

    KVQuat value{0.0f, 0.0f, 0.0f, 0.0f};  // a new key holds the zero quaternion, not the identity
    float time = 0.0f;

    KVRotationKey() = default;
    KVRotationKey(const KVQuat& v, float t) : value(v), time(t) {}
    KVRotationKey(const KVRotationKey& o) : RWCollectable(o), value(o.value), time(o.time) {}
    KVRotationKey& operator=(const KVRotationKey& o) {
        value = o.value;
        time = o.time;
        return *this;
    }
    ~KVRotationKey() override = default;

    PERSISTENT_CLASS_DECLS
    // Orders by time: negative when this key is earlier, 0 for equal (or NaN) times.
    int compare(const RWCollectable* other) const override;
    bool isEqual(const RWCollectable* other) const override;

private:
    PERSISTENT_CONTENTS_TEMPLATES
};

class KVFloatKey : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x0484;
    static constexpr std::uint32_t kLayoutVersion = 100;

    float value = 0.0f;
    float time = 0.0f;

    KVFloatKey() = default;
    KVFloatKey(float v, float t) : value(v), time(t) {}
    KVFloatKey(const KVFloatKey&) = default;
    KVFloatKey& operator=(const KVFloatKey&) = default;
    ~KVFloatKey() override = default;

    PERSISTENT_CLASS_DECLS
    int compare(const RWCollectable* other) const override;
    bool isEqual(const RWCollectable* other) const override;

private:
    PERSISTENT_CONTENTS_TEMPLATES
};

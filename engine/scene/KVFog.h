// KVFog: a plain record of fog settings; the scene keeps a list of them and copies the chosen
// one into its current fog values.
#pragma once

#include <cstdint>

#include "engine/anim/Point.h"
#include "kit/KitString.h"
#include "persistence/RWCollectable.h"

class KVFog : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x0488;
    static constexpr std::uint32_t kLayoutVersion = 100;

    KitString name;
    std::int32_t mode = 0;  // 1 exponential, 2 squared exponential, any other value linear
    Point colour{1.0f, 1.0f, 1.0f};
    float start = 0.0f;   // linear start distance; the density of the exponential modes
    float end = 1000.0f;  // linear end distance

    explicit KVFog(const KitString& fogName = KitString());
    KVFog(const KVFog&) = default;
    KVFog& operator=(const KVFog&) = default;
    ~KVFog() override = default;

    // storedSize: 32 + the length of name
    PERSISTENT_CLASS_DECLS

    // start and end multiplied by s.z.
    virtual void scale(const Point& s);

private:
    PERSISTENT_CONTENTS_TEMPLATES
};

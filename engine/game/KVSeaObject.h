// KVSeaObject: a water surface. A renderable object that, during every cull pass, selects the
// scene's fog for the side of its surface the camera is on: one fog above the water, another at
// or below it. The surface height is the y translation of its controller's matrix.
#pragma once

#include "engine/scene/KVObject.h"

#include <cstdint>

class KVSeaObject : public KVObject {
public:
    static constexpr ClassId kClassId = 0x0487;
    static constexpr std::uint32_t kLayoutVersion = 100;
    // Fog index for "fog off".
    static constexpr std::int32_t kFogOff = -1;
    // currentFog of a new sea object: no fog index takes it, so the first cull always selects.
    static constexpr std::int32_t kNoFogSelected = -2;

    std::int32_t currentFog = kNoFogSelected;  // the fog index selected last (stored)
    std::int32_t fogAbove = kFogOff;           // while the camera is above the surface
    std::int32_t fogBelow = kFogOff;           // while the camera is at or below it

    explicit KVSeaObject(const KitString& objectName = KitString(), KVNode* parentNode = nullptr);
    // A new sea object assigned from o (deep object copy) with the three fog fields.
    KVSeaObject(const KVSeaObject& o);
    KVSeaObject& operator=(const KVSeaObject&) = delete;
    ~KVSeaObject() override = default;

    // Stored (version 100 only): the object part, i32 currentFog, fogAbove, fogBelow.
    PERSISTENT_CLASS_DECLS

    // The object's cull, then the fog switch (also when the object itself is not visible).
    int cull(float t, const CullView& view) override;

    // -1 without a controller; fogAbove when the surface is below the eye, else fogBelow.
    std::int32_t fogForView(const CullView& view) const;

private:
    PERSISTENT_CONTENTS_TEMPLATES
};

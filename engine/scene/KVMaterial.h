// KVMaterial: the lighting colours of a renderable object, handed to OpenGL by the renderer.
#pragma once

#include <cstdint>

#include "engine/anim/Point.h"
#include "persistence/RWCollectable.h"

class KVMaterial : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x0481;
    static constexpr std::uint32_t kLayoutVersion = 100;

    // Colours are red, green, blue in 0..1.
    Point ambient{0.2f, 0.2f, 0.2f};
    Point diffuse{0.8f, 0.8f, 0.8f};
    Point specular{0.0f, 0.0f, 0.0f};
    float shininess = 0.0f;
    Point emission{0.0f, 0.0f, 0.0f};
    std::int32_t twoSided = 0;  // 1: the material is given to both faces

    KVMaterial() = default;
    KVMaterial(const KVMaterial&) = default;
    KVMaterial& operator=(const KVMaterial&) = default;
    ~KVMaterial() override = default;

    // storedSize: 60
    PERSISTENT_CLASS_DECLS

private:
    PERSISTENT_CONTENTS_TEMPLATES
};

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

    RWCollectable* newInstance() const override;
    RWCollectable* copy() const override;
    ClassId classId() const override;
    std::uint32_t storedSize() const override;  // 60
    void restoreContents(VirtualInStream& s) override;
    void restoreContents(BinaryFile& f) override;
    void saveContents(VirtualOutStream& s) const override;
    void saveContents(BinaryFile& f) const override;
    std::uint32_t layoutVersion() const override;

private:
    template <class In>
    void restoreFrom(In& in);
    template <class Out>
    void saveTo(Out& out) const;
};

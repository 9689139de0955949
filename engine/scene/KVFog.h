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
    std::int32_t mode = 0;          // 1 exponential, 2 squared exponential, any other value linear
    Point colour{1.0f, 1.0f, 1.0f};
    float start = 0.0f;             // linear start distance; the density of the exponential modes
    float end = 1000.0f;            // linear end distance

    explicit KVFog(const KitString& fogName = KitString());
    KVFog(const KVFog&) = default;
    KVFog& operator=(const KVFog&) = default;
    ~KVFog() override = default;

    RWCollectable* newInstance() const override;
    RWCollectable* copy() const override;
    ClassId classId() const override;
    std::uint32_t storedSize() const override;  // 32 + the length of name
    void restoreContents(VirtualInStream& s) override;
    void restoreContents(BinaryFile& f) override;
    void saveContents(VirtualOutStream& s) const override;
    void saveContents(BinaryFile& f) const override;
    std::uint32_t layoutVersion() const override;

    // start and end multiplied by s.z.
    virtual void scale(const Point& s);

private:
    template <class In>
    void restoreFrom(In& in);
    template <class Out>
    void saveTo(Out& out) const;
};

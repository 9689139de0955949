/*
 * Gives the stored base class its defaults: no contents, and an identity, order and hash that rest
 * on the object's address alone.
 */
#include "persistence/RWCollectable.h"

#include <cstdint>

RWCollectable::~RWCollectable() = default;

RWCollectable* RWCollectable::newInstance() const { return new RWCollectable(); }
RWCollectable* RWCollectable::copy() const { return new RWCollectable(); }
ClassId RWCollectable::classId() const { return ClassIds::Collectable; }
std::uint32_t RWCollectable::storedSize() const { return 0; }

// Compares the addresses as integers, as the built-in < on unrelated pointers has no specified
// result.
int RWCollectable::compare(const RWCollectable* other) const {
    auto a = reinterpret_cast<std::uintptr_t>(this);
    auto b = reinterpret_cast<std::uintptr_t>(other);
    if (a == b) return 0;
    return a > b ? 1 : -1;
}

// For example, address 0x1000 gives 0x200 ^ 0x1000 = 0x1200.
std::uint32_t RWCollectable::hash() const {
    auto p = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this));
    return static_cast<std::uint32_t>((p >> 3) ^ p);
}

bool RWCollectable::isEqual(const RWCollectable* other) const { return other == this; }

std::uint32_t RWCollectable::layoutVersion() const { return 0; }

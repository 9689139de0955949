// The persistent base class: every stored object (engine classes and kit collections) derives from
// RWCollectable and is handled by the persistence layer through these virtual operations.
#pragma once

#include <cstdint>

class VirtualInStream;
class VirtualOutStream;
class BinaryFile;

// A 16-bit class id naming a persistent class in stored data.
using ClassId = std::uint16_t;

// Class ids of the persistent base and the kit's collections, and special values of the id space.
namespace ClassIds {
constexpr ClassId NotRegistered = 0x8000;  // answer of classIdOf for an unknown name
constexpr ClassId Collectable = 0x8007;
constexpr ClassId IdentitySet = 0x8025;
constexpr ClassId Ordered = 0x8028;
constexpr ClassId Set = 0x802B;
constexpr ClassId SlistCollectables = 0x8033;
constexpr ClassId SortedVector = 0x804A;
constexpr ClassId HashTable = 0x805E;
constexpr ClassId NamedFirst = 0x9000;  // classes identified by name in stored data
constexpr ClassId NamedLast = 0xF000;
}  // namespace ClassIds

class RWCollectable {
public:
    RWCollectable() = default;
    RWCollectable(const RWCollectable&) = default;  // copies nothing but the class
    RWCollectable& operator=(const RWCollectable&) = default;

    // A new default-constructed object of this object's own class; the caller owns it.
    virtual RWCollectable* newInstance() const;
    // A new copy of this object; the caller owns it.
    virtual RWCollectable* copy() const;
    // The class's id (base: 0x8007).
    virtual ClassId classId() const;
    virtual ~RWCollectable();
    // Bytes that saveContents(BinaryFile&) writes for this object's own contents. Overrides add
    // their base class's size first; members that are object records count recordSize() of the
    // member (recordSizeOf(p) for pointers, which counts a null pointer as the 6-byte nil reference).
    virtual std::uint32_t storedSize() const;
    // Base: 0 for the same object, 1 when this object's address is greater, else -1.
    virtual int compare(const RWCollectable* other) const;
    // Base: (p >> 3) ^ p of the object's address, kept to 32 bits.
    virtual std::uint32_t hash() const;
    // Base: true only for the same object.
    virtual bool isEqual(const RWCollectable* other) const;
    // Own contents, without the record around them (class id, braces, back-references).
    // An override handles its base class's part first (u32 layout version, base part, members).
    // A class that overrides one of these four should override all four (or bring the others in
    // with `using`), since overloads hide each other.
    virtual void restoreContents(VirtualInStream& s);
    virtual void restoreContents(BinaryFile& f);
    virtual void saveContents(VirtualOutStream& s) const;
    virtual void saveContents(BinaryFile& f) const;
    // The layout version the class writes first in its contents (base 0).
    virtual std::uint32_t layoutVersion() const;

    // Writes this object's record: a new-object record, or a reference when the object was
    // already stored in the current numbering. The file form writes the 0x8888 header at the
    // outermost call.
    void saveObject(VirtualOutStream& s) const;
    void saveObject(BinaryFile& f) const;
    // Bytes saveObject(BinaryFile&) would write for this object now (4 more at the outermost call).
    std::uint32_t recordSize() const;
};

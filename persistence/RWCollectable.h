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
    RWCollectable(const RWCollectable&) noexcept {}  // copies nothing but the class
    RWCollectable& operator=(const RWCollectable&) noexcept { return *this; }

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
    // Base: no contents (inline, as every override calls it first).
    virtual void restoreContents(VirtualInStream&) {}
    virtual void restoreContents(BinaryFile&) {}
    virtual void saveContents(VirtualOutStream&) const {}
    virtual void saveContents(BinaryFile&) const {}
    // The layout version the class writes first in its contents (base 0).
    virtual std::uint32_t layoutVersion() const;

    // Writes this object's record: a new-object record, or a reference when the object was
    // already stored in the current numbering. The file form writes the 0x8888 header at the
    // outermost call.
    void saveObject(VirtualOutStream& s) const;
    void saveObject(BinaryFile& f) const;
    // Bytes saveObject(BinaryFile&) would write for this object now (4 more at the outermost call).
    std::uint32_t recordSize() const;

private:
    friend class ReadTable;
    // The slot this object took in the restore that read it last (0: none). The restore's table
    // trusts it only when that slot of its own holds this object, so a number left from an earlier
    // restore, or copied, means nothing.
    mutable std::uint32_t readSlot_ = 0;
};

// ---- declaring a stored class ----------------------------------------------------------------
// Inside the class body of a stored class: the copying and identity overrides.
#define PERSISTENT_COPY_DECLS                    \
    RWCollectable* newInstance() const override; \
    RWCollectable* copy() const override;        \
    ClassId classId() const override;

// Inside the class body: the overrides of the stored contents.
#define PERSISTENT_CONTENTS_DECLS                          \
    std::uint32_t storedSize() const override;             \
    void restoreContents(VirtualInStream& s) override;     \
    void restoreContents(BinaryFile& f) override;          \
    void saveContents(VirtualOutStream& s) const override; \
    void saveContents(BinaryFile& f) const override;

// Every override a stored class declares: the two above and the layout version.
#define PERSISTENT_CLASS_DECLS \
    PERSISTENT_COPY_DECLS      \
    PERSISTENT_CONTENTS_DECLS  \
    std::uint32_t layoutVersion() const override;

// In a source file: newInstance (a value-initialised T) and copy (a copy of *this) of class T.
#define PERSISTENT_COPY_DEFS(T)                               \
    RWCollectable* T::newInstance() const { return new T(); } \
    RWCollectable* T::copy() const { return new T(*this); }

// In a source file: PERSISTENT_COPY_DEFS plus classId and layoutVersion answering the class's
// kClassId and kLayoutVersion.
#define PERSISTENT_CLASS_DEFS(T)                    \
    PERSISTENT_COPY_DEFS(T)                         \
    ClassId T::classId() const { return kClassId; } \
    std::uint32_t T::layoutVersion() const { return kLayoutVersion; }

// Inside the class body: one template per direction that serves both encodings, for classes whose
// restore and save bodies are the same for a stream and a file (see PERSISTENT_CONTENTS_VIA_TEMPLATES).
#define PERSISTENT_CONTENTS_TEMPLATES \
    template <class In>               \
    void restoreFrom(In& in);         \
    template <class Out>              \
    void saveTo(Out& out) const;

// In a source file, after the templates' definitions: the four contents overrides of class T
// handing each encoding to restoreFrom and saveTo.
#define PERSISTENT_CONTENTS_VIA_TEMPLATES(T)                        \
    void T::restoreContents(VirtualInStream& s) { restoreFrom(s); } \
    void T::restoreContents(BinaryFile& f) { restoreFrom(f); }      \
    void T::saveContents(VirtualOutStream& s) const { saveTo(s); }  \
    void T::saveContents(BinaryFile& f) const { saveTo(f); }

// Object records in both stored encodings, the per-thread numbering tables, and the helpers with
// which every stored class writes and reads its contents.
//
// Numbering: one per outermost save (or size computation) and one per outermost restore on a
// thread; nested calls continue it. Index 0 is the nil object (a null pointer); each new object
// takes the next index when its record begins (pre-order); the class name of a name-identified
// class takes the index right after its object. Saves and restores never share a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "kit/KitErrors.h"
#include "kit/KitString.h"
#include "persistence/BinaryFile.h"
#include "persistence/RWCollectable.h"
#include "persistence/VirtualStream.h"

class KitCollection;

// ---- Writers -------------------------------------------------------------------------------

// Writes p's record; a null pointer is written as a reference to the nil object (index 0).
VirtualOutStream& savePointer(VirtualOutStream& s, const RWCollectable* p);
BinaryFile& savePointer(BinaryFile& f, const RWCollectable* p);
// Bytes savePointer(BinaryFile&, p) would write now: p->recordSize(), or 6 for a null pointer.
std::uint32_t recordSizeOf(const RWCollectable* p);
// A hint while saving a list: p's record comes soon, so its place in the numbering is fetched into
// the cache ahead of time. Does nothing outside a save.
void prefetchRecord(const RWCollectable* p);

// ---- Readers -------------------------------------------------------------------------------

// Reads one record. With a target, a new-object record is read into the target (with the target's
// own layout) and a reference must name the target. Returns the object, or null on a failure
// (stream: fail set; file: end of file or error) or for the nil reference. Throws RWInternalErr for
// a bad reference or an unregistered class, RWExternalErr for a wrong file magic (the file form
// reads the 0x8888 header before the first record of a numbering). Without a target, an object
// created here is given up when an exception leaves its contents (discardNewObject).
RWCollectable* restoreObject(VirtualInStream& s, RWCollectable* target = nullptr);
RWCollectable* restoreObject(BinaryFile& f, RWCollectable* target = nullptr);
// Reads one record into ref. A new-object record always creates a new object (stored into ref
// before its contents are read); a reference must name ref's object when ref is not null. Every
// failure that returns without an exception leaves ref unchanged.
void restorePointer(VirtualInStream& s, RWCollectable*& ref);
void restorePointer(BinaryFile& f, RWCollectable*& ref);

// What a pointer member means to its holder.
enum class Ownership {
    Borrowed,  // a reference to an object owned elsewhere (a parent pointer, a list of pointers)
    Owned      // the holder deletes the object (a controller, a key list)
};

// Claims p (a live object) as owned by its caller within the current outermost restore (no-op for
// null or outside a restore). Throws RWInternalErr when p was already claimed in this restore, or
// when p is an object whose contents are still being read (an ownership cycle). Engine classes call
// it for every object they will delete, so damaged data cannot make two owners (or a cycle) that
// would free an object twice.
void claimOwnership(const RWCollectable* p);
// claimOwnership without the exception: false where it would throw (nothing claimed then).
bool claimOwnershipIfFree(const RWCollectable* p);
// Claims every element of an owning collection (a node's children), in iteration order. Elements
// that fail the claim are removed from the collection where they stand (not deleted: they belong
// to their first owner; of an object listed twice the first entry stays), then RWInternalErr is
// thrown. Linear in the number of elements.
void claimOwnedElements(KitCollection& c);

namespace persistence_detail {
// restorePointer that also tells whether the record created a new object.
void restorePointerTracked(VirtualInStream& s, RWCollectable*& ref, bool& created);
void restorePointerTracked(BinaryFile& f, RWCollectable*& ref, bool& created);
// Gives up an object this restore created and no owner holds: later references to it throw and
// nobody can claim it. Within a restore nothing is freed at once (a borrowed list, or a handler
// that settles its holder on the way out, may still point at the object): the read table frees
// every object given up once, together, when the outermost restore ends (outside a restore: now).
void discardNewObject(RWCollectable* p);
// Gives up the object an owned member held before it was replaced, like discardNewObject.
void releaseReplaced(RWCollectable* old);
[[noreturn]] void throwWrongClass();

// p as a T, or null when it is not one: a comparison of type ids when p is exactly a T (the common
// case), a dynamic_cast otherwise.
template <class T>
T* asClass(RWCollectable* p) {
    if (!p) return nullptr;
    if (typeid(*p) == typeid(T)) return static_cast<T*>(p);
    return dynamic_cast<T*>(p);
}

template <class T, class In>
In& restoreTypedPointerImpl(In& in, T*& member, Ownership ownership) {
    static_assert(std::is_base_of<RWCollectable, T>::value, "T must derive from RWCollectable");
    RWCollectable* local = nullptr;
    bool created = false;
    try {
        restorePointerTracked(in, local, created);
    } catch (...) {
        // An owning member receives the partly restored object (when it is a T) and frees it with
        // itself; a new object that no owner would hold is given up here.
        if (local) {
            T* typed = asClass<T>(local);
            if (ownership == Ownership::Owned && typed) {
                if (static_cast<RWCollectable*>(member) != local) {
                    releaseReplaced(member);
                    member = typed;
                }
            } else if (created) {
                discardNewObject(local);
            } else if (typed) {
                member = typed;
            }
        }
        throw;
    }
    T* typed = asClass<T>(local);
    if (local && !typed) {
        if (created) discardNewObject(local);
        throwWrongClass();
    }
    if (ownership == Ownership::Owned) {
        if (typed) claimOwnership(typed);
        if (member && static_cast<RWCollectable*>(member) != local) releaseReplaced(member);
    }
    member = typed;
    return in;
}
}  // namespace persistence_detail

// Reads a pointer member of type T. The object read must be a T (or null): otherwise RWInternalErr
// is thrown (and an object this call created is given up). With Ownership::Owned the object is
// claimed (claimOwnership) and an object the member held before is given up when the read replaces
// it (releaseReplaced).
// When an exception leaves the nested contents, the member holds the partly restored object.
template <class T>
VirtualInStream& restoreTypedPointer(VirtualInStream& s, T*& member, Ownership ownership = Ownership::Borrowed) {
    return persistence_detail::restoreTypedPointerImpl(s, member, ownership);
}
template <class T>
BinaryFile& restoreTypedPointer(BinaryFile& f, T*& member, Ownership ownership = Ownership::Borrowed) {
    return persistence_detail::restoreTypedPointerImpl(f, member, ownership);
}

// ---- Layout versions and checks -------------------------------------------------------------

inline BinaryFile& insertUnsigned(BinaryFile& f, unsigned v) {
    f.writeUInt(v);
    return f;
}
inline VirtualOutStream& insertUnsigned(VirtualOutStream& s, unsigned v) { return s.writeUInt(v); }
inline BinaryFile& extractUnsigned(BinaryFile& f, unsigned& v) {
    f.readUInt(v);
    return f;
}
inline VirtualInStream& extractUnsigned(VirtualInStream& s, unsigned& v) { return s.readUInt(v); }

// Sets the fail bit (rdstate | 2); returns null.
RWCollectable* setStreamFail(VirtualInStream& s);
// A restore that stops early because the stored layout version is newer than the class knows:
// the bytes after it can no longer be read in step, so the whole restore fails (stream: fail bit;
// file: markFailed(), seen as hasError()); the stream or file notes that a newer version stopped it.
void markNewerVersion(VirtualInStream& s);
void markNewerVersion(BinaryFile& f);
// True when count elements of elementSize bytes each can still be in the data (count x size <=
// bytes left, without overflow). Otherwise marks the stream (fail) or file (markFailed) and returns
// false; the caller then allocates nothing and stops reading.
bool checkCount(VirtualInStream& s, std::uint64_t count, std::uint64_t elementSize);
bool checkCount(BinaryFile& f, std::uint64_t count, std::uint64_t elementSize);
// How many elements a list about to read `count` element records may set room aside for: the
// count, as far as the bytes left can hold that many records and as far as the room that the
// lists of the current restore set aside before leaves (all of them together never more than the
// records the data held when the first asked). Honest data gets its whole count; 0 outside a restore.
std::size_t roomForElements(VirtualInStream& s, std::uint64_t count);
std::size_t roomForElements(BinaryFile& f, std::uint64_t count);

// ---- Numbering tables ----------------------------------------------------------------------

class StoreTable;
class ReadTable;

// Placed at the start of every save and size computation: takes the thread's store table, or
// makes one (then owns it and deletes it on every exit, exceptions included).
class StoreTableGuard {
public:
    StoreTableGuard();
    ~StoreTableGuard();
    StoreTableGuard(const StoreTableGuard&) = delete;
    StoreTableGuard& operator=(const StoreTableGuard&) = delete;

    bool owns() const { return owns_; }
    // true with a new index when p was not numbered yet; false with its index when it was.
    bool add(const RWCollectable* p, std::int32_t& index);
    bool add(const KitString& className, std::int32_t& index);
    std::size_t count() const;

private:
    bool owns_;
    StoreTable* table_;
};

// Placed at the start of every restore: takes the thread's read table, or makes one (then owns
// it and deletes it on every exit, exceptions included, freeing the objects the restore gave up).
// A caller may hold one around a restore to look at the table afterwards, and to free what nobody
// claimed before the given-up objects go; the file header is then still read by the first record.
class ReadTableGuard {
public:
    ReadTableGuard();
    ~ReadTableGuard();
    ReadTableGuard(const ReadTableGuard&) = delete;
    ReadTableGuard& operator=(const ReadTableGuard&) = delete;

    bool owns() const { return owns_; }
    ReadTable* table() const { return table_; }
    void appendObject(RWCollectable* p, bool created = false);
    void append(RWCollectable* p) { appendObject(p); }  // takes the next index
    void appendClassName(ClassId id);
    std::size_t count() const;
    std::size_t capacity() const;
    // The object at index (null when the slot is not a live object).
    RWCollectable* objectAt(std::size_t index) const;
    RWCollectable* at(std::size_t index) const { return objectAt(index); }
    bool isObject(std::size_t index) const;
    bool isClassName(std::size_t index) const;
    // Objects this restore created that no owner has claimed (claimOwnership) and that it has not
    // given up. When every owning class claims what it owns, these are held by nothing but borrowed
    // references: a loader that holds the guard around its restore can free them and fail.
    std::vector<RWCollectable*> unclaimedObjects() const;
    // The latest live slot that holds p, or 0 when none does (O(1)).
    std::size_t indexOf(const RWCollectable* p) const;
    // p is one of unclaimedObjects(), and its slot is not below madeFrom (O(1)).
    bool isUnclaimedNew(const RWCollectable* p, std::size_t madeFrom = 1) const;

private:
    void open();   // makes the thread's table
    void close();  // deletes it

    bool owns_;
    ReadTable* table_;
};

// Test and fuzzing hook: while set on a thread, receives the objects that each outermost restore
// created (not the targets it was given, nor the objects it gave up, which the table frees) just
// before its read table is deleted. A harness whose classes own nothing can free exactly what a
// restore of arbitrary data created.
using RestoredObjectsSink = void (*)(const std::vector<RWCollectable*>& objects, void* data);
void setRestoredObjectsSink(RestoredObjectsSink sink, void* data);

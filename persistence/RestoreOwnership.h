// How a stored class restores the members it owns and borrows: typed helpers for pointer members
// and lists whose elements must be of one class, owned members and lists that must end with exactly one owner,
// and embedded members that no other holder may take over. Every helper here leaves its holder in
// a state that is safe to use and to destroy, also when an exception leaves the nested restore.
//
// Freeing during a restore. Nothing a restore made is freed while it runs: an object of the wrong
// class that a record made is given up (persistence_detail::discardNewObject), and the read table
// frees what was given up once, together, when the outermost restore ends; until then a borrowed
// list or a handler on the way out that still points at it reads a live object, and nobody can
// claim it. An object is given up only when it cannot own anything another holder keeps: it must
// have been made within the record being checked and be unclaimed, and nothing that was read before
// that record may have been claimed inside it (the object would free it with itself, while an
// enclosing list that is still being read, and so has claimed nothing yet, holds it). Otherwise the
// object is only taken out and left to the loader, which frees the objects of a failed restore that
// no owner claimed (ReadTableGuard::unclaimedObjects()).
//
// The claim log behind the helpers (which objects a record made may be given up) lives in
// RestoreOwnership.cpp; holders never see read-table indices.
//
// Cost. Every check is O(1) per element on average (address tables, one pass over a list), so
// that damaged data of any shape is refused in time linear in its size.
#pragma once

#include "kit/KitCollection.h"
#include "kit/KitErrors.h"
#include "kit/KitSequence.h"
#include "persistence/ObjectRecords.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

namespace restore_detail {

// Notes that p was claimed within the open record scopes (RestoreOwnership.cpp keeps the log).
void noteClaim(const RWCollectable* p);

// Open while one stored record (a pointer member, a list) is read and checked: knows which objects
// were read before the record began and what was claimed since, and so which objects that the
// record made may be given up.
class RecordScope {
public:
    RecordScope();
    ~RecordScope();
    RecordScope(const RecordScope&) = delete;
    RecordScope& operator=(const RecordScope&) = delete;

    // Those of candidates that may be given up now, with everything they own: made within the record
    // and claimed by nobody, while nothing read before the record was claimed within it and (for
    // a list that does not own its elements) nothing still in keptIn was claimed within it.
    // O(candidates + keptIn) on average.
    std::vector<RWCollectable*> freeable(const std::vector<RWCollectable*>& candidates,
                                         const KitSequence* keptIn = nullptr) const;
    bool mayFree(RWCollectable* e) const { return !freeable({e}).empty(); }

private:
    // The lowest index claimed within this scope, scopes opened inside it and still open included.
    std::size_t lowestClaimed() const;

    std::size_t level_;
};

// Takes the elements that are not a T (and the null elements, when dropNulls) out of list, in one
// pass, and returns the non-null ones in list order (an object listed twice comes twice: giving an
// object up twice gives it up once).
template <class T>
std::vector<RWCollectable*> takeOutForeign(KitSequence& list, bool dropNulls) {
    std::vector<RWCollectable*> taken;
    list.removeIf([&](RWCollectable* e) {
        if (e ? persistence_detail::asClass<T>(e) != nullptr : !dropNulls) return false;
        if (e) taken.push_back(e);
        return true;
    });
    return taken;
}

// Gives up what takeOutForeign took out of list where the scope allows it (the list itself never).
void freeTakenOut(const RecordScope& scope, const KitSequence& list, const std::vector<RWCollectable*>& taken,
                  bool listOwnsElements);

// Claims every element of an owning list (those that cannot be claimed go out, unfreed); true when
// any went out.
bool claimElements(KitSequence& list);

// How many slots the current restore's numbering holds so far, and whether p took its slot since
// that count (a record that began then made it).
std::size_t objectsRead();
bool readSince(const RWCollectable* p, std::size_t count);

}  // namespace restore_detail

// Takes p, an object of the current restore, as its caller's own after the read (a parentless
// node the root adopts, a texture the scene takes over, a mesh an object keeps); false (and
// nothing taken, nothing thrown) when another holder owns it or it is still being read.
inline bool adoptRestored(const RWCollectable* p) {
    if (!claimOwnershipIfFree(p)) return false;
    restore_detail::noteClaim(p);
    return true;
}

// Reads a stored object that is a member of its holder (restored in place). It belongs to the
// holder: claiming it keeps a later record from taking it over as an owned pointer.
template <class In>
void restoreEmbedded(In& in, RWCollectable& member) {
    restoreObject(in, &member);
    claimOwnership(&member);
}

// Reads a pointer member of class T. An object of another class fails the restore with
// RWInternalErr. With Ownership::Owned the member's object is claimed, also when an exception
// leaves its restore (the member then holds the partly read object and frees it once).
template <class T, class In>
void restoreMember(In& in, T*& member, Ownership ownership) {
    restore_detail::RecordScope scope;
    RWCollectable* local = nullptr;
    bool created = false;
    try {
        persistence_detail::restorePointerTracked(in, local, created);
    } catch (...) {
        if (local) {
            T* typed = persistence_detail::asClass<T>(local);
            if (ownership == Ownership::Owned && typed) {
                if (static_cast<RWCollectable*>(member) != local) {
                    persistence_detail::releaseReplaced(member);
                    member = typed;
                }
                if (!adoptRestored(member)) member = nullptr;  // not this holder's to free
            } else if (created && scope.mayFree(local)) {
                persistence_detail::discardNewObject(local);
            }
        }
        throw;
    }
    T* typed = persistence_detail::asClass<T>(local);
    if (local && !typed) {
        if (created && scope.mayFree(local)) persistence_detail::discardNewObject(local);
        throw Refusal(RefusalReason::Class, "a pointer member of another class");
    }
    if (ownership == Ownership::Owned) {
        if (typed) {
            claimOwnership(typed);
            restore_detail::noteClaim(typed);
        }
        if (member && static_cast<RWCollectable*>(member) != local) persistence_detail::releaseReplaced(member);
    }
    member = typed;
}

// An owned pointer member (a controller, a material).
template <class T, class In>
void restoreOwnedPointer(In& in, T*& member) {
    restoreMember(in, member, Ownership::Owned);
}

// A borrowed pointer member (a parent, a current animation).
template <class T, class In>
void restoreBorrowedPointer(In& in, T*& member) {
    restoreMember(in, member, Ownership::Borrowed);
}

// A pointer member that the holder owns when the object's record lies within the member's own
// record (the object is then claimed, or the member left null when it cannot be), and otherwise
// only borrows (the caller may still adopt it, when a stored flag says it owns it). True when the
// member holds an object made and claimed here.
template <class T, class In>
bool restorePointerOwnedIfMadeWithin(In& in, T*& member) {
    const std::size_t first = restore_detail::objectsRead();
    restoreBorrowedPointer(in, member);
    if (!member || !restore_detail::readSince(member, first)) return false;
    if (adoptRestored(member)) return true;
    member = nullptr;  // not reachable by data: a new object has no other holder yet
    return false;
}

// Makes an owning list hold only what its holder may own: elements of another class (and nulls
// when dropNulls) are taken out, every other element is claimed, and an element that another
// holder has claimed (or that is still being read) is taken out without being given up. The claims
// come first, so that giving up a foreign element (with whatever it owns) cannot free anything the
// list keeps. Never throws RWxmsg: says what had to be taken out.
enum class Settled { Whole, ForeignClass, Claimed };
template <class T>
Settled settleOwnedElements(const restore_detail::RecordScope& scope, KitSequence& list, bool dropNulls) {
    const std::vector<RWCollectable*> taken = restore_detail::takeOutForeign<T>(list, dropNulls);
    const bool refused = restore_detail::claimElements(list);
    restore_detail::freeTakenOut(scope, list, taken, true);
    for (RWCollectable* e : list) restore_detail::noteClaim(e);
    return !taken.empty() ? Settled::ForeignClass : refused ? Settled::Claimed : Settled::Whole;
}

// The Refusal for a list that did not settle whole (Class for an element of another class,
// Ownership for one that another holder owns).
void refuseUnsettled(Settled settled);

// Reads an owning list stored in place (a full collection record into the embedded list): the
// list ends holding only claimed elements of class T, also when an exception leaves its restore.
// Elements of another class fail the restore with RWInternalErr.
template <class T, class In>
void restoreOwnedList(In& in, KitSequence& list, bool dropNulls = false) {
    restore_detail::RecordScope scope;
    try {
        restoreObject(in, &list);
    } catch (...) {
        adoptRestored(&list);
        settleOwnedElements<T>(scope, list, dropNulls);
        throw;
    }
    claimOwnership(&list);
    refuseUnsettled(settleOwnedElements<T>(scope, list, dropNulls));
}

// Reads an owned pointer to a list of T (a track's keys, an object's faces) with the checks of
// restoreOwnedList, on the normal path and when an exception leaves the list's restore.
template <class T, class In, class List>
void restoreOwnedListPointer(In& in, List*& list, bool dropNulls = false) {
    restore_detail::RecordScope scope;
    try {
        restoreOwnedPointer(in, list);
    } catch (...) {
        if (list) settleOwnedElements<T>(scope, *list, dropNulls);
        throw;
    }
    if (list) refuseUnsettled(settleOwnedElements<T>(scope, *list, dropNulls));
}

// Reads a list of borrowed pointers stored in place. Elements of another class are taken out and
// the restore fails with RWInternalErr.
template <class T, class In>
void restoreBorrowedList(In& in, KitSequence& list) {
    restore_detail::RecordScope scope;
    std::exception_ptr failure;
    try {
        restoreObject(in, &list);
    } catch (...) {
        failure = std::current_exception();
        adoptRestored(&list);
    }
    if (!failure) claimOwnership(&list);
    const std::vector<RWCollectable*> taken = restore_detail::takeOutForeign<T>(list, false);
    restore_detail::freeTakenOut(scope, list, taken, false);
    if (failure) std::rethrow_exception(failure);
    if (!taken.empty()) throw Refusal(RefusalReason::Class, "a list element of another class");
}

// ---- Whole worlds ----------------------------------------------------------------------------

// At the start of the restore of a world's root record: a root record nested in another record is
// refused (RWInternalErr).
void refuseNestedRoot();

// The objects among candidates (in their order) that no holder claimed in the current restore.
std::vector<RWCollectable*> unclaimedAmong(const std::vector<RWCollectable*>& candidates);
// Gives up objects of the current restore that no holder claimed: freed, with what they own, when
// the outermost restore ends.
void giveUpRestored(const std::vector<RWCollectable*>& objects);

// A loader's whole read of target from its outermost record: true when the record read whole
// into target and every object the restore made has an owner. Otherwise emptyTarget(target) runs,
// and every object the restore made that no owner claimed is freed (lists first emptied, since
// they hold their elements borrowed); false, with why (when given) set to the reason: the refusal
// a check threw, "not a scene" for a wrong mark or an empty file, "version" for a layout newer
// than its class reads, "ownership" for objects no holder claims, "cut record" otherwise. Out of
// memory sets none: no fault of the data.
bool restoreWhole(VirtualInStream& in, RWCollectable& target, void (*emptyTarget)(RWCollectable&),
                  std::optional<Refusal>* why = nullptr);
bool restoreWhole(BinaryFile& in, RWCollectable& target, void (*emptyTarget)(RWCollectable&),
                  std::optional<Refusal>* why = nullptr);

// Placed at the start of a storedSize() that counts nested records: the sizes are then counted in
// one numbering with this object already entered, as a save numbers them, also when storedSize()
// is asked for on its own.
class SizeScope {
public:
    explicit SizeScope(const RWCollectable* self) {
        std::int32_t index = 0;
        guard_.add(self, index);
    }

private:
    StoreTableGuard guard_;
};

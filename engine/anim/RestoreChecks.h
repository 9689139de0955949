// Checks that engine classes apply to what a restore hands them: lists whose elements must be of
// one class, owned members and lists that must end with exactly one owner, and embedded members
// that no other holder may take over. Every helper here leaves its holder in a state that is safe
// to use and to destroy, also when an exception leaves the nested restore.
#pragma once

#include "kit/KitCollection.h"
#include "kit/KitErrors.h"
#include "kit/KitSequence.h"
#include "persistence/ObjectRecords.h"

#include <cstddef>

// Claims p for its holder; false (and nothing thrown) when it cannot be claimed.
inline bool tryClaimOwnership(const RWCollectable* p) {
    try {
        claimOwnership(p);
        return true;
    } catch (const RWxmsg&) {
        return false;
    }
}

// Takes the elements that are not a T out of list (null elements too, when dropNulls). A removed
// element that nobody else holds in this restore is freed and forgotten by the restore, so a later
// reference to it fails the restore instead of reaching freed memory; one that is held elsewhere
// (or still being read) is left to its holder. Returns true when a non-null element of another
// class was found: the caller then fails the restore with RWInternalErr.
template <class T>
bool dropForeignElements(KitSequence& list, bool dropNulls) {
    bool foreign = false;
    for (std::size_t i = list.entries(); i-- > 0;) {
        RWCollectable* e = list(i);
        if (!e) {
            if (dropNulls) list.removeAt(i);
            continue;
        }
        if (dynamic_cast<T*>(e)) continue;
        list.removeAt(i);
        foreign = true;
        if (tryClaimOwnership(e)) {
            // Every other occurrence goes out before the element is freed; the scan then starts
            // again from the end of the shorter list.
            for (std::size_t j = list.entries(); j-- > 0;)
                if (list(j) == e) list.removeAt(j);
            i = list.entries();
            persistence_detail::discardNewObject(e);
        }
    }
    return foreign;
}

// Makes an owning list hold only what its holder may own: elements of another class (and nulls
// when dropNulls) are dropped as dropForeignElements does, every other element is claimed, and an
// element that another holder has claimed (or that is still being read) is taken out without
// being freed. Never throws RWxmsg: true when anything had to be taken out.
template <class T>
bool settleOwnedElements(KitSequence& list, bool dropNulls) {
    const bool foreign = dropForeignElements<T>(list, dropNulls);
    bool refused = false;
    try {
        claimOwnedElements(list);
    } catch (const RWxmsg&) {
        refused = true;  // the offenders are out of the list
    }
    return foreign || refused;
}

// An object restored in place (a member read with restoreObject(in, &member)) belongs to its
// holder: claiming it keeps a later record from taking it over as an owned pointer.
inline void claimEmbedded(const RWCollectable& member) { claimOwnership(&member); }

// Reads an owned pointer member (a controller, a material). When an exception leaves the nested
// restore, the member keeps the partly read object and claims it, so that its holder is its only
// owner and frees it once.
template <class T, class In>
void restoreOwnedPointer(In& in, T*& member) {
    try {
        restoreTypedPointer(in, member, Ownership::Owned);
    } catch (...) {
        if (member && !tryClaimOwnership(member)) {
            // Not this holder's to free (cannot happen for an object the failed record made).
            member = nullptr;
        }
        throw;
    }
}

// Reads an owning list stored in place (a full collection record into the embedded list): the
// list ends holding only claimed elements of class T, also when an exception leaves its restore.
// Elements of another class fail the restore with RWInternalErr.
template <class T, class In>
void restoreOwnedList(In& in, KitSequence& list, bool dropNulls = false) {
    try {
        restoreObject(in, &list);
    } catch (...) {
        tryClaimOwnership(&list);
        settleOwnedElements<T>(list, dropNulls);
        throw;
    }
    claimEmbedded(list);
    if (settleOwnedElements<T>(list, dropNulls)) throw RWInternalErr();
}

// Reads an owned pointer to a list of T (a track's keys, an object's faces) with the checks of
// restoreOwnedList, on the normal path and when an exception leaves the list's restore.
template <class T, class In, class List>
void restoreOwnedListPointer(In& in, List*& list, bool dropNulls = false) {
    try {
        restoreOwnedPointer(in, list);
    } catch (...) {
        if (list) settleOwnedElements<T>(*list, dropNulls);
        throw;
    }
    if (list && settleOwnedElements<T>(*list, dropNulls)) throw RWInternalErr();
}

// Reads a list of borrowed pointers stored in place. Elements of another class are taken out
// (freed when nobody else holds them) and the restore fails with RWInternalErr.
template <class T, class In>
void restoreBorrowedList(In& in, KitSequence& list) {
    try {
        restoreObject(in, &list);
    } catch (...) {
        tryClaimOwnership(&list);
        dropForeignElements<T>(list, false);
        throw;
    }
    claimEmbedded(list);
    if (dropForeignElements<T>(list, false)) throw RWInternalErr();
}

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

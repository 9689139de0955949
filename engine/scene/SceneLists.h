// Restoring the lists that stored scene objects keep: an owning list claims its elements for the
// current restore (so damaged data cannot give an element two owners), and every list checks that
// its elements are of the class it expects.
#pragma once

#include "kit/KitErrors.h"
#include "kit/KitSequence.h"
#include "engine/anim/RestoreChecks.h"
#include "persistence/Persistence.h"

namespace sceneio {

// Claims what an owning list holds after a restore that was cut short by an exception, so that
// the owner's destructor frees nothing that belongs to another owner. Elements that cannot be
// claimed are dropped from the list.
inline void claimQuietly(KitCollection& list) {
    try {
        claimOwnedElements(list);
    } catch (const RWxmsg&) {
    }
}

// Every element must be a T or null; otherwise RWInternalErr (the element stays in the list and
// goes with it).
template <class T>
void checkElements(const KitSequence& list) {
    for (RWCollectable* e : list)
        if (e && !dynamic_cast<T*>(e)) throw RWInternalErr();
}

// Takes the elements of another class out of a list of borrowed pointers. One that no holder has
// claimed is freed (later references to it fail the restore). True when any was found.
template <class T>
bool dropForeignBorrowed(KitSequence& list) {
    bool foreign = false;
    for (std::size_t i = list.entries(); i-- > 0;) {
        RWCollectable* e = list(i);
        if (!e || dynamic_cast<T*>(e)) continue;
        list.removeAt(i);
        foreign = true;
        try {
            claimOwnership(e);
        } catch (const RWxmsg&) {
            continue;  // it belongs to another holder
        }
        persistence_detail::discardNewObject(e);
    }
    return foreign;
}

// Reads an owning list stored in place (a full collection record into the embedded list).
template <class T, class In>
void restoreOwnedList(In& in, KitSequence& list) {
    try {
        restoreObject(in, &list);
    } catch (...) {
        claimQuietly(list);
        throw;
    }
    claimEmbedded(list);
    claimOwnedElements(list);
    checkElements<T>(list);
}

// Reads a list of borrowed pointers stored in place. Elements of another class are taken out
// (freed when nobody else holds them) and the restore fails with RWInternalErr.
template <class T, class In>
void restoreBorrowedList(In& in, KitSequence& list) {
    try {
        restoreObject(in, &list);
    } catch (...) {
        dropForeignBorrowed<T>(list);
        throw;
    }
    claimEmbedded(list);
    if (dropForeignBorrowed<T>(list)) throw RWInternalErr();
}

// The element at i as a T, or null (null element, wrong class or out of range).
template <class T>
T* elementAs(const KitSequence& list, std::size_t i) {
    return i < list.entries() ? dynamic_cast<T*>(list(i)) : nullptr;
}

}  // namespace sceneio

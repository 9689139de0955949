// The common base of the kit's collections of RWCollectable pointers. Collections refer to their
// elements and never delete them, except through clearAndDestroy / removeAndDestroy.
//
// Stored form (both encodings): u32 count, then each element as an object record in iteration
// order (a null element is written as the nil reference). Restore clears the collection, reads the
// count, sets room aside for the elements (as far as the data left can hold them) and inserts each
// element read; it stops at the first element that fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kit/KitErrors.h"
#include "persistence/RWCollectable.h"

class KitCollection : public RWCollectable {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    using ApplyFunction = void (*)(RWCollectable* element, void* data);

    virtual std::size_t entries() const = 0;
    bool isEmpty() const { return entries() == 0; }
    // Adds p; returns the element now held for it (p itself, or an equal element a set already
    // held), or null when p was not added (a null element in a sorted or hashed collection).
    virtual RWCollectable* insert(RWCollectable* p) = 0;
    // Removes every element without deleting it.
    virtual void clear() = 0;
    // Deletes every distinct element once (an element held twice is deleted once; the collection
    // itself is never deleted if it holds itself), then clears.
    virtual void clearAndDestroy();
    // Calls f for every element in iteration order.
    virtual void apply(ApplyFunction f, void* data) const = 0;
    // The first element equal to key (isEqual for most collections, compare for sorted ones,
    // identity for identity sets), or null.
    virtual RWCollectable* find(const RWCollectable* key) const = 0;
    bool contains(const RWCollectable* key) const { return find(key) != nullptr; }
    virtual std::size_t occurrencesOf(const RWCollectable* key) const = 0;
    // Removes the first element equal to key and returns it (null when none).
    virtual RWCollectable* remove(const RWCollectable* key) = 0;
    // Removes the first element equal to key and deletes it.
    void removeAndDestroy(const RWCollectable* key);
    // Removes the first element that is p itself (identity); true when one was removed.
    virtual bool removeReference(const RWCollectable* p) = 0;
    // Removes, in one pass, every element for which test(element, data) is true; test is asked once
    // for each element, in iteration order, and the elements that stay keep their order. Returns the
    // number removed. When test throws, the element it threw for and those not asked about yet stay.
    using RemoveTest = bool (*)(RWCollectable* element, void* data);
    virtual std::size_t removeWhere(RemoveTest test, void* data) = 0;

    // Calls f(RWCollectable*) for every element in iteration order.
    template <class F>
    void forEach(F&& f) const {
        using Fn = std::remove_reference_t<F>;
        apply([](RWCollectable* e, void* d) { (*static_cast<Fn*>(d))(e); },
              const_cast<void*>(static_cast<const void*>(&f)));
    }

    // removeWhere with any callable bool(RWCollectable*).
    template <class F>
    std::size_t removeIf(F&& f) {
        using Fn = std::remove_reference_t<F>;
        return removeWhere([](RWCollectable* e, void* d) -> bool { return (*static_cast<Fn*>(d))(e); },
                           const_cast<void*>(static_cast<const void*>(&f)));
    }

    // RWCollectable: the stored form shared by every collection (storedSize: 4 + the record size
    // of each element).
    PERSISTENT_CONTENTS_DECLS

protected:
    // Restore hooks: reserveForRestore learns how many elements are about to come (the stored
    // count as far as the data left can hold them: room may be set aside for that many); each
    // element read goes to restoreElement (insert by default); finishRestore runs once the
    // elements are in, also when an exception ends the element loop.
    virtual void reserveForRestore(std::size_t /*n*/) {}
    virtual void restoreElement(RWCollectable* p) { insert(p); }
    virtual void finishRestore() {}

    // removeWhere over a random-access container of element pointers.
    template <class Items>
    static std::size_t removeFrom(Items& items, RemoveTest test, void* data) {
        std::size_t kept = 0, i = 0;
        try {
            for (; i < items.size(); ++i) {
                RWCollectable* e = items[i];
                if (!test(e, data)) items[kept++] = e;
            }
        } catch (...) {
            for (; i < items.size(); ++i) items[kept++] = items[i];
            items.resize(kept);
            throw;
        }
        const std::size_t removed = items.size() - kept;
        items.resize(kept);
        return removed;
    }

private:
    template <class In>
    void restoreElements(In& in);
};

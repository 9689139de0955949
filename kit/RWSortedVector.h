// The kit's collection of RWCollectable pointers kept sorted by the elements' compare (class id
// 0x804A). insert places an element after the elements that compare equal to it; a null element is
// never inserted (insert returns null). index/find/remove/occurrencesOf use compare == 0.
// A restore takes the elements in stored order and sorts them once at the end (a stable merge sort:
// O(n log n) compares, equal elements keep their stored order, which is where one-by-one inserts
// would put them; elements already in order cost one compare each).
#pragma once

#include "kit/KitSequence.h"

class RWSortedVector : public KitSequence {
public:
    static constexpr std::size_t defaultCapacity = 64;
    explicit RWSortedVector(std::size_t capacity = defaultCapacity);
    RWSortedVector(const RWSortedVector&) = default;  // copies the pointers, not the elements
    RWSortedVector& operator=(const RWSortedVector&) = default;
    ~RWSortedVector() override = default;

    PERSISTENT_COPY_DECLS

    RWCollectable* insert(RWCollectable* p) override;  // returns p, or null for a null p
    // Position of the first element that compares equal to key, or npos (binary search).
    std::size_t index(const RWCollectable* key) const;
    RWCollectable* find(const RWCollectable* key) const override;
    std::size_t occurrencesOf(const RWCollectable* key) const override;
    RWCollectable* remove(const RWCollectable* key) override;

protected:
    void restoreElement(RWCollectable* p) override;
    void finishRestore() override;
};

using RWSortedVectorIterator = KitSequenceIterator;

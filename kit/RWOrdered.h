// The kit's ordered, indexed collection of RWCollectable pointers (class id 0x8028). insert appends;
// null elements are kept; index/find/remove/occurrencesOf compare with isEqual.
#pragma once

#include "kit/KitSequence.h"

class RWOrdered : public KitSequence {
public:
    static constexpr std::size_t defaultCapacity = 64;
    explicit RWOrdered(std::size_t capacity = defaultCapacity);
    RWOrdered(const RWOrdered&) = default;  // copies the pointers, not the elements
    RWOrdered& operator=(const RWOrdered&) = default;
    ~RWOrdered() override = default;

    PERSISTENT_COPY_DECLS

    using KitSequence::at;
    using KitSequence::operator();
    // Checked access to the slot itself (RWBoundsErr when i is not below entries()).
    RWCollectable*& at(std::size_t i);
    RWCollectable*& operator[](std::size_t i) { return at(i); }
    RWCollectable* operator[](std::size_t i) const { return KitSequence::at(i); }

    RWCollectable* insert(RWCollectable* p) override;  // appends; returns p
    RWCollectable* append(RWCollectable* p);
    RWCollectable* prepend(RWCollectable* p);
    // Inserts before position i (0..entries(); RWBoundsErr beyond).
    RWCollectable* insertAt(std::size_t i, RWCollectable* p);

    // Position of the first element equal to key (isEqual; a null key finds a null element), or npos.
    std::size_t index(const RWCollectable* key) const;
    RWCollectable* find(const RWCollectable* key) const override;
    std::size_t occurrencesOf(const RWCollectable* key) const override;
    RWCollectable* remove(const RWCollectable* key) override;

    using iterator = std::vector<RWCollectable*>::iterator;
    using KitSequence::begin;
    using KitSequence::end;
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }

protected:
    void restoreElement(RWCollectable* p) override { append(p); }  // what insert does
};

using RWOrderedIterator = KitSequenceIterator;

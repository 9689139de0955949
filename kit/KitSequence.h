// Shared storage and index access of the vector collections (RWOrdered, RWSortedVector).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kit/KitCollection.h"

class KitSequence : public KitCollection {
public:
    using const_iterator = std::vector<RWCollectable*>::const_iterator;

    std::size_t entries() const override { return items_.size(); }
    std::size_t length() const { return items_.size(); }
    // Checked access: an index not below entries() throws RWBoundsErr.
    RWCollectable* at(std::size_t i) const;
    RWCollectable* operator[](std::size_t i) const { return at(i); }
    // Unchecked access.
    RWCollectable* operator()(std::size_t i) const { return items_[i]; }
    RWCollectable* first() const { return items_.empty() ? nullptr : items_.front(); }  // null when empty
    RWCollectable* last() const { return items_.empty() ? nullptr : items_.back(); }    // null when empty

    // Removes and returns the element at i (RWBoundsErr when i is not below entries()).
    RWCollectable* removeAt(std::size_t i);
    RWCollectable* removeFirst();  // null when empty
    RWCollectable* removeLast();   // null when empty
    void clear() override {
        items_.clear();
        changed();
    }
    bool removeReference(const RWCollectable* p) override;
    std::size_t removeWhere(RemoveTest test, void* data) override {
        const std::size_t removed = removeFrom(items_, test, data);
        if (removed > 0) changed();
        return removed;
    }
    void apply(ApplyFunction f, void* data) const override;

    // Room for at least n elements without reallocation; a capacity below entries() is taken as
    // entries() (resize(entries()) trims the storage).
    void resize(std::size_t n);
    // The room the sequence has, or will take with its first element: storage is allocated only
    // once there is something to hold, so an empty sequence costs no allocation.
    std::size_t capacity() const { return items_.capacity() ? items_.capacity() : reserved_; }

    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    RWCollectable* const* data() const { return items_.data(); }

    // Counts the changes made to the contents through the sequence's own operations (insertions,
    // removals, clearing, assignment, the sorting at the end of a restore); writes through a
    // mutable at() or iterator are not counted. What is built from the contents (a lookup index)
    // keeps the count it was built at, to know when it is out of date.
    std::uint32_t changes() const { return changes_; }

protected:
    explicit KitSequence(std::size_t capacity);
    // A copy holds the same pointers, in storage of exactly their number.
    KitSequence(const KitSequence& other);
    KitSequence& operator=(const KitSequence& other);
    [[noreturn]] static void throwBounds(std::size_t i, std::size_t n);
    // Takes the promised storage before the first element goes in.
    void makeRoom() {
        if (items_.capacity() == 0 && reserved_ > 0) items_.reserve(reserved_);
    }
    // Storage for the elements a restore is about to read, in one allocation.
    void reserveForRestore(std::size_t n) override {
        if (n > items_.capacity()) items_.reserve(std::max(n, reserved_));
    }

    // Every operation that changes items_ calls it.
    void changed() { ++changes_; }

private:
    std::uint32_t changes_ = 0;  // first: it takes the room the base class leaves at its end

protected:
    std::vector<RWCollectable*> items_;

private:
    std::size_t reserved_ = 0;  // capacity promised while no storage is allocated
};

// Tools-style iterator over a sequence: operator() returns the next element, or null at the end
// (a null element also reads as null: test atEnd() when the sequence may hold nulls).
class KitSequenceIterator {
public:
    explicit KitSequenceIterator(const KitSequence& s) : seq_(&s) {}
    RWCollectable* operator()();
    RWCollectable* key() const;  // the current element (null before the first call)
    bool atEnd() const { return next_ >= seq_->entries(); }
    void reset() { next_ = 0; }

private:
    const KitSequence* seq_;
    std::size_t next_ = 0;
};

// The kit's singly linked list of RWCollectable pointers (class id 0x8033). insert appends; null
// elements are kept; find/index/remove compare with isEqual.
#pragma once

#include <deque>

#include "kit/KitCollection.h"

class RWSlistCollectables : public KitCollection {
public:
    RWSlistCollectables() = default;
    RWSlistCollectables(const RWSlistCollectables&) = default;  // copies the pointers
    RWSlistCollectables& operator=(const RWSlistCollectables&) = default;
    ~RWSlistCollectables() override = default;

    PERSISTENT_COPY_DECLS

    std::size_t entries() const override { return items_.size(); }
    RWCollectable* insert(RWCollectable* p) override;  // appends; returns p
    RWCollectable* append(RWCollectable* p);
    RWCollectable* prepend(RWCollectable* p);
    RWCollectable* insertAt(std::size_t i, RWCollectable* p);  // RWBoundsErr beyond entries()
    RWCollectable* at(std::size_t i) const;                    // RWBoundsErr when not below entries()
    RWCollectable* first() const { return items_.empty() ? nullptr : items_.front(); }
    RWCollectable* last() const { return items_.empty() ? nullptr : items_.back(); }
    RWCollectable* get();  // removes and returns the first element (null when empty)
    RWCollectable* removeAt(std::size_t i);
    RWCollectable* removeFirst() { return get(); }
    RWCollectable* removeLast();
    std::size_t index(const RWCollectable* key) const;  // npos when absent

    void clear() override { items_.clear(); }
    void apply(ApplyFunction f, void* data) const override;
    RWCollectable* find(const RWCollectable* key) const override;
    std::size_t occurrencesOf(const RWCollectable* key) const override;
    RWCollectable* remove(const RWCollectable* key) override;
    bool removeReference(const RWCollectable* p) override;
    std::size_t removeWhere(RemoveTest test, void* data) override { return removeFrom(items_, test, data); }

    using const_iterator = std::deque<RWCollectable*>::const_iterator;
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    std::deque<RWCollectable*> items_;
};

#include "kit/RWSortedVector.h"

#include <algorithm>

RWSortedVector::RWSortedVector(std::size_t capacity) : KitSequence(capacity) {}

PERSISTENT_COPY_DEFS(RWSortedVector)
ClassId RWSortedVector::classId() const { return ClassIds::SortedVector; }

// Null elements never reach compare: insert refuses them, and searches skip a null key. (Only
// the collection's own storage could hold one, and it never does.)
RWCollectable* RWSortedVector::insert(RWCollectable* p) {
    if (!p) return nullptr;
    // After every element that compares equal: the first element that p sorts before.
    auto pos = std::upper_bound(items_.begin(), items_.end(), p,
                                [](const RWCollectable* key, const RWCollectable* e) { return key->compare(e) < 0; });
    items_.insert(pos, p);
    return p;
}

std::size_t RWSortedVector::index(const RWCollectable* key) const {
    if (!key) return npos;
    auto pos = std::lower_bound(items_.begin(), items_.end(), key,
                                [](const RWCollectable* e, const RWCollectable* k) { return e->compare(k) < 0; });
    if (pos == items_.end() || (*pos)->compare(key) != 0) return npos;
    return static_cast<std::size_t>(pos - items_.begin());
}

RWCollectable* RWSortedVector::find(const RWCollectable* key) const {
    std::size_t i = index(key);
    return i == npos ? nullptr : items_[i];
}

std::size_t RWSortedVector::occurrencesOf(const RWCollectable* key) const {
    std::size_t i = index(key);
    if (i == npos) return 0;
    std::size_t n = 0;
    while (i + n < items_.size() && items_[i + n]->compare(key) == 0) ++n;
    return n;
}

RWCollectable* RWSortedVector::remove(const RWCollectable* key) {
    std::size_t i = index(key);
    return i == npos ? nullptr : removeAt(i);
}

#include "kit/RWSortedVector.h"

#include <algorithm>
#include <vector>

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
    if (items_.capacity() == 0) {
        makeRoom();
        pos = items_.end();  // the list was empty
    }
    items_.insert(pos, p);
    changed();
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

void RWSortedVector::restoreElement(RWCollectable* p) {
    if (!p) return;  // as insert: a null element is not kept
    makeRoom();
    items_.push_back(p);
    changed();
}

// Stable bottom-up merge sort by compare. It only ever compares elements within the ranges it
// merges, so compare answers that are not a strict weak order (a NaN time) give some order, never
// a read outside the list.
void RWSortedVector::finishRestore() {
    const std::size_t n = items_.size();
    auto before = [](const RWCollectable* a, const RWCollectable* b) { return a->compare(b) < 0; };
    std::size_t i = 1;
    while (i < n && !before(items_[i], items_[i - 1])) ++i;
    if (i >= n) return;  // already in order
    std::vector<RWCollectable*> other(n);
    RWCollectable** from = items_.data();
    RWCollectable** to = other.data();
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            std::size_t a = lo, b = mid, k = lo;
            while (a < mid && b < hi) to[k++] = before(from[b], from[a]) ? from[b++] : from[a++];
            while (a < mid) to[k++] = from[a++];
            while (b < hi) to[k++] = from[b++];
        }
        std::swap(from, to);
    }
    if (from != items_.data()) std::copy(from, from + n, items_.data());  // the storage stays the list's own
    changed();
}

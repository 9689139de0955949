/*
 * Keeps its pointers in the inherited items_ vector in the order callers place them. Growth runs
 * through append or insertAt, which call makeRoom before touching the vector and changed after it.
 * Lookups scan from the front with matches, so find and remove act on the first match.
 */
#include "kit/RWOrdered.h"

RWOrdered::RWOrdered(std::size_t capacity) : KitSequence(capacity) {}

PERSISTENT_COPY_DEFS(RWOrdered)
ClassId RWOrdered::classId() const { return ClassIds::Ordered; }

RWCollectable*& RWOrdered::at(std::size_t i) {
    if (i >= items_.size()) throwBounds(i, items_.size());
    return items_[i];
}

RWCollectable* RWOrdered::insert(RWCollectable* p) { return append(p); }

RWCollectable* RWOrdered::append(RWCollectable* p) {
    makeRoom();
    items_.push_back(p);
    changed();
    return p;
}

RWCollectable* RWOrdered::prepend(RWCollectable* p) { return insertAt(0, p); }

RWCollectable* RWOrdered::insertAt(std::size_t i, RWCollectable* p) {
    // i equal to the size is valid and inserts at the end: with 3 elements, 0 to 3 pass and 4
    // throws.
    if (i > items_.size()) throwBounds(i, items_.size() + 1);
    makeRoom();
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), p);
    changed();
    return p;
}

namespace {
bool matches(const RWCollectable* element, const RWCollectable* key) {
    // isEqual needs a non-null element, so nulls are settled here: two nulls match, one does not.
    if (!element || !key) return element == key;
    return element == key || element->isEqual(key);
}
}  // namespace

std::size_t RWOrdered::index(const RWCollectable* key) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (matches(items_[i], key)) return i;
    return npos;
}

RWCollectable* RWOrdered::find(const RWCollectable* key) const {
    std::size_t i = index(key);
    // Null can also mean that a null key matched a stored null; index tells the two cases apart.
    return i == npos ? nullptr : items_[i];
}

std::size_t RWOrdered::occurrencesOf(const RWCollectable* key) const {
    std::size_t n = 0;
    for (RWCollectable* e : items_)
        if (matches(e, key)) ++n;
    return n;
}

RWCollectable* RWOrdered::remove(const RWCollectable* key) {
    std::size_t i = index(key);
    return i == npos ? nullptr : removeAt(i);
}

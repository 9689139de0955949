/*
 * Keeps the pointers in a deque, so adding or taking at either end shifts no other element.
 * Lookups by key go through matches from the front, and remove hands the position found to
 * removeAt. Positions are checked and throw RWBoundsErr, while taking from an empty list or
 * missing a key gives null. Elements are never deleted here; a removed pointer goes back to the
 * caller.
 */
#include "kit/RWSlistCollectables.h"

#include <algorithm>
#include <string>

PERSISTENT_COPY_DEFS(RWSlistCollectables)
ClassId RWSlistCollectables::classId() const { return ClassIds::SlistCollectables; }

namespace {
// Identity is tried before isEqual, so an element matches itself whatever its isEqual answers.
bool matches(const RWCollectable* element, const RWCollectable* key) {
    if (!element || !key) return element == key;
    return element == key || element->isEqual(key);
}
// n is the first invalid position, so at(3) on 3 elements reports "index 3 not below 3".
[[noreturn]] void throwBounds(std::size_t i, std::size_t n) {
    throw RWBoundsErr("index " + std::to_string(i) + " not below " + std::to_string(n));
}
}  // namespace

RWCollectable* RWSlistCollectables::insert(RWCollectable* p) { return append(p); }

RWCollectable* RWSlistCollectables::append(RWCollectable* p) {
    items_.push_back(p);
    return p;
}

RWCollectable* RWSlistCollectables::prepend(RWCollectable* p) {
    items_.push_front(p);
    return p;
}

RWCollectable* RWSlistCollectables::insertAt(std::size_t i, RWCollectable* p) {
    // The limit is one higher than in at, because inserting at the end is allowed.
    if (i > items_.size()) throwBounds(i, items_.size() + 1);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), p);
    return p;
}

RWCollectable* RWSlistCollectables::at(std::size_t i) const {
    if (i >= items_.size()) throwBounds(i, items_.size());
    return items_[i];
}

RWCollectable* RWSlistCollectables::get() {
    // front on an empty deque is undefined, hence the test. A stored null also comes back as null,
    // so loops that drain the list should test entries.
    if (items_.empty()) return nullptr;
    RWCollectable* p = items_.front();
    items_.pop_front();
    return p;
}

RWCollectable* RWSlistCollectables::removeAt(std::size_t i) {
    if (i >= items_.size()) throwBounds(i, items_.size());
    // The pointer is read before erase, which closes the gap and moves other elements into
    // position i.
    RWCollectable* p = items_[i];
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    return p;
}

RWCollectable* RWSlistCollectables::removeLast() {
    if (items_.empty()) return nullptr;
    RWCollectable* p = items_.back();
    items_.pop_back();
    return p;
}

std::size_t RWSlistCollectables::index(const RWCollectable* key) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (matches(items_[i], key)) return i;
    return npos;
}

void RWSlistCollectables::apply(ApplyFunction f, void* data) const {
    // f must not add or remove elements of this list, since that would invalidate the loop's
    // iterators.
    for (RWCollectable* e : items_) f(e, data);
}

RWCollectable* RWSlistCollectables::find(const RWCollectable* key) const {
    std::size_t i = index(key);
    return i == npos ? nullptr : items_[i];
}

std::size_t RWSlistCollectables::occurrencesOf(const RWCollectable* key) const {
    return static_cast<std::size_t>(
        std::count_if(items_.begin(), items_.end(), [&](const RWCollectable* e) { return matches(e, key); }));
}

RWCollectable* RWSlistCollectables::remove(const RWCollectable* key) {
    std::size_t i = index(key);
    return i == npos ? nullptr : removeAt(i);
}

bool RWSlistCollectables::removeReference(const RWCollectable* p) {
    // Compares addresses only, unlike remove: an equal but distinct object stays. Just the first
    // occurrence goes, and a null p takes out the first null element.
    auto it = std::find(items_.begin(), items_.end(), p);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
}

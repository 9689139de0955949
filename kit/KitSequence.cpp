/*
 * Keeps element pointers in one vector and walks them by index. Operations that alter the contents
 * end in changed(), so a holder of an older count can tell that its index is stale; resize() only
 * moves the same pointers to other storage and leaves the count alone. Elements are neither copied
 * nor deleted here: a removal just hands back or drops the pointer.
 */
#include "kit/KitSequence.h"

#include <algorithm>

KitSequence::KitSequence(std::size_t capacity) : reserved_(capacity) {}

// The copy starts with a change count of zero and no promised capacity of its own.
KitSequence::KitSequence(const KitSequence& other) : KitCollection(other), items_(other.items_) {}

KitSequence& KitSequence::operator=(const KitSequence& other) {
    if (this == &other) return *this;
    // Takes the promised room first when the new elements fit in it; otherwise the assignment
    // picks the size of the storage.
    if (!other.items_.empty() && other.items_.size() <= reserved_) makeRoom();
    items_ = other.items_;
    changed();
    return *this;
}

void KitSequence::throwBounds(std::size_t i, std::size_t n) {
    throw RWBoundsErr("index " + std::to_string(i) + " not below " + std::to_string(n));
}

RWCollectable* KitSequence::at(std::size_t i) const {
    if (i >= items_.size()) throwBounds(i, items_.size());
    return items_[i];
}

RWCollectable* KitSequence::removeAt(std::size_t i) {
    if (i >= items_.size()) throwBounds(i, items_.size());
    RWCollectable* p = items_[i];
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    changed();
    return p;
}

RWCollectable* KitSequence::removeFirst() { return items_.empty() ? nullptr : removeAt(0); }

RWCollectable* KitSequence::removeLast() {
    if (items_.empty()) return nullptr;
    RWCollectable* p = items_.back();
    items_.pop_back();
    changed();
    return p;
}

bool KitSequence::removeReference(const RWCollectable* p) {
    auto it = std::find(items_.begin(), items_.end(), p);
    if (it == items_.end()) return false;
    items_.erase(it);
    changed();
    return true;
}

void KitSequence::apply(ApplyFunction f, void* data) const {
    for (RWCollectable* e : items_) f(e, data);
}

void KitSequence::resize(std::size_t n) {
    n = std::max(n, items_.size());
    if (n == capacity()) return;
    if (items_.empty()) {
        std::vector<RWCollectable*>().swap(items_);
        reserved_ = n;
        return;
    }
    // Since n is at least the element count, filling the reserved vector causes no second
    // allocation.
    std::vector<RWCollectable*> fresh;
    fresh.reserve(n);
    fresh.assign(items_.begin(), items_.end());
    items_.swap(fresh);
}

RWCollectable* KitSequenceIterator::operator()() {
    if (next_ >= seq_->entries()) return nullptr;
    return (*seq_)(next_++);
}

// next_ is one past the current element: after two calls it is 2 and key() reads index 1.
RWCollectable* KitSequenceIterator::key() const {
    if (next_ == 0 || next_ > seq_->entries()) return nullptr;
    return (*seq_)(next_ - 1);
}

/*
 * Stores element pointers in a vector of buckets, each chosen by hashOf modulo the bucket count,
 * and searches only the bucket a key falls in. The sets reuse this machinery by overriding insert,
 * hashOf and equal. Equal elements must therefore hash alike, and an element's hash must not
 * change while it is held, or lookups search the wrong bucket. count_ is kept beside the table and
 * must follow each insertion and removal.
 */
#include "kit/RWHashTable.h"

#include <algorithm>
#include <cstdint>

// At least one bucket, so the modulo in bucketFor never divides by zero.
RWHashTable::RWHashTable(std::size_t buckets) : table_(std::max<std::size_t>(buckets, 1)) {}

PERSISTENT_COPY_DEFS(RWHashTable)
ClassId RWHashTable::classId() const { return ClassIds::HashTable; }

std::uint32_t RWHashTable::hashOf(const RWCollectable* p) const { return p->hash(); }

// The same object matches without a call to isEqual.
bool RWHashTable::equal(const RWCollectable* element, const RWCollectable* key) const {
    return element == key || element->isEqual(key);
}

std::vector<RWCollectable*>& RWHashTable::bucketFor(const RWCollectable* p) {
    return table_[hashOf(p) % table_.size()];
}

const std::vector<RWCollectable*>& RWHashTable::bucketFor(const RWCollectable* p) const {
    return table_[hashOf(p) % table_.size()];
}

void RWHashTable::add(RWCollectable* p) {
    // Keep chains short: double the buckets once there are more than two elements per bucket.
    if (count_ + 1 > 2 * table_.size()) resize(2 * table_.size());
    // The bucket is looked up after any resize, because its index depends on the table size. With
    // 64 buckets the 129th element triggers the growth: 128 + 1 > 128.
    bucketFor(p).push_back(p);
    ++count_;
}

RWCollectable* RWHashTable::insert(RWCollectable* p) {
    if (!p) return nullptr;
    add(p);
    return p;
}

void RWHashTable::clear() {
    for (auto& b : table_) b.clear();
    count_ = 0;
}

void RWHashTable::apply(ApplyFunction f, void* data) const {
    for (const auto& b : table_)
        for (RWCollectable* e : b) f(e, data);
}

RWCollectable* RWHashTable::find(const RWCollectable* key) const {
    if (!key) return nullptr;
    for (RWCollectable* e : bucketFor(key))
        if (equal(e, key)) return e;
    return nullptr;
}

std::size_t RWHashTable::occurrencesOf(const RWCollectable* key) const {
    if (!key) return 0;
    std::size_t n = 0;
    for (RWCollectable* e : bucketFor(key))
        if (equal(e, key)) ++n;
    return n;
}

// Removes one match only; further equal elements stay. The pointer is saved first because erase
// invalidates the iterator.
RWCollectable* RWHashTable::remove(const RWCollectable* key) {
    if (!key) return nullptr;
    auto& b = bucketFor(key);
    for (auto it = b.begin(); it != b.end(); ++it) {
        if (equal(*it, key)) {
            RWCollectable* e = *it;
            b.erase(it);
            --count_;
            return e;
        }
    }
    return nullptr;
}

// Scans every bucket by address without calling hash or isEqual, so it finds p even if its hash
// has changed since insertion.
bool RWHashTable::removeReference(const RWCollectable* p) {
    for (auto& b : table_) {
        auto it = std::find(b.begin(), b.end(), p);
        if (it != b.end()) {
            b.erase(it);
            --count_;
            return true;
        }
    }
    return false;
}

std::size_t RWHashTable::removeWhere(RemoveTest test, void* data) {
    std::size_t removed = 0;
    try {
        for (auto& b : table_) removed += removeFrom(b, test, data);
    } catch (...) {
        // The bucket being processed may have lost elements not yet added to removed, so the count
        // is taken afresh from the buckets.
        count_ = 0;
        for (const auto& b : table_) count_ += b.size();
        throw;
    }
    count_ -= removed;
    return removed;
}

void RWHashTable::resize(std::size_t n) {
    n = std::max<std::size_t>(n, 1);
    std::vector<std::vector<RWCollectable*>> old(n);
    // After the swap table_ has n empty buckets, so bucketFor already places elements by the new
    // size. count_ stays as it was.
    old.swap(table_);
    for (const auto& b : old)
        for (RWCollectable* e : b) bucketFor(e).push_back(e);
}

RWHashTable::const_iterator::const_iterator(const RWHashTable* t, std::size_t b, std::size_t i) : t_(t), b_(b), i_(i) {
    settle();
}

// Skips empty buckets and turns any position past the last one into (bucket count, 0), which is
// what end() holds. On an empty table begin() thus equals end().
void RWHashTable::const_iterator::settle() {
    while (b_ < t_->table_.size() && i_ >= t_->table_[b_].size()) {
        ++b_;
        i_ = 0;
    }
    if (b_ >= t_->table_.size()) {
        b_ = t_->table_.size();
        i_ = 0;
    }
}

RWHashTable::const_iterator& RWHashTable::const_iterator::operator++() {
    ++i_;
    settle();
    return *this;
}

// ---- RWSet -----------------------------------------------------------------------------------

RWSet::RWSet(std::size_t buckets) : RWHashTable(buckets) {}
PERSISTENT_COPY_DEFS(RWSet)
ClassId RWSet::classId() const { return ClassIds::Set; }

RWCollectable* RWSet::insert(RWCollectable* p) {
    if (!p) return nullptr;
    // find goes through the virtual hashOf and equal, so this insert also serves RWIdentitySet
    // with comparison by address.
    if (RWCollectable* held = find(p)) return held;
    add(p);
    return p;
}

// ---- RWIdentitySet ---------------------------------------------------------------------------

RWIdentitySet::RWIdentitySet(std::size_t buckets) : RWSet(buckets) {}
PERSISTENT_COPY_DEFS(RWIdentitySet)
ClassId RWIdentitySet::classId() const { return ClassIds::IdentitySet; }

std::uint32_t RWIdentitySet::hashOf(const RWCollectable* p) const {
    auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
    // Aligned addresses share their low bits, so higher bits are mixed in. With 64 buckets, 0x1000
    // and 0x1040 would both fall in bucket 0; mixed, they give 0x1200 and 0x1248, buckets 0 and 8.
    return static_cast<std::uint32_t>((a >> 3) ^ a);
}

bool RWIdentitySet::equal(const RWCollectable* element, const RWCollectable* key) const { return element == key; }

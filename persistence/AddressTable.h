// Flat hash tables keyed by an object's address, for the tables that a save or a restore keeps per
// object (numbering, claims, objects being read): one array, open addressing with linear probing,
// no allocation per element. The null address is never a key.
//
// Order. The entries of every run of occupied slots are kept in the order of their keys' hashes
// (an entry goes in before the first one whose hash is greater, moving the rest of the run on by
// one). A lookup stops at the first entry that would come after the key. Erasing shifts the entries
// that follow back into the hole (no tombstones), so lookups stay O(1) on average however many
// entries come and go.
//
// Growth. Growing the slots fourfold or twofold keeps that order (a home slot h becomes 4h .. 4h + 3
// or 2h .. 2h + 1), so the new array is written once, front to back, from one pass over the old
// one: no zero-filling of the whole table before the entries go in, and no scattered writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace address_table_detail {

// The slot array, its order and its probing, shared by AddressSet and AddressMap; Entry is a
// trivial type with a member `key` (null in an empty slot).
template <class Entry>
class Table {
public:
    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    Table(Table&&) noexcept = default;
    Table& operator=(Table&&) noexcept = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The entry for p, or null.
    Entry* find(const void* p) const {
        if (size_ == 0 || !p) return nullptr;
        const std::size_t i = place(p);
        return slots_[i].key == p ? &slots_[i] : nullptr;
    }

    // The entry for p and true when it was made here (value-initialised apart from the key).
    std::pair<Entry*, bool> findOrAdd(const void* p) {
        if ((size_ + 1) * 2 > capacity()) grow();
        std::size_t i = place(p);
        if (slots_[i].key == p) return {&slots_[i], false};
        if (slots_[i].key) {
            // The run from i on moves one slot further, up to its first empty slot.
            std::size_t end = i;
            while (slots_[end].key) end = (end + 1) & mask_;
            for (std::size_t j = end; j != i; j = (j - 1) & mask_) slots_[j] = slots_[(j - 1) & mask_];
        }
        slots_[i] = Entry{};
        slots_[i].key = p;
        ++size_;
        return {&slots_[i], true};
    }

    bool erase(const void* p) {
        Entry* e = find(p);
        if (!e) return false;
        // The entries after the hole that are not in their home slot move back by one.
        std::size_t hole = static_cast<std::size_t>(e - slots_.get());
        for (std::size_t j = (hole + 1) & mask_; slots_[j].key && home(slots_[j].key) != j; j = (j + 1) & mask_) {
            slots_[hole] = slots_[j];
            hole = j;
        }
        slots_[hole] = Entry{};
        --size_;
        return true;
    }

    // Asks the processor to fetch p's home slot ahead of a lookup.
    void prefetch(const void* p) const {
#if defined(__GNUC__)
        if (slots_ && p) __builtin_prefetch(&slots_[home(p)]);
#else
        (void)p;
#endif
    }

    void clear() {
        slots_.reset();
        mask_ = 0;
        size_ = 0;
        shift_ = 64;
    }

    // Calls f(entry) for every entry, in no particular order.
    template <class F>
    void forEach(F&& f) const {
        for (std::size_t i = 0; i < capacity(); ++i)
            if (slots_[i].key) f(slots_[i]);
    }

private:
    std::size_t capacity() const { return slots_ ? mask_ + 1 : 0; }

    // Fibonacci hashing: the address times 2^64 / phi, a one-to-one map of the addresses that
    // spreads any set of them evenly; its upper bits pick the home slot.
    static std::uint64_t hash(const void* p) {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
    }
    std::size_t home(const void* p) const { return static_cast<std::size_t>(hash(p) >> shift_); }

    // The slot that holds p, or where p belongs: the first slot from p's home that is empty or
    // holds an entry that does not come before p (a later home, or the same home and a greater
    // hash). Distances from the home count around the end of the array.
    std::size_t place(const void* p) const {
        const std::uint64_t h = hash(p);
        std::size_t i = static_cast<std::size_t>(h >> shift_);
        for (std::size_t distance = 0;; ++distance, i = (i + 1) & mask_) {
            const void* k = slots_[i].key;
            if (!k) return i;
            const std::uint64_t hk = hash(k);
            const std::size_t kDistance = (i - static_cast<std::size_t>(hk >> shift_)) & mask_;
            if (kDistance < distance || (kDistance == distance && hk >= h)) return i;
        }
    }

    // Grows the slots fourfold (64 at first; twofold once there are kFourfoldUpTo of them): a few
    // small new arrays in all while the table is small, and no more room than twice what it needs
    // once it is large. A home slot h becomes one of h x 2^g .. h x 2^g + 2^g - 1 (growth by 2^g),
    // so the order of the entries holds. The sweep starts after an empty slot e, where no run
    // crosses, and takes the entries in their order; each goes to its new home or, when that is
    // taken, right after the entry before it, and the slots between are emptied as the sweep
    // passes them. Positions count from e x 2^g on without wrapping: an entry at old position q
    // (from e on) lands at most at q x 2^g + 2^g - 1, within one turn of the new array.
    void grow() {
        const std::size_t oldCapacity = capacity();
        const unsigned g = oldCapacity < kFourfoldUpTo ? 2 : 1;
        const std::size_t newCapacity = oldCapacity ? oldCapacity << g : kFirstCapacity;
        std::unique_ptr<Entry[]> old(new Entry[newCapacity]);  // not initialised: written below
        old.swap(slots_);
        mask_ = newCapacity - 1;
        shift_ = 64;
        for (std::size_t c = newCapacity; c > 1; c >>= 1) --shift_;
        if (oldCapacity == 0) {
            for (std::size_t i = 0; i < newCapacity; ++i) slots_[i] = Entry{};
            return;
        }
        std::size_t e = 0;
        while (old[e].key) ++e;  // the old array is at most half full
        const std::size_t start = e << g;
        std::size_t cursor = start;  // the next slot to write, counted from start on
        for (std::size_t n = 1; n <= oldCapacity; ++n) {
            const Entry& entry = old[(e + n) & (oldCapacity - 1)];
            if (!entry.key) continue;
            std::size_t target = home(entry.key);
            if (target < start) target += newCapacity;  // after the wrap
            if (target < cursor) target = cursor;
            for (; cursor < target; ++cursor) slots_[cursor & mask_] = Entry{};
            slots_[cursor & mask_] = entry;
            ++cursor;
        }
        for (; cursor < start + newCapacity; ++cursor) slots_[cursor & mask_] = Entry{};
    }

    static constexpr std::size_t kFirstCapacity = 64;
    static constexpr std::size_t kFourfoldUpTo = std::size_t(1) << 18;

    std::unique_ptr<Entry[]> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
    unsigned shift_ = 64;
};

struct SetEntry {
    const void* key;
};

template <class V>
struct MapEntry {
    const void* key;
    V value;
};

}  // namespace address_table_detail

// A set of object addresses.
class AddressSet {
public:
    bool contains(const void* p) const { return table_.find(p) != nullptr; }
    // True when p was not in the set.
    bool insert(const void* p) { return table_.findOrAdd(p).second; }
    bool erase(const void* p) { return table_.erase(p); }
    std::size_t size() const { return table_.size(); }
    bool empty() const { return table_.empty(); }
    void clear() { table_.clear(); }

private:
    address_table_detail::Table<address_table_detail::SetEntry> table_;
};

// A map from object addresses to values of V (a small, trivially copyable type).
template <class V>
class AddressMap {
public:
    // The value held for p, or null.
    V* find(const void* p) const {
        auto* e = table_.find(p);
        return e ? &e->value : nullptr;
    }
    // Adds p with value v, or finds the value already held for p (then left unchanged); true when
    // added. The pointer stays valid until the next insertion.
    std::pair<V*, bool> insert(const void* p, const V& v) {
        auto r = table_.findOrAdd(p);
        if (r.second) r.first->value = v;
        return {&r.first->value, r.second};
    }
    bool erase(const void* p) { return table_.erase(p); }
    std::size_t size() const { return table_.size(); }
    void clear() { table_.clear(); }
    void prefetch(const void* p) const { table_.prefetch(p); }
    // Calls f(address, value) for every entry, in no particular order.
    template <class F>
    void forEach(F&& f) const {
        table_.forEach([&](const address_table_detail::MapEntry<V>& e) { f(e.key, e.value); });
    }

private:
    address_table_detail::Table<address_table_detail::MapEntry<V>> table_;
};

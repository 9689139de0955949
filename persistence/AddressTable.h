// Flat hash tables keyed by an object's address, for the tables that a save or a restore keeps per
// object (numbering, claims, objects being read): one array, open addressing with linear probing,
// no allocation per element. Erasing shifts the entries that follow back into the hole (no
// tombstones), so lookups stay O(1) on average however many entries come and go. The null address
// is never a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace address_table_detail {

// The slot array and the probing shared by AddressSet and AddressMap; Entry has a member `key`.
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
        for (std::size_t i = home(p);; i = (i + 1) & mask_) {
            Entry& e = slots_[i];
            if (e.key == p) return &e;
            if (!e.key) return nullptr;
        }
    }

    // The entry for p and true when it was made here (value-initialised apart from the key).
    std::pair<Entry*, bool> findOrAdd(const void* p) {
        if ((size_ + 1) * 2 > capacity()) grow();
        std::size_t i = home(p);
        for (; slots_[i].key; i = (i + 1) & mask_)
            if (slots_[i].key == p) return {&slots_[i], false};
        slots_[i] = Entry{};
        slots_[i].key = p;
        ++size_;
        return {&slots_[i], true};
    }

    bool erase(const void* p) {
        Entry* e = find(p);
        if (!e) return false;
        std::size_t hole = static_cast<std::size_t>(e - slots_.get());
        // Move back every following entry of the run whose home is not between the hole and it.
        for (std::size_t j = (hole + 1) & mask_; slots_[j].key; j = (j + 1) & mask_) {
            const std::size_t h = home(slots_[j].key);
            const bool movable = hole <= j ? (h <= hole || h > j) : (h <= hole && h > j);
            if (movable) {
                slots_[hole] = slots_[j];
                hole = j;
            }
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

    // Fibonacci hashing: the upper bits of the address times 2^64 / phi pick the home slot, which
    // spreads any set of addresses evenly.
    std::size_t home(const void* p) const {
        const auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
        return static_cast<std::size_t>((a * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    // Doubles the slots (16 at first) and places every entry again.
    void grow() {
        const std::size_t oldCapacity = capacity();
        const std::size_t newCapacity = oldCapacity ? 2 * oldCapacity : 16;
        std::unique_ptr<Entry[]> old(new Entry[newCapacity]());
        old.swap(slots_);
        mask_ = newCapacity - 1;
        shift_ = 64;
        for (std::size_t c = newCapacity; c > 1; c >>= 1) --shift_;
        size_ = 0;
        for (std::size_t i = 0; i < oldCapacity; ++i) {
            if (!old[i].key) continue;
            std::size_t j = home(old[i].key);
            while (slots_[j].key) j = (j + 1) & mask_;
            slots_[j] = old[i];
            ++size_;
        }
    }

    std::unique_ptr<Entry[]> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
    unsigned shift_ = 64;
};

struct SetEntry {
    const void* key = nullptr;
};

template <class V>
struct MapEntry {
    const void* key = nullptr;
    V value{};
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
    void clear() { table_.clear(); }
    void prefetch(const void* p) const { table_.prefetch(p); }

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

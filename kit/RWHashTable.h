// The kit's hashed collections of RWCollectable pointers:
//   RWHashTable   (0x805E): hashed by the elements' hash, equality by isEqual; equal elements may
//                           be held more than once;
//   RWSet         (0x802B): the same, but insert keeps the element already held for an equal one;
//   RWIdentitySet (0x8025): a set by object identity (address hash, same object).
// A null element is never inserted (insert returns null) and never reaches hash or isEqual.
// Iteration runs bucket by bucket, in insertion order within a bucket.
#pragma once

#include <vector>

#include "kit/KitCollection.h"

class RWHashTable : public KitCollection {
public:
    static constexpr std::size_t defaultBuckets = 64;
    explicit RWHashTable(std::size_t buckets = defaultBuckets);
    RWHashTable(const RWHashTable&) = default;  // copies the pointers, not the elements
    RWHashTable& operator=(const RWHashTable&) = default;
    ~RWHashTable() override = default;

    PERSISTENT_COPY_DECLS

    std::size_t entries() const override { return count_; }
    RWCollectable* insert(RWCollectable* p) override;
    void clear() override;
    void apply(ApplyFunction f, void* data) const override;
    RWCollectable* find(const RWCollectable* key) const override;
    std::size_t occurrencesOf(const RWCollectable* key) const override;
    RWCollectable* remove(const RWCollectable* key) override;
    bool removeReference(const RWCollectable* p) override;
    std::size_t removeWhere(RemoveTest test, void* data) override;

    std::size_t buckets() const { return table_.size(); }
    // Rehashes into n buckets (at least 1).
    void resize(std::size_t n);

    class const_iterator {
    public:
        const_iterator(const RWHashTable* t, std::size_t b, std::size_t i);
        RWCollectable* operator*() const { return t_->table_[b_][i_]; }
        const_iterator& operator++();
        bool operator==(const const_iterator& o) const { return b_ == o.b_ && i_ == o.i_; }
        bool operator!=(const const_iterator& o) const { return !(*this == o); }

    private:
        void settle();
        const RWHashTable* t_;
        std::size_t b_, i_;
    };
    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, table_.size(), 0); }

protected:
    virtual std::uint32_t hashOf(const RWCollectable* p) const;
    virtual bool equal(const RWCollectable* element, const RWCollectable* key) const;
    void add(RWCollectable* p);
    std::vector<RWCollectable*>& bucketFor(const RWCollectable* p);
    const std::vector<RWCollectable*>& bucketFor(const RWCollectable* p) const;

    std::vector<std::vector<RWCollectable*>> table_;
    std::size_t count_ = 0;
};

class RWSet : public RWHashTable {
public:
    explicit RWSet(std::size_t buckets = defaultBuckets);
    PERSISTENT_COPY_DECLS
    // Returns the element already held for an equal p (p is then not added), else p.
    RWCollectable* insert(RWCollectable* p) override;
};

class RWIdentitySet : public RWSet {
public:
    explicit RWIdentitySet(std::size_t buckets = defaultBuckets);
    PERSISTENT_COPY_DECLS

protected:
    std::uint32_t hashOf(const RWCollectable* p) const override;
    bool equal(const RWCollectable* element, const RWCollectable* key) const override;
};

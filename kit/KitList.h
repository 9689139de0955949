// Value containers of the kit: KitList<T> (a doubly linked list of values, e.g. a list of
// KitString paths) and KitValVector<T> (an ordered vector of values). Index access is checked and
// throws RWBoundsErr.
#pragma once

#include <cstddef>
#include <list>
#include <vector>

#include "kit/KitErrors.h"

// Elements are separate nodes, so adding or removing one leaves references and iterators to the
// others valid. The price is that access by index walks the list; go through all elements with
// begin and end rather than by index.
template <class T>
class KitList {
public:
    using const_iterator = typename std::list<T>::const_iterator;
    using iterator = typename std::list<T>::iterator;

    std::size_t entries() const { return items_.size(); }
    bool isEmpty() const { return items_.empty(); }
    void append(const T& v) { items_.push_back(v); }
    void prepend(const T& v) { items_.push_front(v); }
    // Adds at the end, the same as append; there is no insertion at an index.
    void insert(const T& v) { items_.push_back(v); }
    T& at(std::size_t i) { return *position(i); }
    const T& at(std::size_t i) const { return *position(i); }
    T& operator[](std::size_t i) { return at(i); }
    const T& operator[](std::size_t i) const { return at(i); }
    T& first() { return at(0); }
    T& last() {
        // back() on an empty list is undefined, so the check has to come first.
        if (items_.empty()) throw RWBoundsErr();
        return items_.back();
    }
    T removeAt(std::size_t i) {
        auto it = position(i);
        // The value is copied out before erase destroys the node it lives in.
        T v = *it;
        items_.erase(it);
        return v;
    }
    T removeFirst() { return removeAt(0); }
    T removeLast() {
        if (items_.empty()) throw RWBoundsErr();
        T v = items_.back();
        items_.pop_back();
        return v;
    }
    bool contains(const T& v) const {
        for (const T& e : items_)
            if (e == v) return true;
        return false;
    }
    // Gives the position of the first equal element. When none is equal the result is the largest
    // size_t, which at() rejects with RWBoundsErr.
    std::size_t index(const T& v) const {
        std::size_t i = 0;
        for (const T& e : items_) {
            if (e == v) return i;
            ++i;
        }
        return static_cast<std::size_t>(-1);
    }
    void clear() { items_.clear(); }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    // Every access by index ends here, first() and removeFirst() included, so on an empty list
    // those throw too. An index equal to the size is refused, and the iterator returned can
    // therefore always be dereferenced.
    iterator position(std::size_t i) {
        if (i >= items_.size()) throw RWBoundsErr();
        auto it = items_.begin();
        std::advance(it, static_cast<long>(i));
        return it;
    }
    const_iterator position(std::size_t i) const {
        if (i >= items_.size()) throw RWBoundsErr();
        auto it = items_.begin();
        std::advance(it, static_cast<long>(i));
        return it;
    }
    std::list<T> items_;
};

// Elements lie side by side, so access by index takes constant time, but an append that outgrows
// the capacity moves them all and leaves earlier references and iterators dangling.
template <class T>
class KitValVector {
public:
    // The capacity only sets memory aside: a new vector has no entries, and at(0) throws until
    // something is appended.
    explicit KitValVector(std::size_t capacity = 64) { items_.reserve(capacity); }
    std::size_t entries() const { return items_.size(); }
    std::size_t length() const { return items_.size(); }
    bool isEmpty() const { return items_.empty(); }
    void append(const T& v) { items_.push_back(v); }
    void insert(const T& v) { items_.push_back(v); }
    T& at(std::size_t i) {
        check(i);
        return items_[i];
    }
    const T& at(std::size_t i) const {
        check(i);
        return items_[i];
    }
    T& operator[](std::size_t i) { return at(i); }
    const T& operator[](std::size_t i) const { return at(i); }
    // Later elements move down one place: removing index 1 of {a, b, c} returns b and leaves c at
    // index 1, so a loop that removes while counting up must not advance after a removal.
    T removeAt(std::size_t i) {
        check(i);
        T v = items_[i];
        items_.erase(items_.begin() + static_cast<long>(i));
        return v;
    }
    void clear() { items_.clear(); }
    typename std::vector<T>::iterator begin() { return items_.begin(); }
    typename std::vector<T>::iterator end() { return items_.end(); }
    typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
    typename std::vector<T>::const_iterator end() const { return items_.end(); }

private:
    void check(std::size_t i) const {
        if (i >= items_.size()) throw RWBoundsErr();
    }
    std::vector<T> items_;
};

// Lookups by time in the lists a frame evaluates: the keys of a track, the frames of a mesh
// animation, the frames of an animated texture. Each list's rule is a walk from its first element,
// and stored data may hold its times out of order, repeated or not a number: the walk's answer is
// what counts. The indexes here give exactly that answer in O(log n) steps; one is built in
// O(n log n) when a list is first looked up and kept until the list changes (ListIndex). Lists of
// up to kWalkLimit elements are walked.
//
// Every element or index entry a lookup looks at counts one step in frameTally (FrameWork.h);
// maxSteps bounds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kit/KitSequence.h"

namespace timesearch {

constexpr std::size_t npos = static_cast<std::size_t>(-1);
// Lists this short are walked: no index, and no more steps than a search takes.
constexpr std::size_t kWalkLimit = 8;

// The most steps one lookup takes in a list of n elements.
std::uint64_t maxSteps(std::size_t n);

// The first element at or above a time (or above it), counted from a position on. Only the
// elements whose times rise above every earlier one (the records) can be the first to reach a
// time, and the records rise: a binary search over them finds it.
class Rising {
public:
    // times[i] is the time of element i; a NaN time (an element without one) never reaches any
    // time. Elements before `from` take no part.
    Rising(const std::vector<float>& times, std::size_t from);
    // The first position from `from` on whose time is >= t (with strict: > t); npos when none
    // does, and for a NaN t.
    std::size_t first(float t, bool strict) const;

private:
    std::vector<float> times_;       // the records' times, rising
    std::vector<std::uint32_t> at_;  // their positions
};

// The first segment of consecutive elements that holds a time: the first i >= 1 with
// time(i - 1) <= t <= time(i). The distinct times cut the line into pieces (each time, and the gaps
// between neighbours); every piece keeps the first segment that covers it.
class Spans {
public:
    explicit Spans(const std::vector<float>& times);
    // The first such i; npos when no segment holds t, and for a NaN t.
    std::size_t first(float t) const;

private:
    std::vector<float> values_;         // the distinct times, ascending
    std::vector<std::uint32_t> owner_;  // piece 2k: values_[k]; piece 2k + 1: between k and k + 1
};

// An index of a list's times, built when it is first needed and again after the list changed.
// Copies start without one. The owner forgets it whenever it frees a list (a new list may take the
// old one's address).
template <class Index>
class ListIndex {
public:
    ListIndex() = default;
    ListIndex(const ListIndex&) {}
    ListIndex& operator=(const ListIndex&) {
        forget();
        return *this;
    }

    // The index of list, built from build() (a function returning the Index) when there is none
    // or the list changed since; null for a list short enough to be walked.
    template <class Build>
    const Index* of(const KitSequence* list, const Build& build) {
        if (!list || list->entries() <= kWalkLimit) return nullptr;
        if (!index_ || list_ != list || changes_ != list->changes()) {
            index_.reset(new Index(build()));
            list_ = list;
            changes_ = list->changes();
        }
        return index_.get();
    }
    void forget() {
        index_.reset();
        list_ = nullptr;
    }

private:
    std::unique_ptr<Index> index_;
    const KitSequence* list_ = nullptr;
    std::uint32_t changes_ = 0;
};

}  // namespace timesearch

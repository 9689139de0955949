/*
 * Finds places in a list of times by binary search with the answer a walk from the front would
 * give, even when the times are not in order. Rising finds the first time at or after t, Spans the
 * first segment between neighbouring times that holds t. Their constructors do the preparation,
 * and each probe of a search is counted in frameTally.steps.
 */
#include "engine/anim/TimeSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/anim/FrameWork.h"

namespace timesearch {

namespace {

// Marks a piece in owner_ that no segment covers.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

std::uint64_t bitWidth(std::size_t n) {
    std::uint64_t w = 0;
    for (; n != 0; n >>= 1) ++w;
    return w;
}

// The first k in [0, values.size()) whose value is >= t (strict: > t), each probe a step.
std::size_t lowerBound(const std::vector<float>& values, float t, bool strict) {
    std::size_t lo = 0, hi = values.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        ++frameTally.steps;
        if (strict ? values[mid] > t : values[mid] >= t)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

}  // namespace

// Above the limit, a search over n values takes at most bitWidth(n) probes, plus one for the
// lookup in Spans. For n = 100 that is 7 + 1 = 8.
std::uint64_t maxSteps(std::size_t n) { return n <= kWalkLimit ? n : bitWidth(n) + 1; }

Rising::Rising(const std::vector<float>& times, std::size_t from) {
    for (std::size_t i = from; i < times.size(); ++i) {
        const float v = times[i];
        // A time no greater than an earlier one can never be the first hit, so it is dropped.
        // Times 0, 2, 1, 3 keep 0, 2, 3 at indices 0, 1, 3.
        if (std::isnan(v) || (!times_.empty() && !(v > times_.back()))) continue;
        times_.push_back(v);
        at_.push_back(static_cast<std::uint32_t>(i));
    }
}

std::size_t Rising::first(float t, bool strict) const {
    if (std::isnan(t)) return npos;
    const std::size_t k = lowerBound(times_, t, strict);
    return k < at_.size() ? at_[k] : npos;
}

Spans::Spans(const std::vector<float>& times) {
    for (float v : times)
        if (!std::isnan(v)) values_.push_back(v);
    std::sort(values_.begin(), values_.end());
    values_.erase(std::unique(values_.begin(), values_.end()), values_.end());
    values_.shrink_to_fit();
    if (values_.empty()) return;
    // Piece 2k is the value k itself and piece 2k + 1 the open gap after it.
    const std::size_t pieces = 2 * values_.size() - 1;
    owner_.assign(pieces, kNone);
    // next[p]: the first piece from p on that no earlier segment covers (pieces + 1 entries, the
    // last one past the end), with the paths halved as they are followed.
    std::vector<std::uint32_t> next(pieces + 1);
    for (std::size_t p = 0; p <= pieces; ++p) next[p] = static_cast<std::uint32_t>(p);
    auto uncovered = [&next](std::uint32_t p) {
        while (next[p] != p) {
            next[p] = next[next[p]];
            p = next[p];
        }
        return p;
    };
    auto pieceOf = [this](float v) {
        return static_cast<std::uint32_t>(2 * (std::lower_bound(values_.begin(), values_.end(), v) - values_.begin()));
    };
    for (std::size_t i = 1; i < times.size(); ++i) {
        const float a = times[i - 1], b = times[i];
        if (std::isnan(a) || std::isnan(b) || a > b) continue;  // holds no time
        const std::uint32_t last = pieceOf(b);
        // Segments come in order and take only free pieces, so the earliest one wins. For times 0,
        // 1, 1, 3 segment 1 takes pieces 0 to 2, segment 2 gets none and segment 3 takes 3 and 4.
        // The extra entry in next ends the loop past the last piece.
        for (std::uint32_t p = uncovered(pieceOf(a)); p <= last; p = uncovered(p + 1)) {
            owner_[p] = static_cast<std::uint32_t>(i);
            next[p] = p + 1;
        }
    }
}

std::size_t Spans::first(float t) const {
    if (std::isnan(t) || values_.empty()) return npos;
    // Either t equals value k, or it lies in the gap before it, or it is outside all the times. In
    // the example above t = 2 gives k = 2, piece 3 and so segment 3.
    const std::size_t k = lowerBound(values_, t, false);
    std::size_t piece;
    if (k < values_.size() && values_[k] == t)
        piece = 2 * k;
    else if (k == 0 || k == values_.size())
        return npos;
    else
        piece = 2 * k - 1;
    ++frameTally.steps;
    return owner_[piece] == kNone ? npos : owner_[piece];
}

}  // namespace timesearch

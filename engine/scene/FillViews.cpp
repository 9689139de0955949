#include "engine/scene/FillViews.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/scene/KVCamera.h"

namespace fill {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Screens are counted at 4:3, the shape of every screen mode and window our programs open: a
// wider view shows a face at the same size on a larger screen, so it counts less there.
constexpr double kAspect = 4.0 / 3.0;

// The sphere of directions as a cube whose faces are cut into n x n cells of equal angles.
struct CubeCells {
    int n = 0;
    std::vector<double> bounds;  // tangents of the n - 1 cuts across a face, rising
    std::vector<V3> centres;     // unit direction of each cell's middle
    std::vector<double> radius;  // angle from a cell's middle to its farthest corner
    double widest = 0.0;

    explicit CubeCells(int cellsAcross) : n(cellsAcross) {
        const double step = (kPi / 2) / n;
        for (int k = 1; k < n; ++k) bounds.push_back(std::tan(-kPi / 4 + k * step));
        for (int face = 0; face < 6; ++face)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const V3 c =
                        direction(face, std::tan(-kPi / 4 + (i + 0.5) * step), std::tan(-kPi / 4 + (j + 0.5) * step));
                    double r = 0.0;
                    for (int ci = 0; ci <= 1; ++ci)
                        for (int cj = 0; cj <= 1; ++cj) {
                            const V3 corner = direction(face, std::tan(-kPi / 4 + (i + ci) * step),
                                                        std::tan(-kPi / 4 + (j + cj) * step));
                            r = std::max(r, std::acos(std::min(1.0, dot(c, corner))));
                        }
                    centres.push_back(c);
                    radius.push_back(r + 1e-9);
                    widest = std::max(widest, r + 1e-9);
                }
    }
    std::size_t count() const { return centres.size(); }

    // The unit direction of tangents (u, w) on face f: major axis f / 2, negative for odd f.
    static V3 direction(int f, double u, double w) {
        const double s = f % 2 ? -1.0 : 1.0;
        V3 v;
        double* c[3] = {&v.x, &v.y, &v.z};
        const int a = f / 2;
        *c[a] = s;
        *c[(a + 1) % 3] = u;
        *c[(a + 2) % 3] = w;
        return (1.0 / len(v)) * v;
    }
    // The cell holding direction v; -1 for no direction at all.
    long cellOf(const V3& v) const {
        const double c[3] = {v.x, v.y, v.z};
        int a = 0;
        for (int k = 1; k < 3; ++k)
            if (std::fabs(c[k]) > std::fabs(c[a])) a = k;
        const double major = std::fabs(c[a]);
        if (!(major > 0.0) || !std::isfinite(major)) return -1;
        const int f = 2 * a + (c[a] < 0.0 ? 1 : 0);
        const long i = indexOf(c[(a + 1) % 3] / major), j = indexOf(c[(a + 2) % 3] / major);
        if (i < 0 || j < 0) return -1;
        return (static_cast<long>(f) * n + i) * n + j;
    }
    long indexOf(double t) const {
        if (!(t == t)) return -1;
        return static_cast<long>(std::upper_bound(bounds.begin(), bounds.end(), t) - bounds.begin());
    }
};

// Faces are binned by direction in fine cells; the views are looked down the middles of coarse
// ones, so that no way of looking is more than the coarse cells' widest radius from one of them.
const CubeCells kFine(8);
const CubeCells kViews(6);

const double kClassSine[kClasses] = {std::sin(2.0 * kPi / 180), std::sin(6.0 * kPi / 180), std::sin(15.0 * kPi / 180),
                                     std::sin(35.0 * kPi / 180), 1.0};

// The cell of what lies in direction v with angular radius asin(sine), as an index into the
// class-by-cell tables; -1 for what may lie anywhere.
long binOf(const V3& v, double sine) {
    int c = 0;
    while (c < kClasses && !(sine <= kClassSine[c])) ++c;
    if (c == kClasses) return -1;
    const long h = kFine.cellOf(v);
    return h < 0 ? -1 : c * static_cast<long>(kFine.count()) + h;
}

// For each fine cell, every view by the angle between their middles, nearest first: a lens takes
// the first few of a row.
struct ViewOrder {
    std::vector<std::uint8_t> views;  // kFine.count() rows of kViews.count() view numbers
    std::vector<double> cosines;      // the cosine of each of those angles, falling along a row
};

const ViewOrder& viewOrder() {
    static const ViewOrder order = [] {
        ViewOrder o;
        const std::size_t views = kViews.count();
        std::vector<std::uint8_t> row(views);
        for (std::size_t h = 0; h < kFine.count(); ++h) {
            for (std::size_t d = 0; d < views; ++d) row[d] = static_cast<std::uint8_t>(d);
            std::stable_sort(row.begin(), row.end(), [&](std::uint8_t a, std::uint8_t b) {
                return dot(kViews.centres[a], kFine.centres[h]) > dot(kViews.centres[b], kFine.centres[h]);
            });
            for (std::uint8_t d : row) {
                o.views.push_back(d);
                o.cosines.push_back(dot(kViews.centres[d], kFine.centres[h]));
            }
        }
        return o;
    }();
    return order;
}

}  // namespace

double classSine(int c) { return kClassSine[c]; }

Lens::Lens(const KVCamera& camera) {
    const double tanA = std::tan(static_cast<double>(camera.fieldOfView) * kPi / 360.0);
    const double tanB = tanA * kAspect;
    const double viewArea = 4.0 * tanA * tanB;
    const double cosCorner = 1.0 / std::sqrt(1.0 + tanA * tanA + tanB * tanB);
    perSteradian = 1.0 / (cosCorner * cosCorner * cosCorner * viewArea);
    nearDistance = camera.nearDistance;
    farReach = camera.farDistance / cosCorner;
    const double corner = std::acos(cosCorner);
    const ViewOrder& order = viewOrder();
    const std::size_t views = kViews.count();
    order_ = order.views.data();
    fineCells_ = kFine.count();
    rowLength_ = views;
    viewCount.resize(kClasses * kFine.count());
    for (int c = 0; c < kClasses; ++c)
        for (std::size_t h = 0; h < kFine.count(); ++h) {
            // What is binned here lies within `spread` of the cell's middle, and a view looks
            // within kViews.widest of the middle of its own.
            const double reach = corner + kViews.widest + kFine.radius[h] + std::asin(kClassSine[c]);
            const double cosReach = reach >= kPi ? -2.0 : std::cos(reach);
            // The views whose cosine is at least cosReach: a leading run of the falling row.
            const double* row = order.cosines.data() + h * views;
            std::size_t low = 0, high = views;
            while (low < high) {
                const std::size_t mid = (low + high) / 2;
                if (row[mid] >= cosReach)
                    low = mid + 1;
                else
                    high = mid;
            }
            viewCount[c * kFine.count() + h] = static_cast<std::uint8_t>(low);
        }
}

Tally::Tally() : cells_(kClasses * kFine.count(), 0.0), views_(kViews.count(), 0.0), wide_(kViews.count(), 0.0) {}

void Tally::clear() {
    std::fill(cells_.begin(), cells_.end(), 0.0);
    std::fill(wide_.begin(), wide_.end(), 0.0);
    everywhere_ = 0.0;
    nearest = HUGE_VAL;
    visits = 0;
    cutsLeft = kCuts;
}

void Tally::add(double cover, const V3& v, double sine) {
    if (!(cover > 0.0)) return;
    const long i = binOf(v, sine);
    if (i < 0) {
        everywhere_ += cover;
        return;
    }
    cells_[static_cast<std::size_t>(i)] += cover;
}

void Tally::add(const Tally& o) {
    for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i] += o.cells_[i];
    for (std::size_t d = 0; d < wide_.size(); ++d) wide_[d] += o.wide_[d];
    everywhere_ += o.everywhere_;
}

void Tally::addWide(const std::vector<Part>& parts, const Lens& lens) {
    std::fill(views_.begin(), views_.end(), 0.0);
    for (const Part& p : parts) {
        const long i = binOf(p.v, p.sine);
        if (i < 0) {
            for (double& v : views_) v += p.cover;
            continue;
        }
        const std::size_t k = static_cast<std::size_t>(i);
        for (const std::uint8_t* d = lens.viewsBegin(k); d != lens.viewsEnd(k); ++d) views_[*d] += p.cover;
    }
    for (std::size_t d = 0; d < wide_.size(); ++d) wide_[d] += std::min(1.0, views_[d]);
    visits += parts.size();
}

double Tally::most(const Lens& lens) {
    views_ = wide_;
    std::uint64_t added = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const double v = cells_[i];
        if (v == 0.0) continue;
        for (const std::uint8_t* d = lens.viewsBegin(i); d != lens.viewsEnd(i); ++d) views_[*d] += v;
        added += lens.viewCount[i];
    }
    visits += added / 16;
    return *std::max_element(views_.begin(), views_.end()) + everywhere_;
}

}  // namespace fill

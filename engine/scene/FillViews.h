// The directions of a view, for the estimate of what a world's faces can cover on screen
// (FillEstimate.h): the way a view looks is not known, so what an eye sees is binned by its
// direction from the eye, and the most a view can hold is taken over the view cones around a set of
// directions that leaves no way of looking more than a few degrees from one of them, each cone
// holding what any view near its direction may take in.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

class KVCamera;

namespace fill {

// A point or a direction, worked with in double precision.
struct V3 {
    double x = 0.0, y = 0.0, z = 0.0;
};
inline V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator+(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator*(double s, const V3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(const V3& a, const V3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double len(const V3& a) { return std::sqrt(dot(a, a)); }

// What is binned by direction is sorted by its angular radius from the eye into kClasses classes;
// classSine(c) is the sine of the widest radius of class c (the last class reaches 90 degrees).
constexpr int kClasses = 5;
double classSine(int c);

// What a camera's view takes in, wherever it looks.
struct Lens {
    double perSteradian = 0.0;  // screens per steradian where a solid angle shows widest
    double nearDistance = 0.0;
    double farReach = 0.0;  // the farthest a drawn point can be: the far plane at a corner
    // For each class and fine cell: how many of the cell's views (nearest first) have a cone that
    // may take in what is binned there.
    std::vector<std::uint8_t> viewCount;

    explicit Lens(const KVCamera& camera);
    // The views of class-by-cell index i, as a run of view numbers.
    const std::uint8_t* viewsBegin(std::size_t i) const { return order_ + (i % fineCells_) * rowLength_; }
    const std::uint8_t* viewsEnd(std::size_t i) const { return viewsBegin(i) + viewCount[i]; }

private:
    const std::uint8_t* order_ = nullptr;  // each fine cell's views, nearest first
    std::size_t fineCells_ = 1, rowLength_ = 0;
};

// The screens of one eye position, binned by direction.
class Tally {
public:
    Tally();
    void clear();
    // The least distance from the eye to what was added (its bounds), and how many faces and
    // groups of faces were looked at.
    double nearest = HUGE_VAL;
    std::uint64_t visits = 0;
    // The cuts of near faces into parts one eye position may still make (each makes four parts):
    // past them a face is binned as it is, in a wider class.
    static constexpr std::uint64_t kCuts = std::uint64_t(1) << 14;
    std::uint64_t cutsLeft = kCuts;
    void noteNear(double distance) {
        if (distance < nearest) nearest = std::max(0.0, distance);
    }
    // cover screens in direction v (from the eye), of angular radius asin(sine).
    void add(double cover, const V3& v, double sine);
    void addEverywhere(double cover) { everywhere_ += cover; }
    double everywhere() const { return everywhere_; }
    void add(const Tally& o);
    // A face that takes up more than a view holds: its parts (cover in direction v, of angular
    // radius asin(sine)) are summed for every view, and each view takes at most 1 of them.
    struct Part {
        double cover;
        V3 v;
        double sine;
    };
    std::vector<Part> partsRoom;  // room for the parts of one face
    void addWide(const std::vector<Part>& parts, const Lens& lens);
    // The most one view can hold; what it took counts among the visits, a visit for every 16
    // additions.
    double most(const Lens& lens);

private:
    std::vector<double> cells_;
    std::vector<double> views_;
    std::vector<double> wide_;  // per view, what wide faces add
    double everywhere_ = 0.0;
};

}  // namespace fill

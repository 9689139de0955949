#include "engine/scene/FillEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "engine/anim/KVTransformController.h"
#include "engine/anim/Matrix.h"
#include "engine/scene/DrawableViews.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVFace.h"
#include "engine/scene/KVMesh.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVWorker.h"
#include "engine/scene/SceneRoles.h"

namespace fill {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Screens are counted at 4:3, the shape of every screen mode and window our programs open: a
// wider view shows a face at the same size on a larger screen, so it counts less there.
constexpr double kAspect = 4.0 / 3.0;
// A face nearer than this many of its radii is measured exactly; farther out the bound from its
// plane and bounding sphere is within (8 / 7)^3 of the truth.
constexpr double kExactWithin = 6.0;
// Times between two keys are halved at most this many times.
constexpr int kMaxHalvings = 10;
// Frames of a mesh animation whose corners are kept for the exact measure of a near face; the
// bounds of a face cover every frame.
constexpr std::size_t kKeptFrames = 4;
// A near face seen wide is binned by the directions of its parts, cut this many times in four.
constexpr int kSplitDepth = 6;

struct V3 {
    double x = 0.0, y = 0.0, z = 0.0;
};
V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(double s, const V3& a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double len(const V3& a) { return std::sqrt(dot(a, a)); }

V3 transform(const Matrix& m, const Point& p) {
    const double x = p.x, y = p.y, z = p.z;
    return {m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12], m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13],
            m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14]};
}
V3 translationOf(const Matrix& m) { return {m.m[12], m.m[13], m.m[14]}; }

// ---- directions -------------------------------------------------------------------------------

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

// A face's angular radius from the eye, in classes: the sine of the widest angle of each.
constexpr int kClasses = 5;
const double kClassSine[kClasses] = {std::sin(2.0 * kPi / 180), std::sin(6.0 * kPi / 180), std::sin(15.0 * kPi / 180),
                                     std::sin(35.0 * kPi / 180), 1.0};

// What a camera's view takes in, wherever it looks.
struct Lens {
    double perSteradian = 0.0;  // screens per steradian where a solid angle shows widest
    double nearDistance = 0.0;
    double farReach = 0.0;  // the farthest a drawn point can be: the far plane at a corner
    // For each class and fine cell: the views whose cone may take in a face binned there.
    std::vector<std::vector<std::uint8_t>> viewsOf;

    explicit Lens(const KVCamera& camera) {
        const double tanA = std::tan(static_cast<double>(camera.fieldOfView) * kPi / 360.0);
        const double tanB = tanA * kAspect;
        const double viewArea = 4.0 * tanA * tanB;
        const double cosCorner = 1.0 / std::sqrt(1.0 + tanA * tanA + tanB * tanB);
        perSteradian = 1.0 / (cosCorner * cosCorner * cosCorner * viewArea);
        nearDistance = camera.nearDistance;
        farReach = camera.farDistance / cosCorner;
        const double corner = std::acos(cosCorner);
        viewsOf.resize(kClasses * kFine.count());
        for (int c = 0; c < kClasses; ++c)
            for (std::size_t h = 0; h < kFine.count(); ++h) {
                // What is binned here lies within `spread` of the cell's middle, and a view looks
                // within kViews.widest of the middle of its own.
                const double reach = corner + kViews.widest + kFine.radius[h] + std::asin(kClassSine[c]);
                const double cosReach = reach >= kPi ? -2.0 : std::cos(reach);
                for (std::size_t d = 0; d < kViews.count(); ++d)
                    if (dot(kViews.centres[d], kFine.centres[h]) >= cosReach)
                        viewsOf[c * kFine.count() + h].push_back(static_cast<std::uint8_t>(d));
            }
    }
};

// The screens of one eye position, binned by direction.
class Tally {
public:
    Tally() : cells_(kClasses * kFine.count(), 0.0), views_(kViews.count(), 0.0), wide_(kViews.count(), 0.0) {}
    void clear() {
        std::fill(cells_.begin(), cells_.end(), 0.0);
        std::fill(wide_.begin(), wide_.end(), 0.0);
        everywhere_ = 0.0;
        nearest = HUGE_VAL;
        visits = 0;
    }
    // The least distance from the eye to what was added (its bounds), and how many faces and
    // groups of faces were looked at.
    double nearest = HUGE_VAL;
    std::uint64_t visits = 0;
    void near(double distance) {
        if (distance < nearest) nearest = std::max(0.0, distance);
    }
    // cover screens in direction v (from the eye), of angular radius asin(sine).
    void add(double cover, const V3& v, double sine) {
        if (!(cover > 0.0)) return;
        int c = 0;
        while (c < kClasses && !(sine <= kClassSine[c])) ++c;
        const long h = c < kClasses ? kFine.cellOf(v) : -1;
        if (h < 0) {
            everywhere_ += cover;
            return;
        }
        cells_[c * kFine.count() + static_cast<std::size_t>(h)] += cover;
    }
    void addEverywhere(double cover) { everywhere_ += cover; }
    double everywhere() const { return everywhere_; }
    void add(const Tally& o) {
        for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i] += o.cells_[i];
        for (std::size_t d = 0; d < wide_.size(); ++d) wide_[d] += o.wide_[d];
        everywhere_ += o.everywhere_;
    }
    // A face that takes up more than a view holds: its parts (cover in direction v, of angular
    // radius asin(sine)) are summed for every view, and each view takes at most 1 of them.
    struct Part {
        double cover;
        V3 v;
        double sine;
    };
    std::vector<Part> partsRoom;  // room for the parts of one face
    void addWide(const std::vector<Part>& parts, const Lens& lens) {
        std::fill(views_.begin(), views_.end(), 0.0);
        for (const Part& p : parts) {
            int c = 0;
            while (c < kClasses && !(p.sine <= kClassSine[c])) ++c;
            const long h = c < kClasses ? kFine.cellOf(p.v) : -1;
            if (h < 0) {
                for (double& v : views_) v += p.cover;
                continue;
            }
            for (std::uint8_t d : lens.viewsOf[c * kFine.count() + static_cast<std::size_t>(h)]) views_[d] += p.cover;
        }
        for (std::size_t d = 0; d < wide_.size(); ++d) wide_[d] += std::min(1.0, views_[d]);
        visits += parts.size();
    }
    // The most one view can hold; what it took counts among the visits, a visit for every 16
    // additions.
    double most(const Lens& lens) {
        views_ = wide_;
        std::uint64_t added = 0;
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const double v = cells_[i];
            if (v == 0.0) continue;
            for (std::uint8_t d : lens.viewsOf[i]) views_[d] += v;
            added += lens.viewsOf[i].size();
        }
        visits += added / 16;
        return *std::max_element(views_.begin(), views_.end()) + everywhere_;
    }

private:
    std::vector<double> cells_;
    std::vector<double> views_;
    std::vector<double> wide_;  // per view, what wide faces add
    double everywhere_ = 0.0;
};

// ---- faces ------------------------------------------------------------------------------------

// A face as placed: bounds over every frame it can show.
// Kept in single precision (as the scene holds its positions), worked with in double.
struct F3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    F3() = default;
    F3(const V3& v) : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), z(static_cast<float>(v.z)) {}
    operator V3() const { return {x, y, z}; }
};

struct Face {
    F3 centre;  // middle of its corners in the first frame
    float radius = 0.0f;
    float area = 0.0f;  // the largest over the frames
    F3 normal;          // of the first frame; planar false when there is none to go by
    float offset = 0.0f;
    float slab = 0.0f;         // every frame's corners lie within this of the first frame's plane
    float tilt = 0.0f;         // every frame's normal lies within this (a chord) of the first one's
    std::uint32_t corner = 0;  // first of its kept frames' corners (9 values a frame)
    std::uint16_t frames = 0;  // kept frames
    bool planar = false;
    bool twoSided = false;
    bool turns = false;  // turns with the viewer about `centre`, its pivot
};

struct FaceSet {
    std::vector<Face> faces;
    std::vector<float> corners;
    void clear() {
        faces.clear();
        corners.clear();
    }
};

// The vertex frames o can show: its current one and every frame of its animations.
struct Frame {
    const float* positions;
    std::int32_t count;
};
std::vector<Frame> framesOf(const KVObject& o) {
    std::vector<Frame> frames;
    if (o.vertices && o.usableVertexCount() > 0) frames.push_back({o.vertices, o.usableVertexCount()});
    for (RWCollectable* e : o.animations) {
        const auto* a = dynamic_cast<const KVAnimatedMesh*>(e);
        if (!a) continue;
        for (std::size_t k = 0; k < a->frameCount(); ++k) {
            const KVMesh* m = a->frameAt(k);
            if (!m || !m->positions || m->vertexCount <= 0) continue;
            bool known = false;
            for (const Frame& f : frames) known = known || f.positions == m->positions;
            if (!known) frames.push_back({m->positions, std::min(m->vertexCount, o.vertexCount)});
        }
    }
    return frames;
}

// Adds o's faces placed by m. With a pivot (o turns freely about it with the viewer) each face is
// only known to lie within its distance from the pivot.
void addFaces(const KVObject& o, const Matrix& m, const V3* pivot, FaceSet& out) {
    const std::vector<Frame> frames = framesOf(o);
    if (frames.empty()) return;
    const std::size_t keepEvery = (frames.size() + kKeptFrames - 1) / kKeptFrames;
    auto at = [&m](const Frame& f, std::int32_t i) {
        return transform(m, Point(f.positions[3 * i], f.positions[3 * i + 1], f.positions[3 * i + 2]));
    };
    for (std::size_t i = 0; i < o.faceCount(); ++i) {
        const KVFace* f = o.faceAt(i);
        if (!f || !f->hasVertices()) continue;
        auto holds = [f](const Frame& fr) {
            return f->vertexA >= 0 && f->vertexA < fr.count && f->vertexB >= 0 && f->vertexB < fr.count &&
                   f->vertexC >= 0 && f->vertexC < fr.count;
        };
        Face face;
        face.twoSided = o.twoSided != 0;
        face.corner = static_cast<std::uint32_t>(out.corners.size());
        V3 centre, normal;
        double radius = 0.0, area = 0.0, offset = 0.0, slab = 0.0, tilt = 0.0;
        bool first = true;
        // The first frame that holds the face gives its middle and plane; every frame its bounds.
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const Frame& fr = frames[k];
            if (!holds(fr)) continue;
            const V3 p[3] = {at(fr, f->vertexA), at(fr, f->vertexB), at(fr, f->vertexC)};
            const V3 n = cross(p[1] - p[0], p[2] - p[0]);
            const double twice = len(n);
            if (first) {
                first = false;
                centre = (1.0 / 3.0) * (p[0] + p[1] + p[2]);
                face.planar = twice > 0.0 && std::isfinite(twice);
                if (face.planar) {
                    normal = (1.0 / twice) * n;
                    offset = dot(normal, p[0]);
                }
            } else if (face.planar) {
                tilt = std::max(tilt, twice > 0.0 ? len((1.0 / twice) * n - normal) : 2.0);
            }
            area = std::max(area, 0.5 * twice);
            for (const V3& q : p) {
                radius = std::max(radius, len(q - centre));
                if (face.planar) slab = std::max(slab, std::fabs(dot(normal, q) - offset));
            }
            if (face.frames < kKeptFrames && k % keepEvery == 0 && !pivot) {
                for (const V3& q : p)
                    out.corners.insert(out.corners.end(),
                                       {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)});
                ++face.frames;
            }
        }
        if (first) continue;
        if (pivot) {
            radius += len(centre - *pivot);
            centre = *pivot;
            face.planar = false;
            face.turns = true;
        }
        // A face of no numbers lies anywhere and is as large as any (the trees that group faces
        // need places that compare).
        if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z) ||
            !std::isfinite(radius) || !std::isfinite(area)) {
            centre = V3();
            radius = HUGE_VAL;
            area = HUGE_VAL;
            face.planar = false;
        }
        // Widened a little, so that the single-precision bounds still hold what they bound.
        const double grow = 1e-6 * (len(centre) + radius);
        face.centre = centre;
        face.radius = static_cast<float>(radius + grow);
        face.area = static_cast<float>(area * (1.0 + 1e-6));
        face.normal = normal;
        face.offset = static_cast<float>(offset);
        face.slab = static_cast<float>(slab + grow);
        face.tilt = static_cast<float>(face.planar ? tilt + 1e-6 : 0.0);
        out.faces.push_back(face);
    }
}

// The solid angle of triangle (a, b, c) from the origin (Van Oosterom and Strackee); 0 for a
// one-sided triangle seen from behind (front faces wind counter-clockwise as seen).
double triangleSolidAngle(const V3& a, const V3& b, const V3& c, bool twoSided) {
    const double triple = dot(a, cross(b, c));
    if (!twoSided && !(triple < 0.0)) return triple == triple ? 0.0 : 4.0 * kPi;
    const double la = len(a), lb = len(b), lc = len(c);
    const double below = la * lb * lc + dot(a, b) * lc + dot(a, c) * lb + dot(b, c) * la;
    return 2.0 * std::atan2(std::fabs(triple), below);
}

// The most solid angle a flat piece of area a can take up, turned any way, lying within r of a point
// d away: a h / (its least distance)^3, h the eye's distance from its plane, at most
// a / d^2 x max over s of sqrt(1 - s^2) / (1 + x^2 - 2 x s)^(3/2), with x = r / d and s the cosine of
// the angle between the plane and the line to the point (below x the piece lies all around the
// foot of the eye's perpendicular, and the bound falls as 1 / (1 - s^2)). Unbounded from inside.
double flatSolidAngle(double a, double d, double r) {
    const double x = r / d;
    if (!(x < 1.0)) return HUGE_VAL;
    const double b = 1.0 + x * x;
    const double s = std::min(1.0, std::max(x, (std::sqrt(b * b + 12.0 * x * x) - b) / (2.0 * x + 1e-300)));
    auto at = [b, x](double c) { return std::sqrt(std::max(0.0, 1.0 - c * c)) / std::pow(b - 2.0 * x * c, 1.5); };
    return a / (d * d) * std::max({at(s), at(x), 1.0 / std::max(1e-300, 1.0 - x * x)});
}

// The directions from the eye towards a triangle (corners relative to the eye): the middle of its
// corners' directions and the sine of the widest angle from it to a corner (1 past 90 degrees).
void spanOf(const V3& a, const V3& b, const V3& c, V3& middle, double& sine) {
    const V3 u[3] = {(1.0 / len(a)) * a, (1.0 / len(b)) * b, (1.0 / len(c)) * c};
    middle = u[0] + u[1] + u[2];
    const double m = len(middle);
    if (!(m > 0.0)) {
        sine = 2.0;
        return;
    }
    middle = (1.0 / m) * middle;
    double least = 1.0;
    for (const V3& v : u) least = std::min(least, dot(v, middle));
    sine = least > 0.0 ? std::sqrt(std::max(0.0, 1.0 - least * least)) : 1.0;
}

// The parts of triangle (a, b, c) (relative to the eye) by the directions they lie in, each with
// its share of cover as its share of the solid angle: a triangle seen wide is cut into four until
// its parts are narrow enough to bin.
void partsOf(const V3& a, const V3& b, const V3& c, double cover, double solid, double fine, int depth,
             std::vector<Tally::Part>& out) {
    V3 middle;
    double sine = 0.0;
    spanOf(a, b, c, middle, sine);
    if (sine <= fine || depth == 0 || !(solid > 0.0)) {
        out.push_back({cover, middle, sine});
        return;
    }
    const V3 ab = 0.5 * (a + b), bc = 0.5 * (b + c), ca = 0.5 * (c + a);
    const V3 parts[4][3] = {{a, ab, ca}, {ab, b, bc}, {ca, bc, c}, {ab, bc, ca}};
    for (const auto& p : parts) {
        const double s = triangleSolidAngle(p[0], p[1], p[2], true);
        partsOf(p[0], p[1], p[2], cover * s / solid, s, fine, depth - 1, out);
    }
}

// How the faces are seen from one eye position.
struct Eye {
    V3 at;
    double nearDistance = 0.0;  // nothing nearer is drawn
    double farReach = 0.0;      // nor farther
    double perSteradian = 0.0;
    bool everywhere = false;  // the directions do not hold (a view distorted by its camera's scale)
    bool bothSides = false;   // every face shows both sides (a mirrored view)
    // A near face is cut until its parts are seen no wider than this (a sine).
    double fine = kClassSine[2];
    const Lens* lens = nullptr;  // the views a face that takes up more than one is summed for
};

// What f covers from the eye, binned into t.
void addFace(const Face& f, const float* corners, const Eye& e, Tally& t) {
    const V3 v = V3(f.centre) - e.at;
    const double d = len(v);
    if (!(d == d) || !(f.area == f.area) || !(f.radius == f.radius)) {
        t.addEverywhere(1.0);  // a face of no numbers: whatever it shows
        return;
    }
    const double reach = f.radius;
    ++t.visits;
    if (d - reach > e.farReach) return;
    const bool twoSided = f.twoSided || e.bothSides;
    double solid = 0.0;
    // Measured exactly up close, and wherever it is seen too wide to bin whole.
    const bool exact = f.frames > 0 && (d <= kExactWithin * reach || reach > e.fine * d);
    if (f.planar) {
        const double side = dot(V3(f.normal), e.at) - f.offset;
        const double margin = f.slab + f.tilt * (d + f.radius);
        t.near(std::max(d - reach, std::fabs(side) - f.slab));
        if (!twoSided && side < -margin) return;  // its back shows in every frame
        if (!exact) {
            const double dist = std::max(d - reach, e.nearDistance);
            solid = f.area * std::min(1.0, (std::fabs(side) + margin) / dist) / (dist * dist);
        }
    } else if (!exact) {
        solid = std::min(flatSolidAngle(f.area, d, reach), f.area / (e.nearDistance * e.nearDistance));
    }
    if (exact) {
        // Measured exactly in the frame that shows widest, and binned by the directions of its parts.
        V3 widest[3];
        double most = -1.0;
        for (std::uint32_t k = 0; k < f.frames; ++k) {
            const float* p = corners + f.corner + 9 * k;
            const V3 a{p[0] - e.at.x, p[1] - e.at.y, p[2] - e.at.z};
            const V3 b{p[3] - e.at.x, p[4] - e.at.y, p[5] - e.at.z};
            const V3 c{p[6] - e.at.x, p[7] - e.at.y, p[8] - e.at.z};
            const double s = triangleSolidAngle(a, b, c, twoSided);
            if (!(s <= most)) {
                most = s;
                widest[0] = a, widest[1] = b, widest[2] = c;
            }
        }
        if (!(most > 0.0)) {
            if (!(most == most)) t.addEverywhere(1.0);
            return;
        }
        // What lies beyond the near plane is at least that far away.
        const double whole = e.perSteradian * std::min(most, f.area / (e.nearDistance * e.nearDistance));
        if (e.everywhere) {
            t.addEverywhere(std::min(1.0, whole));
            return;
        }
        std::vector<Tally::Part>& parts = t.partsRoom;
        parts.clear();
        partsOf(widest[0], widest[1], widest[2], whole, most, e.fine, kSplitDepth, parts);
        if (whole > 1.0 && e.lens) {
            t.addWide(parts, *e.lens);
        } else {
            for (const Tally::Part& p : parts) t.add(std::min(1.0, p.cover), p.v, p.sine);
        }
        return;
    }
    const double cover = std::min(1.0, e.perSteradian * solid);
    if (e.everywhere || !(d > 0.0)) {
        t.addEverywhere(cover);
        return;
    }
    if (d <= reach) {
        // A picture that turns to face the viewer stands about its pivot: it shows to the views
        // that look towards the pivot. Anything else around the eye may show anywhere.
        if (f.turns)
            t.add(cover, v, 1.0);
        else
            t.addEverywhere(cover);
        return;
    }
    t.add(cover, v, reach / d);
}

void addFaces(const FaceSet& s, const Eye& e, Tally& t) {
    for (const Face& f : s.faces) addFace(f, s.corners.data(), e, t);
}

// ---- many faces at once ---------------------------------------------------------------------------

// The planes of a group of faces, as sums over its faces f of area A_f, normal n_f and offset o_f
// (relative to a centre c: o_f = n_f . (a corner - c)): the faces' distances from a point E (s_f =
// n_f . (E - c) - o_f) then sum up without visiting them. By Cauchy and Schwarz,
//   sum A_f |s_f| <= sqrt(sum A_f x sum A_f s_f^2), and sum A_f s_f^2 = E'M E' - 2 b.E' + q,
// with E' = E - c, M = sum A_f n_f n_f^T, b = sum A_f o_f n_f and q = sum A_f o_f^2, so that the
// fronts alone sum to at most (sqrt(...) + sum A_f s_f) / 2, sum A_f s_f = N.E' - m being exact.
struct Planes {
    double area = 0.0;
    double xx = 0.0, yy = 0.0, zz = 0.0, xy = 0.0, xz = 0.0, yz = 0.0;  // M
    V3 b;
    double q = 0.0;
    V3 n;  // N
    double m = 0.0;

    void add(double a, const V3& normal, double offset) {
        area += a;
        xx += a * normal.x * normal.x, yy += a * normal.y * normal.y, zz += a * normal.z * normal.z;
        xy += a * normal.x * normal.y, xz += a * normal.x * normal.z, yz += a * normal.y * normal.z;
        b = b + (a * offset) * normal;
        q += a * offset * offset;
        n = n + a * normal;
        m += a * offset;
    }
    // The same sums about centre c + shift.
    void moveCentre(const V3& shift) {
        const V3 ms{xx * shift.x + xy * shift.y + xz * shift.z, xy * shift.x + yy * shift.y + yz * shift.z,
                    xz * shift.x + yz * shift.y + zz * shift.z};
        q += -2.0 * dot(b, shift) + dot(shift, ms);
        b = b - ms;
        m -= dot(n, shift);
    }
    void add(const Planes& o) {
        area += o.area;
        xx += o.xx, yy += o.yy, zz += o.zz, xy += o.xy, xz += o.xz, yz += o.yz;
        b = b + o.b;
        q += o.q;
        n = n + o.n;
        m += o.m;
    }
    // sum A_f |s_f| at most, for the point c + e.
    double distances(const V3& e) const {
        const double quad = xx * e.x * e.x + yy * e.y * e.y + zz * e.z * e.z +
                            2.0 * (xy * e.x * e.y + xz * e.x * e.z + yz * e.y * e.z) - 2.0 * dot(b, e) + q;
        return std::sqrt(area * std::max(0.0, quad));
    }
    // sum A_f max(0, s_f) at most.
    double fronts(const V3& e) const { return std::max(0.0, 0.5 * (distances(e) + dot(n, e) - m)); }
};

// A tree of bounding spheres over the faces of a set, one subtree for each group of faces (an
// object: its faces' normals go together) under a tree over the groups. A node far enough from the
// eye counts as a whole, from its area, the cones of its normals and its distance.
class FaceTree {
public:
    struct Range {
        std::size_t from, to;
    };

    FaceTree(const FaceSet& set, const std::vector<Range>& groups) : set_(set) {
        order_.resize(set.faces.size());
        for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
        nodes_.reserve(2 * (set.faces.size() / kLeafFaces + groups.size()) + 2);
        std::vector<std::int32_t> roots;
        for (const Range& g : groups)
            if (g.to > g.from) roots.push_back(buildFaces(g.from, g.to));
        if (!roots.empty()) root_ = buildGroups(roots, 0, roots.size());
        // What a walk reads of every node it passes, apart from what it reads of the few it counts.
        hot_.reserve(nodes_.size());
        for (const Node& n : nodes_) hot_.push_back({n.centre, n.radius, n.left, n.right, n.first, n.count});
    }

    void add(const Eye& e, Tally& t) const {
        if (root_ < 0) return;
        std::vector<std::int32_t>& stack = stack_;
        stack.assign(1, root_);
        while (!stack.empty()) {
            const std::size_t at = static_cast<std::size_t>(stack.back());
            const Hot& n = hot_[at];
            stack.pop_back();
            const V3 v = n.centre - e.at;
            const double d = len(v);
            if (d - n.radius > e.farReach) continue;
            if (d >= kGroupWithin * n.radius && !e.everywhere && !e.bothSides) {
                addGroup(nodes_[at], v, d, e, t);
                continue;
            }
            if (n.left < 0) {
                for (std::uint32_t i = n.first; i < n.first + n.count; ++i)
                    addFace(set_.faces[order_[i]], set_.corners.data(), e, t);
                continue;
            }
            stack.push_back(n.left);
            stack.push_back(n.right);
        }
    }

private:
    static constexpr std::size_t kLeafFaces = 8;
    // A node counts as a whole from this many of its radii away.
    static constexpr double kGroupWithin = 5.0;

    struct Node {
        V3 centre;
        double radius = 0.0;  // holds every point of every frame of its faces
        double area = 0.0;
        std::uint32_t first = 0, count = 0;  // a leaf's faces in order_
        std::int32_t left = -1, right = -1;
        // The planes of its one-sided and of its two-sided faces about its centre, the area of the
        // faces that may face any way (no plane to go by), and the sums of area x slab and of
        // area x tilt.
        Planes oneSided, twoSided;
        double anyWay = 0.0;
        double slabs = 0.0, tilts = 0.0;
    };

    // The faces of a node seen from d away (v from the eye to its centre): a front face within it
    // covers at most A h / D^3, h the eye's distance from its plane and D the distance to the node's
    // sphere.
    void addGroup(const Node& n, const V3& v, double d, const Eye& e, Tally& t) const {
        const V3 eye = -1.0 * v;  // the eye relative to the centre
        ++t.visits;
        t.near(d - n.radius);
        const double reach = d + n.radius;
        const double h =
            n.oneSided.fronts(eye) + n.twoSided.distances(eye) + n.anyWay * reach + n.slabs + n.tilts * reach;
        const double dist = std::max(d - n.radius, e.nearDistance);
        const double solid = std::min(n.area / (dist * dist), h / (dist * dist * dist));
        t.add(e.perSteradian * solid, v, n.radius / d);
    }

    std::int32_t add(Node&& n) {
        nodes_.push_back(std::move(n));
        return static_cast<std::int32_t>(nodes_.size() - 1);
    }

    std::int32_t buildFaces(std::size_t from, std::size_t to) {
        V3 lo{HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (std::size_t i = from; i < to; ++i) {
            const F3& c = set_.faces[order_[i]].centre;
            lo = {std::min(lo.x, double(c.x)), std::min(lo.y, double(c.y)), std::min(lo.z, double(c.z))};
            hi = {std::max(hi.x, double(c.x)), std::max(hi.y, double(c.y)), std::max(hi.z, double(c.z))};
        }
        Node n;
        n.centre = 0.5 * (lo + hi);
        for (std::size_t i = from; i < to; ++i) {
            const Face& f = set_.faces[order_[i]];
            n.radius = std::max(n.radius, len(V3(f.centre) - n.centre) + f.radius);
            n.area += f.area;
        }
        if (to - from > kLeafFaces) {
            const V3 size = hi - lo;
            const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
            const std::size_t mid = from + (to - from) / 2;
            std::nth_element(
                order_.begin() + static_cast<std::ptrdiff_t>(from), order_.begin() + static_cast<std::ptrdiff_t>(mid),
                order_.begin() + static_cast<std::ptrdiff_t>(to), [this, axis](std::uint32_t a, std::uint32_t b) {
                    const F3& p = set_.faces[a].centre;
                    const F3& q = set_.faces[b].centre;
                    return axis == 0 ? p.x < q.x : axis == 1 ? p.y < q.y : p.z < q.z;
                });
            const std::int32_t left = buildFaces(from, mid), right = buildFaces(mid, to);
            join(n, left, right);
            return add(std::move(n));
        }
        n.first = static_cast<std::uint32_t>(from);
        n.count = static_cast<std::uint32_t>(to - from);
        for (std::size_t i = from; i < to; ++i) {
            const Face& f = set_.faces[order_[i]];
            if (!f.planar) {
                n.anyWay += f.area;
                continue;
            }
            const V3 normal = f.normal;
            (f.twoSided ? n.twoSided : n.oneSided).add(f.area, normal, f.offset - dot(normal, n.centre));
            n.slabs += double(f.area) * f.slab;
            n.tilts += double(f.area) * f.tilt;
        }
        return add(std::move(n));
    }

    // A node over the group roots roots[from, to).
    std::int32_t buildGroups(std::vector<std::int32_t>& roots, std::size_t from, std::size_t to) {
        if (to - from == 1) return roots[from];
        V3 lo{HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (std::size_t i = from; i < to; ++i) {
            const V3& c = nodes_[static_cast<std::size_t>(roots[i])].centre;
            lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
            hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
        }
        const V3 size = hi - lo;
        const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
        const std::size_t mid = from + (to - from) / 2;
        std::nth_element(roots.begin() + static_cast<std::ptrdiff_t>(from),
                         roots.begin() + static_cast<std::ptrdiff_t>(mid),
                         roots.begin() + static_cast<std::ptrdiff_t>(to), [this, axis](std::int32_t a, std::int32_t b) {
                             const V3& p = nodes_[static_cast<std::size_t>(a)].centre;
                             const V3& q = nodes_[static_cast<std::size_t>(b)].centre;
                             return axis == 0 ? p.x < q.x : axis == 1 ? p.y < q.y : p.z < q.z;
                         });
        Node n;
        n.centre = 0.5 * (lo + hi);
        const std::int32_t left = buildGroups(roots, from, mid), right = buildGroups(roots, mid, to);
        join(n, left, right);
        return add(std::move(n));
    }

    // n over the nodes left and right: its sphere holds theirs.
    void join(Node& n, std::int32_t left, std::int32_t right) const {
        const Node& a = nodes_[static_cast<std::size_t>(left)];
        const Node& b = nodes_[static_cast<std::size_t>(right)];
        n.left = left;
        n.right = right;
        n.radius = std::max(len(a.centre - n.centre) + a.radius, len(b.centre - n.centre) + b.radius);
        n.area = a.area + b.area;
        for (const Node* c : {&a, &b}) {
            Planes one = c->oneSided, two = c->twoSided;
            one.moveCentre(n.centre - c->centre);
            two.moveCentre(n.centre - c->centre);
            n.oneSided.add(one);
            n.twoSided.add(two);
            n.anyWay += c->anyWay;
            n.slabs += c->slabs;
            n.tilts += c->tilts;
        }
    }

    struct Hot {
        V3 centre;
        double radius;
        std::int32_t left, right;
        std::uint32_t first, count;
    };

    const FaceSet& set_;
    std::vector<std::uint32_t> order_;
    std::vector<Node> nodes_;
    std::vector<Hot> hot_;
    std::int32_t root_ = -1;
    mutable std::vector<std::int32_t> stack_;
};

// What faces seen from no nearer than `standoff` from their origin (at the origin of s) cover
// from every direction at once.
double roamingCover(const FaceSet& s, double standoff, double perSteradian, double nearDistance) {
    double sum = 0.0;
    for (const Face& f : s.faces) {
        const double dist = std::max(standoff - len(f.centre) - f.radius, nearDistance);
        const double solid = f.area / (dist * dist);
        sum += solid == solid ? std::min(1.0, perSteradian * solid) : 1.0;
    }
    return sum;
}

// The farthest any face of s reaches from the origin.
double reachOf(const FaceSet& s) {
    double r = 0.0;
    for (const Face& f : s.faces) r = std::max(r, len(f.centre) + f.radius);
    return r;
}

// ---- placing nodes ------------------------------------------------------------------------------

// The nodes from the top of node's tree (below the root) down to node, as far as a running tree
// reaches.
std::vector<const KVNode*> chainOf(const KVNode* node, const KVWorker& w) {
    std::vector<const KVNode*> chain;
    for (const KVNode* n = node; n && n != &w.root && chain.size() <= KVNode::kMaxRunningDepth; n = n->parent)
        chain.push_back(n);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

KVTransformController::Placement placementOf(const KVTransformController& c, const KVWorker& w) {
    if (&c == static_cast<const KVTransformController*>(w.playerController))
        return KVTransformController::Placement::HandFlown;
    return c.placement();
}

// Where a chain puts its last node at scene time t.
struct Placed {
    Matrix matrix;
    bool turns = false;  // turns freely with the viewer about `pivot`
    V3 pivot;
};

struct When {
    double t = 0.0;
    bool byHand = false;  // hand-flown controllers keep their values as they stand
};

// viewer: the matrix of the camera looked through, which takes the place of the current camera for
// the nodes that follow it to the new camera.
Placed place(const std::vector<const KVNode*>& chain, const When& when, const KVWorker& w, const Matrix* viewer,
             const Matrix& start = Matrix()) {
    Placed p;
    p.matrix = start;
    float local = static_cast<float>(when.t);
    for (const KVNode* n : chain) {
        local = std::max(0.0f, local - n->startTime);
        const KVTransformController* c = n->controller;
        if (!c) continue;
        Matrix parent = p.matrix;
        if (viewer && c->followsCamera() && n->parent == w.camera) parent = *viewer;
        switch (placementOf(*c, w)) {
        case KVTransformController::Placement::Timed:
            c->placementAt(local, parent, p.matrix);
            break;
        case KVTransformController::Placement::HandFlown:
            if (when.byHand)
                c->placementAsSet(parent, p.matrix);
            else
                c->placementAt(local, parent, p.matrix);
            break;
        case KVTransformController::Placement::TurnsToViewer:
            c->placementAt(local, parent, p.matrix);
            if (!p.turns) p.pivot = translationOf(p.matrix);
            p.turns = true;
            break;
        case KVTransformController::Placement::Roams:
            // Not known ahead: it stays where its parent puts it.
            p.matrix = parent;
            break;
        }
    }
    return p;
}

// A controller with keys that places a node, and the scene time at which its own time is 0.
struct Keyed {
    const KVTransformController* controller;
    float offset;
    bool byHand;  // flown by hand (its keys play only while it plays back)
    bool operator==(const Keyed& o) const { return controller == o.controller && offset == o.offset; }
};
struct KeyedHash {
    std::size_t operator()(const Keyed& k) const { return std::hash<const void*>()(k.controller); }
};

// How a chain's placement depends on time and on the viewer.
struct Dependence {
    bool time = false;
    bool viewer = false;
    bool byHand = false;             // a hand-flown controller places it
    const KVNode* roamer = nullptr;  // the topmost node that moves by itself
    std::vector<Keyed> keyed;        // the controllers with keys that place it
};

// The scene times of the keys of c (from 0 on) into out. A looping track is back at its start at
// the time of its last key: the time just before that shows the last key.
void addKeyTimes(const Keyed& k, std::vector<double>& out) {
    const KVTransformController& c = *k.controller;
    auto add = [&out, &k](float time) {
        const double t = static_cast<double>(time) + k.offset;
        if (t >= 0.0 && std::isfinite(t)) out.push_back(t);
    };
    auto addTrack = [&](std::size_t keys, auto timeOf) {
        for (std::size_t i = 0; i < keys; ++i) add(timeOf(i));
        if (keys > 0) add(std::nextafter(timeOf(keys - 1), -HUGE_VALF));
    };
    addTrack(c.position.keyCount(), [&c](std::size_t i) { return c.position.keyAt(i)->time; });
    addTrack(c.rotation.keyCount(), [&c](std::size_t i) { return c.rotation.keyAt(i)->time; });
    addTrack(c.scale.keyCount(), [&c](std::size_t i) { return c.scale.keyAt(i)->time; });
}

Dependence dependenceOf(const std::vector<const KVNode*>& chain, const KVWorker& w) {
    Dependence dep;
    float offset = 0.0f;
    for (const KVNode* n : chain) {
        offset += n->startTime;
        const KVTransformController* c = n->controller;
        if (!c) continue;
        // Below a node that follows the camera, the camera looked through places it: what lies above
        // does not; nor above a node placed by its own values alone.
        const KVTransformController::Placement kind = placementOf(*c, w);
        if (kind == KVTransformController::Placement::TurnsToViewer)
            dep = Dependence{false, false, false, dep.roamer, {}};
        else if (c->followsCamera() && n->parent == w.camera)
            dep = Dependence{false, true, false, dep.roamer, {}};
        switch (kind) {
        case KVTransformController::Placement::Timed:
        case KVTransformController::Placement::HandFlown: {
            const bool byHand = kind == KVTransformController::Placement::HandFlown;
            dep.byHand = dep.byHand || byHand;
            if (c->position.keyCount() + c->rotation.keyCount() + c->scale.keyCount() > 0) {
                dep.time = true;
                dep.keyed.push_back({c, offset, byHand});
            }
            break;
        }
        case KVTransformController::Placement::TurnsToViewer:
            break;
        case KVTransformController::Placement::Roams:
            if (!dep.roamer) dep.roamer = n;
            break;
        }
    }
    return dep;
}

bool mayShow(const KVObject& o) { return o.visibility.keyCount() > 0 || o.visibility.value == 1.0f; }

// Every object the renderer may draw: the three lists and the background, each once.
std::vector<const KVObject*> drawnObjects(const KVWorker& w) {
    std::vector<const KVObject*> out;
    std::unordered_set<const KVObject*> seen;
    for (const RWOrdered* list : {&w.opaqueObjects, &w.alphaTestedObjects, &w.blendedObjects})
        for (RWCollectable* e : *list) {
            const auto* o = static_cast<const KVObject*>(e);
            if (o && mayShow(*o) && o->faceCount() > 0 && seen.insert(o).second) out.push_back(o);
        }
    if (w.background && mayShow(*w.background) && seen.insert(w.background).second) out.push_back(w.background);
    return out;
}

// Every camera that can become current, once, that can draw.
std::vector<const KVCamera*> viewsOf(const KVWorker& w) {
    std::vector<const KVCamera*> out;
    std::unordered_set<const KVCamera*> seen;
    auto take = [&](const KVCamera* c) {
        if (c && cameraCanDraw(*c) && seen.insert(c).second) out.push_back(c);
    };
    take(w.camera);
    for (RWCollectable* e : w.cameras) take(dynamic_cast<const KVCamera*>(e));
    return out;
}

// The faces of a clone of top's subtree, relative to the clone's origin, as the clone is placed at
// time 0 by a new controller of its own (the shots and explosions of the gun get one).
void addCloneFaces(const KVNode& top, FaceSet& out) {
    std::vector<std::pair<const KVNode*, Matrix>> stack{{&top, Matrix()}};
    std::unordered_set<const KVNode*> seen;
    while (!stack.empty()) {
        const auto [n, m] = stack.back();
        stack.pop_back();
        if (!n || !seen.insert(n).second || seen.size() > (std::size_t(1) << 20)) continue;
        if (const auto* o = dynamic_cast<const KVObject*>(n); o && mayShow(*o)) addFaces(*o, m, nullptr, out);
        for (std::size_t i = 0; i < n->childCount(); ++i) {
            const KVNode* c = n->childAt(i);
            if (!c) continue;
            Matrix cm = m;
            if (c->controller) c->controller->placementAt(0.0f, m, cm);
            stack.emplace_back(c, cm);
        }
    }
}

// ---- the roaming part and a shot ------------------------------------------------------------------

double roamingScreens(const KVWorker& w, double perSteradian, double nearDistance) {
    // Each object under a roaming node counts with the faces of its own, relative to that node's
    // origin, seen from no nearer than the creatures of its flock keep apart, or than the roaming
    // node's own reach.
    double sum = 0.0;
    FaceSet faces;
    for (const KVObject* o : drawnObjects(w)) {
        const std::vector<const KVNode*> chain = chainOf(o, w);
        const Dependence dep = dependenceOf(chain, w);
        if (!dep.roamer) continue;
        std::vector<const KVNode*> below;
        bool in = false;
        for (const KVNode* n : chain) {
            if (n == dep.roamer) in = true;
            if (in && n != dep.roamer) below.push_back(n);
        }
        Matrix start;
        if (dep.roamer->controller) start.setDiagonal(dep.roamer->controller->scale.value);
        const Placed p = place(below, When{}, w, nullptr, start);
        faces.clear();
        addFaces(*o, p.matrix, nullptr, faces);
        double standoff = 0.0;
        if (const auto* flock = dynamic_cast<const FlockNode*>(dep.roamer->parent)) standoff = flock->creatureReach();
        if (!(standoff > 0.0)) standoff = reachOf(faces);
        sum += roamingCover(faces, standoff, perSteradian, nearDistance);
    }
    return sum;
}

double shotScreens(const KVWorker& w, double perSteradian, double nearDistance) {
    if (!w.projectile) return 0.0;
    // The rocket leaves from the eye: its faces as placed in its launch frame, seen from there.
    FaceSet rocket;
    addCloneFaces(*w.projectile, rocket);
    Eye eye;
    eye.nearDistance = nearDistance;
    eye.farReach = HUGE_VAL;
    eye.perSteradian = perSteradian;
    eye.everywhere = true;
    Tally t;
    addFaces(rocket, eye, t);
    double sum = t.everywhere();
    // Its explosion stands where it hit, no nearer than its own reach.
    std::vector<HeldTemplate> held;
    w.projectile->heldTemplates(held);
    for (const HeldTemplate& h : held) {
        if (!h.node) continue;
        FaceSet boom;
        addCloneFaces(*h.node, boom);
        sum += roamingCover(boom, reachOf(boom), perSteradian, nearDistance);
    }
    return sum;
}

// ---- the still part -------------------------------------------------------------------------------

// An object whose placement changes while the world plays (with time, or with the viewer).
struct Moving {
    const KVObject* object;
    std::vector<const KVNode*> chain;
};

// The eye of a camera placed by m.
Eye eyeOf(const Matrix& m, const Lens& lens) {
    Eye e;
    e.at = translationOf(m);
    e.nearDistance = lens.nearDistance;
    e.farReach = lens.farReach;
    e.perSteradian = lens.perSteradian;
    e.lens = &lens;
    const V3 c[3] = {{m.m[0], m.m[1], m.m[2]}, {m.m[4], m.m[5], m.m[6]}, {m.m[8], m.m[9], m.m[10]}};
    const double n[3] = {len(c[0]), len(c[1]), len(c[2])};
    const double det = dot(c[0], cross(c[1], c[2]));
    e.bothSides = !(det > 0.0);
    const double lo = std::min({n[0], n[1], n[2]}), hi = std::max({n[0], n[1], n[2]});
    const bool square = std::fabs(dot(c[0], c[1])) <= 1e-3 * n[0] * n[1] &&
                        std::fabs(dot(c[0], c[2])) <= 1e-3 * n[0] * n[2] &&
                        std::fabs(dot(c[1], c[2])) <= 1e-3 * n[1] * n[2];
    if (square && lo > 0.0 && hi <= lo * 1.001 && std::isfinite(hi)) {
        // The view sees the world scaled by 1 / s: its near and far planes lie s times as far.
        const double s = (n[0] + n[1] + n[2]) / 3.0;
        if (std::fabs(s - 1.0) > 1e-4) {
            e.nearDistance *= s;
            e.farReach *= s;
        }
        return e;
    }
    // A view the camera's scale distorts (or one of no numbers): the directions do not hold, and a
    // face may show as much larger as the scale stretches it.
    e.everywhere = true;
    const double frobenius = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double least = std::fabs(det) / (frobenius * frobenius);
    if (least > 0.0 && std::isfinite(frobenius)) {
        e.nearDistance *= least;
        e.farReach *= frobenius;
        e.perSteradian *= (frobenius / least) * (frobenius / least);
    } else {
        e.farReach = HUGE_VAL;
    }
    return e;
}

// The faces and groups of faces that the looks of one estimate may visit, shared by its cameras (a
// look costs kLookVisits more, and its view cones what Tally::most counts): the start stays well
// under a second for any world the frame bound lets start.
class Budget {
public:
    static constexpr std::uint64_t kVisits = std::uint64_t(1) << 22;
    static constexpr std::uint64_t kLookVisits = 256;
    explicit Budget(std::size_t cameras) : cameras_(std::max<std::size_t>(1, cameras)) {}
    // What one more camera may spend, of what is left.
    std::uint64_t share() { return (kVisits > spent_ ? kVisits - spent_ : 0) / cameras_--; }
    void spend(std::uint64_t visits) { spent_ += visits; }

private:
    std::size_t cameras_;
    std::uint64_t spent_ = 0;
};

// What stays the same for the cameras of one lens.
struct LensSlot {
    Lens lens;
    Tally around;  // what stands around the eye, as an undistorted view sees it from anywhere
    double most = 0.0;
    LensSlot(const KVCamera& c, const FaceSet& aroundEye) : lens(c) {
        Eye centred = eyeOf(Matrix(), lens);
        centred.fine = kClassSine[1];
        addFaces(aroundEye, centred, around);
    }
};

// What one camera can see: its view at the places its path takes it.
class Looker {
public:
    Looker(const KVWorker& w, const KVCamera& camera, LensSlot& slot, const FaceTree& still, const FaceSet& aroundEye,
           const std::vector<Moving>& moving, std::uint64_t budget)
        : w_(w),
          slot_(slot),
          chain_(chainOf(&camera, w)),
          still_(still),
          aroundEye_(aroundEye),
          moving_(moving),
          budget_(budget) {}

    // Looks at the scene times given, and at enough times between them that from one to the next
    // neither the eye nor an object that moves (relative to the eye) goes farther than twice the
    // near distance, or than the way to the nearest still face. False when not even the first
    // look was within the budget.
    bool look(std::vector<double> times, bool byHand) {
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        if (times.empty()) return true;
        Sample before = look({times[0], byHand});
        if (visits_ > budget_) return false;
        // Past the budget the times thin out evenly.
        const std::uint64_t each = std::max<std::uint64_t>(1, before.visits);
        const std::size_t affordable = static_cast<std::size_t>(std::max<std::uint64_t>(1, (budget_ - visits_) / each));
        if (times.size() - 1 > affordable) {
            std::vector<double> fewer{times[0]};
            for (std::size_t i = 1; i <= affordable; ++i) fewer.push_back(times[i * (times.size() - 1) / affordable]);
            times.swap(fewer);
        }
        for (std::size_t i = 1; i < times.size() && visits_ <= budget_; ++i) {
            Sample after = look({times[i], byHand});
            between(before, after, 0);
            before = std::move(after);
        }
        return true;
    }
    std::uint64_t visits() const { return visits_; }

private:
    struct Sample {
        When when;
        std::vector<V3> origins;  // the eye, then every object that moves
        double nearest = 0.0;
        std::uint64_t visits = 0;
    };

    Sample look(const When& when) {
        Sample s;
        s.when = when;
        const Placed at = place(chain_, when, w_, nullptr);
        const Eye eye = eyeOf(at.matrix, slot_.lens);
        s.origins.push_back(eye.at);
        tally_.clear();
        if (eye.everywhere || eye.bothSides || eye.nearDistance != slot_.lens.nearDistance) {
            Eye distorted = eye;
            distorted.at = V3();
            addFaces(aroundEye_, distorted, tally_);
        } else {
            tally_.add(slot_.around);
        }
        still_.add(eye, tally_);
        s.nearest = tally_.nearest;
        for (const Moving& m : moving_) {
            const Placed p = place(m.chain, when, w_, &at.matrix);
            s.origins.push_back(translationOf(p.matrix));
            placed_.clear();
            addFaces(*m.object, p.matrix, p.turns ? &p.pivot : nullptr, placed_);
            addFaces(placed_, eye, tally_);
        }
        slot_.most = std::max(slot_.most, tally_.most(slot_.lens));
        s.visits = tally_.visits + Budget::kLookVisits;
        visits_ += s.visits;
        return s;
    }

    void between(const Sample& a, const Sample& b, int depth) {
        const V3 step = b.origins[0] - a.origins[0];
        double moved = len(step);
        for (std::size_t k = 1; k < a.origins.size() && k < b.origins.size(); ++k)
            moved = std::max(moved, len(b.origins[k] - a.origins[k] - step));
        const double allowed = std::max(2.0 * slot_.lens.nearDistance, std::min(a.nearest, b.nearest));
        if (!(moved > allowed) || depth >= kMaxHalvings || visits_ > budget_) return;
        const Sample mid = look({0.5 * (a.when.t + b.when.t), a.when.byHand});
        between(a, mid, depth + 1);
        between(mid, b, depth + 1);
    }

    const KVWorker& w_;
    LensSlot& slot_;
    const std::vector<const KVNode*> chain_;
    const FaceTree& still_;
    const FaceSet& aroundEye_;
    const std::vector<Moving>& moving_;
    const std::uint64_t budget_;
    Tally tally_;
    FaceSet placed_;
    std::uint64_t visits_ = 0;
};

// The scene times of the keys of the controllers: those flown by hand too, or not.
std::vector<double> keyTimes(const std::unordered_set<Keyed, KeyedHash>& keyed, bool handFlownToo) {
    std::vector<double> times{0.0};
    for (const Keyed& k : keyed)
        if (handFlownToo || !k.byHand) addKeyTimes(k, times);
    return times;
}

}  // namespace

Estimate estimate(const KVWorker& w) {
    Estimate e;
    const std::vector<const KVCamera*> cameras = viewsOf(w);
    if (cameras.empty()) return e;

    // The objects placed once, those placed around the eye, and those that move.
    FaceSet still, aroundEye;
    std::vector<FaceTree::Range> groups;
    std::vector<Moving> moving;
    std::unordered_set<Keyed, KeyedHash> movingKeyed;
    const Matrix atOrigin;
    const std::vector<const KVObject*> objects = drawnObjects(w);
    std::size_t faceCount = 0;
    for (const KVObject* o : objects) faceCount += o->faceCount();
    still.faces.reserve(faceCount);
    still.corners.reserve(9 * faceCount);
    for (const KVObject* o : objects) {
        std::vector<const KVNode*> chain = chainOf(o, w);
        const Dependence dep = dependenceOf(chain, w);
        if (dep.roamer) continue;  // the roaming part
        if (!dep.time) {
            const Placed p = place(chain, When{}, w, dep.viewer ? &atOrigin : nullptr);
            const std::size_t from = still.faces.size();
            addFaces(*o, p.matrix, p.turns ? &p.pivot : nullptr, dep.viewer ? aroundEye : still);
            if (!dep.viewer) groups.push_back({from, still.faces.size()});
            continue;
        }
        movingKeyed.insert(dep.keyed.begin(), dep.keyed.end());
        moving.push_back({o, std::move(chain)});
    }
    const FaceTree stillTree(still, groups);

    // Cameras of one field of view, near and far distance share their lens.
    std::vector<std::unique_ptr<LensSlot>> slots;
    std::map<std::tuple<float, float, float>, LensSlot*> slotOf;
    Budget budget(cameras.size());
    for (const KVCamera* c : cameras) {
        LensSlot*& slot = slotOf[std::make_tuple(c->fieldOfView, c->nearDistance, c->farDistance)];
        if (!slot) {
            slots.emplace_back(new LensSlot(*c, aroundEye));
            slot = slots.back().get();
        }
        Looker looker(w, *c, *slot, stillTree, aroundEye, moving, budget.share());
        const Dependence dep = dependenceOf(chainOf(c, w), w);
        std::unordered_set<Keyed, KeyedHash> keyed = movingKeyed;
        keyed.insert(dep.keyed.begin(), dep.keyed.end());
        // Played back: the keys of the camera and of the objects that move. Flown by hand, the eye
        // stays where it is while the objects play on.
        bool within = looker.look(keyTimes(keyed, true), false);
        if (dep.byHand) within = within && looker.look(keyTimes(movingKeyed, false), true);
        budget.spend(looker.visits());
        // More views than a start can look through: as many as there are, each of them full.
        if (!within) slot->most = HUGE_VAL;
    }
    for (const auto& slot : slots) {
        View v;
        v.still = slot->most;
        v.screensPerSteradian = slot->lens.perSteradian;
        v.nearDistance = slot->lens.nearDistance;
        e.views.push_back(v);
    }
    updateRoaming(w, e);
    return e;
}

double Estimate::screens(std::uint64_t shots) const {
    double most = 0.0;
    for (const View& v : views) most = std::max(most, v.still + v.roaming + static_cast<double>(shots) * v.shot);
    return most;
}

void updateRoaming(const KVWorker& content, Estimate& e) {
    for (View& v : e.views) {
        v.roaming = roamingScreens(content, v.screensPerSteradian, v.nearDistance);
        v.shot = shotScreens(content, v.screensPerSteradian, v.nearDistance);
    }
}

}  // namespace fill

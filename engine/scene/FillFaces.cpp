#include "engine/scene/FillFaces.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/scene/KVFace.h"
#include "engine/scene/KVMesh.h"
#include "engine/scene/KVObject.h"

namespace fill {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A face nearer than this many of its radii is measured exactly; farther out the bound from its
// plane and bounding sphere is within (6 / 5)^3 of the truth.
constexpr double kExactWithin = 6.0;
// Frames of a mesh animation whose corners are kept for the exact measure of a near face; the
// bounds of a face cover every frame.
constexpr std::size_t kKeptFrames = 4;
// A near face seen wide is binned by the directions of its parts, cut this many times in four.
constexpr int kSplitDepth = 6;

// The vertex frames o can show: its current one and every frame of its animations.
struct Frame {
    const float* positions;
    std::int32_t count;
};
std::vector<Frame> framesOf(const KVObject& o) {
    std::vector<Frame> frames;
    std::unordered_set<const float*> known;
    if (o.vertices && o.usableVertexCount() > 0) {
        frames.push_back({o.vertices, o.usableVertexCount()});
        known.insert(o.vertices);
    }
    for (RWCollectable* e : o.animations) {
        const auto* a = dynamic_cast<const KVAnimatedMesh*>(e);
        if (!a) continue;
        for (std::size_t k = 0; k < a->frameCount(); ++k) {
            const KVMesh* m = a->frameAt(k);
            if (!m || !m->positions || m->vertexCount <= 0) continue;
            if (known.insert(m->positions).second)
                frames.push_back({m->positions, std::min(m->vertexCount, o.vertexCount)});
        }
    }
    return frames;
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
    return a / (d * d) * std::max(at(s), 1.0 / std::max(1e-300, 1.0 - x * x));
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
             std::vector<Tally::Part>& out, std::uint64_t& cutsLeft) {
    V3 middle;
    double sine = 0.0;
    spanOf(a, b, c, middle, sine);
    if (sine <= fine || depth == 0 || !(solid > 0.0) || cutsLeft == 0) {
        out.push_back({cover, middle, sine});
        return;
    }
    --cutsLeft;
    const V3 ab = 0.5 * (a + b), bc = 0.5 * (b + c), ca = 0.5 * (c + a);
    const V3 parts[4][3] = {{a, ab, ca}, {ab, b, bc}, {ca, bc, c}, {ab, bc, ca}};
    for (const auto& p : parts) {
        const double s = triangleSolidAngle(p[0], p[1], p[2], true);
        partsOf(p[0], p[1], p[2], cover * s / solid, s, fine, depth - 1, out, cutsLeft);
    }
}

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
        t.noteNear(std::max(d - reach, std::fabs(side) - f.slab));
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
        partsOf(widest[0], widest[1], widest[2], whole, most, e.fine, kSplitDepth, parts, t.cutsLeft);
        t.visits += parts.size();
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

}  // namespace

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

void addFaces(const FaceSet& s, const Eye& e, Tally& t) {
    for (const Face& f : s.faces) addFace(f, s.corners.data(), e, t);
}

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

struct FaceTree::Impl {
    Impl(const FaceSet& set, const std::vector<Range>& groups) : set_(set) {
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
        t.noteNear(d - n.radius);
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

FaceTree::FaceTree(const FaceSet& set, const std::vector<Range>& groups) : impl_(new Impl(set, groups)) {}
FaceTree::~FaceTree() = default;
void FaceTree::add(const Eye& e, Tally& t) const { impl_->add(e, t); }

}  // namespace fill

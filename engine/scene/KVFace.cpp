/*
 * Stores and allocates triangle records and tests spheres against them. computeBounds must run
 * with the current corners before sphereTest or hitTest, since neither restoreFrom nor the copy
 * constructor sets the centroid. hitTest first compares bounding spheres, then turns the corners
 * it is handed into a base point and two edge vectors for pointTriangleDistance. That function
 * falls back to the nearest edge when the triangle has no usable area.
 */
#include "engine/scene/KVFace.h"

#include <cmath>

#include "engine/scene/FaceBlocks.h"
#include "engine/scene/SceneIo.h"

KVFace::KVFace(const KVFace& o)
    : RWCollectable(o),
      vertexA(o.vertexA),
      vertexB(o.vertexB),
      vertexC(o.vertexC),
      texCoordA(o.texCoordA),
      texCoordB(o.texCoordB),
      texCoordC(o.texCoordC),
      normalA(o.normalA),
      normalB(o.normalB),
      normalC(o.normalC),
      colourA(o.colourA),
      colourB(o.colourB),
      colourC(o.colourC),
      textureIndex(o.textureIndex),
      radius(o.radius) {}

PERSISTENT_CLASS_DEFS(KVFace)
std::uint32_t KVFace::storedSize() const { return 56; }

void* KVFace::operator new(std::size_t size) {
    // take() is told no size, so a derived object of another size must come from the global
    // allocator.
    return size == sizeof(KVFace) ? face_blocks::take() : ::operator new(size);
}

void KVFace::operator delete(void* p, std::size_t size) {
    // The destructor is virtual, so size is that of the complete object and this test picks the
    // same source as operator new did.
    if (size == sizeof(KVFace))
        face_blocks::give(p);
    else
        ::operator delete(p);
}

template <class In>
void KVFace::restoreFrom(In& in) {
    // Another version: the bytes behind cannot be read in step any more.
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, {100, 101})) return;
    RWCollectable::restoreContents(in);
    // The array order is the stored order and must match the one in saveTo.
    std::int32_t* fields[12] = {&vertexA, &vertexB, &vertexC, &texCoordA, &texCoordB, &texCoordC,
                                &normalA, &normalB, &normalC, &colourA,   &colourB,   &colourC};
    for (std::int32_t* f : fields) *f = contentsio::readI32(in);
    // Version 100 records end before the texture index; their faces take texture 0.
    textureIndex = version >= 101 ? contentsio::readI32(in) : 0;
}

template <class Out>
void KVFace::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    const std::int32_t fields[13] = {vertexA, vertexB, vertexC, texCoordA, texCoordB, texCoordC,   normalA,
                                     normalB, normalC, colourA, colourB,   colourC,   textureIndex};
    for (std::int32_t v : fields) contentsio::writeI32(out, v);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVFace)

namespace {
float distance(const Point& a, const Point& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Closest point of the segment a + u d (0 <= u <= 1) to q, all relative values in double.
// Returns the squared distance and the parameter u.
double segmentDistanceSq(const double q[3], const double a[3], const double d[3], double& u) {
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double w[3] = {q[0] - a[0], q[1] - a[1], q[2] - a[2]};
    // A segment of zero length has dd = 0; u = 0 then measures to the point a instead of dividing
    // by zero.
    u = dd > 0.0 ? clamp01((w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / dd) : 0.0;
    const double r[3] = {w[0] - u * d[0], w[1] - u * d[1], w[2] - u * d[2]};
    return r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
}

// Distance to the nearest of the three edges of a triangle without area.
double degenerateDistance(const Point& p, const Point& base, const Point& e0, const Point& e1, double& s, double& t) {
    const double q[3] = {p.x, p.y, p.z};
    const double b[3] = {base.x, base.y, base.z};
    const double d0[3] = {e0.x, e0.y, e0.z};
    const double d1[3] = {e1.x, e1.y, e1.z};
    const double c0[3] = {b[0] + d0[0], b[1] + d0[1], b[2] + d0[2]};
    const double d2[3] = {d1[0] - d0[0], d1[1] - d0[1], d1[2] - d0[2]};
    double u0 = 0, u1 = 0, u2 = 0;
    const double q0 = segmentDistanceSq(q, b, d0, u0);   // base -> base + e0: (s, t) = (u, 0)
    const double q1 = segmentDistanceSq(q, b, d1, u1);   // base -> base + e1: (0, u)
    const double q2 = segmentDistanceSq(q, c0, d2, u2);  // base + e0 -> base + e1: (1 - u, u)
    // The comparisons are strict, so on a tie the earlier edge keeps its s and t.
    double best = q0;
    s = u0;
    t = 0.0;
    if (q1 < best) {
        best = q1;
        s = 0.0;
        t = u1;
    }
    if (q2 < best) {
        best = q2;
        s = 1.0 - u2;
        t = u2;
    }
    return std::sqrt(std::fabs(best));
}
}  // namespace

// Corners (0,0,0), (3,0,0), (0,3,0) give the centroid (1,1,0) and the radius sqrt(5), about 2.24,
// set by the second corner and equalled by the third.
void KVFace::computeBounds(Point p0, Point p1, Point p2) {
    const float third = 0.33333334f;
    Point sum = p0;
    sum = sum + p1;
    sum = sum + p2;
    centroid = Point(sum.x * third, sum.y * third, sum.z * third);
    radius = distance(p0, centroid);
    const float r1 = distance(p1, centroid);
    if (r1 > radius) radius = r1;
    const float r2 = distance(p2, centroid);
    if (r2 > radius) radius = r2;
}

int KVFace::sphereTest(const Point& p, float r) const { return distance(p, centroid) <= r + radius ? 1 : 0; }

int KVFace::hitTest(const Point& p, float r, const Point& p0, const Point& p1, const Point& p2) const {
    // This rejection relies on the stored bounds, not on p0, p1, p2: stale bounds can drop a real
    // hit before the triangle is looked at.
    if (!sphereTest(p, r)) return 0;
    const Point e0(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
    const Point e1(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z);
    double s = 0, t = 0;
    const double d = pointTriangleDistance(p, p0, e0, e1, s, t);
    return d <= static_cast<double>(r) ? 1 : 0;
}

// Minimises the squared distance a s² + 2b s t + c t² + 2d s + 2e t + f, first over the whole
// plane, then, if that point lies outside the triangle, along the edge or corner its region
// selects.
double pointTriangleDistance(const Point& p, const Point& base, const Point& e0, const Point& e1, double& s,
                             double& t) {
    // D in single precision, the rest in double.
    const float Dx = base.x - p.x, Dy = base.y - p.y, Dz = base.z - p.z;
    const double a = double(e0.x) * e0.x + double(e0.y) * e0.y + double(e0.z) * e0.z;
    const double b = double(e0.x) * e1.x + double(e0.y) * e1.y + double(e0.z) * e1.z;
    const double c = double(e1.x) * e1.x + double(e1.y) * e1.y + double(e1.z) * e1.z;
    const double d = double(e0.x) * Dx + double(e0.y) * Dy + double(e0.z) * Dz;
    const double e = double(e1.x) * Dx + double(e1.y) * Dy + double(e1.z) * Dz;
    const double f = double(Dx) * Dx + double(Dy) * Dy + double(Dz) * Dz;
    // det / (a c) is the squared sine of the angle between the edges, so the limit below does not
    // depend on the triangle's size; written as a negated comparison, it also catches NaN.
    const double det = a * c - b * b;

    // No area (or no finite area): the region method would divide by zero.
    if (!(det > 1e-12 * a * c) || !std::isfinite(det)) return degenerateDistance(p, base, e0, e1, s, t);

    // Both partial derivatives are zero here. For p = (1,1,1), base at the origin and unit edges
    // along x and y, this gives s = t = 1, outside since s + t = 2.
    s = (b * e - c * d) / det;
    t = (b * d - a * e) / det;
    if (s + t <= 1.0) {
        if (s < 0.0) {
            if (t < 0.0) {
                // Beyond the base corner d and e cannot both be negative, so at most one of the
                // two edges descends from it; if neither does, the corner is closest.
                if (d < 0.0) {
                    t = 0.0;
                    s = -d / a;
                    if (s > 1.0) s = 1.0;
                } else {
                    s = 0.0;
                    if (e >= 0.0) {
                        t = 0.0;
                    } else {
                        t = -e / c;
                        if (t > 1.0) t = 1.0;
                    }
                }
            } else {
                s = 0.0;
                t = clamp01(-e / c);
            }
        } else if (t < 0.0) {
            t = 0.0;
            s = clamp01(-d / a);
        }
        // else: inside, s and t stay
    } else {
        // Squared length of the edge from base + e0 to base + e1, above zero once det has passed
        // its test.
        const double denom = a - 2.0 * b + c;
        if (s < 0.0) {
            // Positive when the distance falls on leaving the corner (0, 1) along the slanted
            // edge; otherwise the closest point is on the edge s = 0.
            const double numer = (c + e) - (b + d);
            if (numer > 0.0) {
                s = clamp01(numer / denom);
                t = 1.0 - s;
            } else {
                s = 0.0;
                t = (c + e <= 0.0) ? 1.0 : clamp01(-e / c);
            }
        } else if (t < 0.0) {
            // The mirror case, judged at the corner (1, 0).
            const double numer = (a + d) - (b + e);
            if (numer > 0.0) {
                t = clamp01(numer / denom);
                s = 1.0 - t;
            } else {
                t = 0.0;
                s = (a + d <= 0.0) ? 1.0 : clamp01(-d / a);
            }
        } else {
            // The example above ends here with s = 1 / 2 and t = 0.5, so q = 1.5 and the distance
            // is about 1.22.
            s = clamp01(((c + e) - (b + d)) / denom);
            t = 1.0 - s;
        }
    }
    const double q = s * (a * s + b * t + 2.0 * d) + t * (b * s + c * t + 2.0 * e) + f;
    // Rounding can leave q slightly below zero when p lies on the triangle; fabs keeps the root
    // from being NaN.
    return std::sqrt(std::fabs(q));
}

// The faces of a world as the estimate of what they can cover on screen sees them (FillEstimate.h):
// each placed once (or at every look, for those that move), with bounds over every frame it can
// show; what each covers from an eye, as K x the solid angle it takes up, measured exactly near the
// eye (Van Oosterom and Strackee) and bounded farther away from its plane and bounding sphere; and a
// tree over the faces that counts far groups of them as a whole, from sums over their planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/anim/Matrix.h"
#include "engine/anim/Point.h"
#include "engine/scene/FillViews.h"

class KVObject;

namespace fill {

// m p, and the translation of m.
inline V3 transform(const Matrix& m, const Point& p) {
    const double x = p.x, y = p.y, z = p.z;
    return {m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12], m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13],
            m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14]};
}
inline V3 translationOf(const Matrix& m) { return {m.m[12], m.m[13], m.m[14]}; }

// Kept in single precision (as the scene holds its positions), worked with in double.
struct F3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    F3() = default;
    F3(const V3& v) : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), z(static_cast<float>(v.z)) {}
    operator V3() const { return {x, y, z}; }
};

// A face as placed: bounds over every frame it can show.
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

// How the faces are seen from one eye position.
struct Eye {
    V3 at;
    double nearDistance = 0.0;  // nothing nearer is drawn
    double farReach = 0.0;      // nor farther
    double perSteradian = 0.0;
    bool everywhere = false;  // the directions do not hold (a view distorted by its camera's scale)
    bool bothSides = false;   // every face shows both sides (a mirrored view)
    // A near face is cut until its parts are seen no wider than this (a sine).
    double fine = classSine(2);
    const Lens* lens = nullptr;  // the views a face that takes up more than one is summed for
};

// The eye of a camera placed by m, seen through lens.
Eye eyeOf(const Matrix& m, const Lens& lens);

// Adds o's faces placed by m. With a pivot (o turns freely about it with the viewer) each face is
// only known to lie within its distance from the pivot.
void addFaces(const KVObject& o, const Matrix& m, const V3* pivot, FaceSet& out);
// What the faces of s cover from the eye, binned into t.
void addFaces(const FaceSet& s, const Eye& e, Tally& t);
// What faces seen from no nearer than `standoff` from their origin (at the origin of s) cover
// from every direction at once.
double roamingCover(const FaceSet& s, double standoff, double perSteradian, double nearDistance);
// The farthest any face of s reaches from the origin.
double reachOf(const FaceSet& s);

// A tree of bounding spheres over the faces of a set, one subtree for each group of faces (an
// object: its faces' normals go together) under a tree over the groups. A node far enough from the
// eye counts as a whole, from its area, the sums over its faces' planes and its distance.
class FaceTree {
public:
    // The faces of set, in groups of faces whose normals go together (the faces of one object).
    struct Range {
        std::size_t from, to;
    };
    FaceTree(const FaceSet& set, const std::vector<Range>& groups);
    ~FaceTree();
    FaceTree(const FaceTree&) = delete;
    FaceTree& operator=(const FaceTree&) = delete;
    // What the faces cover from the eye, binned into t.
    void add(const Eye& e, Tally& t) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fill

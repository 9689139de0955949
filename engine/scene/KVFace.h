// KVFace: one triangle of a renderable object. Thirteen indices say which vertex position,
// texture coordinate, normal and colour each corner (A, B, C) uses and which of the object's
// textures the triangle wears; a bounding sphere (centroid and radius) serves the hit test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/anim/Point.h"
#include "persistence/RWCollectable.h"

class KVFace : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x0466;
    static constexpr std::uint32_t kLayoutVersion = 101;

    // -1 = the face is left out of drawing and the hit test.
    std::int32_t vertexA = -1, vertexB = -1, vertexC = -1;
    // -1 = none for that corner.
    std::int32_t texCoordA = -1, texCoordB = -1, texCoordC = -1;
    std::int32_t normalA = -1, normalB = -1, normalC = -1;
    std::int32_t colourA = -1, colourB = -1, colourC = -1;
    std::int32_t textureIndex = 0;
    // Bounds of the corners at the last computeBounds; not stored.
    float radius = 0.0f;
    Point centroid;

    KVFace() = default;
    // Same indices and radius; the centroid starts at (0, 0, 0) until the next computeBounds.
    KVFace(const KVFace& o);
    KVFace& operator=(const KVFace&) = delete;
    ~KVFace() override = default;

    // storedSize: 56
    PERSISTENT_CLASS_DECLS

    // Faces come from blocks of many (FaceBlocks.h); a class derived from KVFace takes its own
    // allocation.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    // centroid = mean of the corners (in single precision), radius = the largest corner distance.
    void computeBounds(Point p0, Point p1, Point p2);
    // 1 when the sphere (p, r) reaches the face's bounding sphere (touching counts).
    int sphereTest(const Point& p, float r) const;
    // 1 when the sphere (p, r) touches the triangle p0, p1, p2 (p in the object's coordinates).
    int hitTest(const Point& p, float r, const Point& p0, const Point& p1, const Point& p2) const;

    // True when all three vertex indices are not -1.
    bool hasVertices() const { return vertexA != -1 && vertexB != -1 && vertexC != -1; }

private:
    PERSISTENT_CONTENTS_TEMPLATES
};

// Distance from p to the triangle base + s e0 + t e1 (s, t >= 0, s + t <= 1), in double precision;
// s and t receive the parameters of the closest point. A degenerate triangle (collinear or
// coinciding corners) gives the distance to its nearest edge.
double pointTriangleDistance(const Point& p, const Point& base, const Point& e0, const Point& e1, double& s, double& t);

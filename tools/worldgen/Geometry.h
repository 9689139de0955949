// Procedural meshes and their conversion into the engine's renderable objects.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Noise.h"
#include "engine/anim/KVQuat.h"
#include "engine/anim/Point.h"

class KVObject;
class KVMaterial;
class KVTransformController;

namespace worldgen {

struct Vec {
    float x = 0, y = 0, z = 0;
    Vec() = default;
    Vec(float a, float b, float c) : x(a), y(b), z(c) {}
};
inline Vec operator+(Vec a, Vec b) { return Vec(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vec operator-(Vec a, Vec b) { return Vec(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vec operator*(Vec a, float s) { return Vec(a.x * s, a.y * s, a.z * s); }
inline float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec cross(Vec a, Vec b) { return Vec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
inline float length(Vec a) { return std::sqrt(dot(a, a)); }
inline Vec normalized(Vec a) {
    const float l = length(a);
    return l > 0 ? a * (1.0f / l) : a;
}
inline Point toPoint(Vec v) { return Point(v.x, v.y, v.z); }

// One triangle: three vertex indices (the same index names the position, colour, normal and
// texture coordinate of a corner) and the object's texture it wears.
struct Tri {
    int a, b, c;
    int texture = 0;
};

struct MeshData {
    std::vector<Vec> positions;
    std::vector<Colour> colours;   // empty or one per vertex
    std::vector<Vec> normals;      // empty or one per vertex
    std::vector<float> texCoords;  // empty or two per vertex
    std::vector<Tri> tris;

    int addVertex(Vec p, float s = 0, float t = 0) {
        positions.push_back(p);
        texCoords.push_back(s);
        texCoords.push_back(t);
        return static_cast<int>(positions.size()) - 1;
    }
    // Adds a triangle whose front (counter-clockwise side) faces along outward.
    void addTri(int a, int b, int c, Vec outward, int texture = 0);
    // Appends another mesh (indices shifted).
    void append(const MeshData& o);
    // Per-vertex normals from the faces.
    void computeNormals();
    void transform(const std::function<Vec(Vec)>& f);
    // Colours every vertex with the same colour.
    void paint(const Colour& c);
};

// How an object is drawn and lit.
struct ObjectStyle {
    int drawKind = 0;  // 0 opaque, 8 alpha-tested, other blended
    int lit = 0;
    int twoSided = 0;
    std::uint32_t hitFlags = 0;
    KVMaterial* material = nullptr;  // taken over by the object
};

KVMaterial* makeMaterial(const Colour& diffuse, float ambientShare = 0.35f, const Colour& specular = Colour(0, 0, 0),
                         float shininess = 0.0f, const Colour& emission = Colour(0, 0, 0));

// A plain controller placed at position with the rotation and scale given. (A new controller's
// position is (1, 1, 1), so every controller the tool makes goes through here.)
KVTransformController* makeController(Vec position, const KVQuat& rotation = KVQuat(), Vec scale = Vec(1, 1, 1));
// Rotation that turns -Z towards forward with up as near to +Y as possible.
KVQuat lookRotation(Vec forward, Vec up = Vec(0, 1, 0));

// Fills obj (a KVObject or derived, freshly constructed) with a static mesh.
void fillObject(KVObject& obj, const MeshData& mesh, const ObjectStyle& style);
// Fills obj with animations: each a list of (time, positions[, colours]) frames of one topology.
struct Frame {
    float time;
    std::vector<Vec> positions;
};
void fillAnimatedObject(KVObject& obj, const MeshData& topology, const std::vector<std::vector<Frame>>& animations,
                        const ObjectStyle& style, bool blendFrames);

// ---- shapes -----------------------------------------------------------------------------------

// Inward-facing dome around the origin for the sky: u = azimuth (one turn), v = elevation from
// -10 to 90 degrees, matching skyImage.
MeshData skyDome(float radius, int segments = 24, int rings = 8);
// A flat rectangle in the XZ plane facing up, gridded (for water).
MeshData waterGrid(float halfSize, int cells, float texRepeat);
// A cut-out quad standing on the origin, facing +Z.
MeshData billboardQuad(float width, float height, float lift = 0.0f);
// A quad centred on the origin facing +Z.
MeshData centredQuad(float width, float height);
// A lumpy closed rock of about radius 1 (scale it afterwards).
MeshData rockMesh(std::uint32_t seed, int subdivisions = 2, float roughness = 0.35f);
// An axis-aligned box from lo to hi with texture coordinates per face.
MeshData boxMesh(Vec lo, Vec hi, float texScale = 0.1f);
// A prism of n sides along +Y (radius r0 at y0, r1 at y1); closed at both ends.
MeshData prismMesh(int sides, float r0, float r1, float y0, float y1, float texScale = 0.1f);
// A double pyramid (crystal) along +Y.
MeshData crystalMesh(float radius, float height, int sides = 6);

}  // namespace worldgen

/*
 * Builds triangle meshes by calculation and copies them into the engine's objects. A shape
 * function adds vertices to a MeshData, then joins them with addTri, which reads their positions
 * to settle the winding, so vertices must come first. Where normals are computed, that is the last
 * step, since it works from the final positions and triangles. fillObject and fillAnimatedObject
 * share fillCommon for counts, faces and style, and makeFrame for positions and colours. One index
 * per corner serves every vertex array, so optional arrays must be empty or match the positions in
 * number.
 */
#include "Geometry.h"

#include <cmath>
#include <map>

#include "engine/anim/KVTransformController.h"
#include "engine/scene/KVFace.h"
#include "engine/scene/KVMaterial.h"
#include "engine/scene/KVMesh.h"
#include "engine/scene/KVObject.h"

namespace worldgen {

// The cross product of two edges points to the counter-clockwise side; if it lies against outward,
// swapping b and c turns the triangle round. For (0,0,0), (1,0,0), (0,1,0) it is (0,0,1), so
// outward (0,0,-1) causes a swap. Only the sign counts, so outward needs no unit length, and a
// triangle with no area keeps its order.
void MeshData::addTri(int a, int b, int c, Vec outward, int texture) {
    const Vec n = cross(positions[b] - positions[a], positions[c] - positions[a]);
    if (dot(n, outward) < 0) std::swap(b, c);
    tris.push_back(Tri{a, b, c, texture});
}

void MeshData::append(const MeshData& o) {
    const int base = static_cast<int>(positions.size());
    positions.insert(positions.end(), o.positions.begin(), o.positions.end());
    texCoords.insert(texCoords.end(), o.texCoords.begin(), o.texCoords.end());
    // base is the vertex count from before the insert, positions.size() the one after. If just one
    // mesh has colours, the other's vertices become white: with 4 old uncoloured vertices and 3
    // new coloured ones, resize gives 4 whites and the insert makes 7.
    if (!o.colours.empty() || !colours.empty()) {
        colours.resize(base, Colour(1, 1, 1));
        if (o.colours.empty())
            colours.resize(positions.size(), Colour(1, 1, 1));
        else
            colours.insert(colours.end(), o.colours.begin(), o.colours.end());
    }
    if (!o.normals.empty() || !normals.empty()) {
        normals.resize(base, Vec(0, 1, 0));
        if (o.normals.empty())
            normals.resize(positions.size(), Vec(0, 1, 0));
        else
            normals.insert(normals.end(), o.normals.begin(), o.normals.end());
    }
    for (Tri t : o.tris) tris.push_back(Tri{t.a + base, t.b + base, t.c + base, t.texture});
}

// Each cross product is added unnormalised, and its length is twice the triangle's area, so larger
// faces weigh more. Triangles that share a vertex index are smoothed together; separate vertices
// at the same place keep separate normals. A zero sum becomes straight up.
void MeshData::computeNormals() {
    normals.assign(positions.size(), Vec(0, 0, 0));
    for (const Tri& t : tris) {
        const Vec n = cross(positions[t.b] - positions[t.a], positions[t.c] - positions[t.a]);
        normals[t.a] = normals[t.a] + n;
        normals[t.b] = normals[t.b] + n;
        normals[t.c] = normals[t.c] + n;
    }
    for (Vec& n : normals) n = length(n) > 0 ? normalized(n) : Vec(0, 1, 0);
}

// Moves positions only. Existing normals go stale, so call computeNormals afterwards, and a
// mirroring f would leave the fronts facing the wrong way because the winding isn't checked again.
void MeshData::transform(const std::function<Vec(Vec)>& f) {
    for (Vec& p : positions) p = f(p);
}

void MeshData::paint(const Colour& c) { colours.assign(positions.size(), c); }

KVMaterial* makeMaterial(const Colour& diffuse, float ambientShare, const Colour& specular, float shininess,
                         const Colour& emission) {
    auto* m = new KVMaterial();
    m->ambient = Point(diffuse.r * ambientShare, diffuse.g * ambientShare, diffuse.b * ambientShare);
    m->diffuse = Point(diffuse.r, diffuse.g, diffuse.b);
    m->specular = Point(specular.r, specular.g, specular.b);
    m->shininess = shininess;
    m->emission = Point(emission.r, emission.g, emission.b);
    return m;
}

KVTransformController* makeController(Vec position, const KVQuat& rotation, Vec scale) {
    auto* c = new KVTransformController();
    c->position.value = toPoint(position);
    c->rotation.value = rotation;
    c->scale.value = toPoint(scale);
    return c;
}

// Builds right, up and back axes and turns them into a quaternion. With forward (0,0,-1) and up
// (0,1,0), r is (1,0,0) and u is (0,1,0), which is the identity.
KVQuat lookRotation(Vec forward, Vec up) {
    const Vec f = normalized(forward);
    Vec r = cross(f, up);
    // Forward along up leaves no sideways direction, so +Z stands in: looking straight up, f
    // (0,1,0) gives r (1,0,0).
    if (length(r) < 1e-4f) r = cross(f, Vec(0, 0, 1));
    r = normalized(r);
    const Vec u = cross(r, f);
    Matrix m;
    m.at(0, 0) = r.x, m.at(1, 0) = r.y, m.at(2, 0) = r.z;
    m.at(0, 1) = u.x, m.at(1, 1) = u.y, m.at(2, 1) = u.z;
    m.at(0, 2) = -f.x, m.at(1, 2) = -f.y, m.at(2, 2) = -f.z;
    KVQuat q(m);
    q.normalize();
    return q;
}

namespace {

RWOrdered* makeFaces(const MeshData& mesh, bool colours, bool normals, bool texCoords) {
    auto* faces = new RWOrdered(mesh.tris.size());
    for (const Tri& t : mesh.tris) {
        auto* f = new KVFace();
        f->vertexA = t.a, f->vertexB = t.b, f->vertexC = t.c;
        if (texCoords) f->texCoordA = t.a, f->texCoordB = t.b, f->texCoordC = t.c;
        if (normals) f->normalA = t.a, f->normalB = t.b, f->normalC = t.c;
        if (colours) f->colourA = t.a, f->colourB = t.b, f->colourC = t.c;
        f->textureIndex = t.texture;
        faces->insert(f);
    }
    return faces;
}

// colours must be empty or at least as long as positions, since both are read with the same i.
// toByte clamps and rounds, so 0.5 becomes 128.
KVMesh* makeFrame(const std::vector<Vec>& positions, const std::vector<Colour>& colours, float time) {
    auto* m = new KVMesh();
    m->allocate(static_cast<std::int32_t>(positions.size()), !colours.empty());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        m->positions[3 * i] = positions[i].x;
        m->positions[3 * i + 1] = positions[i].y;
        m->positions[3 * i + 2] = positions[i].z;
    }
    if (!colours.empty())
        for (std::size_t i = 0; i < positions.size(); ++i) {
            m->colours[3 * i] = toByte(colours[i].r);
            m->colours[3 * i + 1] = toByte(colours[i].g);
            m->colours[3 * i + 2] = toByte(colours[i].b);
        }
    m->time = time;
    return m;
}

// Expects a fresh object: absent normals or texture coordinates leave its fields untouched, and
// arrays already there would not be freed.
void fillCommon(KVObject& obj, const MeshData& mesh, const ObjectStyle& style) {
    obj.vertexCount = static_cast<std::int32_t>(mesh.positions.size());
    if (!mesh.normals.empty()) {
        obj.normalCount = static_cast<std::int32_t>(mesh.normals.size());
        obj.normals = new float[3 * mesh.normals.size()];
        for (std::size_t i = 0; i < mesh.normals.size(); ++i) {
            obj.normals[3 * i] = mesh.normals[i].x;
            obj.normals[3 * i + 1] = mesh.normals[i].y;
            obj.normals[3 * i + 2] = mesh.normals[i].z;
        }
    }
    if (!mesh.texCoords.empty()) {
        obj.texCoordCount = static_cast<std::int32_t>(mesh.texCoords.size() / 2);
        obj.texCoords = new float[mesh.texCoords.size()];
        for (std::size_t i = 0; i < mesh.texCoords.size(); ++i) obj.texCoords[i] = mesh.texCoords[i];
    }
    obj.faces = makeFaces(mesh, !mesh.colours.empty(), !mesh.normals.empty(), !mesh.texCoords.empty());
    obj.drawKind = style.drawKind;
    obj.lit = style.lit;
    obj.twoSided = style.twoSided;
    obj.hitFlags = style.hitFlags;
    obj.material = style.material;
    obj.ownsData = 1;
    obj.visibility.value = 1.0f;  // drawn (the track's value must be exactly 1)
}

}  // namespace

void fillObject(KVObject& obj, const MeshData& mesh, const ObjectStyle& style) {
    fillCommon(obj, mesh, style);
    obj.mesh = makeFrame(mesh.positions, mesh.colours, 0.0f);
    obj.evaluateMesh(0.0f);
}

// animations and its first entry must not be empty, as the first frame is used below. Faces,
// normals, texture coordinates and colours come from topology, so each frame must list its
// positions in that same order, and the normals don't follow the movement.
void fillAnimatedObject(KVObject& obj, const MeshData& topology, const std::vector<std::vector<Frame>>& animations,
                        const ObjectStyle& style, bool blendFrames) {
    fillCommon(obj, topology, style);
    for (const std::vector<Frame>& frames : animations) {
        auto* anim = new KVAnimatedMesh();
        for (const Frame& f : frames) anim->frames.insert(makeFrame(f.positions, topology.colours, f.time));
        obj.animations.insert(anim);
    }
    auto* first = static_cast<KVAnimatedMesh*>(obj.animations(0));
    obj.animation = first;
    obj.animationIndex = 0;
    obj.blendFrames = blendFrames ? 1 : 0;
    // With blending, obj.mesh is a new KVMesh copied from frame 0, apart from the one in the list;
    // without it, obj.mesh points at the stored frame itself.
    obj.mesh = blendFrames ? new KVMesh(*first->frameAt(0)) : first->frameAt(0);
    obj.evaluateMesh(0.0f);
}

// ---- shapes -----------------------------------------------------------------------------------

MeshData skyDome(float radius, int segments, int rings) {
    MeshData m;
    // Both loops run one step past the count, so the last column repeats the first at u = 1 and
    // the texture doesn't run backwards across the seam. The defaults give 9 rows of 25 vertices.
    for (int r = 0; r <= rings; ++r) {
        const float v = static_cast<float>(r) / rings;
        const float elevation = (-10.0f + v * 100.0f) * kPi / 180.0f;
        for (int s = 0; s <= segments; ++s) {
            const float u = static_cast<float>(s) / segments;
            const float az = u * 2.0f * kPi;
            // Azimuth 0 = +x, 90 degrees = -z (as skyImage).
            const Vec p(radius * std::cos(elevation) * std::cos(az), radius * std::sin(elevation),
                        -radius * std::cos(elevation) * std::sin(az));
            m.addVertex(p, u, v);
        }
    }
    const int row = segments + 1;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const int a = r * row + s, b = a + 1, c = a + row, d = c + 1;
            // The midpoint of the diagonal, negated, points back towards the origin, which turns
            // the fronts inward.
            const Vec centre = (m.positions[a] + m.positions[d]) * 0.5f;
            m.addTri(a, b, d, centre * -1.0f);
            m.addTri(a, d, c, centre * -1.0f);
        }
    return m;
}

// cells must be at least 1, as it divides. With halfSize 10 and 4 cells, i = 1 gives u 0.25 and x
// -5. texRepeat counts repeats over the whole side, not per cell. Normals stay empty.
MeshData waterGrid(float halfSize, int cells, float texRepeat) {
    MeshData m;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const float u = static_cast<float>(i) / cells, v = static_cast<float>(j) / cells;
            m.addVertex(Vec(-halfSize + 2 * halfSize * u, 0.0f, -halfSize + 2 * halfSize * v), u * texRepeat,
                        v * texRepeat);
        }
    const int row = cells + 1;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const int a = j * row + i, b = a + 1, c = a + row, d = c + 1;
            m.addTri(a, b, d, Vec(0, 1, 0));
            m.addTri(a, d, c, Vec(0, 1, 0));
        }
    return m;
}

MeshData billboardQuad(float width, float height, float lift) {
    MeshData m;
    const float w = width * 0.5f;
    const int a = m.addVertex(Vec(-w, lift, 0), 0, 0);
    const int b = m.addVertex(Vec(w, lift, 0), 1, 0);
    const int c = m.addVertex(Vec(w, lift + height, 0), 1, 1);
    const int d = m.addVertex(Vec(-w, lift + height, 0), 0, 1);
    m.addTri(a, b, c, Vec(0, 0, 1));
    m.addTri(a, c, d, Vec(0, 0, 1));
    return m;
}

// Half the height as negative lift: height 4 spans y from -2 to 2.
MeshData centredQuad(float width, float height) { return billboardQuad(width, height, -height * 0.5f); }

MeshData rockMesh(std::uint32_t seed, int subdivisions, float roughness) {
    // Icosahedron, subdivided, then pushed in and out by noise.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<Vec> v = {Vec(-1, t, 0),  Vec(1, t, 0),  Vec(-1, -t, 0), Vec(1, -t, 0), Vec(0, -1, t),  Vec(0, 1, t),
                          Vec(0, -1, -t), Vec(0, 1, -t), Vec(t, 0, -1),  Vec(t, 0, 1),  Vec(-t, 0, -1), Vec(-t, 0, 1)};
    for (Vec& p : v) p = normalized(p);
    std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                         {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                         {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                         {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int s = 0; s < subdivisions; ++s) {
        // Neighbouring triangles may name an edge in opposite directions, so the key is ordered
        // and both get the same midpoint. Without that sharing, computeNormals could not smooth
        // across the edge.
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            v.push_back(normalized((v[a] + v[b]) * 0.5f));
            const int idx = static_cast<int>(v.size()) - 1;
            mid[key] = idx;
            return idx;
        };
        std::vector<std::array<int, 3>> next;
        for (const auto& tri : f) {
            // Each triangle becomes three corner ones and a middle one: two passes take 20 faces
            // to 80, then 320, and 12 vertices to 42, then 162.
            const int a = midpoint(tri[0], tri[1]), b = midpoint(tri[1], tri[2]), c = midpoint(tri[2], tri[0]);
            next.push_back({tri[0], a, c});
            next.push_back({tri[1], b, a});
            next.push_back({tri[2], c, b});
            next.push_back({a, b, c});
        }
        f.swap(next);
    }
    MeshData m;
    for (const Vec& p : v) {
        const float n = fbm(p.x * 1.7f + 5.0f, p.z * 1.7f + p.y * 0.9f + 5.0f, seed, 3);
        // Noise from 0 to 1 becomes a radius from 1 - roughness to 1 + roughness, 0.65 to 1.35 by
        // default. Roughness should stay below 1, or a vertex could cross the centre and upset the
        // outward test below, which uses the centroid.
        const float r = 1.0f + roughness * (n - 0.5f) * 2.0f;
        const Vec q = p * r;
        m.addVertex(Vec(q.x, q.y * 0.8f, q.z), 0.5f + std::atan2(p.z, p.x) / (2 * kPi) * 2.0f, 0.5f + p.y);
    }
    for (const auto& tri : f) {
        const Vec c = (m.positions[tri[0]] + m.positions[tri[1]] + m.positions[tri[2]]) * (1.0f / 3.0f);
        m.addTri(tri[0], tri[1], tri[2], c);
    }
    m.computeNormals();
    return m;
}

MeshData boxMesh(Vec lo, Vec hi, float texScale) {
    MeshData m;
    // Corners run around the face. Every face gets four vertices of its own, 24 in total, so
    // computeNormals yields flat sides with hard edges.
    auto quad = [&](Vec a, Vec b, Vec cc, Vec d, Vec n, float su, float sv) {
        const int ia = m.addVertex(a, 0, 0), ib = m.addVertex(b, su, 0), ic = m.addVertex(cc, su, sv),
                  id = m.addVertex(d, 0, sv);
        m.addTri(ia, ib, ic, n);
        m.addTri(ia, ic, id, n);
    };
    const float sx = (hi.x - lo.x) * texScale, sy = (hi.y - lo.y) * texScale, sz = (hi.z - lo.z) * texScale;
    quad(Vec(lo.x, lo.y, hi.z), Vec(hi.x, lo.y, hi.z), Vec(hi.x, hi.y, hi.z), Vec(lo.x, hi.y, hi.z), Vec(0, 0, 1), sx,
         sy);
    quad(Vec(hi.x, lo.y, lo.z), Vec(lo.x, lo.y, lo.z), Vec(lo.x, hi.y, lo.z), Vec(hi.x, hi.y, lo.z), Vec(0, 0, -1), sx,
         sy);
    quad(Vec(hi.x, lo.y, hi.z), Vec(hi.x, lo.y, lo.z), Vec(hi.x, hi.y, lo.z), Vec(hi.x, hi.y, hi.z), Vec(1, 0, 0), sz,
         sy);
    quad(Vec(lo.x, lo.y, lo.z), Vec(lo.x, lo.y, hi.z), Vec(lo.x, hi.y, hi.z), Vec(lo.x, hi.y, lo.z), Vec(-1, 0, 0), sz,
         sy);
    quad(Vec(lo.x, hi.y, hi.z), Vec(hi.x, hi.y, hi.z), Vec(hi.x, hi.y, lo.z), Vec(lo.x, hi.y, lo.z), Vec(0, 1, 0), sx,
         sz);
    quad(Vec(lo.x, lo.y, lo.z), Vec(hi.x, lo.y, lo.z), Vec(hi.x, lo.y, hi.z), Vec(lo.x, lo.y, hi.z), Vec(0, -1, 0), sx,
         sz);
    m.computeNormals();
    return m;
}

// y0 should lie below y1, as the cap directions are fixed. The column at s = sides repeats the
// first so u can reach the full circumference, taken from the larger radius.
MeshData prismMesh(int sides, float r0, float r1, float y0, float y1, float texScale) {
    MeshData m;
    const float circumference = 2 * kPi * std::max(r0, r1);
    for (int s = 0; s <= sides; ++s) {
        const float a = 2 * kPi * s / sides;
        const float u = static_cast<float>(s) / sides * circumference * texScale;
        m.addVertex(Vec(r0 * std::cos(a), y0, r0 * std::sin(a)), u, y0 * texScale);
        m.addVertex(Vec(r1 * std::cos(a), y1, r1 * std::sin(a)), u, y1 * texScale);
    }
    for (int s = 0; s < sides; ++s) {
        const int a = 2 * s, b = a + 1, c = a + 2, d = a + 3;
        const float ang = 2 * kPi * (s + 0.5f) / sides;
        const Vec out(std::cos(ang), 0, std::sin(ang));
        m.addTri(a, c, d, out);
        m.addTri(a, d, b, out);
    }
    // Caps.
    const int top = m.addVertex(Vec(0, y1, 0), 0.5f, 0.5f), bottom = m.addVertex(Vec(0, y0, 0), 0.5f, 0.5f);
    // Cap rims are new vertices, not those of the sides; sharing them would blend the normals and
    // round off the edge.
    const int ringTop = static_cast<int>(m.positions.size());
    for (int s = 0; s <= sides; ++s) {
        const float a = 2 * kPi * s / sides;
        m.addVertex(Vec(r1 * std::cos(a), y1, r1 * std::sin(a)), 0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
    }
    const int ringBottom = static_cast<int>(m.positions.size());
    for (int s = 0; s <= sides; ++s) {
        const float a = 2 * kPi * s / sides;
        m.addVertex(Vec(r0 * std::cos(a), y0, r0 * std::sin(a)), 0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
    }
    for (int s = 0; s < sides; ++s) {
        // At radius 0 the rim is a single point, so the cap's triangles are left out; its vertices
        // remain unused.
        if (r1 > 0) m.addTri(top, ringTop + s, ringTop + s + 1, Vec(0, 1, 0));
        if (r0 > 0) m.addTri(bottom, ringBottom + s, ringBottom + s + 1, Vec(0, -1, 0));
    }
    m.computeNormals();
    return m;
}

// height is measured from the origin to the upper tip: 4 puts that tip at 4, the ring at 1.2 and
// the lower tip at -1.
MeshData crystalMesh(float radius, float height, int sides) {
    MeshData m;
    const int top = m.addVertex(Vec(0, height, 0), 0.5f, 1.0f);
    const int bottom = m.addVertex(Vec(0, -height * 0.25f, 0), 0.5f, 0.0f);
    const int ring = static_cast<int>(m.positions.size());
    for (int s = 0; s < sides; ++s) {
        const float a = 2 * kPi * s / sides;
        m.addVertex(Vec(radius * std::cos(a), height * 0.3f, radius * std::sin(a)), static_cast<float>(s) / sides,
                    0.4f);
    }
    for (int s = 0; s < sides; ++s) {
        // The modulo closes the ring without a repeated column: with 6 sides, s = 5 joins ring
        // vertex 5 to ring vertex 0.
        const int a = ring + s, b = ring + (s + 1) % sides;
        const Vec mid = (m.positions[a] + m.positions[b]) * 0.5f;
        m.addTri(top, a, b, Vec(mid.x, 0.3f, mid.z));
        m.addTri(bottom, a, b, Vec(mid.x, -0.3f, mid.z));
    }
    m.computeNormals();
    return m;
}

}  // namespace worldgen

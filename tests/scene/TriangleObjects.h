// One-triangle objects shared by the tests of several modules: a mesh of given corners, one face
// over its three vertices, fully visible and with its mesh taken.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/anim/Point.h"
#include "engine/scene/KVFace.h"
#include "engine/scene/KVMesh.h"
#include "engine/scene/KVObject.h"

namespace scenetest {

// A mesh owning the given points as its vertex positions.
inline KVMesh* meshOf(std::initializer_list<Point> points) {
    KVMesh* m = new KVMesh;
    m->allocate(static_cast<std::int32_t>(points.size()), false);
    int i = 0;
    for (const Point& p : points) {
        m->positions[3 * i] = p.x;
        m->positions[3 * i + 1] = p.y;
        m->positions[3 * i + 2] = p.z;
        ++i;
    }
    return m;
}

// Gives o three vertices with one face over them and full visibility, then takes its mesh (or
// its animation's frame at time 0). Returns o.
inline KVObject* withOneFace(KVObject* o) {
    o->vertexCount = 3;
    o->faces = new RWOrdered;
    KVFace* f = new KVFace;
    f->vertexA = 0, f->vertexB = 1, f->vertexC = 2;
    o->faces->insert(f);
    o->visibility.value = 1.0f;
    o->evaluateMesh(0.0f);
    return o;
}

// An object owning the triangle (-r, 0, 0), (r, 0, 0), (0, r, 0) with one face: its reset gives
// it the radius r.
inline KVObject* triangleOfRadius(const char* name, float r) {
    KVObject* o = new KVObject(name);
    o->mesh = meshOf({Point(-r, 0, 0), Point(r, 0, 0), Point(0, r, 0)});
    return withOneFace(o);
}

}  // namespace scenetest

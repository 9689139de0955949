// Small fixtures for the game tests: objects with a known radius and faces, flocks of such
// creatures, and a comparison helper for points.
#pragma once

#include <gtest/gtest.h>

#include "../scene/TriangleObjects.h"
#include "engine/anim/Point.h"
#include "engine/game/KVBoidController.h"
#include "engine/game/KVFlock.h"
#include "engine/scene/KVObject.h"

namespace gametest {

// An object owning one triangle (-r, 0, 0), (r, 0, 0), (0, r, 0) with one face: its reset gives
// it the radius r.
inline KVObject* triangleObject(const char* name, float r) { return scenetest::triangleOfRadius(name, r); }

// A flock owning a triangle template of radius r.
inline KVFlock* flockOf(std::int32_t count, float r = 2.0f, const char* name = "swarm") {
    KVFlock* flock = new KVFlock(name);
    flock->setTemplate(triangleObject("zibbet", r), 1);
    flock->boidCount = count;
    flock->spacing = 3.0f;
    flock->speed = 3.0f;
    flock->separationThreshold = 0.5f;
    return flock;
}

inline KVBoidController* boidOf(KVNode* node) {
    return node ? dynamic_cast<KVBoidController*>(node->controller) : nullptr;
}

inline void expectNear(const Point& got, const Point& want, float tolerance, const char* what = "") {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

}  // namespace gametest

// Matrix helpers for the controller tests: expected matrices built from their parts.
#pragma once

#include "engine/anim/KVQuat.h"
#include "engine/anim/Matrix.h"
#include "engine/anim/Point.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace animtest {

constexpr float kTol = 1e-5f;

inline void expectMatrix(const Matrix& a, const Matrix& b, float tol = kTol) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// The setters fill in only their own elements; this helper and scaling rely on a new Matrix being
// the identity.
inline Matrix translation(const Point& p) {
    Matrix m;
    m.setTranslation(p);
    return m;
}

inline Matrix rotationOf(const KVQuat& q) {
    Matrix m;
    q.toMatrix(m);
    return m;
}

inline Matrix scaling(const Point& s) {
    Matrix m;
    m.setDiagonal(s);
    return m;
}

// Multiplies from left to right: product({t, r, s}) is t x r x s, so s acts on a point first. An
// empty list gives the identity.
inline Matrix product(std::initializer_list<Matrix> ms) {
    Matrix r;
    for (const Matrix& m : ms) r.multiply(r, m);
    return r;
}

}  // namespace animtest

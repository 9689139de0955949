// Matrix: sixteen f32 in OpenGL column order. The element in row r and column c is m[4c + r],
// the translation is m[12..14]. A point is transformed as the column vector M p, so in A x B the
// matrix B acts first. The matrices built by controllers and nodes are affine.
#pragma once

#include "engine/anim/Point.h"

struct Matrix {
    float m[16];

    // A new matrix is the identity.
    Matrix() { identity(); }
    Matrix(const Matrix& o) = default;
    Matrix& operator=(const Matrix& o) = default;

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    float& at(int row, int col) { return m[4 * col + row]; }
    float at(int row, int col) const { return m[4 * col + row]; }

    // Sets the sixteen elements of the identity.
    void identity();
    // Sets all sixteen elements to 0.
    void zero();

    // out = this x b; the product goes through a temporary, so out may be this or b.
    Matrix& multiply(Matrix& out, const Matrix& b) const;

    // this = this x Ry(degrees), a right-handed turn about +y.
    void rotateY(float degrees);

    // Elements 0, 5, 10 = p and element 15 = 1; the others keep their values.
    void setDiagonal(const Point& p);
    // Elements 12, 13, 14 = p and element 15 = 1; the others keep their values.
    void setTranslation(const Point& p);

    // out = the affine inverse of this matrix (bottom row of out 0, 0, 0, 1; row 3 of this is
    // never read). Elimination in double; a zero pivot is swapped for a later row's (only a singular
    // matrix gives non-finite elements).
    void invertMatrix(Matrix& out) const;

    // M p for a point (w = 1) and for a direction (w = 0).
    Point transformPoint(const Point& p) const;
    Point transformVector(const Point& v) const;
};

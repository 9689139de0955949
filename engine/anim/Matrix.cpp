/*
 * Does the 4x4 arithmetic that places nodes: products, an affine inverse, and the transforms of
 * points and directions. multiply and invertMatrix finish in local arrays before they write, so
 * the result may go into an operand. The inverse and both transforms take the bottom row as 0, 0,
 * 0, 1 without checking it.
 */
#include "engine/anim/Matrix.h"

#include <cmath>
#include <utility>

void Matrix::identity() {
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void Matrix::zero() {
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
}

Matrix& Matrix::multiply(Matrix& out, const Matrix& b) const {
    float t[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            // Row r of this times column c of b. For c = 3 this turns and scales b's translation
            // by this matrix and adds this matrix's own.
            for (int k = 0; k < 4; ++k) sum += m[4 * k + r] * b.m[4 * c + k];
            t[4 * c + r] = sum;
        }
    }
    for (int i = 0; i < 16; ++i) out.m[i] = t[i];
    return out;
}

void Matrix::rotateY(float degrees) {
    const float a = degrees * 0.017453292f;
    const float c = static_cast<float>(std::cos(static_cast<double>(a)));
    const float s = static_cast<float>(std::sin(static_cast<double>(a)));
    Matrix ry;
    // At 90 degrees c is about 0 and s is 1, so +x turns to -z and +z to +x.
    ry.m[0] = c;
    ry.m[2] = -s;
    ry.m[8] = s;
    ry.m[10] = c;
    multiply(*this, ry);
}

void Matrix::setDiagonal(const Point& p) {
    m[0] = p.x;
    m[5] = p.y;
    m[10] = p.z;
    m[15] = 1.0f;
}

void Matrix::setTranslation(const Point& p) {
    m[12] = p.x;
    m[13] = p.y;
    m[14] = p.z;
    m[15] = 1.0f;
}

void Matrix::invertMatrix(Matrix& out) const {
    // Gauss-Jordan on the upper 3x4 part, treating the matrix as affine. Working values are
    // double: with f32 a camera turned 90 degrees about y came out visibly wrong.
    double w[16];
    double o[16];
    for (int i = 0; i < 16; ++i) {
        w[i] = m[i];
        o[i] = 0.0;
    }
    o[0] = o[5] = o[10] = o[15] = 1.0;
    auto W = [&w](int r, int c) -> double& { return w[4 * c + r]; };
    auto O = [&o](int r, int c) -> double& { return o[4 * c + r]; };

    for (int c = 0; c < 3; ++c) {
        // A zero pivot (a rotation by a right angle has one) is taken from a later row instead; only
        // a singular matrix is left with it.
        if (W(c, c) == 0.0) {
            // Only later rows are candidates, since the earlier ones already hold finished pivots.
            // The same swap is made in O to keep both sides in step.
            int best = c;
            for (int r = c + 1; r < 3; ++r)
                if (std::fabs(W(r, c)) > std::fabs(W(best, c))) best = r;
            for (int k = 0; k < 4; ++k) {
                std::swap(W(c, k), W(best, k));
                std::swap(O(c, k), O(best, k));
            }
        }
        const double p = 1.0 / W(c, c);
        for (int k = 0; k < 4; ++k) {
            W(c, k) *= p;
            O(c, k) *= p;
        }
        for (int r = 0; r < 3; ++r) {
            if (r == c) continue;
            // Read before the loop, because the pass with k equal to c clears this very element.
            const double f = W(r, c);
            for (int k = 0; k < 4; ++k) {
                W(r, k) -= f * W(c, k);
                O(r, k) -= f * O(c, k);
            }
        }
    }
    // The left 3x3 part of W is now the identity and its column 3 holds the translation in the
    // inverse's terms. For scale 2 and translation 6 along x, W(0, 3) is 3, so the inverse is 0.5x
    // - 3 and takes 8 back to 1.
    for (int r = 0; r < 3; ++r) {
        const double f = W(r, 3);
        O(r, 3) -= f;  // row 3 of out is (0, 0, 0, 1)
    }
    for (int i = 0; i < 16; ++i) out.m[i] = static_cast<float>(o[i]);
    out.m[3] = out.m[7] = out.m[11] = 0.0f;
    out.m[15] = 1.0f;
}

Point Matrix::transformPoint(const Point& p) const {
    return Point(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                 m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

// Leaves out m[12..14], so moving a node does not change its directions; scale still changes their
// length.
Point Matrix::transformVector(const Point& v) const {
    return Point(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                 m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

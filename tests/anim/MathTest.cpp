// Point, Matrix and KVQuat arithmetic.
#include "engine/anim/KVQuat.h"
#include "engine/anim/Matrix.h"
#include "engine/anim/Point.h"
#include "engine/anim/WholeNumbers.h"
#include "StoreSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// An absolute bound, suited to values near 1: float steps there are about 1.2e-7, so 1e-5 leaves
// room for some eighty of them. Checks on larger coordinates pass a wider bound.
constexpr float kTol = 1e-5f;

// Compares by component, sign included: q and -q fail against each other here although they turn
// alike. A tol of 0 asks for equal values, and a NaN component fails with any tol.
void expectQuat(const KVQuat& q, float w, float x, float y, float z, float tol = kTol) {
    EXPECT_NEAR(q.w, w, tol);
    EXPECT_NEAR(q.x, x, tol);
    EXPECT_NEAR(q.y, y, tol);
    EXPECT_NEAR(q.z, z, tol);
}

void expectSameQuat(const KVQuat& a, const KVQuat& b, float tol = kTol) { expectQuat(a, b.w, b.x, b.y, b.z, tol); }

void expectMatrix(const Matrix& a, const Matrix& b, float tol = kTol) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// Same rotation: q or -q.
void expectSameRotation(const KVQuat& a, const KVQuat& b, float tol = kTol) {
    // For unit quaternions |dot| is the cosine of half the angle between the two rotations. It is
    // flat near 1: a bound of 1e-5 still lets about half a degree through, so where precision
    // matters compare the matrices as well.
    const double d = dot(a, b);
    EXPECT_NEAR(std::fabs(d), 1.0, tol) << "a=(" << a.w << "," << a.x << "," << a.y << "," << a.z << ") b=(" << b.w
                                        << "," << b.x << "," << b.y << "," << b.z << ")";
}

// Goes through toMatrix, so a failure in a test that uses this may lie in the conversion as well
// as in the quaternion product.
Point rotate(const KVQuat& q, const Point& p) {
    Matrix m;
    q.toMatrix(m);
    return m.transformPoint(p);
}

}  // namespace

// Values from stored data become integers without undefined behaviour: truncated toward zero,
// no number at all 0, beyond the range the nearest end.
TEST(WholeNumbers, TruncatedAndHeldWithinTheRange) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        double v;
        std::int32_t i32;
        long long i64;
        unsigned char u8;
    };
    // One row drives all three target types. -3.99 truncates to -3 for the signed types but is
    // held at 0 for unsigned char. 2147483647.9 truncates to INT32_MAX and is still in range,
    // while 2147483648.0 is the first value past it. 9.3e18 lies just beyond 2^63, about 9.22e18.
    const Case cases[] = {
        {3.99, 3, 3, 3},
        {-3.99, -3, -3, 0},
        {-0.5, 0, 0, 0},
        {nan, 0, 0, 0},
        {inf, INT32_MAX, LLONG_MAX, 255},
        {-inf, INT32_MIN, LLONG_MIN, 0},
        {2147483647.9, INT32_MAX, 2147483647, 255},
        {2147483648.0, INT32_MAX, 2147483648LL, 255},
        {-2147483648.9, INT32_MIN, -2147483648LL, 0},
        {255.5, 255, 255, 255},
        {256.0, 256, 256, 255},
        {1e300, INT32_MAX, LLONG_MAX, 255},
        {9.3e18, INT32_MAX, LLONG_MAX, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(truncToInt(c.v), c.i32);
        EXPECT_EQ(truncToInt<long long>(c.v), c.i64);
        EXPECT_EQ(truncToInt<unsigned char>(c.v), c.u8);
    }
}

TEST(Point, Arithmetic) {
    const Point p(1, 2, 3), q(-4, 0.5f, 2);
    // Halves and small whole numbers are exact in float, so these tests can ask for equality
    // instead of a tolerance.
    EXPECT_EQ(2.0f * p, Point(2, 4, 6));
    EXPECT_EQ(p + q, Point(-3, 2.5f, 5));
    EXPECT_EQ(-p, Point(-1, -2, -3));
}

TEST(Point, StoredAsThreeFloatsWithoutRecord) {
    using namespace animtest;
    const Point p(1, -2, 0.5f);
    // The three floats are all there is in both encodings: no class id, version or brackets around
    // them.
    const Bytes expect = B().f32(1).f32(-2).f32(0.5f);
    for (Encoding e : {Encoding::Stream, Encoding::File}) {
        SCOPED_TRACE(name(e));
        Bytes bytes;
        TempFile tmp;
        if (e == Encoding::Stream) {
            std::stringbuf buf(std::ios_base::out | std::ios_base::binary);
            BinaryOutStream s(&buf);
            p.savePoint(s);
            const std::string str = buf.str();
            bytes.assign(str.begin(), str.end());
        } else {
            {
                // The inner block ends the life of f before the bytes are read back through tmp.
                BinaryFile f(tmp.path(), "wb");
                p.savePoint(f);
            }
            bytes = tmp.read();
        }
        EXPECT_EQ(hex(bytes), hex(expect));

        // read back, whole and cut short
        for (std::size_t n : {expect.size(), expect.size() - 1}) {
            // With one byte missing, the cut falls inside the last float, z.
            SCOPED_TRACE(n);
            const Bytes data(expect.begin(), expect.begin() + static_cast<std::ptrdiff_t>(n));
            // Starts at values that differ from p, so a restore that wrote nothing cannot pass.
            Point q(9, 9, 9);
            bool good = false;
            if (e == Encoding::Stream) {
                MemoryStreamBuffer buf(data.data(), data.size());
                BinaryInStream s(&buf);
                q.restorePoint(s);
                good = s.good();
            } else {
                tmp.write(data);
                BinaryFile f(tmp.path(), "rb");
                q.restorePoint(f);
                // Reading exactly the stored bytes must leave atEnd() false. It turns true only
                // when a read runs past the end, which is what tells the short file from the whole
                // one.
                good = !f.atEnd() && !f.hasError();
            }
            EXPECT_EQ(good, n == expect.size());
            // After a short read only the failure report is checked; the content of q is left
            // open.
            if (good) {
                EXPECT_EQ(q, p);
            }
        }
    }
}

TEST(Matrix, IdentityDiagonalTranslation) {
    Matrix m;
    // Multiples of 5 are the diagonal elements 0, 5, 10 and 15.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
    Matrix z;
    z.zero();
    z.m[3] = 7;  // untouched by the setters
    z.setDiagonal(Point(2, 3, 4));
    z.setTranslation(Point(5, 6, 7));
    // Elements are stored by column, so the translation sits at 12 to 14. m[15] must be 1 although
    // zero() cleared it, while m[3] keeps its 7.
    const float expect[16] = {2, 0, 0, 7, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(z.m[i], expect[i]) << i;
}

TEST(Matrix, MultiplyOrderAndAliasing) {
    Matrix t;
    t.setTranslation(Point(1, 0, 0));
    Matrix s;
    s.setDiagonal(Point(2, 2, 2));
    Matrix ts;
    t.multiply(ts, s);  // scale first, then translate
    // Scaling takes (1, 1, 1) to (2, 2, 2), and the translation then adds 1 to x.
    EXPECT_EQ(ts.transformPoint(Point(1, 1, 1)), Point(3, 2, 2));
    Matrix st;
    s.multiply(st, t);
    // The other way round, x is moved to 2 first and then doubled to 4.
    EXPECT_EQ(st.transformPoint(Point(1, 1, 1)), Point(4, 2, 2));

    // out may be either operand
    Matrix a = t;
    // The result goes to the first argument. Writing it element by element into an operand would
    // spoil values still needed for later elements, so multiply has to cope with shared storage.
    a.multiply(a, s);
    expectMatrix(a, ts);
    Matrix b = s;
    // Here the right operand is the output, the case the call above does not cover.
    t.multiply(b, b);
    expectMatrix(b, ts);
}

TEST(Matrix, RotateY) {
    Matrix m;
    m.rotateY(90);
    // At 90 degrees the cosines at 0 and 10 vanish and the sines remain: -1 at 2 and +1 at 8.
    EXPECT_NEAR(m.m[0], 0, kTol);
    EXPECT_NEAR(m.m[2], -1, kTol);
    EXPECT_NEAR(m.m[8], 1, kTol);
    EXPECT_NEAR(m.m[10], 0, kTol);
    // x goes towards -z
    const Point p = m.transformPoint(Point(1, 0, 0));
    EXPECT_NEAR(p.z, -1, kTol);
    // composes on the right: translation stays, rotation acts first
    Matrix t;
    t.setTranslation(Point(5, 0, 0));
    t.rotateY(90);
    // The turn takes (1, 0, 0) to (0, 0, -1), then the translation gives (5, 0, -1). Composed on
    // the left it would end at (0, 0, -6).
    const Point q = t.transformPoint(Point(1, 0, 0));
    EXPECT_NEAR(q.x, 5, kTol);
    EXPECT_NEAR(q.z, -1, kTol);
    // same turn as the quaternion about +y
    Matrix r;
    KVQuat(Point(0, 1, 0), 90).toMatrix(r);
    expectMatrix(m, r);
}

TEST(Matrix, InverseOfExactAffine) {
    // A = T(3, -2, 7) x R(axis (1, 2, 3), 40 deg) x S(2, 0.5, 4)
    Matrix t;
    t.setTranslation(Point(3, -2, 7));
    Matrix r;
    // The axis is used at its given length, about 3.74, so the resulting turn is about 107
    // degrees. The test only needs a rotation that mixes all three axes.
    KVQuat(Point(1, 2, 3), 40).toMatrix(r);
    Matrix s;
    s.setDiagonal(Point(2, 0.5f, 4));
    Matrix a;
    t.multiply(a, r);
    // T x R x S: the unequal scales act first, so the upper 3x3 part is no pure rotation and its
    // transpose would not do as the inverse.
    a.multiply(a, s);
    Matrix inv;
    a.invertMatrix(inv);
    Matrix prod;
    // Both orders are checked, because rounding can hurt one product more than the other.
    a.multiply(prod, inv);
    expectMatrix(prod, Matrix(), 1e-5f);
    inv.multiply(prod, a);
    expectMatrix(prod, Matrix(), 1e-5f);
}

TEST(Matrix, InverseOfTranslationIgnoresBottomRow) {
    Matrix t;
    t.setTranslation(Point(4, -5, 6));
    // Elements 3, 7, 11 and 15 form the bottom row. They get values no affine matrix has, yet the
    // inverse must come out as if they were 0, 0, 0, 1.
    t.m[3] = 9;
    t.m[7] = -2;
    t.m[11] = 0.5f;
    t.m[15] = 3;
    const Matrix before = t;
    Matrix inv;
    t.invertMatrix(inv);
    const float expect[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -4, 5, -6, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(inv.m[i], expect[i]) << i;
    expectMatrix(t, before, 0);  // the source is untouched
}

TEST(Matrix, InverseOfCameraTurnedAboutY) {
    // A camera at (10, 2, -30) turned 90 degrees about y: the view matrix must carry the camera's
    // own position to the origin and its viewing direction (-z) to -z.
    Matrix cam;
    cam.setTranslation(Point(10, 2, -30));
    Matrix r;
    KVQuat(Point(0, 1, 0), 90).toMatrix(r);
    // T x R places the camera: it is turned about its own position and then moved to (10, 2, -30).
    cam.multiply(cam, r);
    Matrix view;
    cam.invertMatrix(view);
    const Point eye = view.transformPoint(Point(10, 2, -30));
    // The bound is wider than kTol because coordinates of up to 30 take part, and rounding errors
    // grow with them.
    EXPECT_NEAR(eye.x, 0, 1e-4f);
    EXPECT_NEAR(eye.y, 0, 1e-4f);
    EXPECT_NEAR(eye.z, 0, 1e-4f);
    // A point five units ahead of the camera goes out to world space and back. The turn takes (0,
    // 0, -5) to (-5, 0, 0), so in the world it stands at (5, 2, -30).
    const Point ahead = view.transformPoint(cam.transformPoint(Point(0, 0, -5)));
    EXPECT_NEAR(ahead.x, 0, 1e-4f);
    EXPECT_NEAR(ahead.y, 0, 1e-4f);
    EXPECT_NEAR(ahead.z, -5, 1e-4f);
    Matrix prod;
    cam.multiply(prod, view);
    expectMatrix(prod, Matrix(), 1e-5f);
}

TEST(Matrix, InverseOfRightAngleTurnsWithZeroElementsOnTheDiagonal) {
    // Turns by exact right angles (the game level's camera starts so) put zeros where elimination
    // takes its pivots; the inverse must still be the turn back.
    const float turns[][16] = {
        {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 126.5f, 114.25f, -60, 1},  // 90 degrees about y
        {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1},               // 90 degrees about z
        {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, -7, 0, 2, 1},               // axes cycled
    };
    // Each matrix has at least one zero among elements 0, 5 and 10, so elimination needs a row
    // exchange to find a pivot that is not zero.
    for (const float* t : turns) {
        Matrix a;
        for (int i = 0; i < 16; ++i) a.m[i] = t[i];
        Matrix inv;
        a.invertMatrix(inv);
        // Division by a zero pivot would show here as infinity or NaN. The assertion stops the
        // test before such values reach the product.
        for (int i = 0; i < 16; ++i) ASSERT_TRUE(std::isfinite(inv.m[i])) << i;
        Matrix prod;
        a.multiply(prod, inv);
        expectMatrix(prod, Matrix(), 1e-5f);
    }
}

TEST(Matrix, InverseOfSingularGivesNonFiniteWithoutCrash) {
    Matrix z;
    // A zero scale on x flattens space, so no inverse exists.
    z.setDiagonal(Point(0, 1, 1));
    Matrix inv;
    z.invertMatrix(inv);
    // The non-finite element is how a caller can tell that the inversion failed. The bottom row is
    // still the affine one, so m[15] alone says nothing.
    EXPECT_FALSE(std::isfinite(inv.m[0]));
    EXPECT_EQ(inv.m[15], 1.0f);
}

TEST(KVQuat, ConstructionAndComponents) {
    const KVQuat id;
    expectQuat(id, 1, 0, 0, 0, 0);
    // Four different values, so that any swapped pair of components shows up.
    const KVQuat q(0.5f, 0.1f, 0.2f, 0.3f);  // w first
    EXPECT_EQ(q.w, 0.5f);
    EXPECT_EQ(q.x, 0.1f);
    EXPECT_EQ(q.y, 0.2f);
    EXPECT_EQ(q.z, 0.3f);
    KVQuat a;
    a = q;
    expectSameQuat(a, q, 0);
    const KVQuat c(q);
    expectSameQuat(c, q, 0);
}

TEST(KVQuat, ArithmeticDoesNotNormalise) {
    const KVQuat a(1, 2, 3, 4), b(0.5f, -1, 0, 2);
    expectQuat(a + b, 1.5f, 1, 3, 6, 0);
    expectQuat(-a, -1, -2, -3, -4, 0);
    expectQuat(2.0f * a, 2, 4, 6, 8, 0);
    // The terms are 1 x 0.5, 2 x -1, 3 x 0 and 4 x 2, together 6.5. Unit inputs would keep the
    // result within -1 to 1; these are not unit.
    EXPECT_DOUBLE_EQ(dot(a, b), 0.5 - 2 + 0 + 8);
}

TEST(KVQuat, Normalize) {
    // The length is 5, which gives 3/5 and 4/5.
    KVQuat q(0, 3, 0, 4);
    q.normalize();
    expectQuat(q, 0, 0.6f, 0, 0.8f);
    // A zero quaternion has no direction to keep. It must stay zero instead of turning into NaN
    // through a division by its length.
    KVQuat zero(0, 0, 0, 0);
    zero.normalize();
    expectQuat(zero, 0, 0, 0, 0, 0);
}

TEST(KVQuat, AxisAngleTable) {
    // Both the sine and the cosine of 45 degrees, half of the 90 used in the table.
    const float h = 0.70710678f;
    // The components hold the cosine and sine of half the angle. A full turn of 360 therefore
    // gives w = cos(180) = -1, the negated identity, and an angle of 0 wipes out the axis whatever
    // its length.
    struct Case {
        Point axis;
        float degrees;
        float w, x, y, z;
    } cases[] = {
        {{0, 0, 1}, 90, h, 0, 0, h},
        // The axis is used as given: sin(45) x 2 against cos(45), then normalised, which is a
        // turn of about 126.87 degrees.
        {{0, 0, 2}, 90, 0.4472136f, 0, 0, 0.8944272f},
        {{1, 0, 0}, 180, 0, 1, 0, 0},
        {{0, 1, 0}, -90, h, 0, -h, 0},
        {{1, 1, 1}, 0, 1, 0, 0, 0},
        {{0, 1, 0}, 360, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        expectQuat(KVQuat(c.axis, c.degrees), c.w, c.x, c.y, c.z);
    }
}

TEST(KVQuat, ToAxisAngle) {
    // Start values that no expected result has, so outputs left unwritten are noticed.
    Point axis(9, 9, 9);
    float deg = 5;
    KVQuat(Point(0, 0, 1), 90).toAxisAngle(axis, deg);
    EXPECT_NEAR(axis.z, 1, kTol);
    EXPECT_NEAR(deg, 90, 1e-3f);

    // The length of (1, -2, 0.5). Dividing by it matters: the constructor does not scale the axis
    // first, so another length would change the angle.
    const float n = std::sqrt(1 + 4 + 0.25f);
    KVQuat(Point(1 / n, -2 / n, 0.5f / n), 250).toAxisAngle(axis, deg);
    EXPECT_NEAR(axis.x, 1 / n, kTol);
    EXPECT_NEAR(axis.y, -2 / n, kTol);
    // Half of 250 is 125 degrees, so w is negative. The angle must still come back as 250, not as
    // the equal turn of 110 degrees about the opposite axis.
    EXPECT_NEAR(deg, 250, 1e-3f);

    // identity and out-of-range w: zero axis, no angle
    for (const KVQuat& q : {KVQuat(), KVQuat(2, 0, 0, 1), KVQuat(-1, 0, 0, 0)}) {
        // At w = 1 or -1 the sine of the half angle is zero and gives no axis, and 2 has no arc
        // cosine. The outputs are reset for each input because the method must write both even
        // then. For w = -1 the angle reads 0, not 360.
        axis = Point(9, 9, 9);
        deg = 5;
        q.toAxisAngle(axis, deg);
        EXPECT_EQ(axis, Point(0, 0, 0));
        EXPECT_EQ(deg, 0);
    }
}

TEST(KVQuat, ToMatrixZ90TurnsXToY) {
    Matrix m;
    KVQuat(Point(0, 0, 1), 90).toMatrix(m);
    // Elements 0 to 2 are the image of the x axis, here (0, 1, 0); elements 4 to 6 are that of y,
    // here (-1, 0, 0).
    EXPECT_NEAR(m.m[0], 0, kTol);
    EXPECT_NEAR(m.m[1], 1, kTol);
    EXPECT_NEAR(m.m[4], -1, kTol);
    EXPECT_NEAR(m.m[5], 0, kTol);
    EXPECT_EQ(m.m[12], 0);
    EXPECT_EQ(m.m[15], 1);
}

TEST(KVQuat, ProductAppliesRightOperandFirst) {
    const KVQuat qx(Point(1, 0, 0), 90), qz(Point(0, 0, 1), 90);
    // qz x qx: x turn first. y -> z (by x), then z stays (by z).
    const Point p = rotate(qz * qx, Point(0, 1, 0));
    EXPECT_NEAR(p.z, 1, kTol);
    // qx x qz: y -> -x (by z), then -x stays (by x).
    const Point r = rotate(qx * qz, Point(0, 1, 0));
    EXPECT_NEAR(r.x, -1, kTol);
    // the product is normalised
    const KVQuat big = KVQuat(2, 0, 0, 0) * KVQuat(3, 0, 0, 0);
    // The raw product has w = 2 x 3 = 6; scaling to unit length brings it to 1.
    expectQuat(big, 1, 0, 0, 0);
    // Hamilton product table: i*j = k, j*i = -k
    expectQuat(KVQuat(0, 1, 0, 0) * KVQuat(0, 0, 1, 0), 0, 0, 0, 1);
    expectQuat(KVQuat(0, 0, 1, 0) * KVQuat(0, 1, 0, 0), 0, 0, 0, -1);
}

TEST(KVQuat, EulerTable) {
    struct Case {
        Point euler;
        KVQuat expect;
    } cases[] = {
        {{90, 0, 0}, KVQuat(Point(1, 0, 0), 90)},
        {{0, 90, 0}, KVQuat(Point(0, 1, 0), 90)},
        {{0, 0, -45}, KVQuat(Point(0, 0, 1), -45)},
        {{90, 90, 0}, KVQuat(Point(0, 1, 0), 90) * KVQuat(Point(1, 0, 0), 90)},
        {{30, -60, 120},
         KVQuat(Point(0, 0, 1), 120) * KVQuat(Point(0, 1, 0), -60) * KVQuat(Point(1, 0, 0), 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        KVQuat q;
        // The angles are in degrees and act in the order x, y, z, so the matching product is
        // written z * y * x. The row (90, 90, 0) would fail if x and y were swapped.
        q.fromEuler(c.euler);
        expectSameQuat(q, c.expect);
    }
}

TEST(KVQuat, MatrixRoundTrip) {
    struct Case {
        Point axis;
        float degrees;
    } cases[] = {
        {{1, 0, 0}, 30}, {{0, 1, 0}, 120}, {{1, 1, 0}, -75}, {{0.3f, -2, 1}, 170}, {{1, 2, 3}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const KVQuat q(c.axis, c.degrees);
        Matrix m;
        q.toMatrix(m);
        // q and -q give the same matrix, so the sign of q cannot be recovered. The constructor
        // settles on the one with w not negative.
        const KVQuat back(m);
        // w > 0 comes back as q, w < 0 as -q
        if (q.w > 0)
            expectSameQuat(back, q);
        else
            expectSameQuat(back, -q);
        // a translation in the matrix does not matter
        m.setTranslation(Point(5, 6, 7));
        expectSameQuat(KVQuat(m), back);
    }
}

TEST(KVQuat, FromMatrixNear180KeepsTheRotation) {
    // Near 180 degrees w nears zero: at 179.9 it is about 0.0009. A conversion that divides by w
    // would lose its precision here.
    const float angles[] = {180.0f, 179.99f, 179.9f, 178.0f, -179.95f};
    // The first three axes make x, y and z the largest component in turn, so a conversion that
    // starts from the largest one has to take each way. In (1, 2, -2) two of them tie in size.
    const Point axes[] = {Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Point(1, 2, -2), Point(-3, 1, 0.5f)};
    for (float deg : angles) {
        for (const Point& axis : axes) {
            SCOPED_TRACE(testing::Message() << deg << " about " << axis.x << "," << axis.y << "," << axis.z);
            const KVQuat q(axis, deg);
            Matrix m;
            q.toMatrix(m);
            const KVQuat back(m);
            expectSameRotation(back, q, 1e-5f);
            EXPECT_GE(back.w, 0.0f);
            Matrix m2;
            back.toMatrix(m2);
            // This catches small errors in angle that the dot product above is too flat to show.
            expectMatrix(m2, m, 1e-5f);
        }
    }
}

TEST(KVQuat, FromMatrixOfDegenerateInputStaysFinite) {
    Matrix zero;
    zero.zero();
    // All zeros is no rotation at all, so the identity stands in for it.
    KVQuat q(zero);
    expectQuat(q, 1, 0, 0, 0);
    Matrix nan;
    // Every ordered comparison with NaN is false, so code that picks its way by the size of the
    // diagonal must still end in a defined result.
    nan.m[0] = nan.m[5] = nan.m[10] = std::numeric_limits<float>::quiet_NaN();
    KVQuat r(nan);
    expectQuat(r, 1, 0, 0, 0);
}

TEST(KVQuat, Slerp) {
    const KVQuat a(Point(0, 0, 1), 0), b(Point(0, 0, 1), 90);
    struct Case {
        float t;
        float degrees;
    } cases[] = {{0, 0}, {0.25f, 22.5f}, {0.5f, 45}, {1, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // The angle grows evenly with t: a quarter of the way to 90 is 22.5. A linear blend scaled
        // to unit length would give about 21.6 there.
        expectSameQuat(KVQuat::slerp(c.t, a, b), KVQuat(Point(0, 0, 1), c.degrees));
    }
    // equal and opposite inputs give q0 (components exact, so dot is exactly +-1)
    for (const KVQuat& q : {KVQuat(), KVQuat(0.5f, 0.5f, -0.5f, 0.5f), KVQuat(0, 0, 0, 1)}) {
        // The usual weights divide by the sine of the angle between the inputs, which is zero both
        // for equal and for opposite ones. These cases need their own way out, and it must return
        // q0 unchanged.
        expectSameQuat(KVQuat::slerp(0.5f, q, q), q, 0);
        expectSameQuat(KVQuat::slerp(0.5f, q, -q), q, 0);
    }
    // no sign flip: identity to a quaternion with dot < 0 runs the long way round
    const KVQuat far(Point(0, 0, 1), 270);  // w < 0
    ASSERT_LT(dot(KVQuat(), far), 0);
    // The half angles are 0 and 135 degrees, so the middle is 67.5, a turn of 135. Flipping the
    // sign of one input would take the short way and give -45.
    const KVQuat mid = KVQuat::slerp(0.5f, KVQuat(), far);
    expectSameRotation(mid, KVQuat(Point(0, 0, 1), 135), 1e-5f);
    // the result is not normalised when the inputs are not unit
    const KVQuat u = KVQuat::slerp(0.5f, KVQuat(2, 0, 0, 0), KVQuat(0, 0, 0, 2));
    // The inputs are at right angles, so both weights are sin(45), about 0.707. w and z become
    // about 1.41 and the squared length 4, far from 1.
    EXPECT_GT(std::fabs(u.w * u.w + u.z * u.z - 1), 0.1f);
}

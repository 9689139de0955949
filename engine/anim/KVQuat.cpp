/*
 * Builds rotation quaternions from axis and angle, matrices and Euler angles, converts them back,
 * combines and interpolates them, and stores them. The builders and the Hamilton product work in
 * double and finish in setNormalized, so rounding does not pile up in the length. Sum, negation,
 * scaling and slerp return their raw components, and a caller that needs unit length calls
 * normalize. toMatrix and toAxisAngle read the components as they stand and expect a unit
 * quaternion.
 */
#include "engine/anim/KVQuat.h"

#include "persistence/ContentsIo.h"
#include "persistence/ObjectRecords.h"

#include <cmath>

namespace {

// Takes the components by value, so q may be the object they came from. Scales them to length 1:
// (0, 0, 0, 2) becomes (0, 0, 0, 1).
void setNormalized(KVQuat& q, double x, double y, double z, double w) {
    const double len = std::sqrt(x * x + y * y + z * z + w * w);
    // A zero quaternion stays zero instead of being divided by 0.
    if (len > 0.0) {
        const double inv = 1.0 / len;
        x *= inv;
        y *= inv;
        z *= inv;
        w *= inv;
    }
    q.x = static_cast<float>(x);
    q.y = static_cast<float>(y);
    q.z = static_cast<float>(z);
    q.w = static_cast<float>(w);
}

}  // namespace

KVQuat& KVQuat::normalize() {
    setNormalized(*this, x, y, z, w);
    return *this;
}

KVQuat& KVQuat::fromAxisAngle(const Point& axis, float degrees) {
    // The factor is pi / 360: degrees to radians, and half the angle. 90 degrees about (0, 0, 1)
    // gives h = 0.785 and z = w = 0.7071.
    const double h = static_cast<double>(degrees) * 0.008726646259971648;
    const double s = std::sin(h);
    // The axis must have unit length, since its length scales the sine part before normalising: 90
    // degrees about (0, 0, 2) comes out as about 127 degrees.
    setNormalized(*this, s * axis.x, s * axis.y, s * axis.z, std::cos(h));
    return *this;
}

KVQuat& KVQuat::fromMatrix(const Matrix& mat) {
    const float* m = mat.m;
    // For a rotation matrix this is 4 * w * w: 4 for the identity, 0 for a half turn.
    const double t = static_cast<double>(m[5]) + m[0] + m[10] + 1.0;
    // The trace form loses all precision as the angle approaches 180 degrees; there the
    // quaternion is taken from the largest diagonal element instead, with w kept >= 0 so both
    // forms agree on the sign.
    if (t > 1e-2) {
        // At the threshold of 0.01 qw is 0.05, a turn of about 174 degrees, so the divisor d stays
        // at 0.2 or more.
        const double qw = std::sqrt(t * 0.25);
        const double d = 4.0 * qw;
        setNormalized(*this, (static_cast<double>(m[6]) - m[9]) / d, (static_cast<double>(m[8]) - m[2]) / d,
                      (static_cast<double>(m[1]) - m[4]) / d, qw);
        return *this;
    }
    double qx, qy, qz, qw;
    if (m[0] >= m[5] && m[0] >= m[10]) {
        // s is four times qx. A half turn about x has the diagonal 1, -1, -1, so s = 2 * sqrt(4) =
        // 4 and qx = 1.
        const double s = 2.0 * std::sqrt(std::fmax(0.0, 1.0 + m[0] - m[5] - m[10]));
        if (s <= 0.0) {
            *this = KVQuat();
            return *this;
        }
        qx = 0.25 * s;
        qy = (static_cast<double>(m[1]) + m[4]) / s;
        qz = (static_cast<double>(m[8]) + m[2]) / s;
        qw = (static_cast<double>(m[6]) - m[9]) / s;
    } else if (m[5] >= m[10]) {
        const double s = 2.0 * std::sqrt(std::fmax(0.0, 1.0 + m[5] - m[0] - m[10]));
        if (s <= 0.0) {
            *this = KVQuat();
            return *this;
        }
        qx = (static_cast<double>(m[1]) + m[4]) / s;
        qy = 0.25 * s;
        qz = (static_cast<double>(m[6]) + m[9]) / s;
        qw = (static_cast<double>(m[8]) - m[2]) / s;
    } else {
        const double s = 2.0 * std::sqrt(std::fmax(0.0, 1.0 + m[10] - m[0] - m[5]));
        // A NaN in m[5] or m[10] fails every test above and arrives here; fmax(0, NaN) is 0, so
        // the result is the identity and not NaN.
        if (s <= 0.0) {
            *this = KVQuat();
            return *this;
        }
        qx = (static_cast<double>(m[8]) + m[2]) / s;
        qy = (static_cast<double>(m[6]) + m[9]) / s;
        qz = 0.25 * s;
        qw = (static_cast<double>(m[1]) - m[4]) / s;
    }
    // q and -q are the same rotation; negating all four components keeps it and makes w positive,
    // as in the trace form.
    if (qw < 0.0) {
        qx = -qx;
        qy = -qy;
        qz = -qz;
        qw = -qw;
    }
    setNormalized(*this, qx, qy, qz, qw);
    return *this;
}

KVQuat& KVQuat::fromEuler(const Point& e) {
    // Degrees to radians; the 0.5 below halves the angles, as a quaternion holds half angles.
    // Euler (90, 0, 0) gives sx = cx = 0.7071 with the other cosines 1, so x = w = 0.7071.
    const float k = 3.1415927f * 0.0055555557f;
    const float hx = e.x * k * 0.5f;
    const float hy = e.y * k * 0.5f;
    const float hz = e.z * k * 0.5f;
    const double cx = std::cos(static_cast<double>(hx)), sx = std::sin(static_cast<double>(hx));
    const double cy = std::cos(static_cast<double>(hy)), sy = std::sin(static_cast<double>(hy));
    const double cz = std::cos(static_cast<double>(hz)), sz = std::sin(static_cast<double>(hz));
    setNormalized(*this, sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
                  cx * cy * cz + sx * sy * sz);
    return *this;
}

void KVQuat::toAxisAngle(Point& axis, float& degrees) const {
    const double a = std::acos(static_cast<double>(w));  // NaN for w outside -1..1
    const double s = std::sin(a);
    // Near the identity the axis is undefined and dividing by s would blow up, so both outputs
    // become zero. A NaN from acos fails this comparison too and takes the same way out.
    if (std::fabs(s) > 1e-6) {
        axis = Point(static_cast<float>(x / s), static_cast<float>(y / s), static_cast<float>(z / s));
        // 360 / pi, because a is half the angle in radians: w = 0.7071 gives a = 0.785 and 90
        // degrees.
        degrees = static_cast<float>(a * 114.59155902616465);
    } else {
        axis = Point(0.0f, 0.0f, 0.0f);
        degrees = 0.0f;
    }
}

// The layout has to match fromMatrix, which recovers x from m[6] - m[9] = 4 * w * x. A quarter
// turn about z, z = w = 0.7071, gives m[1] = 1 and m[4] = -1. A zero quaternion gives the identity
// matrix.
Matrix& KVQuat::toMatrix(Matrix& out) const {
    const float xx = 2 * x * x, yy = 2 * y * y, zz = 2 * z * z;
    const float xy = 2 * x * y, xz = 2 * x * z, yz = 2 * y * z;
    const float wx = 2 * w * x, wy = 2 * w * y, wz = 2 * w * z;
    float* m = out.m;
    m[0] = 1 - (yy + zz);
    m[1] = xy + wz;
    m[2] = xz - wy;
    m[3] = 0;
    m[4] = xy - wz;
    m[5] = 1 - (xx + zz);
    m[6] = yz + wx;
    m[7] = 0;
    m[8] = xz + wy;
    m[9] = yz - wx;
    m[10] = 1 - (xx + yy);
    m[11] = 0;
    m[12] = m[13] = m[14] = 0;
    m[15] = 1;
    return out;
}

KVQuat KVQuat::slerp(float t, const KVQuat& q0, const KVQuat& q1) {
    const double c = dot(q0, q1);
    // s is the sine of the angle between the two; fabs keeps the root real when rounding lifts c *
    // c just above 1.
    const double s = std::sqrt(std::fabs(1.0 - c * c));
    // Equal and exactly opposite unit quaternions both have sine 0, which would be divided by
    // below, so q0 is returned for any t.
    if (std::fabs(s) < 1e-6) return q0;
    // atan2 gives 0 to pi, so a negative c keeps its wide angle. For c = 0 and t = 0.5, theta is
    // pi / 2 and both weights are 0.7071.
    const double theta = std::atan2(s, c);
    const double a = std::sin((1.0 - t) * theta) / s;
    const double b = std::sin(t * theta) / s;
    return KVQuat(static_cast<float>(a * q0.w + b * q1.w), static_cast<float>(a * q0.x + b * q1.x),
                  static_cast<float>(a * q0.y + b * q1.y), static_cast<float>(a * q0.z + b * q1.z));
}

KVQuat operator+(const KVQuat& a, const KVQuat& b) { return KVQuat(a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z); }

KVQuat operator-(const KVQuat& q) { return KVQuat(-q.w, -q.x, -q.y, -q.z); }

KVQuat operator*(float s, const KVQuat& q) { return KVQuat(s * q.w, s * q.x, s * q.y, s * q.z); }

KVQuat operator*(const KVQuat& a, const KVQuat& b) {
    const double aw = a.w, ax = a.x, ay = a.y, az = a.z;
    const double bw = b.w, bx = b.x, by = b.y, bz = b.z;
    KVQuat r;
    // setNormalized takes x, y, z, w, so the scalar part comes last here although the constructor
    // takes it first.
    setNormalized(r, aw * bx + ax * bw + ay * bz - az * by, aw * by + ay * bw + az * bx - ax * bz,
                  aw * bz + ax * by + az * bw - ay * bx, aw * bw - ax * bx - ay * by - az * bz);
    return r;
}

double dot(const KVQuat& a, const KVQuat& b) {
    return static_cast<double>(a.w) * b.w + static_cast<double>(a.z) * b.z + static_cast<double>(a.y) * b.y +
           static_cast<double>(a.x) * b.x;
}

// ---- Persistence --------------------------------------------------------------------------

PERSISTENT_CLASS_DEFS(KVQuat)
std::uint32_t KVQuat::storedSize() const { return RWCollectable::storedSize() + 20; }

template <class Out>
void KVQuat::saveTo(Out& out) const {
    // The version and the four floats are the 20 bytes that storedSize adds to the base part.
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    out.writeFloat(x);
    out.writeFloat(y);
    out.writeFloat(z);
    out.writeFloat(w);
}

void KVQuat::saveContents(VirtualOutStream& s) const { saveTo(s); }
void KVQuat::saveContents(BinaryFile& f) const { saveTo(f); }

// The two encodings report a short read differently, so each has its own restore.
void KVQuat::restoreContents(VirtualInStream& s) {
    // The four components cannot be found in an unknown layout.
    unsigned version = 0;
    if (!contentsio::readVersion(s, version, {kLayoutVersion})) return;
    RWCollectable::restoreContents(s);
    // Read into locals first, so a short read leaves the old components whole instead of a mix of
    // old and new.
    float v[4];
    s.readFloat(v[0]).readFloat(v[1]).readFloat(v[2]).readFloat(v[3]);
    if (!s.good()) return;
    x = v[0];
    y = v[1];
    z = v[2];
    w = v[3];
}

void KVQuat::restoreContents(BinaryFile& f) {
    unsigned version = 0;
    if (!contentsio::readVersion(f, version, {kLayoutVersion})) return;
    RWCollectable::restoreContents(f);
    float v[4];
    // Here each read reports its own success, and the first failure skips the rest.
    if (!f.readFloat(v[0]) || !f.readFloat(v[1]) || !f.readFloat(v[2]) || !f.readFloat(v[3])) return;
    x = v[0];
    y = v[1];
    z = v[2];
    w = v[3];
}

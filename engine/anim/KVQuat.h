// KVQuat: persistent rotation quaternion (x, y, z vector part, w scalar part). Angles in degrees.
#pragma once

#include "engine/anim/Matrix.h"
#include "engine/anim/Point.h"
#include "persistence/RWCollectable.h"

#include <cstdint>

class KVQuat : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x046B;
    static constexpr std::uint32_t kLayoutVersion = 100;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    // The identity (0, 0, 0, 1).
    KVQuat() = default;
    // Components with the scalar part first.
    KVQuat(float qw, float qx, float qy, float qz) : x(qx), y(qy), z(qz), w(qw) {}
    KVQuat(const Point& axis, float degrees) { fromAxisAngle(axis, degrees); }
    explicit KVQuat(const Matrix& m) { fromMatrix(m); }
    // Copies the four components only.
    KVQuat(const KVQuat& o) : RWCollectable(o), x(o.x), y(o.y), z(o.z), w(o.w) {}
    KVQuat& operator=(const KVQuat& o) {
        x = o.x;
        y = o.y;
        z = o.z;
        w = o.w;
        return *this;
    }
    ~KVQuat() override = default;

    KVQuat& normalize();
    KVQuat& fromAxisAngle(const Point& axis, float degrees);
    // Reads only the upper-left 3x3 part of m.
    KVQuat& fromMatrix(const Matrix& m);
    // Euler angles (x, y, z) in degrees, composed z x y x x: the x turn first, about fixed axes.
    KVQuat& fromEuler(const Point& degrees);
    void toAxisAngle(Point& axis, float& degrees) const;
    Matrix& toMatrix(Matrix& out) const;

    // Spherical interpolation from q0 (t = 0) to q1 (t = 1); no shortest-path flip, not normalised.
    static KVQuat slerp(float t, const KVQuat& q0, const KVQuat& q1);

    // RWCollectable
    PERSISTENT_CLASS_DECLS

private:
    template <class Out>
    void saveTo(Out& out) const;
};

// Componentwise sum, negation (w too) and scalar product (w too); none normalises.
KVQuat operator+(const KVQuat& a, const KVQuat& b);
KVQuat operator-(const KVQuat& q);
KVQuat operator*(float s, const KVQuat& q);
// Hamilton product a x b, normalised: rotating by it applies b first, then a.
KVQuat operator*(const KVQuat& a, const KVQuat& b);
double dot(const KVQuat& a, const KVQuat& b);

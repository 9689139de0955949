// Point: three f32 used for positions, scale factors, axes, Euler angles and colours.
#pragma once

#include <cmath>

class VirtualInStream;
class VirtualOutStream;
class BinaryFile;

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Point() = default;
    Point(float px, float py, float pz) : x(px), y(py), z(pz) {}

    // Stored form: x, y, z as three f32, no version and no record around them.
    void savePoint(VirtualOutStream& s) const;
    void savePoint(BinaryFile& f) const;
    void restorePoint(VirtualInStream& s);
    void restorePoint(BinaryFile& f);

    bool operator==(const Point& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Point& o) const { return !(*this == o); }
};

inline Point operator*(float s, const Point& p) { return Point(s * p.x, s * p.y, s * p.z); }
inline Point operator+(const Point& a, const Point& b) { return Point(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Point operator-(const Point& p) { return Point(-p.x, -p.y, -p.z); }

inline float length(const Point& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }
// p / |p| when the length is above 0, else p unchanged.
inline Point normalized(const Point& p) {
    const float len = length(p);
    if (len > 0.0f) return Point(p.x / len, p.y / len, p.z / len);
    return p;
}

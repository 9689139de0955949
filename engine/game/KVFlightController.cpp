#include "engine/game/KVFlightController.h"

#include "engine/anim/KVQuat.h"
#include "persistence/ObjectRecords.h"

#include <cmath>

KVFlightController& KVFlightController::operator=(const KVFlightController& o) {
    if (this == &o) return *this;
    KVTransformController::operator=(o);
    orbitYaw = o.orbitYaw;
    orbitPitch = o.orbitPitch;
    mode = o.mode;
    awaitingFirstUpdate = o.awaitingFirstUpdate;
    referenceUp = o.referenceUp;
    return *this;
}

RWCollectable* KVFlightController::newInstance() const { return new KVFlightController(); }
RWCollectable* KVFlightController::copy() const { return new KVFlightController(*this); }
ClassId KVFlightController::classId() const { return kClassId; }
std::uint32_t KVFlightController::layoutVersion() const { return kLayoutVersion; }
std::uint32_t KVFlightController::storedSize() const { return 4 + KVTransformController::storedSize() + 4; }

void KVFlightController::saveContents(VirtualOutStream& s) const {
    insertUnsigned(s, kLayoutVersion);
    KVTransformController::saveContents(s);
    s.writeInt(mode);
}

void KVFlightController::saveContents(BinaryFile& f) const {
    insertUnsigned(f, kLayoutVersion);
    KVTransformController::saveContents(f);
    f.writeInt(mode);
}

// The version is read and ignored.
void KVFlightController::restoreContents(VirtualInStream& s) {
    unsigned version = 0;
    extractUnsigned(s, version);
    if (!s.good()) return;
    KVTransformController::restoreContents(s);
    if (!s.good()) return;
    int m = 0;
    s.readInt(m);
    if (s.good()) mode = m;
}

void KVFlightController::restoreContents(BinaryFile& f) {
    unsigned version = 0;
    extractUnsigned(f, version);
    if (f.atEnd() || f.hasError()) return;
    KVTransformController::restoreContents(f);
    if (f.atEnd() || f.hasError()) return;
    int m = 0;
    if (f.readInt(m)) mode = m;
}

int KVFlightController::update(float t, const Matrix& parent) {
    if (mode == Recording) {
        addRotationKey(rotation.value, t);
        addPositionKey(position.value, t);
    } else if (mode == Playback) {
        rotation.update(t, loop);
        position.update(t, loop);
    }
    Matrix base = parent;
    if (orbitYaw != 0.0f || orbitPitch != 0.0f) {
        KVQuat orbit;
        orbit.fromEuler(Point(orbitPitch, orbitYaw, 0.0f));
        Matrix r;
        orbit.toMatrix(r);
        base.multiply(base, r);
    }
    composeFrom(base);
    if (awaitingFirstUpdate) {
        // Kept as a unit vector: a scaled parent must not push the levelling angle out of range.
        const double x = matrix.m[4], y = matrix.m[5], z = matrix.m[6];
        const double len = std::sqrt(x * x + y * y + z * z);
        if (len > 0.0 && std::isfinite(len))
            referenceUp = Point(static_cast<float>(x / len), static_cast<float>(y / len), static_cast<float>(z / len));
        else
            referenceUp = Point(matrix.m[4], matrix.m[5], matrix.m[6]);
        awaitingFirstUpdate = 0;
    }
    return 1;
}

void KVFlightController::steer(const Point& rates, float step, float t) {
    const float dt = t - lastTime;
    lastTime = t;
    if (awaitingFirstUpdate || (mode != HandFlying && mode != Recording)) return;

    KVQuat turn;
    turn.fromEuler(dt * rates);
    KVQuat q = rotation.value * turn;

    Matrix r;
    q.toMatrix(r);
    double d = static_cast<double>(r.m[0]) * referenceUp.x + static_cast<double>(r.m[1]) * referenceUp.y +
               static_cast<double>(r.m[2]) * referenceUp.z;
    if (d > 1.0) d = 1.0;
    if (d < -1.0) d = -1.0;
    const float a = static_cast<float>(std::acos(d) * 57.29577951308232 - 90.0);
    if (a > 0.02f || a < -0.02f) q = q * KVQuat(Point(0.0f, 0.0f, 1.0f), a);
    rotation.value = q;

    if (step != 0.0f) {
        position.value.x -= step * r.m[8];
        position.value.y -= step * r.m[9];
        position.value.z -= step * r.m[10];
    }
}

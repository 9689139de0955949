/*
 * Moves a camera or the player by steering, by recording that steering as keys, or by replaying
 * keys. steer changes the current rotation and position, and update then records or replays them
 * and builds the matrix. The first update also fixes the up direction that steer levels against,
 * so steering has no effect before it.
 */
#include "engine/game/KVFlightController.h"

#include "engine/anim/KVQuat.h"
#include "persistence/ContentsIo.h"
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

PERSISTENT_CLASS_DEFS(KVFlightController)
std::uint32_t KVFlightController::storedSize() const { return 4 + KVTransformController::storedSize() + 4; }

template <class Out>
void KVFlightController::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    KVTransformController::saveContents(out);
    // The orbit angles and the reference up are not stored; a newly created object takes its up
    // direction from its first update after loading.
    out.writeInt(mode);
}

// The version is read and ignored.
template <class In>
void KVFlightController::restoreFrom(In& in) {
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, contentsio::KnownVersions::any())) return;
    KVTransformController::restoreContents(in);
    if (!contentsio::ok(in)) return;
    contentsio::readI32Into(in, mode);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVFlightController)

int KVFlightController::update(float t, const Matrix& parent) {
    if (mode == Recording) {
        // Keys hold the values as steer last left them, so a steer call made after this update is
        // recorded by the next one.
        addRotationKey(rotation.value, t);
        addPositionKey(position.value, t);
    } else if (mode == Playback) {
        rotation.update(t, loop);
        position.update(t, loop);
    }
    Matrix base = parent;
    // The orbit goes between the parent and the own transform, so it swings the position around
    // the parent's origin as well as turning the view.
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
        // A zero or non-finite length cannot be divided by, so the raw axis is kept then.
        if (len > 0.0 && std::isfinite(len))
            referenceUp = Point(static_cast<float>(x / len), static_cast<float>(y / len), static_cast<float>(z / len));
        else
            referenceUp = Point(matrix.m[4], matrix.m[5], matrix.m[6]);
        awaitingFirstUpdate = 0;
    }
    return 1;
}

void KVFlightController::placementAt(float t, const Matrix& parent, Matrix& out) const {
    compose(parent, positionAt(t), rotationAt(t), scale.value, out);
}

void KVFlightController::steer(const Point& rates, float step, float t) {
    const float dt = t - lastTime;
    // Updated even when the call returns early, so time spent in playback does not turn into one
    // huge dt when hand flying resumes.
    lastTime = t;
    if (awaitingFirstUpdate || (mode != HandFlying && mode != Recording)) return;

    KVQuat turn;
    turn.fromEuler(dt * rates);
    KVQuat q = rotation.value * turn;

    Matrix r;
    q.toMatrix(r);
    double d = static_cast<double>(r.m[0]) * referenceUp.x + static_cast<double>(r.m[1]) * referenceUp.y +
               static_cast<double>(r.m[2]) * referenceUp.z;
    // Rounding can push the dot product just past 1, where acos would return NaN.
    if (d > 1.0) d = 1.0;
    if (d < -1.0) d = -1.0;
    // Tilt of the own X axis against the reference up: level gives d = 0 and a = 0, while d = 0.5
    // gives 60 - 90 = -30 degrees.
    const float a = static_cast<float>(std::acos(d) * 57.29577951308232 - 90.0);
    if (a > 0.02f || a < -0.02f) q = q * KVQuat(Point(0.0f, 0.0f, 1.0f), a);
    rotation.value = q;

    if (step != 0.0f) {
        // r predates the levelling, but a turn about the own Z axis leaves that axis in place, so
        // forward is still -Z of r.
        position.value.x -= step * r.m[8];
        position.value.y -= step * r.m[9];
        position.value.z -= step * r.m[10];
    }
}

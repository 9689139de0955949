#include "engine/game/KVBoidController.h"

#include "engine/anim/KVQuat.h"
#include "persistence/ContentsIo.h"
#include "persistence/ObjectRecords.h"

#include <cmath>
#include <type_traits>

KVBoidController::KVBoidController(float t) { lastTime = t; }

PERSISTENT_CLASS_DEFS(KVBoidController)

std::uint32_t KVBoidController::storedSize() const { return KVTransformController::storedSize() + 92; }

template <class Out>
void KVBoidController::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    KVTransformController::saveContents(out);
    heading.savePoint(out);
    force.savePoint(out);
    alignment.savePoint(out);
    contentsio::writeI32(out, neighbourCount);
    contentsio::writeF32(out, speed);
    attitude.savePoint(out);
    contentsio::writeF32(out, roll);
    contentsio::writeF32(out, pitchStep);
    contentsio::writeF32(out, cruiseSpeed);
    contentsio::writeF32(out, climbDrag);
    contentsio::writeF32(out, boostGain);
    target.savePoint(out);
}

// The file form knows only version 100; the stream form reads whatever version it finds.
template <class In>
void KVBoidController::restoreFrom(In& in) {
    unsigned version = 0;
    if constexpr (std::is_same<In, BinaryFile>::value) {
        if (!contentsio::readVersion(in, version, {kLayoutVersion})) return;
    } else if (!contentsio::readVersion(in, version, contentsio::KnownVersions::any())) {
        return;
    }
    KVTransformController::restoreContents(in);
    if (!contentsio::ok(in)) return;
    heading.restorePoint(in);
    force.restorePoint(in);
    alignment.restorePoint(in);
    contentsio::readI32Into(in, neighbourCount);
    speed = contentsio::readF32(in);
    attitude.restorePoint(in);
    roll = contentsio::readF32(in);
    pitchStep = contentsio::readF32(in);
    cruiseSpeed = contentsio::readF32(in);
    climbDrag = contentsio::readF32(in);
    boostGain = contentsio::readF32(in);
    target.restorePoint(in);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVBoidController)

int KVBoidController::update(float t, const Matrix&) {
    const float dt = t - lastTime;
    lastTime = t;
    Point& p = position.value;
    const Point h = heading;

    // Alignment: the neighbours' mean heading relative to our own.
    if (neighbourCount != 0) {
        const float n = static_cast<float>(neighbourCount);
        alignment =
            Point((alignment.x / n - h.x) * 1.5f, (alignment.y / n - h.y) * 1.5f, (alignment.z / n - h.z) * 1.5f);
    }
    const Point towards = normalized(Point(target.x - p.x, target.y - p.y, target.z - p.z));
    const Point d = alignment + force + 0.5f * towards;

    // Pitch: climb or dive only on a strong vertical wish, else level out.
    float& pitch = attitude.x;
    if (d.y > 1.8f) {
        pitch += pitchStep;
        if (pitch > 0.8f) pitch = 0.8f;
    } else if (d.y < -1.8f) {
        pitch -= pitchStep;
        if (pitch < -0.8f) pitch = -0.8f;
    } else {
        pitch *= 0.98f;
    }

    // Speed relaxes towards the cruise speed, less what climbing costs.
    speed = cruiseSpeed + 0.99f * (speed - climbDrag * pitch - cruiseSpeed);
    if (speed < cruiseSpeed * 0.5f) speed = cruiseSpeed * 0.5f;
    if (speed > cruiseSpeed * 5.0f) speed = cruiseSpeed * 5.0f;

    // Horizontal wish: a boost when it lies ahead (applied after the clamp on purpose).
    const Point dh = normalized(Point(d.x, 0.0f, d.z));
    float dotAhead = dh.x * h.x + dh.y * h.y + dh.z * h.z;
    if (dotAhead > 0.7f) {
        dotAhead -= 0.7f;
        speed += dotAhead * boostGain;
    }

    // Turn rate towards the side of the wish.
    const float side = dh.z * h.x - dh.x * h.z;
    const float k = (1.0f - dotAhead) * 0.035f;
    if (side > 0.05f) {
        roll = (roll * 19.0f - k) * 0.05f;
    } else if (side < -0.05f) {
        roll = (roll * 19.0f + k) * 0.05f;
    } else {
        roll *= 0.98f;
    }
    attitude.y += roll * 0.2f;
    attitude.z = -2.0f * roll;

    KVQuat q;
    q.fromEuler(Point(attitude.x * kAttitudeDegrees, attitude.y * kAttitudeDegrees, attitude.z * kAttitudeDegrees));
    rotation.value = q;
    composeFrom(Matrix());  // identity x T(p) x R x S, at the position before this frame's move

    const Point zAxis(matrix.m[8], matrix.m[9], matrix.m[10]);
    heading = -normalized(zAxis);
    const float step = dt * speed;
    p = Point(p.x + heading.x * step, p.y + heading.y * step, p.z + heading.z * step);
    return 1;
}

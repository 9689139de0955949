/*
 * Integrates a projectile's z offset from one update to the next and composes that offset with a
 * launch frame fixed at construction. Each update measures its step from the time left by the
 * previous one, so the constructor's last time decides how far the first update moves. Saving
 * keeps the speed but leaves out the launch frame.
 */
#include "engine/game/KVRocketController.h"

#include "persistence/ContentsIo.h"
#include "persistence/ObjectRecords.h"

KVRocketController::KVRocketController(const Matrix* launch, float flightSpeed, float lastTimeValue)
    : speed(flightSpeed) {
    if (launch) launchMatrix = *launch;
    lastTime = lastTimeValue;
    // The flight starts at the launch frame's origin, not at a new controller's (1, 1, 1).
    position.value = Point(0.0f, 0.0f, 0.0f);
}

PERSISTENT_CLASS_DEFS(KVRocketController)

std::uint32_t KVRocketController::storedSize() const { return 4 + KVTransformController::storedSize() + 4; }

template <class Out>
void KVRocketController::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    KVTransformController::saveContents(out);
    contentsio::writeF32(out, speed);
}

template <class In>
void KVRocketController::restoreFrom(In& in) {
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, {kLayoutVersion})) return;
    KVTransformController::restoreContents(in);
    if (!contentsio::ok(in)) return;
    speed = contentsio::readF32(in);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVRocketController)

int KVRocketController::update(float t, const Matrix&) {
    // Launched at time 5 with speed 20 and updated at 5.5, dt is 0.5 and z goes from 0 to -10.
    const float dt = lastTime > 0.0f ? t - lastTime : 0.0f;
    lastTime = t;
    Matrix translation;
    translation.setTranslation(position.value);
    launchMatrix.multiply(matrix, translation);
    position.value.z += -1.0f * speed * dt;
    return 1;
}

int KVRocketController::isProjectileController() const { return 1; }

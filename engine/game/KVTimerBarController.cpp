/*
 * Writes the share of time left into the x scale before the inherited update composes the matrix.
 * The duration has to be set before start, which adds the value held at that moment to the scene
 * time; a later change alters the scale but not the end time.
 */
#include "engine/game/KVTimerBarController.h"

#include "persistence/ContentsIo.h"
#include "persistence/ObjectRecords.h"

PERSISTENT_CLASS_DEFS(KVTimerBarController)

std::uint32_t KVTimerBarController::storedSize() const { return KVTransformController::storedSize() + 4; }

template <class Out>
void KVTimerBarController::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    KVTransformController::saveContents(out);
}

// The version is read and ignored.
template <class In>
void KVTimerBarController::restoreFrom(In& in) {
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, contentsio::KnownVersions::any())) return;
    KVTransformController::restoreContents(in);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVTimerBarController)

int KVTimerBarController::update(float t, const Matrix& parent) {
    const float remaining = endTime - t;
    float x = 0.0f;
    // Started at 5 with duration 10, the bar ends at 15 and shows 3 / 10 = 0.3 at time 12. Past 15
    // the end time drops to 0, so it stays empty until the next start.
    if (remaining < 0.0f || endTime <= 0.0f) {
        endTime = 0.0f;
    } else if (duration != 0.0f) {
        x = remaining / duration;  // a zero duration shows an empty bar
    }
    scale.value.x = x;
    return KVTransformController::update(t, parent);
}

void KVTimerBarController::placementAt(float t, const Matrix& parent, Matrix& out) const {
    Point full = scaleAt(t);
    if (!scale.hasKeys()) full.x = 1.0f;
    compose(parent, positionAt(t), rotationAt(t), full, out);
}

void KVTimerBarController::setDuration(float seconds) { duration = seconds; }

float KVTimerBarController::getDuration() const { return duration; }

void KVTimerBarController::start(float t) { endTime = t + duration; }

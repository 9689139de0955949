// KVTimerBarController: the controller of the countdown bar. Its x scale is the fraction of the
// running countdown that is left; the rest of the matrix is composed as any transform controller
// does.
#pragma once

#include "engine/anim/KVTransformController.h"
#include "engine/scene/SceneRoles.h"

#include <cstdint>

class KVTimerBarController : public CountdownController {
public:
    static constexpr ClassId kClassId = 0x048B;
    static constexpr std::uint32_t kLayoutVersion = 100;

    float endTime = 0.0f;   // scene time at which the bar is empty; 0 = not running; not stored
    float duration = 0.0f;  // seconds of a full bar; not stored

    KVTimerBarController() = default;
    KVTimerBarController(const KVTimerBarController& o) = default;
    KVTimerBarController& operator=(const KVTimerBarController& o) = default;
    ~KVTimerBarController() override = default;

    // Stored: u32 version (read and ignored) and the controller part only.
    PERSISTENT_CLASS_DECLS

    // x scale = time left / duration (0 and stopped once run out), then the controller update.
    int update(float t, const Matrix& parent) override;
    // The controller's placement with the bar full (x scale 1, unless the scale track has keys):
    // a running bar only shrinks.
    void placementAt(float t, const Matrix& parent, Matrix& out) const override;
    void setDuration(float seconds) override;
    float getDuration() const override;
    // endTime = t + duration.
    void start(float t) override;

private:
    PERSISTENT_CONTENTS_TEMPLATES
};

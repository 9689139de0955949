// KVRocketController: flies its node straight ahead along the -Z axis of a fixed launch frame.
// The position value is the distance flown along that axis; the matrix is the launch frame times
// the translation, built before the move, so the drawn position lags one frame.
#pragma once

#include "engine/anim/KVTransformController.h"
#include "engine/anim/Matrix.h"

#include <cstdint>

class KVRocketController : public KVTransformController {
public:
    static constexpr ClassId kClassId = 0x048A;
    static constexpr std::uint32_t kLayoutVersion = 100;

    float speed = 0.0f;   // units per second along the launch frame's -Z axis
    Matrix launchMatrix;  // world matrix of the launch frame; identity by default; not stored

    KVRocketController() = default;
    // launch null keeps the identity; lastTimeValue becomes the last time.
    KVRocketController(const Matrix* launch, float flightSpeed, float lastTimeValue);
    KVRocketController(const KVRocketController& o) = default;
    KVRocketController& operator=(const KVRocketController& o) = default;
    ~KVRocketController() override = default;

    // Stored: u32 version, the controller part, f32 speed. A version other than 100 ends the read.
    PERSISTENT_CLASS_DECLS

    // matrix = launchMatrix x T(position), then the position moves by -speed x dt along z
    // (dt 0 while the last time is not above 0). Returns 1.
    int update(float t, const Matrix& parent) override;
    Placement placement() const override { return Placement::Roams; }
    // Answers 1: this controller flies a projectile.
    virtual int isProjectileController() const;

private:
    PERSISTENT_CONTENTS_TEMPLATES
};

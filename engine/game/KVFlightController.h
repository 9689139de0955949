// KVFlightController: the transform controller of cameras and of the player. Flown by hand
// (steer), recording what is flown as keys, or playing recorded keys back as an autopilot; two
// orbit angles turn the whole controlled frame about the parent's origin.
#pragma once

#include "engine/anim/KVTransformController.h"
#include "engine/anim/Matrix.h"
#include "engine/anim/Point.h"
#include "engine/scene/SceneRoles.h"

#include <cstdint>

class KVFlightController : public SteeredController, public OrbitController {
public:
    static constexpr ClassId kClassId = 0x0477;
    static constexpr std::uint32_t kLayoutVersion = 100;

    enum Mode : std::int32_t { HandFlying = 0, Recording = 1, Playback = 2 };

    float orbitYaw = 0.0f;    // degrees about Y, applied right after the parent matrix
    float orbitPitch = 0.0f;  // degrees about X
    std::int32_t mode = HandFlying;
    std::int32_t awaitingFirstUpdate = 1;
    Point referenceUp;  // second column of the matrix at the first update

    KVFlightController() = default;
    KVFlightController(const KVFlightController& o) = default;
    KVFlightController& operator=(const KVFlightController& o);
    ~KVFlightController() override = default;

    // Stored: u32 version (read and ignored), the controller part, i32 mode.
    PERSISTENT_CLASS_DECLS

    int update(float t, const Matrix& parent) override;
    // Played back while the mode is Playback, flown by hand otherwise.
    Placement placement() const override { return mode == Playback ? Placement::Timed : Placement::HandFlown; }
    // The playback: rotation and position from their tracks, the scale as it stands (never played).
    // The orbit angles of the look-around are left out.
    void placementAt(float t, const Matrix& parent, Matrix& out) const override;

    // rates: degrees per second about X, Y, Z (pitch, yaw, roll); step: distance forward in this
    // call; t: scene time.
    void steer(const Point& rates, float step, float t) override;

    void setOrbit(float pitch, float yaw) override {
        orbitPitch = pitch;
        orbitYaw = yaw;
    }

private:
    PERSISTENT_CONTENTS_TEMPLATES
};

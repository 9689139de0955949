// KVBoidController: the controller of one creature of a swarm. The flock sums the pair forces,
// the neighbours' headings and the common target into it every frame; the update turns them into
// pitch, turn rate, yaw, bank and speed changes and flies the creature forward along its heading.
// A creature's matrix is in world coordinates: the parent matrix handed to update is not read.
//
// Attitude angles are kept in their own unit: one unit is 180 x pi degrees (565.4867), and the
// pitch limits below are in that unit.
#pragma once

#include "engine/anim/KVTransformController.h"
#include "engine/anim/Matrix.h"
#include "engine/anim/Point.h"

#include <cstdint>

class KVBoidController : public KVTransformController {
public:
    static constexpr ClassId kClassId = 0x047E;
    static constexpr std::uint32_t kLayoutVersion = 100;
    // Degrees per attitude unit (180 x pi).
    static constexpr float kAttitudeDegrees = 565.4867f;

    Point heading;    // unit direction of flight (-Z of the matrix)
    Point force;      // pair and altitude forces, summed by the flock
    Point alignment;  // weighted sum of the neighbours' headings, summed by the flock
    std::int32_t neighbourCount = 0;
    float speed = 0.0f;        // distance per second
    Point attitude;            // x pitch, y yaw, z bank, in attitude units
    float roll = 0.0f;         // turn rate; drives yaw and bank
    float pitchStep = 0.02f;   // pitch change per frame while climbing or diving hard
    float cruiseSpeed = 0.0f;  // the speed the creature relaxes to
    float climbDrag = 0.0f;    // speed lost per unit of pitch
    float boostGain = 0.0f;    // speed gained when flying towards the wanted direction
    Point target;              // point the creature is drawn to

    // t becomes the last time.
    explicit KVBoidController(float t = 0.0f);
    KVBoidController(const KVBoidController& o) = default;
    KVBoidController& operator=(const KVBoidController& o) = default;
    ~KVBoidController() override = default;

    // Stored: u32 version, the controller part, then the fields above in declared order (points as
    // three f32). The file form reads nothing after the version unless it is exactly 100; the
    // stream form reads the version and does not check it.
    PERSISTENT_CLASS_DECLS

    // One steering step at time t (see the source for the rules); returns 1.
    int update(float t, const Matrix& parent) override;
    Placement placement() const override { return Placement::Roams; }

private:
    PERSISTENT_CONTENTS_TEMPLATES
};

// KVEnvironController: keeps its object centred on the viewer's position without turning it
// (a sky, a horizon). The parent matrix is the camera's.
#pragma once

#include "engine/anim/KVTransformController.h"
#include "engine/anim/Matrix.h"

#include <cstdint>

class KVEnvironController : public KVTransformController {
public:
    static constexpr ClassId kClassId = 0x0482;
    static constexpr std::uint32_t kLayoutVersion = 100;

    KVEnvironController() = default;
    KVEnvironController(const KVEnvironController& o) = default;
    KVEnvironController& operator=(const KVEnvironController& o) = default;
    ~KVEnvironController() override = default;

    // Stored: u32 version (read and ignored), the controller part.
    PERSISTENT_CLASS_DECLS

    // Uses the track values as they stand (no evaluation); t is not read.
    int update(float t, const Matrix& parent) override;
    // Goes along to the new camera when the current camera changes.
    bool followsCamera() const override { return true; }
    // At the parent's translation, with the values as they stand.
    void placementAt(float t, const Matrix& parent, Matrix& out) const override;

private:
    PERSISTENT_CONTENTS_TEMPLATES
};

// KVBillboardController: keeps its object at its own position but turns it with the viewer (the
// parent matrix is the camera's), so a flat picture always faces the viewer.
#pragma once

#include "engine/anim/KVTransformController.h"
#include "engine/anim/Matrix.h"

#include <cstdint>

class KVBillboardController : public KVTransformController {
public:
    static constexpr ClassId kClassId = 0x0485;
    static constexpr std::uint32_t kLayoutVersion = 100;

    std::int32_t spherical = 0;  // non-zero: the viewer's whole rotation; 0: its heading only

    KVBillboardController() = default;
    KVBillboardController(const KVBillboardController& o) = default;
    KVBillboardController& operator=(const KVBillboardController& o);
    ~KVBillboardController() override = default;

    // Stored: u32 version (read and ignored), the controller part, i32 spherical.
    PERSISTENT_CLASS_DECLS

    // Uses the track values as they stand (no evaluation); t is not read.
    int update(float t, const Matrix& parent) override;
    // Goes along to the new camera when the current camera changes.
    bool followsCamera() const override { return true; }
    Placement placement() const override { return Placement::TurnsToViewer; }
    // T(position) x R x S with the values as they stand: the turn with the viewer left out.
    void placementAt(float t, const Matrix& parent, Matrix& out) const override;

private:
    PERSISTENT_CONTENTS_TEMPLATES
};

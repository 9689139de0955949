/*
 * Places an object at its own position and turns it with the viewer, either by the full rotation
 * or by heading alone. The track values are used as they stand, and only the spherical flag is
 * stored on top of the base controller's contents.
 */
#include "engine/game/KVBillboardController.h"

#include "persistence/ContentsIo.h"
#include "persistence/ObjectRecords.h"

#include <cmath>

// Written out by hand, so a new field must be added here as well as to the stored form.
KVBillboardController& KVBillboardController::operator=(const KVBillboardController& o) {
    if (this == &o) return *this;
    KVTransformController::operator=(o);
    spherical = o.spherical;
    return *this;
}

PERSISTENT_CLASS_DEFS(KVBillboardController)
std::uint32_t KVBillboardController::storedSize() const { return 4 + KVTransformController::storedSize() + 4; }

template <class Out>
void KVBillboardController::saveTo(Out& out) const {
    // restoreFrom reads in this same order, and storedSize counts it as 4 + base + 4 bytes.
    insertUnsigned(out, kLayoutVersion);
    KVTransformController::saveContents(out);
    out.writeInt(spherical);
}

// The version is read and ignored.
template <class In>
void KVBillboardController::restoreFrom(In& in) {
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, contentsio::KnownVersions::any())) return;
    KVTransformController::restoreContents(in);
    if (!contentsio::ok(in)) return;
    contentsio::readI32Into(in, spherical);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVBillboardController)

int KVBillboardController::update(float, const Matrix& parent) {
    matrix.identity();
    Matrix t;
    t.setTranslation(position.value);
    matrix.multiply(matrix, t);
    if (spherical != 0) {
        Matrix turn = parent;
        // Clears the viewer's translation; left in, it would shift the object away from its own
        // position.
        turn.m[12] = turn.m[13] = turn.m[14] = 0.0f;
        turn.m[15] = 1.0f;
        matrix.multiply(matrix, turn);
    } else {
        // Angle of the parent's Z axis in the ground plane, in degrees: m[8] = 1 with m[10] = 0
        // gives 90.
        const double heading = std::atan2(static_cast<double>(parent.m[8]), static_cast<double>(parent.m[10]));
        matrix.rotateY(static_cast<float>(heading * 57.29577951308232));
    }
    applyRotationAndScale();
    return 1;
}

void KVBillboardController::placementAt(float, const Matrix&, Matrix& out) const {
    compose(Matrix(), position.value, rotation.value, scale.value, out);
}

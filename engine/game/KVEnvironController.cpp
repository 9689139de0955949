/*
 * Carries an object along with the viewer while ignoring the viewer's rotation. update writes the
 * result into the controller's own matrix, while placementAt builds the same placement into out
 * and leaves the controller unchanged.
 */
#include "engine/game/KVEnvironController.h"

#include "persistence/ContentsIo.h"
#include "persistence/ObjectRecords.h"

PERSISTENT_CLASS_DEFS(KVEnvironController)
std::uint32_t KVEnvironController::storedSize() const { return 4 + KVTransformController::storedSize(); }

template <class Out>
void KVEnvironController::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    KVTransformController::saveContents(out);
}

// The version is read and ignored.
template <class In>
void KVEnvironController::restoreFrom(In& in) {
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, contentsio::KnownVersions::any())) return;
    KVTransformController::restoreContents(in);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVEnvironController)

int KVEnvironController::update(float, const Matrix& parent) {
    Matrix base;
    // Only the translation is taken over. With the parent at (10, 5, -3) and an own position of
    // (0, 2, 0), the object lands at (10, 7, -3).
    base.setTranslation(Point(parent.m[12], parent.m[13], parent.m[14]));
    composeFrom(base);
    return 1;
}

void KVEnvironController::placementAt(float, const Matrix& parent, Matrix& out) const {
    Matrix base;
    base.setTranslation(Point(parent.m[12], parent.m[13], parent.m[14]));
    compose(base, position.value, rotation.value, scale.value, out);
}

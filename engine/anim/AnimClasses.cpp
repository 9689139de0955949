/*
 * Fills the class registry in two passes: first a creating function, class id and name for each
 * animation class, then the part lists of those that hold other objects. The kit's own classes are
 * registered by the same call.
 */
#include "engine/anim/AnimClasses.h"

#include "engine/anim/KVKeys.h"
#include "engine/anim/KVQuat.h"
#include "engine/anim/KVTracks.h"
#include "engine/anim/KVTransformController.h"
#include "persistence/ClassFactory.h"
#include "persistence/OwnedParts.h"

void registerAnimClasses() {
    registerKitClasses();
    // createInstance is passed on uncalled, so registering makes no object.
    registerClass(createInstance<KVQuat>, KVQuat::kClassId, "KVQuat");
    registerClass(createInstance<KVPositionKey>, KVPositionKey::kClassId, "KVPositionKey");
    registerClass(createInstance<KVRotationKey>, KVRotationKey::kClassId, "KVRotationKey");
    registerClass(createInstance<KVFloatKey>, KVFloatKey::kClassId, "KVFloatKey");
    registerClass(createInstance<KVAnimatedPoint>, KVAnimatedPoint::kClassId, "KVAnimatedPoint");
    registerClass(createInstance<KVAnimatedQuat>, KVAnimatedQuat::kClassId, "KVAnimatedQuat");
    registerClass(createInstance<KVAnimatedFloat>, KVAnimatedFloat::kClassId, "KVAnimatedFloat");
    registerClass(createInstance<KVTransformController>, KVTransformController::kClassId, "KVTransformController");
    // What each class that holds other objects owns and borrows (OwnedParts.h).
    registerPartsOf<KVAnimatedPoint>();
    // Four of the eight classes appear here; a new class that holds objects needs a line in both
    // groups.
    registerPartsOf<KVAnimatedQuat>();
    registerPartsOf<KVAnimatedFloat>();
    registerPartsOf<KVTransformController>();
}

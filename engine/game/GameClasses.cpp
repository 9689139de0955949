/*
 * Makes the game module's classes known to the persistence layer in two passes. The first ties a
 * creation function to a class id and a name, the second registers the owned and borrowed parts of
 * the same classes. A new game class needs a line in both passes.
 */
#include "engine/game/GameClasses.h"

#include "engine/game/KVBillboardController.h"
#include "engine/game/KVBoidController.h"
#include "engine/game/KVEnvironController.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVFlock.h"
#include "engine/game/KVRocket.h"
#include "engine/game/KVRocketController.h"
#include "engine/game/KVSeaObject.h"
#include "engine/game/KVTimerBarController.h"
#include "engine/scene/SceneClasses.h"
#include "persistence/ClassFactory.h"
#include "persistence/OwnedParts.h"

void registerGameClasses() {
    // Brings in the classes the ones below build on, so a caller needs no separate call for them.
    registerSceneClasses();
    registerClass(createInstance<KVFlightController>, KVFlightController::kClassId, "KVFlightController");
    registerClass(createInstance<KVEnvironController>, KVEnvironController::kClassId, "KVEnvironController");
    registerClass(createInstance<KVBillboardController>, KVBillboardController::kClassId, "KVBillboardController");
    registerClass(createInstance<KVFlock>, KVFlock::kClassId, "KVFlock");
    registerClass(createInstance<KVBoidController>, KVBoidController::kClassId, "KVBoidController");
    registerClass(createInstance<KVSeaObject>, KVSeaObject::kClassId, "KVSeaObject");
    registerClass(createInstance<KVRocket>, KVRocket::kClassId, "KVRocket");
    registerClass(createInstance<KVRocketController>, KVRocketController::kClassId, "KVRocketController");
    registerClass(createInstance<KVTimerBarController>, KVTimerBarController::kClassId, "KVTimerBarController");
    // What each class that holds other objects owns and borrows (OwnedParts.h).
    registerPartsOf<KVFlightController>();
    registerPartsOf<KVEnvironController>();
    registerPartsOf<KVBillboardController>();
    registerPartsOf<KVFlock>();
    registerPartsOf<KVBoidController>();
    registerPartsOf<KVSeaObject>();
    registerPartsOf<KVRocket>();
    registerPartsOf<KVRocketController>();
    registerPartsOf<KVTimerBarController>();
}

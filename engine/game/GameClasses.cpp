#include "engine/game/GameClasses.h"

#include "engine/game/KVBillboardController.h"
#include "engine/game/KVEnvironController.h"
#include "engine/game/KVFlightController.h"
#include "engine/scene/SceneClasses.h"
#include "persistence/ClassFactory.h"

void registerGameClasses() {
    registerSceneClasses();
    registerClass(createInstance<KVFlightController>, KVFlightController::kClassId, "KVFlightController");
    registerClass(createInstance<KVEnvironController>, KVEnvironController::kClassId, "KVEnvironController");
    registerClass(createInstance<KVBillboardController>, KVBillboardController::kClassId, "KVBillboardController");
}

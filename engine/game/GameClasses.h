// Class registration of the game module's controllers.
#pragma once

// Registers KVFlightController, KVBillboardController and KVEnvironController (and, through
// registerSceneClasses, everything they build on). Idempotent; the scene helper classes of this
// module add theirs here too.
void registerGameClasses();

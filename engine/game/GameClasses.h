// Class registration of the game module's classes.
#pragma once

// Registers the game classes: the controllers (flight, billboard, environment, boid, rocket,
// countdown bar), KVFlock, KVRocket and KVSeaObject, and, through registerSceneClasses,
// everything they build on. Idempotent.
void registerGameClasses();

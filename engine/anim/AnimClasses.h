// Class registration of the animation module.
#pragma once

// Registers KVQuat, the keys, the tracks and KVTransformController with the class registry
// (together with the kit's classes). Idempotent; call at start-up before the first restore.
void registerAnimClasses();

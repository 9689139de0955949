// Class registration of the scene module.
#pragma once

// Registers the scene classes (KVNode and the classes derived from it, meshes, materials,
// textures, fog ...) and everything they build on (registerAnimClasses). Idempotent.
void registerSceneClasses();

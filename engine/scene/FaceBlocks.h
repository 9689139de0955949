// Storage for faces: a world holds faces by the thousand, each an object of its own, so they come
// from blocks of kFacesPerBlock rather than one allocation each. A block goes back to the system
// when its last face is freed. Safe to use from any thread.
#pragma once

#include <cstddef>

namespace face_blocks {

constexpr std::size_t kFacesPerBlock = 64;

// Room for one face from a block.
void* take();
// Gives back what take() handed out.
void give(void* p);
// Blocks that hold at least one face.
std::size_t blocksInUse();

}  // namespace face_blocks

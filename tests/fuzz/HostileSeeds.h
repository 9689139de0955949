// The engine fuzz seeds of the hostile kinds (tests/support/HostileWorlds.h), each made in either
// encoding at a size within the fuzzer's input limit: the seed writer (make_hostile_corpus.cpp)
// writes them, and the hostile worlds test plays each one for the reason it must be refused for.
#pragma once

#include <functional>
#include <vector>

#include "tests/support/HostileWorlds.h"

namespace hostileseeds {

using hostile::Encoding;

struct Seed {
    const char* name;
    std::function<hostile::Bytes(Encoding)> make;
};

// Worlds whose start or frames would multiply their lists: copies of templates, lookups by time in
// long lists, binds per face, projectiles in a large target, flocks finding templates by name.
inline std::vector<Seed> heavySeeds() {
    return {
        {"heavy_copied_templates", [](Encoding e) { return hostile::copiedTemplates(e, 3, 60); }},
        {"heavy_alternating_textures", [](Encoding e) { return hostile::alternatingTextures(e, 12, 16, true); }},
        {"heavy_listed_alternating_textures",
         [](Encoding e) { return hostile::alternatingTextures(e, 12, 16, false, 0.0f); }},
        {"heavy_mesh_animation", [](Encoding e) { return hostile::longMeshAnimation(e, 24, 4); }},
        {"heavy_shared_texture", [](Encoding e) { return hostile::sharedAnimatedTexture(e, 8, 16); }},
        {"heavy_projectiles_in_target", [](Encoding e) { return hostile::projectilesInTarget(e, 3, 24); }},
        {"heavy_flocks_copying", [](Encoding e) { return hostile::flocksByName(e, 8, 0); }},
        {"heavy_flocks_taking", [](Encoding e) { return hostile::flocksByName(e, 8, 1); }},
        {"heavy_textured_faces", [](Encoding e) { return hostile::staticTexturedFaces(e, 4, 3, 2); }},
    };
}

// Worlds whose faces each cover the whole view: in one object or an object each, opaque or
// blended, before a camera that faces them, turns onto them or moves to them.
inline std::vector<Seed> fillSeeds() {
    using hostile::FillApproach;
    using hostile::FillSpread;
    const auto wall = [](int faces, FillSpread spread, bool blended, FillApproach approach) {
        return [=](Encoding e) { return hostile::fullViewFaces(e, faces, spread, blended, approach); };
    };
    return {
        {"fill_one_object", wall(40, FillSpread::OneObject, false, FillApproach::Facing)},
        {"fill_object_each", wall(12, FillSpread::ObjectEach, false, FillApproach::Facing)},
        {"fill_blended", wall(40, FillSpread::OneObject, true, FillApproach::Facing)},
        {"fill_turning_camera", wall(40, FillSpread::OneObject, false, FillApproach::TurningOnto)},
        {"fill_moving_camera", wall(12, FillSpread::ObjectEach, true, FillApproach::MovingOnto)},
    };
}

// Every seed: reference chains deeper than a tree may be, a deep tree, damaged child lists,
// repeated references, foreign textures, a texture among a node's children that an object before it
// lists, keys in decreasing order, textures that state more pixels than they carry, flocks that ask
// a start for too many creatures or copies, and the two kinds above. (The multi-part file,
// hostile::flockBorrowingASharedObject, exists in the file encoding only and is written apart.)
inline std::vector<Seed> allSeeds() {
    std::vector<Seed> seeds = {
        {"hostile_chain", [](Encoding e) { return hostile::referenceChain(e, 70); }},
        {"hostile_deep", [](Encoding e) { return hostile::deepTree(e, 12); }},
        {"hostile_damaged_children", [](Encoding e) { return hostile::damagedChildList(e, 2500); }},
        {"hostile_repeated_child", [](Encoding e) { return hostile::repeatedChild(e, 500); }},
        {"hostile_foreign_textures", [](Encoding e) { return hostile::foreignTextures(e, 600); }},
        {"hostile_texture_among_children", hostile::textureAmongChildren},
        {"hostile_reversed_keys", [](Encoding e) { return hostile::reversedKeys(e, 120); }},
        {"hostile_stated_pixels", [](Encoding e) { return hostile::oversizedTextures(e, 8, 4096, 4096, 64); }},
        {"hostile_flock", [](Encoding e) { return hostile::flocks(e, 1, 4096); }},
        {"hostile_flocks", [](Encoding e) { return hostile::flocks(e, 8, 4096); }},
        {"hostile_flock_keys", [](Encoding e) { return hostile::flocks(e, 1, 256, 60); }},
        {"hostile_flock_projectiles", [](Encoding e) { return hostile::flocks(e, 1, 256, 0, 0x11); }},
        {"hostile_flocks_taking_turns", [](Encoding e) { return hostile::flocksTakingTurns(e, 192); }},
    };
    for (const Seed& seed : heavySeeds()) seeds.push_back(seed);
    for (const Seed& seed : fillSeeds()) seeds.push_back(seed);
    return seeds;
}

}  // namespace hostileseeds

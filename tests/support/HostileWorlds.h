// Scene files that attack the loader and the start of a world, written by the engine's own save
// operations (or, where our classes would never write such a record, by small writers in the stored
// form), in either encoding, at any size. The tests, the fuzz seed writer and the restore benchmark
// make them on the fly, so nothing of the kind is kept as a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostile {

using Bytes = std::vector<unsigned char>;

enum class Encoding { Stream, File };

// Every class the worlds below use, registered (kit, scene and game classes).
void registerClasses();

// A playable world of about `bytes` bytes: a camera, a light, textured objects with animation keys
// and a swarm of 12 creatures; everything a loader accepts.
Bytes goodWorld(Encoding e, std::size_t bytes);

// The root's child list holds `nodes` nodes in a row, each listing the one before it as its only
// child (a back-reference): the restore would build a tree `nodes` levels deep from records nested
// only a few deep.
Bytes referenceChain(Encoding e, std::size_t nodes);

// A root that heads a tree `levels` high: a chain of nodes, each the only child of the one above,
// saved as nested records. levels = KVNode::kMaxTreeHeight is the deepest tree a loader accepts.
Bytes deepTree(Encoding e, std::size_t levels);

// The root's child list holds plain RWCollectable records (no nodes), as many as make `bytes`
// bytes in the stream encoding (the file encoding holds the same records in fewer bytes).
Bytes damagedChildList(Encoding e, std::size_t bytes);

// The root's child list holds one node and then `references` more references to it.
Bytes repeatedChild(Encoding e, std::size_t references);

// The scene's texture list holds `count` plain RWCollectable records.
Bytes foreignTextures(Encoding e, std::size_t count);

// The root's child list holds an object whose texture list holds a new texture, then a reference
// to that texture: a texture where a node belongs, which the object still lists while the failed
// restore unwinds.
Bytes textureAmongChildren(Encoding e);

// A two-part scene file (the layout exists in the file encoding only). Part 1 holds a flock that
// borrows an object of the shared list as its template, below an object that another flock, started
// first, clones: nothing of part 1 owns the shared object, so reading part 1 frees it while the
// flock still names it.
Bytes flockBorrowingASharedObject();

// A node whose position track holds `keys` keys stored in decreasing time order.
Bytes reversedKeys(Encoding e, std::size_t keys);

// `count` textures that each state a size of width x height pixels but carry `pixelBytes` bytes.
Bytes oversizedTextures(Encoding e, std::size_t count, std::int32_t width, std::int32_t height,
                        std::int32_t pixelBytes);

// Two flocks of `creatures` creatures each, the second one played with a time limit of half a
// second: when it runs out, the director restarts the first flock while the second still holds
// its creatures.
Bytes flocksTakingTurns(Encoding e, int creatures);

// `flocks` flocks of `creatures` creatures each, cloned from one template object whose position
// track holds `templateKeys` keys; hitFlags marks the template (0x10 target, 0x01 projectile).
Bytes flocks(Encoding e, int flocks, int creatures, int templateKeys = 0, std::uint32_t hitFlags = 0x10);

}  // namespace hostile

// ---- worlds whose frames would multiply their lists ----------------------------------------------
namespace hostile {

// `flocks` flocks that spawn nothing (not played), each naming the template "Zib" (a fan of 6
// vertices whose visibility track holds `templateKeys` keys): each takes its own deep copy.
Bytes copiedTemplates(Encoding e, int flocks, int templateKeys);

// One object of `faces` faces whose faces alternate between two animated textures of
// `framesPerTexture` frames each (1 x 1 pixels, `frameStep` seconds apart): every face binds a
// texture. With `animated` the object's mesh is a two-frame animation, so it is drawn face by face
// every frame; otherwise its faces are compiled into a display list once.
Bytes alternatingTextures(Encoding e, int faces, int framesPerTexture, bool animated, float frameStep = 0.04f);

// `objects` objects of one face each, all wearing one animated texture of `frames` frames.
Bytes sharedAnimatedTexture(Encoding e, int objects, int frames);

// A played flock of `creatures` creatures whose template (taken as it is, not copied) has a mesh
// animation of `frames` frames (3 vertices each) that every creature blends into its own frame.
Bytes longMeshAnimation(Encoding e, int frames, int creatures);

// One target of `targetFaces` faces (a flat fan of radius 100) and `projectiles` projectiles inside
// its bounding sphere, off the fan's plane: every projectile tests every face and hits none.
Bytes projectilesInTarget(Encoding e, int projectiles, int targetFaces);

// `flocks` objects "o<i>" and `flocks` flocks "f<i>*o<i>", not played, each taking its object as
// its template (ownsTemplate 1: the object itself, taken out of the tree; 0: a copy of it).
Bytes flocksByName(Encoding e, int flocks, int ownsTemplate);

// `objects` static objects of `facesEach` faces each, wearing `textures` still textures in turn.
Bytes staticTexturedFaces(Encoding e, int objects, int facesEach, int textures);

}  // namespace hostile

// ---- worlds whose faces cover the view many times over ------------------------------------------
namespace hostile {

// Where the faces of fullViewFaces stand: all in one object, or each quad an object of its own.
enum class FillSpread { OneObject, ObjectEach };
// How the world's one camera comes to see them: it faces them from the start; it looks away at
// the start and its rotation keys turn it onto them after 4 s; it starts 1,000 units away and its
// position keys bring it before them after 8 s.
enum class FillApproach { Facing, TurningOnto, MovingOnto };

// `faces` faces (an even count: the two triangles of a quad 40 units wide, the quads a hundredth
// apart from 2 units before the camera on), each covering the whole view of the world's camera
// (60 degrees, near plane 1). Opaque or blended.
Bytes fullViewFaces(Encoding e, int faces, FillSpread spread, bool blended, FillApproach approach);

}  // namespace hostile

// The start budget: every bound on what a world may hold or make while it plays, with the reasoning
// behind each, and the checks that refuse a world past one. A scene file of a few hundred bytes
// could otherwise ask for gigabytes of clones, for trees deep enough to exhaust the stack, or for
// frames that take seconds. The checks throw `Refusal` with the reason and a line that says what was
// asked and what is allowed; the renderer then refuses the world (SceneRenderer::start), and the
// director keeps the reason (SceneDirector::lastRefusal).
//
// The content (KVWorker) counts what its flocks, templates and shots make and asks these checks
// before anything is cloned (StartBudget.cpp); the fill estimate (FillEstimate.h) measures what the
// faces cover and the budget checks it against kMaxScreens.
#pragma once

#include <cstdint>

struct FrameWork;

namespace budget {

// ---- trees -----------------------------------------------------------------------------------

// How deep node trees may be. A list of children may hold nodes read earlier in the same restore,
// so a file of flat records can describe a tree as deep as it has nodes, and the node operations
// (destruction, update, cull, clone, save) recurse once per level. A restore that would build a
// tree more than kMaxTreeHeight levels high, counting the templates that flocks and rockets clone
// into the tree, is therefore refused (depth); so is a texture sequence nested as deep. Our authored
// worlds are 3 levels high, also while they play; 64 leaves room for hand-built hierarchies, keeps
// the save of any accepted tree within the record nesting that a restore reads back, and keeps
// every recursive walk far inside a 1 MB stack (a level costs under 3 KB of stack even in the
// sanitizer build).
constexpr std::uint32_t kMaxTreeHeight = 64;
// A running scene grows its tree (spawned creatures, explosions, templates found by name): the
// content keeps it within kMaxRunningDepth levels below the root (a node that would reach deeper
// hangs from the root instead, a template that would is not taken).
constexpr std::uint32_t kMaxRunningDepth = 2 * kMaxTreeHeight;

// ---- creatures, clones and copies ------------------------------------------------------------

// What playing a world may make from it. A spawn clones a flock's template once per creature, a
// shot clones the projectile and a hit its explosion. These bounds are checked before anything is
// cloned.
// - kMaxBoids creatures in one flock's stored count: a count past it fails the flock's restore.
//   The flock's neighbour weights take count x count floats (64 MB at the bound).
constexpr std::int32_t kMaxBoids = 4096;
// - kMaxCreatures creatures over all flocks, 7 times the largest swarm of our game level (36).
//   The pair pass of a flock is quadratic: 256 creatures in one flock take about a fifth of the
//   whole frame of the game level, and their neighbour weights 256 KB.
constexpr std::uint64_t kMaxCreatures = 256;
// - kMaxCloneUnits units (cloneCost) over all creatures: at most about 10 MB of copies, and 8192
//   cloned nodes for a frame to update. A creature of the game level costs 184 units, its largest
//   swarm 6624.
constexpr std::uint64_t kMaxCloneUnits = std::uint64_t(1) << 18;
// - kMaxProjectiles objects marked as projectiles in the draw lists: each one tests every target in
//   the collide stage. Rockets of the game level fly 2.5 s and the gun fires every 0.16 s, so at
//   most 16 fly at once; a world that starts with more is refused, and the gun does not fire while
//   this many fly. A shot or an explosion may cost kMaxShotUnits units (a rocket of the game level
//   costs 83).
constexpr std::uint64_t kMaxProjectiles = 64;
constexpr std::uint64_t kMaxShotUnits = kMaxCloneUnits / kMaxProjectiles;
// A cloned node costs kNodeUnits (a node with its controller is some 500 bytes, and a frame updates
// and culls it); every track key copied, every texture or animation entry copied, every face a
// frame walks (drawing, hit tests) and every vertex of an own blend frame costs one.
constexpr std::uint64_t kNodeUnits = 32;
// - kMaxCopyUnits units (copyUnits) over the templates that flocks take as copies of objects found
//   by name, the templates of the flocks and the explosions of the rockets in them included: at
//   most another 10 MB. The three flocks of our game level copy a creature of some 1,600 units
//   each.
constexpr std::uint64_t kMaxCopyUnits = kMaxCloneUnits;

// ---- frames ----------------------------------------------------------------------------------

// - kMaxFrameUnits units of work in one frame (FrameWork.h: a face drawn is one), estimated by
//   KVWorker::frameWork for the world as it starts, with its creatures; a world past it is
//   refused, and the gun does not fire while a shot would take the frame past it. Our sample scenes
//   come to 47,000 to 49,000 units (about 40,000 faces and 380 nodes, binds and lookups) and run at
//   40 to 72 frames per second under Wine with Mesa's llvmpipe at 640 x 480; the game level to
//   37,000 to 42,000 (50 frames per second), and with 16 rockets in flight (the most its gun keeps
//   in the air) to some 73,000; the built-in world to 16,000 (76 frames per second). The bound is a
//   little over five times our largest world, so that each of them starts with under a quarter of
//   it: a frame of the bound, with everything in view, takes some 70 to 130 ms there (a frame draws
//   what is in view only: our worlds draw two thirds of their faces), a frame of a world refused
//   takes longer.
constexpr std::uint64_t kMaxFrameUnits = std::uint64_t(1) << 18;

// The most screens a world may cover at once (FillEstimate.h); a world past it is refused when it
// starts, a spawn that takes it past refuses it then, and the gun does not fire while a shot would
// take it past.
//
// Under Wine with Mesa's llvmpipe at 1024 x 768 a face that covers the whole view takes about 3 ms
// to fill: 200 of them (the two triangles of one quad before the camera, a hundred times, a scene
// file of 28 KB) take 0.56 s a frame. The cards of the Windows 2000 era fill a few hundred million
// pixels a second, a few hundred screens of 1024 x 768: such a world takes them most of a second a
// frame too. Every such face counts one screen, so a world of 200 of them is refused, and so is any
// world that the estimate finds covering the view as many times over.
//
// Our worlds come to 20 to 43 screens (the built-in world 20, the sample scenes 22 to 43, the game
// level 36 to 41 with each of its swarms), where they fill the view two or three times over a frame
// and run at 40 to 76 frames a second: the estimate is generous with layers that stand behind each
// other (a sky, a ground and a sea each count about five times over in a view cone) and with clouds
// the cameras fly among. The bound is a little over four times the largest, so that each of them
// starts with under a quarter of it.
constexpr double kMaxScreens = 192.0;

// ---- checks ----------------------------------------------------------------------------------

// Each throws Refusal with its reason when what is asked passes its bound.
// creatures: over all flocks, after a spawn of one flock (creatures).
void checkCreatures(std::uint64_t creatures);
// A spawn of count clones of at least `each` units each, with room units left for each (copies).
void checkCloneUnits(std::uint64_t count, std::uint64_t each, std::uint64_t room);
// A copy of a template of at least `units` units, with room units left of kMaxCopyUnits (copies).
void checkCopyUnits(std::uint64_t units, std::uint64_t room);
// projectiles in the draw lists (projectiles).
void checkProjectiles(std::uint64_t projectiles);
// The estimated work of a frame (frame work).
void checkFrameWork(const FrameWork& work);
// The screens the faces can cover at once (screen fill).
void checkScreens(double screens);
// A tree read that grows past kMaxTreeHeight levels (depth); what names what grows ("a node tree").
[[noreturn]] void refuseTreeHeight(const char* what);

}  // namespace budget

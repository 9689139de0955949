// What a frame does to the lists of a world, in units of work: counted while frames run
// (frameTally), and estimated for a world before it starts (KVWorker::frameWork), where a world
// whose estimate passes KVWorker::kMaxFrameUnits is refused.
#pragma once

#include <cstdint>

struct FrameWork {
    std::uint64_t nodes = 0;     // nodes updated (transform and visibility passes)
    std::uint64_t faces = 0;     // faces drawn: sent to GL one by one, or in a display list called
    std::uint64_t binds = 0;     // textures bound by name, each after a lookup of its frame
    std::uint64_t steps = 0;     // keys, frames and index entries looked at by lookups by time
    std::uint64_t vertices = 0;  // vertices blended between two frames of a mesh animation
    std::uint64_t pairs = 0;     // pairs of creatures a flock weighs
    std::uint64_t hitTests = 0;  // projectile tests: one per target, and one per target face

    // Weights of the units, a face drawn being one (about 0.3 to 0.5 us in our worlds under Wine
    // with Mesa's llvmpipe at 640 x 480, the slowest setting we run):
    // - a node costs its update, its cull test and its matrix pushed for drawing: about 1 us
    //   (60,000 objects of a face each take 65 ms), two faces;
    // - a bind ends a run of triangles, binds and begins the next: 1.3 us between two textures
    //   taking turns, 7 us for textures each bound once (60,000 of them take 490 ms), so 16 faces;
    // - a step, a blended vertex, a pair of creatures and a face tested against a projectile cost
    //   a face at most (a face test, an exact distance, takes 0.15 us; the others a few loads and
    //   compares).
    static constexpr std::uint64_t kNodeUnits = 2;
    static constexpr std::uint64_t kBindUnits = 16;

    std::uint64_t units() const {
        return kNodeUnits * nodes + faces + kBindUnits * binds + steps + vertices + pairs + hitTests;
    }
    FrameWork& operator+=(const FrameWork& o) {
        nodes += o.nodes;
        faces += o.faces;
        binds += o.binds;
        steps += o.steps;
        vertices += o.vertices;
        pairs += o.pairs;
        hitTests += o.hitTests;
        return *this;
    }
};

// What the frames of this process did so far; whoever measures frames resets it first. Frames run
// on one thread, the one that runs the world.
extern FrameWork frameTally;

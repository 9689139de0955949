// Vertex frames of renderable objects: KVMesh is one frame (positions and optional colours,
// stamped with the frame's time); KVAnimatedMesh is an animation made of such frames, evaluated
// at a time by picking or blending the frames around it, looping over the animation's length.
#pragma once

#include <cstdint>

#include "engine/anim/Point.h"
#include "engine/anim/TimeSearch.h"
#include "kit/RWOrdered.h"
#include "persistence/RWCollectable.h"

class OwnedParts;
class KVMesh : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x047F;
    static constexpr std::uint32_t kLayoutVersion = 101;

    float* positions = nullptr;  // vertexCount x (x, y, z); owned
    std::int32_t vertexCount = 0;
    unsigned char* colours = nullptr;  // vertexCount x (r, g, b) or null; owned
    float time = 0.0f;                 // the frame's time within its animation
    std::int32_t displayList = -1;     // GL display list compiled from this frame, -1 = none

    KVMesh() = default;
    // Deep copy: positions and colours copied; vertexCount, time and displayList taken over.
    KVMesh(const KVMesh& o);
    KVMesh& operator=(const KVMesh&) = delete;
    ~KVMesh() override;

    PERSISTENT_CLASS_DECLS
    // (time - other's time) x 100, truncated (by address against another class).
    int compare(const RWCollectable* other) const override;
    // The two times are equal.
    bool isEqual(const RWCollectable* other) const override;

    // Every position multiplied component by component by s.
    void scale(const Point& s);
    // Replaces the arrays: n vertices (positions zeroed), with or without colours.
    void allocate(std::int32_t n, bool withColours);
    // Frees both arrays; vertexCount 0.
    void freeArrays();

private:
    PERSISTENT_CONTENTS_TEMPLATES
};

class KVAnimatedMesh : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x0480;
    static constexpr std::uint32_t kLayoutVersion = 100;

    // KVMesh*, ascending time as stored, owned. The frames around a time are found by a search
    // (TimeSearch.h); a frame's time is not changed while it is in the list.
    RWOrdered frames{1};

    KVAnimatedMesh() = default;
    // Deep copy: every frame copied, in order.
    KVAnimatedMesh(const KVAnimatedMesh& o);
    KVAnimatedMesh& operator=(const KVAnimatedMesh&) = delete;
    ~KVAnimatedMesh() override;

    PERSISTENT_CLASS_DECLS
    // What the object owns and borrows, for the ownership check (persistence/OwnedParts.h).
    void ownedParts(OwnedParts& parts) const;

    // Trims the capacity of frames to its entries.
    virtual void rewind();

    // The frame to show at time t, looping over the animation's length. Without a target one of
    // the animation's own frames (the one that starts the segment); with a target the frames
    // around t are blended into it and the target is returned. Null without frames.
    KVMesh* evaluate(float t, KVMesh* target);
    // target = a + f (b - a) with f from t and the two frame times; without b (or equal times) a
    // is copied when the vertex counts agree. Stays within the shortest of the arrays.
    static void blend(KVMesh* target, const KVMesh* a, const KVMesh* b, float t);
    // KVMesh::scale of every frame.
    void scale(const Point& s);

    std::size_t frameCount() const { return frames.entries(); }
    // Frame i, or null (out of range, a null entry or another class).
    KVMesh* frameAt(std::size_t i) const;
    // True when m is one of this animation's frames.
    bool holdsFrame(const KVMesh* m) const;

private:
    PERSISTENT_CONTENTS_TEMPLATES
    // The first frame from frame 1 on whose time is at least t (a missing frame has none); npos
    // when there is none.
    std::size_t firstFrameReaching(float t);

    timesearch::ListIndex<timesearch::Rising> frameIndex_;
};

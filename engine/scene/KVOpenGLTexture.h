// Textures that travel inside the scene data. KVOpenGLTexture carries its pixels (4 bytes per pixel
// in memory) until the renderer uploads it with a mipmap chain and keeps only the GL name;
// KVOpenGLAnimatedTexture is a timed sequence of such textures, shown one after another and
// repeated. Both answer the same texture operations, so a still texture is a sequence of one.
// Nothing here calls OpenGL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/anim/TimeSearch.h"
#include "kit/KitString.h"
#include "kit/RWSortedVector.h"
#include "persistence/RWCollectable.h"

class OwnedParts;
class KVOpenGLTexture : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x0468;
    static constexpr std::uint32_t kLayoutVersion = 111;

    KitString name;
    KitString fileName;         // the image the texture was made from; part of equality
    std::int32_t reserved = 0;  // stored and copied only
    std::int32_t width = 0;
    std::int32_t height = 0;
    unsigned char* pixels = nullptr;  // width x height x (r, g, b, a); owned; null after the upload
    std::int32_t hasAlpha = 0;        // stored form: 1 = 4 bytes per pixel, 0 = 3 bytes per pixel
    std::int32_t glName = 0;          // the GL texture name, written by the renderer at the upload
    float sortKey = 0.0f;             // ordering key; in a sequence the frame's start time

    KVOpenGLTexture() = default;
    // Every field taken over; the pixels are copied.
    KVOpenGLTexture(const KVOpenGLTexture& o);
    KVOpenGLTexture& operator=(const KVOpenGLTexture&) = delete;
    ~KVOpenGLTexture() override;

    PERSISTENT_CLASS_DECLS
    // (sortKey - other's) x 100 truncated; when 0, isEqual (other) as 1 or 0.
    int compare(const RWCollectable* other) const override;
    // Same class, the same file-name bytes and exactly equal sort keys.
    bool isEqual(const RWCollectable* other) const override;

    // Texture family.
    virtual void rewind();
    // The GL name to bind at time t.
    virtual std::int32_t glNameAt(float t) const;
    // The texture shown at time t (a still texture: itself).
    virtual KVOpenGLTexture* frameAt(float t) const;
    virtual std::int32_t frameCount() const;
    // Frame i (a still texture: itself).
    virtual KVOpenGLTexture* frame(std::int32_t i) const;
    virtual void reservedOp(std::int32_t value);
    // Replaces the pixels by a w x h image, each output pixel the 2 x 2 box average at its scaled
    // source position. Nothing without pixels or for a side below 1.
    virtual void resample(std::int32_t w, std::int32_t h);

    // Replaces the pixels by a zero-filled w x h image (null for an empty size).
    void allocatePixels(std::int32_t w, std::int32_t h);
    void freePixels();
    // Bytes held at pixels (width x height x 4 while pixels is set).
    std::size_t pixelBytes() const { return pixelBytes_; }

    // Sizes of the mipmap chain of a w x h image: w x h, then both sides halved (integer division,
    // at least 1) until 1 x 1 is reached. Empty when a side is below 1.
    static std::vector<std::pair<std::int32_t, std::int32_t>> mipChainSizes(std::int32_t w, std::int32_t h);
    // What the upload does with the pixels: level 0 as it is, then resample to each smaller size of
    // the chain, handing every level to upload (level, w, h, pixels); then the pixels are freed
    // (width and height end at 1). Returns the number of levels; 0 (and nothing done) without
    // pixels or for a side below 1.
    using LevelFunction = std::function<void(int level, std::int32_t w, std::int32_t h, const unsigned char* pixels)>;
    int buildMipChain(const LevelFunction& upload);

private:
    PERSISTENT_CONTENTS_TEMPLATES

    std::size_t pixelBytes_ = 0;
};

class KVOpenGLAnimatedTexture : public KVOpenGLTexture {
public:
    static constexpr ClassId kClassId = 0x0479;
    static constexpr std::uint32_t kLayoutVersion = 100;

    // KVOpenGLTexture*, ascending by compare (sortKey); owned. The frame shown at a time is found by
    // a search (TimeSearch.h); a frame's sortKey is not changed while it is in the list.
    RWSortedVector frames{5};
    std::int32_t reservedA = 0;  // stored and copied only
    std::int32_t reservedB = 0;
    std::int32_t reservedC = 0;
    float frameDuration = 0.0f;  // how long the last frame is shown; the sequence's time unit

    KVOpenGLAnimatedTexture() = default;
    // A default sequence with the reserved values and frameDuration taken over: no frames, the
    // base part at its defaults.
    KVOpenGLAnimatedTexture(const KVOpenGLAnimatedTexture& o);
    ~KVOpenGLAnimatedTexture() override;

    PERSISTENT_CLASS_DECLS
    // What the object owns and borrows, for the ownership check (persistence/OwnedParts.h).
    void ownedParts(OwnedParts& parts) const;

    void rewind() override;
    std::int32_t glNameAt(float t) const override;  // -1 when no frame is shown at t
    // The last frame whose sortKey <= t, t wrapped over the sequence's end; null before the first.
    KVOpenGLTexture* frameAt(float t) const override;
    std::int32_t frameCount() const override;
    // Frame i; an index outside the frames throws RWBoundsErr.
    KVOpenGLTexture* frame(std::int32_t i) const override;
    void reservedOp(std::int32_t value) override;
    // resample of every frame; the base part is left alone.
    void resample(std::int32_t w, std::int32_t h) override;

    // frameCount x frameDuration.
    virtual float duration() const;

private:
    PERSISTENT_CONTENTS_TEMPLATES

    // Levels of sequences within sequences as the last restore built them (1: no frame is a
    // sequence). A frame list may hold sequences read earlier in the same restore, so the data
    // could nest them as deep as it has records; destruction and saving recurse once per level.
    // A restore that would nest them deeper than node trees may be (KVNode::kMaxTreeHeight) is
    // refused (depth).
    std::uint32_t restoredHeight_ = 1;
    // The frames' start times; a list that holds anything but textures is walked.
    struct FrameStarts {
        timesearch::Rising rising;
        bool allTextures;
    };
    mutable timesearch::ListIndex<FrameStarts> frameIndex_;
};

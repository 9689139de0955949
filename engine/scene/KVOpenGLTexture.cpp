/*
 * Keeps images as four-byte pixels in memory, shrinks them level by level for an upload callback,
 * and converts them to and from their stored records. A restore fills width, height and the pixel
 * buffer together; buildMipChain then consumes that buffer through repeated resample calls and
 * frees it, after which a save writes zeros in place of the image. The public width and height can
 * drift from the buffer, so pixelBytes_ records what is really allocated. The animated class adds
 * an owned, time-ordered frame list over the same operations and picks a frame by wrapping the
 * time and searching the start times.
 */
#include "engine/scene/KVOpenGLTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/anim/FrameWork.h"
#include "engine/scene/KVNode.h"
#include "engine/scene/SceneIo.h"
#include "engine/scene/SceneLists.h"
#include "engine/scene/StartBudget.h"
#include "kit/KitErrors.h"
#include "persistence/OwnedParts.h"

namespace {
// A side of zero or less counts as an empty image. The product is formed in 64 bits because 65536
// x 65536 is already 2^32; even the largest two sides times 4 still fit.
std::uint64_t pixelCountOf(std::int32_t w, std::int32_t h) {
    if (w <= 0 || h <= 0) return 0;
    return static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
}
}  // namespace

// ---- KVOpenGLTexture ----------------------------------------------------------------------

KVOpenGLTexture::KVOpenGLTexture(const KVOpenGLTexture& o)
    : RWCollectable(o),
      name(o.name),
      fileName(o.fileName),
      reserved(o.reserved),
      width(o.width),
      height(o.height),
      hasAlpha(o.hasAlpha),
      glName(o.glName),
      sortKey(o.sortKey) {
    // A source without pixels leaves the copy with a null pointer and a zero size, the member
    // defaults.
    if (o.pixels && o.pixelBytes_ > 0) {
        pixels = new unsigned char[o.pixelBytes_];
        std::memcpy(pixels, o.pixels, o.pixelBytes_);
        pixelBytes_ = o.pixelBytes_;
    }
}

KVOpenGLTexture::~KVOpenGLTexture() { freePixels(); }

// Pointer and size are reset together, so a second call does nothing. Width and height stay as
// they are.
void KVOpenGLTexture::freePixels() {
    delete[] pixels;
    pixels = nullptr;
    pixelBytes_ = 0;
}

// The sides are recorded even when the image is empty, in which case pixels stays null.
void KVOpenGLTexture::allocatePixels(std::int32_t w, std::int32_t h) {
    freePixels();
    width = w;
    height = h;
    const std::uint64_t bytes = pixelCountOf(w, h) * 4;
    if (bytes == 0) return;
    // The trailing parentheses zero the bytes; without them the buffer would start with
    // indeterminate values.
    pixels = new unsigned char[static_cast<std::size_t>(bytes)]();
    pixelBytes_ = static_cast<std::size_t>(bytes);
}

PERSISTENT_CLASS_DEFS(KVOpenGLTexture)

std::uint32_t KVOpenGLTexture::storedSize() const {
    // Counts the bytes saveTo writes for the image, whether or not pixels are held: a 2 x 2 image
    // takes 12 without alpha and 16 with it.
    const std::uint64_t data = pixelCountOf(width, height) * (hasAlpha ? 4 : 3);
    return static_cast<std::uint32_t>(36 + name.length() + fileName.length() + data);
}

bool KVOpenGLTexture::isEqual(const RWCollectable* other) const {
    // The class ids are compared first because a sequence is also a KVOpenGLTexture, so the cast
    // alone would let a still texture equal a sequence.
    if (!other || other->classId() != classId()) return false;
    const KVOpenGLTexture* o = dynamic_cast<const KVOpenGLTexture*>(other);
    return o && o->fileName == fileName && o->sortKey == sortKey;
}

int KVOpenGLTexture::compare(const RWCollectable* other) const {
    const KVOpenGLTexture* o = dynamic_cast<const KVOpenGLTexture*>(other);
    if (!o) return RWCollectable::compare(other);
    const int d = sceneio::compareTimes(sortKey, o->sortKey);
    if (d != 0) return d;
    return isEqual(other) ? 1 : 0;
}

void KVOpenGLTexture::rewind() {}
std::int32_t KVOpenGLTexture::glNameAt(float) const { return glName; }
KVOpenGLTexture* KVOpenGLTexture::frameAt(float) const { return const_cast<KVOpenGLTexture*>(this); }
std::int32_t KVOpenGLTexture::frameCount() const { return 1; }
// The index is ignored and the texture returns itself, so code that walks frames recursively must
// stop when a frame is its own parent, or it would not end.
KVOpenGLTexture* KVOpenGLTexture::frame(std::int32_t) const { return const_cast<KVOpenGLTexture*>(this); }
void KVOpenGLTexture::reservedOp(std::int32_t) {}

void KVOpenGLTexture::resample(std::int32_t w, std::int32_t h) {
    const std::int32_t W = width, H = height;
    if (!pixels || w < 1 || h < 1 || W < 1 || H < 1) return;
    // Reading by width and height beyond pixelBytes_ would run off the buffer.
    if (pixelCountOf(W, H) * 4 > pixelBytes_) return;  // the size no longer matches the pixels
    // The scale maps the first output column to the first source column and the last to the last.
    // From 4 to 2 columns sx is 3: output 0 averages columns 0 and 1, output 1 takes column 3
    // alone. With one output column the index is 0, so the scale has no effect.
    const float sx = w >= 2 ? static_cast<float>(W - 1) / static_cast<float>(w - 1) : static_cast<float>(W - 1);
    const float sy = h >= 2 ? static_cast<float>(H - 1) / static_cast<float>(h - 1) : static_cast<float>(H - 1);
    const std::size_t bytes = static_cast<std::size_t>(pixelCountOf(w, h) * 4);
    unsigned char* out = new unsigned char[bytes];
    for (std::int32_t j = 0; j < h; ++j) {
        std::int32_t y0 = truncToInt(static_cast<double>(static_cast<float>(j) * sy));
        // Clamping keeps a rounded position inside the image; on the last row y1 equals y0 and the
        // box is one row high.
        y0 = std::min(std::max(y0, 0), H - 1);
        const std::int32_t y1 = std::min(y0 + 1, H - 1);
        for (std::int32_t k = 0; k < w; ++k) {
            std::int32_t x0 = truncToInt(static_cast<double>(static_cast<float>(k) * sx));
            x0 = std::min(std::max(x0, 0), W - 1);
            const std::int32_t x1 = std::min(x0 + 1, W - 1);
            // The divisor is the number of source pixels really in the box (4, 2 or 1), so borders
            // are not darkened.
            const unsigned area = static_cast<unsigned>((x1 - x0 + 1) * (y1 - y0 + 1));
            for (int c = 0; c < 4; ++c) {
                // Four bytes add up to at most 1020, and the division drops the remainder: 10, 11,
                // 11 and 11 give 43 / 4 = 10.
                unsigned sum = 0;
                for (std::int32_t y = y0; y <= y1; ++y)
                    for (std::int32_t x = x0; x <= x1; ++x)
                        sum += pixels[(static_cast<std::size_t>(y) * W + x) * 4 + c];
                out[(static_cast<std::size_t>(j) * w + k) * 4 + c] = static_cast<unsigned char>(sum / area);
            }
        }
    }
    // The old buffer is the source of the loop above, so it can go only now. If the allocation
    // throws, the texture is still unchanged.
    delete[] pixels;
    pixels = out;
    pixelBytes_ = bytes;
    width = w;
    height = h;
}

std::vector<std::pair<std::int32_t, std::int32_t>> KVOpenGLTexture::mipChainSizes(std::int32_t w, std::int32_t h) {
    std::vector<std::pair<std::int32_t, std::int32_t>> sizes;
    if (w < 1 || h < 1) return sizes;
    sizes.emplace_back(w, h);
    // Runs until both sides are 1, the shorter one waiting at 1: 8 x 2 gives 8 x 2, 4 x 1, 2 x 1,
    // 1 x 1.
    while (w > 1 || h > 1) {
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        sizes.emplace_back(w, h);
    }
    return sizes;
}

int KVOpenGLTexture::buildMipChain(const LevelFunction& upload) {
    if (!pixels || width < 1 || height < 1) return 0;
    // Taken before the loop because resample overwrites width and height.
    const auto sizes = mipChainSizes(width, height);
    int level = 0;
    for (const auto& size : sizes) {
        // Each level is made from the one before it, not from the full image. resample frees the
        // previous buffer, so the pointer given to upload is good only during that call.
        if (level > 0) resample(size.first, size.second);
        if (upload) upload(level, width, height, pixels);
        ++level;
    }
    freePixels();
    return level;
}

template <class In>
void KVOpenGLTexture::restoreFrom(In& in) {
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, {100, 110, 111})) return;
    RWCollectable::restoreContents(in);
    // Dropped before the new fields are read, so a read that stops early cannot leave old pixels
    // beside new sides.
    freePixels();
    name.restoreContents(in);
    fileName.restoreContents(in);
    reserved = contentsio::readI32(in);
    hasAlpha = contentsio::readI32(in);
    width = contentsio::readI32(in);
    height = contentsio::readI32(in);
    sortKey = contentsio::readF32(in);
    const std::int32_t n = contentsio::readI32(in);
    // A zero count means that no image data follow; the sides just read are kept and pixels stays
    // null.
    if (!contentsio::ok(in) || n == 0) return;
    if (n < 0 || width < 0 || height < 0) {
        contentsio::fail(in);
        return;
    }
    const std::uint64_t count = pixelCountOf(width, height);
    // In this form n does not give the number of bytes that follow: a 2 x 2 image states 16 but
    // stores 12. The length therefore comes from the sides.
    if (version == 111 && !hasAlpha) {
        // Three bytes per pixel stored; the alpha byte becomes 1.
        if (!checkCount(in, count, 3)) return;
        if (count == 0) return;
        std::vector<unsigned char> rgb(static_cast<std::size_t>(count * 3));
        contentsio::readBytes(in, rgb.data(), rgb.size());
        allocatePixels(width, height);
        for (std::size_t i = 0; i < count; ++i) {
            pixels[4 * i] = rgb[3 * i];
            pixels[4 * i + 1] = rgb[3 * i + 1];
            pixels[4 * i + 2] = rgb[3 * i + 2];
            pixels[4 * i + 3] = 1;
        }
        return;
    }
    // n bytes as they are, 4 per pixel. The stated size must be backed by them: a shortfall is
    // damage, refused before anything is allocated (a small record must never become a large
    // zero-filled image), so an image never takes more memory than its record's bytes. A surplus
    // is skipped.
    if (!checkCount(in, static_cast<std::uint64_t>(n), 1)) return;
    if (static_cast<std::uint64_t>(n) < count * 4) {
        contentsio::fail(in);
        return;
    }
    allocatePixels(width, height);
    if (pixelBytes_ > 0) contentsio::readBytes(in, pixels, pixelBytes_);
    // n is at least pixelBytes_ here, so the difference cannot wrap. For an empty image
    // pixelBytes_ is 0 and all n bytes are skipped.
    contentsio::skipBytes(in, static_cast<std::uint64_t>(n) - pixelBytes_);
}

template <class Out>
void KVOpenGLTexture::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    name.saveContents(out);
    fileName.saveContents(out);
    contentsio::writeI32(out, reserved);
    contentsio::writeI32(out, hasAlpha);
    contentsio::writeI32(out, width);
    contentsio::writeI32(out, height);
    contentsio::writeF32(out, sortKey);
    const std::uint64_t count = pixelCountOf(width, height);
    // States the four-byte size even when three bytes per pixel follow; restoreFrom relies on this
    // and uses it there only to tell whether data exist.
    contentsio::writeI32(out, static_cast<std::int32_t>(count * 4));
    if (count == 0) return;
    // Without pixels (after the upload) the data are written as zeros, so the record stays whole.
    const bool have = pixels && pixelBytes_ >= count * 4;
    if (hasAlpha) {
        if (have)
            contentsio::writeBytes(out, pixels, static_cast<std::size_t>(count * 4));
        else
            contentsio::writeZeros(out, count * 4);
        return;
    }
    if (!have) {
        contentsio::writeZeros(out, count * 3);
        return;
    }
    // The alpha bytes are dropped here, so whatever they held comes back as 1 after a restore.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(count * 3));
    for (std::size_t i = 0; i < count; ++i) {
        rgb[3 * i] = pixels[4 * i];
        rgb[3 * i + 1] = pixels[4 * i + 1];
        rgb[3 * i + 2] = pixels[4 * i + 2];
    }
    contentsio::writeBytes(out, rgb.data(), rgb.size());
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVOpenGLTexture)

// ---- KVOpenGLAnimatedTexture --------------------------------------------------------------

KVOpenGLAnimatedTexture::KVOpenGLAnimatedTexture(const KVOpenGLAnimatedTexture& o)
    : KVOpenGLTexture(),
      reservedA(o.reservedA),
      reservedB(o.reservedB),
      reservedC(o.reservedC),
      frameDuration(o.frameDuration) {}

KVOpenGLAnimatedTexture::~KVOpenGLAnimatedTexture() { frames.clearAndDestroy(); }

PERSISTENT_CLASS_DEFS(KVOpenGLAnimatedTexture)

std::uint32_t KVOpenGLAnimatedTexture::storedSize() const {
    SizeScope scope(this);
    return 20 + KVOpenGLTexture::storedSize() + frames.recordSize();
}

void KVOpenGLAnimatedTexture::rewind() { frames.resize(frames.entries()); }

KVOpenGLTexture* KVOpenGLAnimatedTexture::frameAt(float t) const {
    const std::size_t n = frames.entries();
    if (n == 0) return nullptr;
    const KVOpenGLTexture* last = dynamic_cast<const KVOpenGLTexture*>(frames(n - 1));
    // The sequence ends one frameDuration after its last frame starts. With starts 0, 1, 2 and a
    // duration of 1 the end is 3: a time of 3.5 wraps to 0.5 and shows the first frame, while
    // exactly 3 does not wrap and shows the last.
    const float end = (last ? last->sortKey : 0.0f) + frameDuration;
    if (end > 0.0f && t > end) t = std::fmod(t, end);
    // The frame shown is the one before the first frame that starts after t (the last frame when
    // none does; none when the first one does).
    const FrameStarts* index = frameIndex_.of(&frames, [&] {
        std::vector<float> starts(n);
        bool allTextures = true;
        for (std::size_t i = 0; i < n; ++i) {
            const auto* f = dynamic_cast<const KVOpenGLTexture*>(frames(i));
            allTextures = allTextures && f;
            // The 0 for an entry that is no texture is a filler: allTextures is then false and
            // these starts are not searched.
            starts[i] = f ? f->sortKey : 0.0f;
        }
        return FrameStarts{timesearch::Rising(starts, 0), allTextures};
    });
    // Only when all entries are textures is the static_cast below valid.
    if (index && index->allTextures) {
        const std::size_t after = index->rising.first(t, true);
        if (after == 0) return nullptr;
        // For a time of 1.5 with starts 0, 1, 2 the first later start is at index 2, so frame 1 is
        // returned.
        return static_cast<KVOpenGLTexture*>(frames(after == timesearch::npos ? n - 1 : after - 1));
    }
    KVOpenGLTexture* result = nullptr;
    // Walks the list when the index cannot serve. Stopping at the first later start relies on
    // ascending order; entries that are no textures are passed over.
    for (RWCollectable* e : frames) {
        ++frameTally.steps;
        KVOpenGLTexture* f = dynamic_cast<KVOpenGLTexture*>(e);
        if (!f) continue;
        if (f->sortKey > t) break;
        result = f;
    }
    return result;
}

std::int32_t KVOpenGLAnimatedTexture::glNameAt(float t) const {
    const KVOpenGLTexture* f = frameAt(t);
    return f ? f->glName : -1;
}

std::int32_t KVOpenGLAnimatedTexture::frameCount() const { return static_cast<std::int32_t>(frames.entries()); }

KVOpenGLTexture* KVOpenGLAnimatedTexture::frame(std::int32_t i) const {
    // Checked before the cast, which would turn a negative index into a huge unsigned one.
    if (i < 0) throw RWBoundsErr();
    return dynamic_cast<KVOpenGLTexture*>(frames.at(static_cast<std::size_t>(i)));
}

void KVOpenGLAnimatedTexture::reservedOp(std::int32_t) {}

void KVOpenGLAnimatedTexture::resample(std::int32_t w, std::int32_t h) {
    // The call is virtual, so a sequence among the frames passes the new size on to its own
    // frames.
    for (RWCollectable* e : frames)
        if (KVOpenGLTexture* f = dynamic_cast<KVOpenGLTexture*>(e)) f->resample(w, h);
}

// Start times play no part here, whereas frameAt wraps at the last start plus frameDuration. Both
// give 3 for starts 0, 1, 2 and a duration of 1; for starts 0, 2, 5 this gives 3 and the wrap is
// at 6.
float KVOpenGLAnimatedTexture::duration() const { return static_cast<float>(frameCount()) * frameDuration; }

template <class In>
void KVOpenGLAnimatedTexture::restoreFrom(In& in) {
    // Old frames go before the version is read, so a refused record leaves an empty sequence.
    frames.clearAndDestroy();
    restoredHeight_ = 1;
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, {kLayoutVersion})) return;
    KVOpenGLTexture::restoreContents(in);
    if (!contentsio::ok(in)) return;
    reservedA = contentsio::readI32(in);
    // reservedC comes before frameDuration and reservedB after it; saveTo writes the same order,
    // and changing one side alone would misread records.
    reservedC = contentsio::readI32(in);
    frameDuration = contentsio::readF32(in);
    reservedB = contentsio::readI32(in);
    if (!contentsio::ok(in)) return;
    restoreOwnedList<KVOpenGLTexture>(in, frames);
    // Nested sequences have already set their own height, so one pass over the direct frames is
    // enough: a sequence of still textures has height 1, and one that holds it has 2.
    for (RWCollectable* e : frames) {
        const auto* sequence = dynamic_cast<const KVOpenGLAnimatedTexture*>(e);
        if (!sequence) continue;
        if (sequence->restoredHeight_ >= KVNode::kMaxTreeHeight) budget::refuseTreeHeight("texture sequences nested");
        restoredHeight_ = std::max(restoredHeight_, sequence->restoredHeight_ + 1);
    }
}

template <class Out>
void KVOpenGLAnimatedTexture::saveTo(Out& out) const {
    // This is the sequence's own version; the base part then writes a separate one of its own, and
    // restoreFrom reads them in that order.
    insertUnsigned(out, kLayoutVersion);
    KVOpenGLTexture::saveContents(out);
    contentsio::writeI32(out, reservedA);
    contentsio::writeI32(out, reservedC);
    contentsio::writeF32(out, frameDuration);
    contentsio::writeI32(out, reservedB);
    frames.saveObject(out);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVOpenGLAnimatedTexture)

void KVOpenGLAnimatedTexture::ownedParts(OwnedParts& parts) const {
    parts.ownedList<KVOpenGLTexture>(frames, "frames");
}

/*
 * These tests check still and animated OpenGL textures: picking a frame by time, box resampling,
 * mip chains, comparison, copying and the stored form. Pixels are made by `fill` with values that
 * encode their position, so that a wrong row, column or channel shows up as a wrong number.
 * Storage is tested in both encodings and in both directions: saved objects are compared with
 * bytes built by hand, and hand-made records, some of them malformed, are restored into fresh
 * objects. A sequence stores a version, a texture's contents without a frame, four fields of its
 * own and then a nested record of its frames, so several tests place a texture inside a sequence.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "SceneTestUtil.h"
#include "engine/scene/KVFog.h"
#include "engine/scene/KVNode.h"
#include "engine/scene/KVOpenGLTexture.h"
#include "engine/scene/SceneClasses.h"
#include "kit/KitErrors.h"
#include "tests/support/Refusals.h"

using namespace scenetest;

namespace {

class TextureTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; restoring a nested record needs its class to
    // be known by id, so this has to come before any restore.
    static void SetUpTestSuite() { registerSceneClasses(); }
};

// Returns a new texture that the caller must hand to an owner, either a sequence's frames or a
// unique_ptr. The sort key doubles as the time at which the frame starts.
KVOpenGLTexture* stillFrame(float start, std::int32_t glName, const char* file = "f.bmp") {
    KVOpenGLTexture* t = new KVOpenGLTexture;
    t->sortKey = start;
    t->glName = glName;
    t->fileName = file;
    return t;
}

// A w x h image whose byte i of pixel (x, y) is `value(x, y, i)`.
template <class F>
void fill(KVOpenGLTexture& t, std::int32_t w, std::int32_t h, F value) {
    // Allocation comes first because it also sets width and height, which the loops below leave
    // alone. Pixels are laid out row by row, four bytes each, whatever hasAlpha says.
    t.allocatePixels(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            for (int i = 0; i < 4; ++i)
                t.pixels[(static_cast<std::size_t>(y) * w + x) * 4 + i] = static_cast<unsigned char>(value(x, y, i));
}

// Contents of a texture record written by hand, with n stored pixel bytes of value 7.
std::string textureContents(Enc e, std::uint32_t version, std::int32_t hasAlpha, std::int32_t w, std::int32_t h,
                            std::int32_t n, std::size_t dataBytes) {
    // The stated byte count n and the number of bytes really appended are separate arguments, so a
    // record can claim more or less than it holds. The reserved field and the sort key are both 0.
    Bytes c(e);
    c.u32(version).kstr("tex").kstr("tex.bmp").i32(0).i32(hasAlpha).i32(w).i32(h).f32(0.0f).i32(n);
    for (std::size_t i = 0; i < dataBytes; ++i) c.u8(7);
    return c.str();
}

}  // namespace

TEST_F(TextureTest, SequenceFrameSelectionByTime) {
    KVOpenGLAnimatedTexture seq;
    // Inserted out of time order on purpose: the lookups below rely on the list sorting itself by
    // start time.
    seq.frames.insert(stillFrame(1.0f, 30));
    seq.frames.insert(stillFrame(0.0f, 10));
    seq.frames.insert(stillFrame(0.5f, 20));
    seq.frameDuration = 0.5f;
    struct Case {
        float t;
        std::int32_t glName;
    };
    // The sequence ends at 1.0 + 0.5 = 1.5, and only times beyond that end wrap. So 1.5 still
    // gives the last frame, 1.6 becomes 0.1 and 3.2 becomes 0.2, both in the first frame. A
    // negative time doesn't wrap: it lies before the first start and gives -1.
    const Case cases[] = {{0.0f, 10}, {0.7f, 20}, {1.5f, 30}, {1.6f, 10}, {-0.1f, -1}, {3.2f, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(seq.glNameAt(c.t), c.glName);
    }
    EXPECT_EQ(seq.frameAt(-0.1f), nullptr);
    // The last frame's start plus frameDuration, not the number of frames times frameDuration,
    // though both give 1.5 here.
    EXPECT_FLOAT_EQ(seq.duration(), 1.5f);
    EXPECT_EQ(seq.frameCount(), 3);
    EXPECT_FLOAT_EQ(seq.frame(2)->sortKey, 1.0f);
    EXPECT_THROW(seq.frame(3), RWBoundsErr);
    EXPECT_THROW(seq.frame(-1), RWBoundsErr);

    KVOpenGLAnimatedTexture empty;
    // With no frames there is no name to give, so the answer is the same -1 as before the first
    // frame.
    EXPECT_EQ(empty.glNameAt(0.0f), -1);
    std::unique_ptr<KVOpenGLTexture> still(stillFrame(4.0f, 5));
    // A still texture ignores the time, even one far before its own sort key of 4.
    EXPECT_EQ(still->glNameAt(-100.0f), 5);
    EXPECT_EQ(still->frameCount(), 1);
    // A still texture acts as a sequence of one whose only frame is itself, so callers can treat
    // both kinds alike. The pointer is borrowed, not a new object.
    EXPECT_EQ(still->frame(0), still.get());
}

TEST_F(TextureTest, ResampleAveragesBoxesAtScaledPositions) {
    KVOpenGLTexture t;
    // Channel 0 holds ten times the column, channel 1 ten times the row, and the other two are
    // constant, so each average tells which source pixels went into it.
    fill(t, 4, 4, [](int x, int y, int i) { return i == 0 ? x * 10 : (i == 1 ? y * 10 : (i == 2 ? 100 : 255)); });
    t.resample(2, 2);
    ASSERT_EQ(t.width, 2);
    ASSERT_EQ(t.height, 2);
    ASSERT_EQ(t.pixelBytes(), 16u);
    // Output column 0 averages source columns 0 and 1; column 1 takes column 3 only (sx = 3).
    EXPECT_EQ(t.pixels[0], 5);
    // Rows follow the same rule as columns: output row 0 averages source rows 0 and 1, (0 + 10) /
    // 2 = 5.
    EXPECT_EQ(t.pixels[1], 5);
    EXPECT_EQ(t.pixels[4], 30);
    EXPECT_EQ(t.pixels[4 + 1], 5);
    // Byte 8 starts output pixel (0, 1). Its row value comes from source row 3 alone, hence 30.
    EXPECT_EQ(t.pixels[8 + 1], 30);
    EXPECT_EQ(t.pixels[12 + 2], 100);

    KVOpenGLTexture row;
    // The 200s in columns 2 and 3 would raise the result at once if the box reached past the first
    // two columns. There is no second row to average with.
    fill(row, 4, 1, [](int x, int, int) { return x == 0 ? 10 : (x == 1 ? 21 : 200); });
    row.resample(1, 1);
    EXPECT_EQ(row.pixels[0], 15);  // (10 + 21) / 2, truncated

    KVOpenGLTexture none;
    // Sizes are set by hand without allocating, so pixels stays null; resample must then leave the
    // size alone as well.
    none.width = 4;
    none.height = 4;
    none.resample(2, 2);  // no pixels: nothing
    EXPECT_EQ(none.width, 4);
}

TEST_F(TextureTest, MipChainSizes) {
    using Sizes = std::vector<std::pair<std::int32_t, std::int32_t>>;
    // Each level halves both sides, rounding down but never below 1, and the chain stops after 1 x
    // 1. For 5 x 3 that gives 2 x 1, then 1 x 1.
    EXPECT_EQ(KVOpenGLTexture::mipChainSizes(4, 1), (Sizes{{4, 1}, {2, 1}, {1, 1}}));
    EXPECT_EQ(KVOpenGLTexture::mipChainSizes(5, 3), (Sizes{{5, 3}, {2, 1}, {1, 1}}));
    EXPECT_EQ(KVOpenGLTexture::mipChainSizes(1, 1), (Sizes{{1, 1}}));
    // The longer side sets the length: 256 takes eight halvings to reach 1, which makes nine
    // levels with the full size. The 64 side reaches 1 two levels earlier and stays there.
    EXPECT_EQ(KVOpenGLTexture::mipChainSizes(256, 64).size(), 9u);
    // An image with an empty side has no levels at all, not even its own size.
    EXPECT_TRUE(KVOpenGLTexture::mipChainSizes(0, 8).empty());

    KVOpenGLTexture t;
    fill(t, 8, 2, [](int, int, int) { return 200; });
    Sizes seen;
    // The callback gets one call per level, largest first, with pixels of exactly 4 * w * h bytes.
    // Averaging a uniform image leaves 200 everywhere, so checking the first and last byte covers
    // both ends of each buffer.
    const int levels = t.buildMipChain([&](int level, std::int32_t w, std::int32_t h, const unsigned char* p) {
        EXPECT_EQ(static_cast<std::size_t>(level), seen.size());
        EXPECT_EQ(p[0], 200);
        EXPECT_EQ(p[4 * w * h - 1], 200);
        seen.emplace_back(w, h);
    });
    EXPECT_EQ(levels, 4);
    EXPECT_EQ(seen, (Sizes{{8, 2}, {4, 1}, {2, 1}, {1, 1}}));
    // Building the chain uses the image up: the pixels are released, while width and height keep
    // the size of the last level. Code that runs later can't take a non-zero size as proof that
    // pixels exist.
    EXPECT_EQ(t.pixels, nullptr);
    EXPECT_EQ(t.width, 1);
    EXPECT_EQ(t.height, 1);
    EXPECT_EQ(t.buildMipChain(nullptr), 0);  // nothing left to upload
}

TEST_F(TextureTest, StoredFormRgbAndRgba) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        for (std::int32_t alpha : {0, 1}) {
            SCOPED_TRACE(std::string(encName(e)) + (alpha ? " RGBA" : " RGB"));
            KVOpenGLTexture t;
            t.name = "name";
            t.fileName = "file.bmp";
            t.reserved = 3;
            t.hasAlpha = alpha;
            t.sortKey = 0.25f;
            // Byte i of pixel p is 16 * p + i, so the last pixel holds 48, 49, 50 and 51.
            fill(t, 2, 2, [](int x, int y, int i) { return 16 * (2 * y + x) + i; });
            const std::string record = save(e, t);
            // The added 4 and 8 are the characters of the two names. The four pixels take 4 bytes
            // each with alpha and 3 without.
            EXPECT_EQ(t.storedSize(), 36u + 4u + 8u + (alpha ? 16u : 12u));
            // storedSize matches the contents in the file encoding; the stream encoding takes
            // eight bytes more for the same texture.
            EXPECT_EQ(contentsOf(e, record).size(), t.storedSize() + (e == Enc::Stream ? 8u : 0u));
            Bytes head(e);
            // The count written is 16 even without alpha, when only 12 pixel bytes follow: it
            // gives the size of the image in memory, not the bytes stored.
            head.u32(111).kstr("name").kstr("file.bmp").i32(3).i32(alpha).i32(2).i32(2).f32(0.25f).i32(16);
            EXPECT_EQ(contentsOf(e, record).substr(0, head.str().size()), head.str());

            KVOpenGLTexture back;
            ASSERT_TRUE(restoreInto(e, record, back));
            EXPECT_EQ(back.name, "name");
            EXPECT_EQ(back.fileName, "file.bmp");
            EXPECT_EQ(back.reserved, 3);
            ASSERT_EQ(back.pixelBytes(), 16u);
            EXPECT_EQ(back.pixels[4 * 3 + 0], 48);
            EXPECT_EQ(back.pixels[4 * 3 + 2], 50);
            // Without alpha the fourth byte isn't stored, so the original 51 is lost and the
            // reader puts 1 in its place.
            EXPECT_EQ(back.pixels[4 * 3 + 3], alpha ? 51 : 1);
        }
    }
}

TEST_F(TextureTest, StoredBytesOfDefaultAndFilledRecords) {
    // The texture contents up to the pixel data.
    auto head = [](Enc e, const char* name, const char* file, std::int32_t reserved, std::int32_t alpha,
                   std::int32_t w, std::int32_t h, float sortKey) {
        // Returns the builder rather than a string, so that each case can append its pixels or
        // embed the whole in a sequence.
        Bytes b(e);
        b.u32(111).kstr(name).kstr(file).i32(reserved).i32(alpha).i32(w).i32(h).f32(sortKey).i32(w * h * 4);
        return b;
    };
    struct Case {
        const char* what;
        std::function<RWCollectable*()> make;
        std::function<std::string(Enc)> expected;
    };
    const Case cases[] = {
        {"default texture", [] { return new KVOpenGLTexture; },
         [&](Enc e) { return head(e, "", "", 0, 0, 0, 0, 0).str(); }},
        {"RGB texture of 2 x 2",
         [] {
             KVOpenGLTexture* t = new KVOpenGLTexture;
             t->name = "n";
             t->fileName = "f.bmp";
             t->reserved = 5;
             t->sortKey = 0.25f;
             fill(*t, 2, 2, [](int x, int y, int i) { return 16 * (2 * y + x) + i; });
             return t;
         },
         [&](Enc e) {
             Bytes b = head(e, "n", "f.bmp", 5, 0, 2, 2, 0.25f);
             // Three bytes per pixel: the fourth byte that fill wrote must not appear in the
             // record.
             for (int p = 0; p < 4; ++p) b.u8(16 * p).u8(16 * p + 1).u8(16 * p + 2);
             return b.str();
         }},
        {"RGBA texture of 1 x 1",
         [] {
             KVOpenGLTexture* t = new KVOpenGLTexture;
             t->hasAlpha = 1;
             fill(*t, 1, 1, [](int, int, int i) { return 200 + i; });
             return t;
         },
         [&](Enc e) { return head(e, "", "", 0, 1, 1, 1, 0).u8(200).u8(201).u8(202).u8(203).str(); }},
        {"default sequence", [] { return new KVOpenGLAnimatedTexture; },
         [&](Enc e) {
             Bytes b(e);
             // The embedded texture contents go in raw, with their own version 111 behind the
             // sequence's 100 and no record frame around them. An empty sequence still writes its
             // nested frame record, with a count of 0.
             b.u32(100).raw(head(e, "", "", 0, 0, 0, 0, 0).str()).i32(0).i32(0).f32(0).i32(0);
             return b.record(0x804A, Bytes(e).u32(0).str()).str();
         }},
        {"sequence of one frame",
         [] {
             KVOpenGLAnimatedTexture* s = new KVOpenGLAnimatedTexture;
             s->name = "seq";
             s->reservedA = 1;
             s->reservedB = 2;
             s->reservedC = 3;
             s->frameDuration = 0.5f;
             // The GL name 9 has no counterpart in the expected bytes, because it isn't stored.
             s->frames.insert(stillFrame(0.5f, 9, "a.bmp"));
             return s;
         },
         [&](Enc e) {
             Bytes b(e);
             // The stored order isn't the alphabetical one: reservedA, reservedC, frameDuration,
             // then reservedB. The distinct values 1, 3 and 2 would expose a swap.
             b.u32(100).raw(head(e, "seq", "", 0, 0, 0, 0, 0).str()).i32(1).i32(3).f32(0.5f).i32(2);
             Bytes frames(e);
             frames.u32(1).record(KVOpenGLTexture::kClassId, head(e, "", "a.bmp", 0, 0, 0, 0, 0.5f).str());
             return b.record(0x804A, frames.str()).str();
         }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<RWCollectable> object(c.make());
        expectStoredContents(c.what, *object, c.expected);
    }
}

TEST_F(TextureTest, RestoredFramesAreOrderedBySortKey) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        Bytes frames(e);
        frames.u32(3);
        // A record may list its frames in any order; restoring must sort them, since lookup by
        // time depends on it.
        for (float start : {1.0f, 0.0f, 0.5f}) {
            Bytes f(e);
            f.u32(111).kstr("").kstr("f.bmp").i32(0).i32(0).i32(0).i32(0).f32(start).i32(0);
            frames.record(KVOpenGLTexture::kClassId, f.str());
        }
        Bytes seq(e);
        seq.u32(100).raw(textureContents(e, 111, 0, 0, 0, 0, 0)).i32(0).i32(0).f32(0.5f).i32(0);
        seq.record(0x804A, frames.str());
        KVOpenGLAnimatedTexture back;
        ASSERT_TRUE(restoreInto(e, outerRecord(e, KVOpenGLAnimatedTexture::kClassId, seq.str()), back));
        ASSERT_EQ(back.frameCount(), 3);
        EXPECT_FLOAT_EQ(back.frame(0)->sortKey, 0.0f);
        EXPECT_FLOAT_EQ(back.frame(1)->sortKey, 0.5f);
        EXPECT_FLOAT_EQ(back.frame(2)->sortKey, 1.0f);
        // At 0.7 the frame that started at 0.5 is still showing, as the next one begins at 1.0.
        EXPECT_FLOAT_EQ(back.frameAt(0.7f)->sortKey, 0.5f);
    }
}

TEST_F(TextureTest, LegacyVersionsTakeTheBytesAsTheyAre) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        for (std::uint32_t version : {100u, 110u}) {
            SCOPED_TRACE(std::string(encName(e)) + " version " + std::to_string(version));
            KVOpenGLTexture back;
            // A 2 x 1 image without alpha, yet with 8 bytes of data: versions before 111 store
            // four bytes per pixel regardless of hasAlpha. Read by the rules of version 111 it
            // would take only 6.
            ASSERT_TRUE(restoreInto(e, outerRecord(e, KVOpenGLTexture::kClassId, textureContents(e, version, 0, 2, 1, 8, 8)), back));
            ASSERT_EQ(back.pixelBytes(), 8u);
            EXPECT_EQ(back.pixels[3], 7);  // no alpha rewrite for old versions
            EXPECT_EQ(back.pixels[7], 7);
        }
    }
}

TEST_F(TextureTest, PixelByteCountsThatDoNotMatchTheImage) {
    struct Case {
        const char* what;
        // n is the count the record states and stored the number of bytes that follow it. The
        // image is 2 x 2, so it needs 16.
        std::int32_t n;
        std::size_t stored;
        bool ok;
        int lastByte;  // the image's last byte after the read
    };
    const Case cases[] = {
        // The stated size must be backed by the bytes: an image is never zero-filled from less.
        {"fewer bytes than the image", 5, 5, false, -1},
        {"no byte short of the image", 15, 15, false, -1},
        {"more bytes than the image", 20, 20, true, 7},
        {"negative byte count", -4, 0, false, -1},
        {"byte count beyond the data", 1 << 30, 16, false, -1},
    };
    for (Enc e : {Enc::Stream, Enc::File}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(encName(e)) + ": " + c.what);
            // The texture sits in a sequence, so the fields behind it must be read in step.
            Bytes seq(e);
            seq.u32(100).raw(textureContents(e, 110, 1, 2, 2, c.n, c.stored)).i32(1).i32(3).f32(0.5f).i32(2);
            seq.record(0x804A, Bytes(e).u32(0).str());
            KVOpenGLAnimatedTexture back;
            EXPECT_EQ(restoreInto(e, outerRecord(e, KVOpenGLAnimatedTexture::kClassId, seq.str()), back), c.ok);
            // After a failed read the object's fields aren't specified here, so only the result is
            // checked.
            if (!c.ok) continue;
            ASSERT_EQ(back.pixelBytes(), 16u);
            EXPECT_EQ(back.pixels[0], 7);
            EXPECT_EQ(back.pixels[15], c.lastByte);
            // In the case with 20 bytes, these fields show that the four surplus bytes were
            // consumed. Had they been left unread, reservedA would come out as 0x07070707 and
            // everything after it would be shifted.
            EXPECT_EQ(back.reservedA, 1);
            EXPECT_EQ(back.reservedC, 3);
            EXPECT_FLOAT_EQ(back.frameDuration, 0.5f);
            EXPECT_EQ(back.reservedB, 2);
        }
    }
}

TEST_F(TextureTest, HugeImagesAreRefusedBeforeAllocating) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        for (std::int32_t alpha : {0, 1}) {
            SCOPED_TRACE(std::string(encName(e)) + (alpha ? " RGBA" : " RGB"));
            KVOpenGLTexture back;
            // Width times height times 4 comes to just under 2 to the 64th, too much for signed
            // 64-bit or for any 32-bit arithmetic. The size must be refused before such a product
            // is used to allocate.
            const std::string c = textureContents(e, 111, alpha, 0x7FFFFFFF, 0x7FFFFFFF, 4, 4);
            EXPECT_FALSE(restoreInto(e, outerRecord(e, KVOpenGLTexture::kClassId, c), back));
            EXPECT_EQ(back.pixels, nullptr);
            KVOpenGLTexture negative;
            // A negative side is refused too, although the 16 data bytes would fit a 2 x 2 image.
            const std::string d = textureContents(e, 111, alpha, -2, 2, 16, 16);
            EXPECT_FALSE(restoreInto(e, outerRecord(e, KVOpenGLTexture::kClassId, d), negative));
            EXPECT_EQ(negative.pixels, nullptr);
        }
    }
}

TEST_F(TextureTest, UnknownVersionKeepsTheDefaults) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        KVOpenGLTexture back;
        // Apart from the version the record is complete, so the version alone makes it fail. The
        // name "tex" and the width 1 that it carries must not reach the object.
        EXPECT_FALSE(restoreInto(e, outerRecord(e, KVOpenGLTexture::kClassId, textureContents(e, 112, 1, 1, 1, 4, 4)), back));
        EXPECT_EQ(back.width, 0);
        EXPECT_EQ(back.name, "");
    }
}

TEST_F(TextureTest, CompareAndEquality) {
    std::unique_ptr<KVOpenGLTexture> a(stillFrame(1.5f, 0)), b(stillFrame(1.0f, 0)), c(stillFrame(1.0f, 0)),
        d(stillFrame(1.0f, 0, "other.bmp")), e(stillFrame(1.004f, 0));
    // compare gives the difference of the sort keys in hundredths: (1.5 - 1.0) * 100 = 50.
    EXPECT_EQ(a->compare(b.get()), 50);
    // Equal textures compare as 1, whereas 0 means the same time but different objects, as with d
    // below. Test for equality with isEqual, not with a compare result of 0.
    EXPECT_EQ(b->compare(c.get()), 1);
    EXPECT_TRUE(b->isEqual(c.get()));
    EXPECT_EQ(b->compare(d.get()), 0);
    EXPECT_FALSE(b->isEqual(d.get()));
    // The difference of 0.004 is less than one hundredth and is cut to 0, while isEqual still
    // tells the two sort keys apart.
    EXPECT_EQ(b->compare(e.get()), 0);
    EXPECT_FALSE(b->isEqual(e.get()));
    // Objects of other classes are never equal to a texture.
    KVFog fog;
    EXPECT_FALSE(b->isEqual(&fog));
    KVOpenGLAnimatedTexture seq;
    seq.fileName = "f.bmp";
    seq.sortKey = 1.0f;
    // File name and sort key match those of b, so the class is what makes them differ, and this
    // holds whichever side is asked.
    EXPECT_FALSE(b->isEqual(&seq));
    EXPECT_FALSE(seq.isEqual(b.get()));
}

TEST_F(TextureTest, CopiesOfStillTexturesAndSequences) {
    KVOpenGLTexture t;
    t.name = "n";
    t.glName = 4;
    fill(t, 1, 2, [](int, int y, int) { return y + 1; });
    std::unique_ptr<KVOpenGLTexture> c(static_cast<KVOpenGLTexture*>(t.copy()));
    // Freeing the original's pixels shows that the copy has a buffer of its own. The GL name, by
    // contrast, is carried over, so both objects then refer to the same one.
    t.freePixels();
    ASSERT_NE(c->pixels, nullptr);
    EXPECT_EQ(c->pixels[4], 2);
    EXPECT_EQ(c->glName, 4);
    EXPECT_EQ(c->name, "n");

    KVOpenGLAnimatedTexture seq;
    seq.frames.insert(stillFrame(0.0f, 1));
    seq.frameDuration = 0.25f;
    seq.reservedB = 6;
    seq.name = "base";
    std::unique_ptr<KVOpenGLAnimatedTexture> sc(static_cast<KVOpenGLAnimatedTexture*>(seq.copy()));
    // Copying a sequence takes over its timing and reserved fields but neither its frames nor its
    // name, unlike the copy of a still texture, which keeps the name.
    EXPECT_EQ(sc->frameCount(), 0);
    EXPECT_FLOAT_EQ(sc->frameDuration, 0.25f);
    EXPECT_EQ(sc->reservedB, 6);
    EXPECT_EQ(sc->name, "");
}

TEST_F(TextureTest, SequenceRoundTripSortsItsFrames) {
    KVOpenGLAnimatedTexture seq;
    seq.name = "seq";
    seq.frameDuration = 0.5f;
    seq.reservedA = 1;
    seq.reservedB = 2;
    seq.reservedC = 3;
    KVOpenGLTexture* f0 = stillFrame(0.5f, 0);
    fill(*f0, 1, 1, [](int, int, int) { return 9; });
    // Needed for the check on pixels[3] below: without alpha the fourth byte wouldn't be stored
    // and would come back as 1 instead of 9.
    f0->hasAlpha = 1;
    seq.frames.insert(f0);
    seq.frames.insert(stillFrame(0.0f, 0, "a.bmp"));
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        const std::string record = save(e, seq);
        if (e == Enc::File) {
            // Only the file encoding is compared, because recordSize counts that form, nested
            // frames included.
            EXPECT_EQ(seq.recordSize(), record.size());
        }
        KVOpenGLAnimatedTexture back;
        ASSERT_TRUE(restoreInto(e, record, back));
        EXPECT_EQ(back.name, "seq");
        EXPECT_EQ(back.reservedA, 1);
        EXPECT_EQ(back.reservedB, 2);
        EXPECT_EQ(back.reservedC, 3);
        ASSERT_EQ(back.frameCount(), 2);
        EXPECT_EQ(back.frame(0)->fileName, "a.bmp");
        EXPECT_EQ(back.frame(1)->pixels[3], 9);
        back.resample(1, 1);
        EXPECT_EQ(back.frame(1)->width, 1);
    }
}

TEST_F(TextureTest, SavingAfterTheUploadWritesAWholeRecord) {
    KVOpenGLTexture t;
    fill(t, 2, 2, [](int, int, int) { return 1; });
    // A null callback is allowed and still runs the chain, leaving a 1 x 1 size with no pixels.
    t.buildMipChain(nullptr);
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        KVOpenGLTexture back;
        ASSERT_TRUE(restoreInto(e, save(e, t), back));
        // The record must carry four bytes for the one pixel even though the saved object had no
        // buffer. The reader refuses an image with too few bytes, so leaving them out would make
        // the record unreadable.
        EXPECT_EQ(back.width, 1);
        EXPECT_EQ(back.pixelBytes(), 4u);
    }
}

// A sequence's frames may themselves be sequences, read earlier in the same restore: they nest as
// deep as node trees may be, no deeper (destruction and saving recurse once per level).
TEST_F(TextureTest, SequencesWithinSequencesNestAsDeepAsTreesMay) {
    const std::size_t most = KVNode::kMaxTreeHeight;
    for (Enc e : {Enc::Stream, Enc::File}) {
        for (std::size_t levels : {most, most + 1}) {
            SCOPED_TRACE(std::string(encName(e)) + ", " + std::to_string(levels) + " levels");
            KVOpenGLAnimatedTexture outer;
            KVOpenGLAnimatedTexture* at = &outer;
            // Starts at 1 because outer is itself the first level. Each new sequence belongs to
            // the frames of the one above it, so destroying outer frees the whole chain.
            for (std::size_t level = 1; level < levels; ++level) {
                auto* inner = new KVOpenGLAnimatedTexture;
                at->frames.insert(inner);
                at = inner;
            }
            KVOpenGLAnimatedTexture back;
            bool read = false;
            std::optional<RefusalReason> reason;
            try {
                // Saving sits inside the try as well, so a refusal is caught whether it comes from
                // writing or from reading.
                read = restoreInto(e, save(e, outer), back);
            } catch (const Refusal& r) {
                reason = r.reason();
            }
            EXPECT_EQ(read, levels <= most);
            // One level too many must be refused with the depth reason; a plain false from the
            // read would leave reason empty and fail here.
            if (levels > most) EXPECT_EQ(reason, RefusalReason::Depth);
        }
    }
}

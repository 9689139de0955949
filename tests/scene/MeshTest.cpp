/*
 * Checks meshes, mesh animations and materials: the bytes they are stored as, what a restore
 * accepts or refuses, and how they compare, copy and evaluate at a time. Expected records are
 * built by hand with a byte writer for both encodings, so a change of layout shows up even where
 * save and restore still agree with each other. Hand-made animations nest the same way throughout:
 * mesh contents go into a record, records into a counted list, the list into the animation, and
 * that into an outer record. The evaluation tests share a fixture of three evenly spaced frames,
 * which keeps the expected coordinates easy to work out.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "SceneTestUtil.h"
#include "engine/scene/KVMaterial.h"
#include "engine/scene/KVMesh.h"
#include "engine/scene/SceneClasses.h"
#include "kit/RWOrdered.h"

using namespace scenetest;

namespace {

// The derived fixture AnimatedMeshTest inherits SetUpTestSuite, and gtest runs it once for each
// suite, so registerSceneClasses has to put up with being called more than once in a process.
class MeshTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerSceneClasses(); }
};

// A frame of n vertices whose coordinates are all `value`, at `time`.
KVMesh* frame(float time, std::int32_t n, float value, bool withColours = false) {
    // The caller owns the mesh until it is inserted into an animation's frames. Positions and
    // colours both take three values a vertex, so two vertices with colours get the bytes 10 to
    // 15; checks such as colours[5] == 15 rest on that.
    KVMesh* m = new KVMesh;
    m->allocate(n, withColours);
    for (std::int32_t i = 0; i < 3 * n; ++i) m->positions[i] = value;
    if (withColours)
        for (std::int32_t i = 0; i < 3 * n; ++i) m->colours[i] = static_cast<unsigned char>(10 + i);
    m->time = time;
    return m;
}

// Contents of a mesh record written by hand.
std::string meshContents(Enc e, std::uint32_t version, float time, std::int32_t n, std::int32_t m) {
    // Contents without the record header, which the caller adds. The vertex count n and the colour
    // count m are separate so that a test can store counts that disagree. Version 100 writes a
    // colour component as a float, later versions as a single byte, so 3 colours take 36 bytes or
    // 9.
    Bytes c(e);
    c.u32(version).f32(time).i32(n);
    for (std::int32_t i = 0; i < 3 * n; ++i) c.f32(static_cast<float>(i));
    c.i32(m);
    for (std::int32_t i = 0; i < 3 * m; ++i) {
        if (version == 100)
            c.f32(0.5f);
        else
            c.u8(static_cast<std::uint8_t>(i));
    }
    return c.str();
}

}  // namespace

TEST_F(MeshTest, StoredFormAndRoundTrip) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        for (bool withColours : {false, true}) {
            SCOPED_TRACE(std::string(encName(e)) + (withColours ? " with colours" : " without colours"));
            std::unique_ptr<KVMesh> m(frame(1.5f, 2, 0.25f, withColours));
            // Set to something other than -1 so that the check after the restore can tell a
            // default from a value that travelled with the record.
            m->displayList = 9;
            const std::string record = save(e, *m);
            // Version, time and vertex count take 4 bytes each, two vertices 2 * 3 * 4 = 24, the
            // colour count 4, and the colours one byte a component: 40 bytes without colours, 46
            // with them. The count is stored even when it is 0.
            EXPECT_EQ(m->storedSize(), 4u + 4u + 4u + 24u + 4u + (withColours ? 6u : 0u));
            EXPECT_EQ(contentsOf(e, record).size(), m->storedSize());
            EXPECT_EQ(m->recordSize(), 6u + m->storedSize());

            KVMesh back;
            ASSERT_TRUE(restoreInto(e, record, back));
            EXPECT_EQ(back.vertexCount, 2);
            EXPECT_FLOAT_EQ(back.time, 1.5f);
            EXPECT_FLOAT_EQ(back.positions[5], 0.25f);
            EXPECT_EQ(back.displayList, -1);  // never stored
            ASSERT_EQ(back.colours != nullptr, withColours);
            if (withColours) {
                EXPECT_EQ(back.colours[5], 15);
            }
        }
    }
}

TEST_F(MeshTest, StoredBytesOfDefaultAndFilledRecords) {
    // Mirrors frame(): the same value in every coordinate and colour bytes counting up from 10. A
    // mesh without colours still writes a colour count, of 0, and nothing after it.
    auto meshBytes = [](Enc e, float time, std::int32_t n, float value, bool colours) {
        Bytes m(e);
        m.u32(101).f32(time).i32(n);
        for (std::int32_t i = 0; i < 3 * n; ++i) m.f32(value);
        m.i32(colours ? n : 0);
        if (colours)
            for (std::int32_t i = 0; i < 3 * n; ++i) m.u8(static_cast<std::uint8_t>(10 + i));
        return m.str();
    };
    // The 13 floats are ambient, diffuse, specular (3 each), shininess (1) and emission (3), in
    // that order, followed by twoSided.
    auto materialBytes = [](Enc e, std::initializer_list<float> values, std::int32_t twoSided) {
        Bytes m(e);
        m.u32(100);
        for (float v : values) m.f32(v);
        return m.i32(twoSided).str();
    };
    // make returns a new object that the loop below takes over and deletes through RWCollectable;
    // expected builds the contents for one encoding, because the bytes have to be made anew for
    // each.
    struct Case {
        const char* what;
        std::function<RWCollectable*()> make;
        std::function<std::string(Enc)> expected;
    };
    const Case cases[] = {
        {"default frame", [] { return new KVMesh; }, [&](Enc e) { return meshBytes(e, 0, 0, 0, false); }},
        {"frame with colours", [] { return frame(1.5f, 2, 0.25f, true); },
         [&](Enc e) { return meshBytes(e, 1.5f, 2, 0.25f, true); }},
        {"frame without colours", [] { return frame(2.0f, 1, 1.0f); },
         [&](Enc e) { return meshBytes(e, 2.0f, 1, 1.0f, false); }},
        {"default animation", [] { return new KVAnimatedMesh; },
         [](Enc e) { return Bytes(e).u32(100).record(0x8028, Bytes(e).u32(0).str()).str(); }},
        {"animation of two frames",
         [] {
             // Inserted frames belong to the animation, which frees them, so nothing here deletes
             // them. Giving colours to the second frame alone makes the two stored meshes differ
             // in length, and a frame written in the wrong place cannot go unnoticed.
             KVAnimatedMesh* a = new KVAnimatedMesh;
             a->frames.insert(frame(0.0f, 1, 1.0f));
             a->frames.insert(frame(1.0f, 1, 2.0f, true));
             return a;
         },
         [&](Enc e) {
             Bytes frames(e);
             frames.u32(2).record(KVMesh::kClassId, meshBytes(e, 0, 1, 1, false));
             frames.record(KVMesh::kClassId, meshBytes(e, 1, 1, 2, true));
             return Bytes(e).u32(100).record(0x8028, frames.str()).str();
         }},
        {"default material", [] { return new KVMaterial; },
         [&](Enc e) { return materialBytes(e, {0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f, 0, 0, 0, 0, 0, 0, 0}, 0); }},
        {"filled material",
         [] {
             // The colours get components that differ from one another, so two swapped fields or
             // components change the bytes.
             KVMaterial* m = new KVMaterial;
             m->ambient = Point(0.1f, 0.2f, 0.3f);
             m->diffuse = Point(0.4f, 0.5f, 0.6f);
             m->specular = Point(1, 0.5f, 0.25f);
             m->shininess = 32;
             m->emission = Point(0.7f, 0.8f, 0.9f);
             m->twoSided = 1;
             return m;
         },
         [&](Enc e) {
             return materialBytes(e, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 1, 0.5f, 0.25f, 32, 0.7f, 0.8f, 0.9f}, 1);
         }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<RWCollectable> object(c.make());
        expectStoredContents(c.what, *object, c.expected);
    }
}

TEST_F(MeshTest, Version100ColoursAreFloats) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        Bytes c(e);
        // Version 100 colours run from 0 to 1 and are scaled to bytes with the fraction cut off:
        // 0.5 * 255 = 127.5 becomes 127, not 128.
        c.u32(100).f32(0).i32(1).f32(1).f32(2).f32(3).i32(1).f32(0.5f).f32(1.0f).f32(0.0f);
        KVMesh back;
        ASSERT_TRUE(restoreInto(e, outerRecord(e, KVMesh::kClassId, c.str()), back));
        ASSERT_NE(back.colours, nullptr);
        EXPECT_EQ(back.colours[0], 127);
        EXPECT_EQ(back.colours[1], 255);
        EXPECT_EQ(back.colours[2], 0);
    }
}

TEST_F(MeshTest, MismatchedColourCountIsDroppedAndTheNextRecordStaysInStep) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        for (std::uint32_t version : {100u, 101u}) {
            SCOPED_TRACE(std::string(encName(e)) + " version " + std::to_string(version));
            // An animation of two frames: the first stores 3 colours for 2 vertices.
            Bytes list(e);
            list.u32(2);
            // Two vertices but three colours: the colours are dropped, yet their bytes must still
            // be consumed, 36 of them in version 100 and 9 in version 101. Skipping a different
            // number would start the second frame in the middle of the first one's data, and its
            // time would no longer read as 1.
            list.record(KVMesh::kClassId, meshContents(e, version, 0.0f, 2, 3));
            list.record(KVMesh::kClassId, meshContents(e, version, 1.0f, 1, 1));
            Bytes anim(e);
            anim.u32(100).record(0x8028, list.str());
            KVAnimatedMesh back;
            ASSERT_TRUE(restoreInto(e, outerRecord(e, KVAnimatedMesh::kClassId, anim.str()), back));
            ASSERT_EQ(back.frameCount(), 2u);
            EXPECT_EQ(back.frameAt(0)->colours, nullptr);
            EXPECT_EQ(back.frameAt(0)->vertexCount, 2);
            EXPECT_FLOAT_EQ(back.frameAt(1)->time, 1.0f);
            EXPECT_NE(back.frameAt(1)->colours, nullptr);
        }
    }
}

TEST_F(MeshTest, HostileCountsFailWithoutAllocating) {
    struct Case {
        const char* what;
        std::int32_t n, m;
    };
    // A count has to be checked against the data that is left before anything is sized by it. The
    // large ones also overflow plain 32-bit arithmetic: 3 * 0x7FFFFFFF does not fit, and 3 *
    // 0x40000000 turns negative as a signed number.
    const Case cases[] = {
        {"negative vertex count", -1, 0},
        {"vertex count beyond the data", 0x7FFFFFFF, 0},
        {"negative colour count", 1, -5},
        {"colour count beyond the data", 1, 0x40000000},
    };
    for (Enc e : {Enc::Stream, Enc::File}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(encName(e)) + ": " + c.what);
            Bytes b(e);
            b.u32(101).f32(0).i32(c.n);
            // Coordinates are written just for the small valid count, so that the reader gets as
            // far as the colour count under test. With the other vertex counts the restore has to
            // stop at the count itself.
            if (c.n > 0 && c.n < 100)
                for (int i = 0; i < 3 * c.n; ++i) b.f32(1);
            // The extra word leaves some data behind the colour count, so a count of 0x40000000 is
            // refused for asking too much and not because the record ends there.
            b.i32(c.m).u32(0);
            KVMesh back;
            EXPECT_FALSE(restoreInto(e, outerRecord(e, KVMesh::kClassId, b.str()), back));
            EXPECT_EQ(back.colours, nullptr);
        }
    }
}

TEST_F(MeshTest, UnknownVersionKeepsTheDefaults) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        KVMesh back;
        // The contents carry a time of 3 and one vertex, laid out like version 101. Neither may
        // reach the mesh, so the version is judged before the fields are taken over.
        EXPECT_FALSE(restoreInto(e, outerRecord(e, KVMesh::kClassId, meshContents(e, 102, 3.0f, 1, 0)), back));
        EXPECT_EQ(back.vertexCount, 0);
        EXPECT_FLOAT_EQ(back.time, 0.0f);
    }
}

TEST_F(MeshTest, CompareAndEqualityByTime) {
    std::unique_ptr<KVMesh> a(frame(1.5f, 0, 0)), b(frame(1.0f, 0, 0)), c(frame(1.004f, 0, 0));
    // compare gives the difference in hundredths as a whole number: 1.5 against 1.0 is 50. A gap
    // of 0.004 comes out as 0, although isEqual, which looks at the exact time, still tells the
    // two apart. Code that sorts or searches by compare can therefore treat unequal meshes as the
    // same.
    EXPECT_EQ(a->compare(b.get()), 50);
    EXPECT_EQ(b->compare(a.get()), -50);
    EXPECT_EQ(c->compare(b.get()), 0);
    EXPECT_FALSE(c->isEqual(b.get()));
    std::unique_ptr<KVMesh> d(frame(1.0f, 3, 7));
    // Three vertices against none: the geometry plays no part in equality, the time alone decides.
    // An object of another class is unequal.
    EXPECT_TRUE(b->isEqual(d.get()));
    KVMaterial other;
    EXPECT_FALSE(b->isEqual(&other));
}

TEST_F(MeshTest, CopyIsDeep) {
    std::unique_ptr<KVMesh> a(frame(2.0f, 2, 1.0f, true));
    a->displayList = 4;
    // The copy takes the display list along, unlike a stored record. The original is changed and
    // then deleted before the copy is read, so an array shared between the two would show up as 99
    // or as a read of freed memory.
    std::unique_ptr<KVMesh> b(static_cast<KVMesh*>(a->copy()));
    a->positions[0] = 99;
    a.reset();
    EXPECT_EQ(b->vertexCount, 2);
    EXPECT_FLOAT_EQ(b->positions[0], 1.0f);
    EXPECT_EQ(b->colours[1], 11);
    EXPECT_EQ(b->displayList, 4);
}

// Frames at 0, 1, 2 with every coordinate equal to 0, 10, 20.
class AnimatedMeshTest : public MeshTest {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) anim.frames.insert(frame(static_cast<float>(i), 2, 10.0f * i));
        // Filled with -1, a value no frame holds, so that coordinates an evaluation leaves alone
        // can be recognised. The target stays outside the animation and is owned by the fixture.
        target.reset(frame(0.0f, 2, -1.0f));
    }
    KVAnimatedMesh anim;
    std::unique_ptr<KVMesh> target;
};

TEST_F(AnimatedMeshTest, EvaluateWithATargetBlendsAndLoops) {
    struct Case {
        float t;
        float expected;
    };
    // The length is the last frame's time, 2, and times from there on wrap: 2.5 becomes 0.5,
    // halfway from 0 to 10, and 2.0 becomes 0. 1.25 lies a quarter of the way from 10 to 20,
    // giving 12.5. A negative time does not wrap; it shows the first frame.
    const Case cases[] = {{0.5f, 5.0f}, {2.5f, 5.0f}, {2.0f, 0.0f}, {1.25f, 12.5f}, {-0.5f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        KVMesh* r = anim.evaluate(c.t, target.get());
        ASSERT_EQ(r, target.get());
        EXPECT_FLOAT_EQ(target->positions[0], c.expected);
        EXPECT_FLOAT_EQ(target->positions[5], c.expected);
        EXPECT_EQ(target->displayList, -1);
    }
}

TEST_F(AnimatedMeshTest, EvaluateWithoutATargetReturnsTheSegmentStart) {
    // Without a target there is nowhere to put a blend, so the result is the animation's own frame
    // at or before the time. The caller borrows it and must not delete it. An animation without
    // frames gives null even when a target is passed.
    EXPECT_EQ(anim.evaluate(1.5f, nullptr), anim.frameAt(1));
    EXPECT_EQ(anim.evaluate(0.2f, nullptr), anim.frameAt(0));
    KVAnimatedMesh empty;
    EXPECT_EQ(empty.evaluate(0.0f, target.get()), nullptr);
}

TEST_F(AnimatedMeshTest, FramesStartingLateShowTheFirstFrameUnblended) {
    KVAnimatedMesh late;
    for (int i = 1; i <= 3; ++i) late.frames.insert(frame(static_cast<float>(i), 2, 10.0f * i));
    // 0.5 lies before the first frame at time 1. Extending the line through the first two frames
    // backwards would give 5; the first frame is shown as it is, giving 10.
    late.evaluate(0.5f, target.get());
    EXPECT_FLOAT_EQ(target->positions[0], 10.0f);
}

TEST_F(AnimatedMeshTest, OneFrameAnimationCopiesIntoTheTarget) {
    KVAnimatedMesh one;
    KVMesh* f = frame(0.0f, 2, 3.0f, true);
    f->displayList = 12;
    one.frames.insert(f);
    EXPECT_EQ(one.evaluate(5.0f, nullptr), f);
    std::unique_ptr<KVMesh> withColours(frame(0.0f, 2, 0.0f, true));
    // With a single frame there is nothing to blend, so the target takes over its contents,
    // display list included, whatever the time. Without a target the frame itself is returned.
    one.evaluate(5.0f, withColours.get());
    EXPECT_FLOAT_EQ(withColours->positions[4], 3.0f);
    EXPECT_EQ(withColours->colours[2], 12);
    EXPECT_EQ(withColours->displayList, 12);
    // A target of another size receives nothing.
    std::unique_ptr<KVMesh> small(frame(0.0f, 1, -1.0f));
    one.evaluate(0.0f, small.get());
    EXPECT_FLOAT_EQ(small->positions[0], -1.0f);
}

TEST_F(AnimatedMeshTest, BlendingStaysWithinTheShortestArray) {
    std::unique_ptr<KVMesh> a(frame(0.0f, 1, 0.0f)), b(frame(1.0f, 4, 8.0f)), big(frame(0.0f, 6, -1.0f));
    // The arrays hold 1, 4 and 6 vertices, so just the first vertex is written: 4 in positions[2],
    // and positions[3] keeps its -1.
    KVAnimatedMesh::blend(big.get(), a.get(), b.get(), 0.5f);
    EXPECT_FLOAT_EQ(big->positions[2], 4.0f);
    EXPECT_FLOAT_EQ(big->positions[3], -1.0f);

    // Interpolation touches the positions only: the target's colours stay.
    std::unique_ptr<KVMesh> c0(frame(0.0f, 2, 0.0f, true)), c1(frame(2.0f, 2, 4.0f, true)), t(frame(0.0f, 2, 0.0f, true));
    t->colours[0] = 99;
    // The last argument is a time, not a fraction: 0.5 between frames at 0 and 2 is a quarter of
    // the way, so 0 and 4 give 1. In the call above the frames are 1 apart and the two readings
    // coincide.
    KVAnimatedMesh::blend(t.get(), c0.get(), c1.get(), 0.5f);
    EXPECT_FLOAT_EQ(t->positions[5], 1.0f);
    EXPECT_EQ(t->colours[0], 99);
}

TEST_F(AnimatedMeshTest, ScaleRoundTripAndDeepCopy) {
    anim.scale(Point(2, 1, 1));
    EXPECT_FLOAT_EQ(anim.frameAt(2)->positions[0], 40.0f);
    EXPECT_FLOAT_EQ(anim.frameAt(2)->positions[1], 20.0f);
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        const std::string record = save(e, anim);
        if (e == Enc::File) {
            EXPECT_EQ(anim.recordSize(), record.size());
        }
        KVAnimatedMesh back;
        back.frames.insert(frame(9, 1, 1));  // replaced by the restore
        ASSERT_TRUE(restoreInto(e, record, back));
        ASSERT_EQ(back.frameCount(), 3u);
        EXPECT_FLOAT_EQ(back.frameAt(1)->time, 1.0f);
        EXPECT_FLOAT_EQ(back.frameAt(2)->positions[0], 40.0f);
    }
    std::unique_ptr<KVAnimatedMesh> c(static_cast<KVAnimatedMesh*>(anim.copy()));
    ASSERT_EQ(c->frameCount(), 3u);
    // A copied list starts with the default capacity, and rewind trims it to the three entries it
    // holds.
    EXPECT_EQ(c->frames.capacity(), static_cast<std::size_t>(RWOrdered::defaultCapacity));
    c->rewind();
    EXPECT_EQ(c->frames.capacity(), 3u);
    EXPECT_NE(c->frameAt(0), anim.frameAt(0));
    EXPECT_FLOAT_EQ(c->frameAt(1)->positions[0], 20.0f);
}

TEST_F(MeshTest, AnimationFramesMustBeMeshes) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        Bytes material(e);
        // A complete, valid material, so that what the restore objects to is the element's class
        // and not its data.
        material.u32(100);
        for (int i = 0; i < 13; ++i) material.f32(0);
        material.i32(0);
        Bytes list(e);
        list.u32(1).record(KVMaterial::kClassId, material.str());
        Bytes anim(e);
        anim.u32(100).record(0x8028, list.str());
        KVAnimatedMesh back;
        EXPECT_THROW(restoreInto(e, outerRecord(e, KVAnimatedMesh::kClassId, anim.str()), back), RWInternalErr);
        EXPECT_EQ(back.frameAt(0), nullptr);
        EXPECT_EQ(back.evaluate(0.0f, nullptr), nullptr);
    }
}

TEST_F(MeshTest, FramesListThatNamesItselfIsNeverItsOwnElement) {
    // The frames list (index 2) holds a reference to itself, then the restore fails on a bad
    // reference: the animation must not own its own embedded list (freeing it would free a member).
    for (bool failLater : {false, true}) {
        for (Enc e : {Enc::Stream, Enc::File}) {
            SCOPED_TRACE(std::string(encName(e)) + (failLater ? " then a bad reference" : ""));
            Bytes list(e);
            // Indices count objects in the order they are written: the animation is 1 and its list
            // 2, so ref(2) inside the list names the list itself. That reference is enough to make
            // the restore throw, with or without the bad one after it.
            list.u32(failLater ? 2 : 1).ref(2);
            if (failLater) list.ref(99);
            Bytes anim(e);
            anim.u32(100).record(0x8028, list.str());
            KVAnimatedMesh back;
            EXPECT_THROW(restoreInto(e, outerRecord(e, KVAnimatedMesh::kClassId, anim.str()), back), RWInternalErr);
            // Runs on whatever the failed restore left behind. back is destroyed at the end of the
            // pass, so its destructor works on that state as well.
            for (RWCollectable* f : back.frames) EXPECT_NE(f, &back.frames);
            EXPECT_EQ(back.evaluate(0.0f, nullptr), nullptr);
        }
    }
}

TEST_F(MeshTest, MaterialDefaultsAndStoredForm) {
    KVMaterial m;
    EXPECT_EQ(m.ambient, Point(0.2f, 0.2f, 0.2f));
    EXPECT_EQ(m.diffuse, Point(0.8f, 0.8f, 0.8f));
    // 4 bytes of version, 13 floats (52) and 4 bytes of twoSided.
    EXPECT_EQ(m.storedSize(), 60u);
    m.specular = Point(1, 0.5f, 0.25f);
    m.shininess = 32;
    m.emission = Point(0.1f, 0.2f, 0.3f);
    m.twoSided = 1;
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        const std::string record = save(e, m);
        EXPECT_EQ(contentsOf(e, record).size(), 60u);
        KVMaterial back;
        ASSERT_TRUE(restoreInto(e, record, back));
        EXPECT_EQ(back.specular, m.specular);
        EXPECT_FLOAT_EQ(back.shininess, 32);
        EXPECT_EQ(back.emission, m.emission);
        EXPECT_EQ(back.twoSided, 1);

        Bytes newer(e);
        // Replaces the 4-byte version and keeps the other 56 bytes, which are valid. The record
        // says twoSided is 1, so the 0 checked below shows that nothing was read from it.
        newer.u32(101).raw(contentsOf(e, record).substr(4));
        KVMaterial untouched;
        EXPECT_FALSE(restoreInto(e, outerRecord(e, KVMaterial::kClassId, newer.str()), untouched));
        EXPECT_EQ(untouched.twoSided, 0);
    }
}

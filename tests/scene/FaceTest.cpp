/*
 * Checks a triangle face: its bounding sphere, the distance and hit tests built on it, its stored
 * form and the shared blocks its memory comes from. The geometry tests use small triangles whose
 * results can be worked out by hand. The storage tests build records with Bytes, restore them in
 * both encodings and cover the two known versions, unknown ones and a record that ends too early.
 * The last test makes and frees faces on two threads and compares the number of blocks in use
 * before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "SceneTestUtil.h"
#include "engine/scene/FaceBlocks.h"
#include "engine/scene/KVFace.h"
#include "engine/scene/SceneClasses.h"

using namespace scenetest;

namespace {

class FaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerSceneClasses(); }
};

// The values follow the order in which the fields are stored, and the corner, texture, normal and
// colour indices all differ, so two swapped fields would show up. The -1 checks that a negative
// index survives.
KVFace filledFace() {
    KVFace f;
    f.vertexA = 0, f.vertexB = 1, f.vertexC = 2;
    f.texCoordA = 3, f.texCoordB = 4, f.texCoordC = 5;
    f.normalA = 6, f.normalB = 7, f.normalC = 8;
    f.colourA = 9, f.colourB = 10, f.colourC = -1;
    f.textureIndex = 2;
    return f;
}

}  // namespace

// The centroid is the mean of the corners, (1, 1, 0). The radius reaches the farthest corner: (3,
// 0, 0) is sqrt(4 + 1) away, while the right-angled corner is only sqrt(2) away.
TEST_F(FaceTest, BoundsOfARightTriangle) {
    KVFace f;
    f.computeBounds(Point(0, 0, 0), Point(3, 0, 0), Point(0, 3, 0));
    EXPECT_FLOAT_EQ(f.centroid.x, 1.0f);
    EXPECT_FLOAT_EQ(f.centroid.y, 1.0f);
    EXPECT_FLOAT_EQ(f.centroid.z, 0.0f);
    EXPECT_NEAR(f.radius, std::sqrt(5.0f), 1e-5f);
}

TEST_F(FaceTest, SphereTestCountsTouchingSpheres) {
    KVFace f;
    f.centroid = Point(0, 0, 0);
    f.radius = 1.0f;
    EXPECT_EQ(f.sphereTest(Point(3, 0, 0), 2.0f), 1);  // gap exactly 0
    EXPECT_EQ(f.sphereTest(Point(3, 0, 0), 1.99f), 0);
}

TEST_F(FaceTest, PointTriangleDistanceByRegion) {
    // Base (0,0,0); unless a case names other edges, the triangle (0,0,0), (3,0,0), (0,3,0).
    struct Case {
        const char* region;
        Point p;
        // s and t are the nearest point's shares of the two edges: that point is base + s * e0 + t
        // * e1, with s and t not negative and their sum at most 1.
        double distance, s, t;
        // Edges are vectors from the base corner, not corner positions. The two are the same here
        // only because the base is the origin.
        Point e0 = Point(3, 0, 0), e1 = Point(0, 3, 0);
    };
    const double third = 1.0 / 3.0;
    // For example, (3, 3, 0) is nearest to (1.5, 1.5, 0) on the long edge, so s and t are 0.5 and
    // the distance is sqrt(1.5² + 1.5²) = sqrt(4.5). The last two rows are one triangle with its
    // edges swapped: the nearest point is (3.5, 0.5, 0) both times, and s and t change places.
    const Case cases[] = {
        {"inside (over the face)", Point(1, 1, 5), 5.0, third, third},
        {"beyond the base corner", Point(-1, -1, 0), std::sqrt(2.0), 0.0, 0.0},
        {"beyond the e1 edge", Point(-1, 1, 0), 1.0, 0.0, third},
        {"beyond the e0 edge", Point(1, -2, 0), 2.0, third, 0.0},
        {"beyond the corner (3, 0, 0)", Point(4, -1, 0), std::sqrt(2.0), 1.0, 0.0},
        {"beyond the corner (0, 3, 0)", Point(-1, 4, 0), std::sqrt(2.0), 0.0, 1.0},
        {"beyond the long edge", Point(3, 3, 0), std::sqrt(4.5), 0.5, 0.5},
        {"on a corner", Point(3, 0, 0), 0.0, 1.0, 0.0},
        {"beyond the far side and the e1 edge, nearest the corner (0, 3, 0)", Point(-1, 5, 0), std::sqrt(5.0), 0.0, 1.0},
        {"beyond the far side and the e0 edge, nearest the corner (3, 0, 0)", Point(5, -1, 0), std::sqrt(5.0), 1.0, 0.0},
        {"beyond the far side and the e1 edge, nearest the far side", Point(5, -1, 0), std::sqrt(4.5), 1.0 / 6.0,
         5.0 / 6.0, Point(6, 3, 0), Point(3, 0, 0)},
        {"beyond the far side and the e0 edge, nearest the far side", Point(5, -1, 0), std::sqrt(4.5), 5.0 / 6.0,
         1.0 / 6.0, Point(3, 0, 0), Point(6, 3, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        // -9 is outside the valid range, so an output that was never written fails the checks.
        double s = -9, t = -9;
        const double d = pointTriangleDistance(c.p, Point(0, 0, 0), c.e0, c.e1, s, t);
        EXPECT_NEAR(d, c.distance, 1e-5);
        EXPECT_NEAR(s, c.s, 1e-5);
        EXPECT_NEAR(t, c.t, 1e-5);
    }
}

// These triangles have no area. For edges (1, 0, 0) and (2, 0, 0) the determinant is 1 * 4 - 2 * 2
// = 0, and dividing by it would give infinity or NaN instead of a distance.
TEST_F(FaceTest, DegenerateTrianglesGiveTheNearestEdge) {
    struct Case {
        const char* what;
        Point p0, p1, p2, p;
        double distance;
    };
    // In the second row the nearest point is the end (2, 0, 0), and the offset (3, 0, 4) has
    // length 5.
    const Case cases[] = {
        {"collinear corners", Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(1, 1, 0), 1.0},
        {"collinear, point beyond the end", Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(5, 0, 4), 5.0},
        {"two corners coincide", Point(0, 0, 0), Point(0, 0, 0), Point(0, 2, 0), Point(1, 1, 0), 1.0},
        {"all corners coincide", Point(1, 1, 1), Point(1, 1, 1), Point(1, 1, 1), Point(1, 1, 3), 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // pointTriangleDistance takes a base corner and two edge vectors, so the corners are
        // turned into differences first.
        const Point e0(c.p1.x - c.p0.x, c.p1.y - c.p0.y, c.p1.z - c.p0.z);
        const Point e1(c.p2.x - c.p0.x, c.p2.y - c.p0.y, c.p2.z - c.p0.z);
        double s = 0, t = 0;
        const double d = pointTriangleDistance(c.p, c.p0, e0, e1, s, t);
        EXPECT_FALSE(std::isnan(d));
        EXPECT_NEAR(d, c.distance, 1e-5);
        // Without area, several pairs of s and t can describe the same point, so only their range
        // is checked and not their values.
        EXPECT_GE(s, 0.0);
        EXPECT_GE(t, 0.0);
        EXPECT_LE(s + t, 1.0 + 1e-9);
    }
}

// The point lies 5 above the inside of the triangle. A distance equal to the radius still counts
// as a hit, as in sphereTest.
TEST_F(FaceTest, HitTestComparesTheDistanceWithTheRadius) {
    KVFace f;
    const Point p0(0, 0, 0), p1(3, 0, 0), p2(0, 3, 0);
    f.centroid = Point(1, 1, 0);
    f.radius = 10.0f;  // large enough for the pre-test
    EXPECT_EQ(f.hitTest(Point(1, 1, 5), 5.0f, p0, p1, p2), 1);
    EXPECT_EQ(f.hitTest(Point(1, 1, 5), 4.99f, p0, p1, p2), 0);
    // A face whose bounding sphere is out of reach is rejected before the fine test.
    f.radius = 0.0f;
    EXPECT_EQ(f.hitTest(Point(1, 1, 5), 4.99f, p0, p1, p2), 0);
}

// The copy has the radius of the original but a centroid at the origin instead of (1, 1, 0). Its
// bounds have to be computed again before sphereTest or hitTest can be relied on.
TEST_F(FaceTest, CopyKeepsIndicesAndRadiusButNotTheCentroid) {
    KVFace f = filledFace();
    f.computeBounds(Point(0, 0, 0), Point(3, 0, 0), Point(0, 3, 0));
    std::unique_ptr<KVFace> c(static_cast<KVFace*>(f.copy()));
    EXPECT_EQ(c->textureIndex, 2);
    EXPECT_EQ(c->colourB, 10);
    EXPECT_FLOAT_EQ(c->radius, f.radius);
    EXPECT_EQ(c->centroid, Point(0, 0, 0));
}

TEST_F(FaceTest, StoredFormInBothEncodings) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        const KVFace f = filledFace();
        const std::string record = save(e, f);
        Bytes expected(e);
        expected.u32(101);
        for (std::int32_t v : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, 2}) expected.i32(v);
        EXPECT_EQ(contentsOf(e, record), expected.str());
        // The version and 13 indices of 4 bytes each make 4 + 52 = 56. recordSize adds 6 bytes for
        // the head of the record. Both give the binary size, whichever encoding was used to save.
        EXPECT_EQ(f.storedSize(), 56u);
        EXPECT_EQ(f.recordSize(), 4u + 2u + 56u);

        KVFace back;
        ASSERT_TRUE(restoreInto(e, record, back));
        EXPECT_EQ(back.vertexC, 2);
        EXPECT_EQ(back.normalA, 6);
        EXPECT_EQ(back.colourC, -1);
        EXPECT_EQ(back.textureIndex, 2);
    }
}

TEST_F(FaceTest, Version100HasNoTextureIndex) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        Bytes c(e);
        c.u32(100);
        for (std::int32_t v = 1; v <= 12; ++v) c.i32(v);
        KVFace back;
        // Set to 7 first, so the 0 found afterwards shows that reading an old record resets the
        // index and does not just leave it alone.
        back.textureIndex = 7;
        ASSERT_TRUE(restoreInto(e, outerRecord(e, KVFace::kClassId, c.str()), back));
        EXPECT_EQ(back.vertexA, 1);
        EXPECT_EQ(back.colourC, 12);
        EXPECT_EQ(back.textureIndex, 0);
    }
}

TEST_F(FaceTest, UnknownVersionsStopTheRead) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        // The nearest neighbours of the two known versions, 100 and 101.
        for (std::uint32_t version : {99u, 102u}) {
            SCOPED_TRACE(std::string(encName(e)) + " version " + std::to_string(version));
            Bytes c(e);
            c.u32(version);
            // All 13 values are supplied, so the read can fail only because of the version and not
            // for lack of data.
            for (std::int32_t v = 1; v <= 13; ++v) c.i32(v);
            KVFace back;
            EXPECT_FALSE(restoreInto(e, outerRecord(e, KVFace::kClassId, c.str()), back));
            // -1 and 0 are the values of a new face: the read stopped before it stored an index.
            EXPECT_EQ(back.vertexA, -1);
            EXPECT_EQ(back.textureIndex, 0);
        }
    }
}

TEST_F(FaceTest, TruncatedFaceFailsWithoutCrashing) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        Bytes c(e);
        // Two of the 13 indices that version 101 needs.
        c.u32(101).i32(1).i32(2);
        KVFace back;
        std::string record = outerRecord(e, KVFace::kClassId, c.str());
        if (e == Enc::Stream) record.pop_back();  // no closing brace either
        EXPECT_FALSE(restoreInto(e, record, back));
    }
}

// Faces come from shared blocks: made and freed in any order and on several threads at once, each
// keeps its own values, and every block goes back once its last face is freed.
TEST_F(FaceTest, FacesComeFromBlocksThatGoBackWithTheirLastFace) {
    // Faces made elsewhere may still hold blocks, so later counts are compared with this one and
    // not with zero.
    const std::size_t before = face_blocks::blocksInUse();
    // Makes count faces marked with the seed, shuffles them and checks that each still has its own
    // mark. Each call gets a different seed, so a face whose memory was also handed to another
    // caller would show a foreign one.
    auto makeAndFree = [](int seed, std::size_t count) {
        std::vector<std::unique_ptr<RWCollectable>> faces;
        for (std::size_t i = 0; i < count; ++i) {
            auto* f = new KVFace;
            f->vertexA = static_cast<std::int32_t>(i);
            f->textureIndex = seed;
            faces.emplace_back(i % 3 ? static_cast<RWCollectable*>(f) : f->copy());
            // Every third face is replaced by its copy and the original is freed at once, so slots
            // are given back while others are still being taken.
            if (i % 3 == 0) delete f;
        }
        std::mt19937 random(static_cast<unsigned>(seed));
        std::shuffle(faces.begin(), faces.end(), random);
        for (const auto& e : faces) {
            const auto* f = static_cast<const KVFace*>(e.get());
            EXPECT_EQ(f->textureIndex, seed);
            EXPECT_LT(static_cast<std::size_t>(f->vertexA), count);
        }
        return faces;
    };
    // One face more than three full blocks can hold, so at least a fourth block is needed.
    const std::size_t count = 3 * face_blocks::kFacesPerBlock + 1;
    // These faces stay alive while both threads work, so blocks are taken and returned next to
    // ones that are still in use.
    auto held = makeAndFree(1, count);
    EXPECT_GE(face_blocks::blocksInUse(), before + 4);
    std::thread other([&] {
        // The returned vector is dropped at once, which frees its faces in shuffled order on this
        // thread.
        for (int round = 0; round < 20; ++round) makeAndFree(2 + round, count);
    });
    for (int round = 0; round < 20; ++round) makeAndFree(100 + round, count);
    // The other thread has to be finished and the held faces freed before the count can be back at
    // its starting value.
    other.join();
    held.clear();
    EXPECT_EQ(face_blocks::blocksInUse(), before);
}

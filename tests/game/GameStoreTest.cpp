// Stored forms of the game classes in both encodings: bytes, sizes, versions and damaged data.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../scene/SceneTestUtil.h"
#include "GameTestUtil.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVRocket.h"
#include "engine/game/KVRocketController.h"
#include "engine/game/KVSeaObject.h"
#include "engine/game/KVTimerBarController.h"
#include "persistence/ClassFactory.h"

using namespace scenetest;
using gametest::flockOf;
using gametest::triangleObject;

namespace {

class GameStoreTest : public ::testing::Test {
protected:
    // Must run before the tests look up names or create objects by id; GoogleTest calls it once
    // for the whole suite.
    static void SetUpTestSuite() { registerGameClasses(); }
};

// The tests loop over both forms because their rules differ in places: the boid controller, for
// one, reads a newer version in the stream form and refuses it in the file form.
const Enc kEncodings[] = {Enc::Stream, Enc::File};

// Saves obj, restores the bytes into fresh and saves fresh again: the bytes must not change.
void expectRoundTrip(const RWCollectable& obj, RWCollectable& fresh, Enc e) {
    SCOPED_TRACE(encName(e));
    const std::string first = save(e, obj);
    // A failed ASSERT leaves only this helper, not the calling test, so callers go on to look at
    // fresh even when the restore did not succeed.
    ASSERT_TRUE(restoreInto(e, first, fresh));
    EXPECT_EQ(save(e, fresh), first);
    // The size an object announces is that of its file record, so it is compared with the bytes in
    // that encoding only.
    if (e == Enc::File) {
        EXPECT_EQ(obj.recordSize(), first.size());
    }
}

// The contents of obj's record when saved on its own.
std::string partOf(Enc e, const RWCollectable& obj) { return contentsOf(e, save(e, obj)); }

// Pins the numeric ids, names and layout versions that stored records depend on, then the values
// of newly created objects. A changed id or version here means that existing records would be read
// differently.
TEST_F(GameStoreTest, RegisteredClassesAndTheirNewInstances) {
    struct Case {
        ClassId id;
        const char* name;
        std::uint32_t version;
    } cases[] = {{0x47D, "KVFlock", 103},   {0x47E, "KVBoidController", 100}, {0x487, "KVSeaObject", 100},
                 {0x489, "KVRocket", 102},  {0x48A, "KVRocketController", 100}, {0x48B, "KVTimerBarController", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classNameOf(c.id), KitString(c.name));
        EXPECT_EQ(classIdOf(c.name), c.id);
        // The factory hands over ownership, and the unique_ptr frees the object even when one of
        // the assertions below ends the test early.
        std::unique_ptr<RWCollectable> made(createObject(c.id));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->classId(), c.id);
        EXPECT_EQ(made->layoutVersion(), c.version);
    }
    std::unique_ptr<KVRocket> rocket(static_cast<KVRocket*>(createObject(0x489)));
    EXPECT_FLOAT_EQ(rocket->speed, 20.0f);
    EXPECT_FLOAT_EQ(rocket->endTime, 10.0f);
    EXPECT_EQ(rocket->explosionTemplate, nullptr);
    std::unique_ptr<KVSeaObject> sea(static_cast<KVSeaObject*>(createObject(0x487)));
    EXPECT_EQ(sea->fogAbove, -1);
    EXPECT_EQ(sea->fogBelow, -1);
    // The current fog starts at -2, which is different from the -1 in the two fields above, so it
    // does not match either of them in a new object.
    EXPECT_EQ(sea->currentFog, -2);
    EXPECT_FLOAT_EQ(sea->endTime, -1.0f);
    std::unique_ptr<KVFlock> flock(static_cast<KVFlock*>(createObject(0x47D)));
    EXPECT_EQ(flock->gameFlag, 1);
    EXPECT_TRUE(flock->ownsChildren());
    EXPECT_FLOAT_EQ(flock->endTime, -1.0f);
    std::unique_ptr<KVBoidController> boid(static_cast<KVBoidController*>(createObject(0x47E)));
    EXPECT_FLOAT_EQ(boid->pitchStep, 0.02f);
    std::unique_ptr<KVRocketController> rc(static_cast<KVRocketController*>(createObject(0x48A)));
    EXPECT_FLOAT_EQ(rc->speed, 0.0f);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(rc->launchMatrix.m[i], Matrix().m[i]);
    }
}

// ---- flock ------------------------------------------------------------------------------------

std::string flockFields(Enc e, std::int32_t owns, std::int32_t count, float maxY, float minY, std::int32_t game,
                        float limit) {
    // Writes the nine values that follow the template reference in a version 103 record, in stored
    // order. Threshold, spacing and speed are fixed at 0.25, 3 and 4, so a test that compares
    // bytes must set its flock to the same numbers. The upper height limit comes before the lower
    // one.
    return Bytes(e).i32(owns).i32(count).f32(0.25f).f32(3.0f).f32(4.0f).f32(maxY).f32(minY).i32(game).f32(limit).str();
}

TEST_F(GameStoreTest, FlockBytes) {
    KVFlock flock("swarm");
    flock.boidCount = 7;
    flock.separationThreshold = 0.25f;
    flock.spacing = 3.0f;
    flock.speed = 4.0f;
    flock.maxY = 9.0f;
    flock.minY = 2.0f;
    // Zero is chosen because a new flock has 1 here, so the stored byte proves that the field
    // itself is written.
    flock.gameFlag = 0;
    flock.timeLimit = 45.0f;
    flock.centre = Point(1, 2, 3);  // not stored
    expectStoredContents("flock", flock, [](Enc e) {
        // The zero reference stands for the absent template, and the ownership value after it is 0
        // as well. The version comes first, then the node part, then the flock's own fields.
        return Bytes(e).u32(103).raw(nodePart(e, "swarm")).ref(0).raw(flockFields(e, 0, 7, 9, 2, 0, 45)).str();
    });
}

TEST_F(GameStoreTest, FlockRoundTripWithTemplateAndCreatures) {
    std::unique_ptr<KVFlock> flock(flockOf(3));
    flock->spawn(0.0f);
    flock->reset(0.0f);
    flock->timeLimit = 30.0f;
    // Spawned creatures share their template's geometry, which a stored object owns: the copy's
    // creatures and template are objects of their own.
    std::unique_ptr<KVFlock> stored(static_cast<KVFlock*>(flock->copy()));
    for (Enc e : kEncodings) {
        KVFlock fresh;
        expectRoundTrip(*stored, fresh, e);
        EXPECT_EQ(fresh.childCount(), 3u);
        // ASSERT and not EXPECT, since the spawn further down needs the template.
        ASSERT_NE(fresh.boidTemplate, nullptr);
        EXPECT_NE(fresh.ownsTemplate, 0);
        // The weights are working memory of a spawned flock and are not part of the record, so a
        // restored flock has none until it spawns.
        EXPECT_EQ(fresh.weights, nullptr);
        ASSERT_NE(gametest::boidOf(fresh.childAt(2)), nullptr);
        // The restored flock spawns from its restored template.
        fresh.spawn(1.0f);
        // The spawn replaced the three restored creatures with three new ones; had it added to
        // them, there would be six.
        EXPECT_EQ(fresh.childCount(), 3u);
        // Stored as they are, shared geometry is refused rather than owned twice.
        KVFlock sharing;
        bool threw = false;
        try {
            // This saves the original flock and not its copy, so several creatures and the
            // template name the same geometry. Saving works; it is the restore that throws.
            restoreInto(e, save(e, *flock), sharing);
        } catch (const RWxmsg&) {
            threw = true;
        }
        EXPECT_TRUE(threw) << encName(e);
    }
}

// Each version added fields at the end: 101 the two height limits, 102 the game flag, 103 the time
// limit. A field that a record is too old to have must come out as its default.
TEST_F(GameStoreTest, FlockOlderVersionsTakeDefaults) {
    struct Case {
        std::uint32_t version;
        std::int32_t wantGame;
        float wantMaxY, wantLimit;
    } cases[] = {{100, 1, 0, 0}, {101, 1, 9, 0}, {102, 0, 9, 0}, {103, 0, 9, 45}};
    for (Enc e : kEncodings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << encName(e) << " version " << c.version);
            Bytes b(e);
            b.u32(c.version).raw(nodePart(e, "old")).ref(0).i32(0).i32(5).f32(0.25f).f32(3.0f).f32(4.0f);
            // The conditions build up, so a version 102 record holds the height limits and the
            // flag but ends before the time limit.
            if (c.version >= 101) b.f32(9.0f).f32(2.0f);
            if (c.version >= 102) b.i32(0);
            if (c.version >= 103) b.f32(45.0f);
            KVFlock flock;
            // Both fields are set to values that are not their defaults, to show that the restore
            // writes the default and does not just leave the field alone. A version 100 record
            // must turn this 0 into 1 and the 99 below into 0.
            flock.gameFlag = 0;
            flock.timeLimit = 99.0f;
            ASSERT_TRUE(restoreInto(e, outerRecord(e, 0x47D, b.str()), flock));
            EXPECT_EQ(flock.name, KitString("old"));
            EXPECT_EQ(flock.boidCount, 5);
            EXPECT_FLOAT_EQ(flock.speed, 4.0f);
            EXPECT_EQ(flock.gameFlag, c.wantGame);
            EXPECT_FLOAT_EQ(flock.maxY, c.wantMaxY);
            EXPECT_FLOAT_EQ(flock.timeLimit, c.wantLimit);
        }
    }
}

// The count decides how much a spawn allocates, so it has to be checked while reading. The limit
// itself is allowed and one more is refused.
TEST_F(GameStoreTest, FlockRefusesNewerVersionsAndHostileCounts) {
    struct Case {
        const char* what;
        std::uint32_t version;
        std::int32_t count;
        bool good;
    } cases[] = {{"newer version", 104, 5, false},
                 {"negative count", 103, -1, false},
                 {"count above the limit", 103, KVFlock::kMaxBoids + 1, false},
                 {"huge count", 103, 0x7FFFFFFF, false},
                 {"largest count", 103, KVFlock::kMaxBoids, true}};
    for (Enc e : kEncodings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << encName(e) << ", " << c.what);
            const std::string b = Bytes(e).u32(c.version).raw(nodePart(e, "bad")).ref(0).raw(flockFields(e, 0, c.count, 1, 1, 1, 1)).str();
            KVFlock flock;
            EXPECT_EQ(restoreInto(e, outerRecord(e, 0x47D, b), flock), c.good);
            if (c.version > 103) {
                // The version is checked before the node part is read, so even the name stays
                // empty. With a bad count the version is good and reading gets further, which is
                // why the name is tested for this case only.
                EXPECT_EQ(flock.name, KitString(""));  // nothing read
            }
            // A refused count must not stay behind in the object, because the flock can still be
            // spawned after a failed restore. Together with the upper check below this keeps it
            // between 0 and the limit.
            if (!c.good) {
                EXPECT_GE(flock.boidCount, 0);
            }
            EXPECT_LE(flock.boidCount, KVFlock::kMaxBoids);
            if (c.good) {
                // The largest flock spawns within its checked allocation.
                flock.setTemplate(triangleObject("t", 1.0f), 1);
                flock.spawn(0.0f);
                EXPECT_EQ(flock.childCount(), static_cast<std::size_t>(KVFlock::kMaxBoids));
                EXPECT_EQ(flock.weightCapacity(), static_cast<std::size_t>(KVFlock::kMaxBoids));
            }
        }
    }
}

TEST_F(GameStoreTest, FlockTemplateReferences) {
    for (Enc e : kEncodings) {
        SCOPED_TRACE(encName(e));
        // A template of another class fails the restore.
        {
            // Class 0x465 is a plain node, while the flock needs an object with class 0x467 or one
            // derived from it. The ownership value is 1, so a template kept by mistake would also
            // be destroyed by the flock.
            const std::string b = Bytes(e).u32(103).raw(nodePart(e, "f")).record(0x465, nodePart(e, "node")).raw(flockFields(e, 1, 1, 0, 0, 1, 0)).str();
            KVFlock flock;
            bool threw = false;
            try {
                restoreInto(e, outerRecord(e, 0x47D, b), flock);
            } catch (const RWxmsg&) {
                threw = true;
            }
            EXPECT_TRUE(threw);
            EXPECT_EQ(flock.boidTemplate, nullptr);
        }
        // A template that is one of the flock's own creatures is not kept: a spawn would destroy
        // it with the old creatures. Index 1 is the flock, 2 its children list, 3 the creature.
        for (std::int32_t owns : {0, 1}) {
            // Both ownership values are tried, because the creature is destroyed along with the
            // flock's children whether or not the flock also claims it as its template.
            SCOPED_TRACE(owns);
            Bytes creature(e);
            creature.u32(100).raw(Bytes(e).u32(102).kstr("c").ref(0).ref(1).u32(3).record(0x8028, Bytes(e).u32(0).str()).f32(-1).str());
            std::unique_ptr<KVObject> plain(new KVObject("c"));
            // A real object is saved to get the creature's contents, so this test does not have to
            // repeat the object layout by hand.
            const std::string objectContents = partOf(e, *plain);
            Bytes node(e);
            node.u32(102).kstr("f").ref(0).ref(0).u32(3);
            // The list record starts with its number of entries, here 1, followed by the creature
            // as a complete record. Objects are numbered in the order they appear, which gives
            // flock 1, list 2 and creature 3.
            node.record(0x8028, Bytes(e).u32(1).record(0x467, objectContents).str());
            node.f32(-1);
            // The reference to 3 names the creature that the children list has just defined.
            const std::string b = Bytes(e).u32(103).raw(node.str()).ref(3).raw(flockFields(e, owns, 1, 0, 0, 1, 0)).str();
            KVFlock flock;
            // Either outcome of the restore is accepted. What counts is the state it leaves: one
            // child and no template.
            try {
                restoreInto(e, outerRecord(e, 0x47D, b), flock);
            } catch (const RWxmsg&) {
            }
            ASSERT_EQ(flock.childCount(), 1u);
            EXPECT_EQ(flock.boidTemplate, nullptr);
            flock.spawn(0.0f);  // nothing to clone, nothing freed twice
        }
    }
}

// ---- controllers ------------------------------------------------------------------------------

TEST_F(GameStoreTest, BoidControllerRoundTripAndVersions) {
    KVBoidController b(3.0f);
    // The values differ from one another as far as possible, so two fields stored in the wrong
    // order show up in the byte comparison below.
    b.heading = Point(0, 0, -1);
    b.force = Point(1, 2, 3);
    b.alignment = Point(4, 5, 6);
    b.neighbourCount = 7;
    b.speed = 8;
    b.attitude = Point(0.1f, 0.2f, 0.3f);
    b.roll = 0.4f;
    b.cruiseSpeed = 9;
    b.climbDrag = 0.01f;
    b.boostGain = 0.5f;
    b.target = Point(10, 11, 12);
    b.position.value = Point(13, 14, 15);
    KVTransformController plain;
    plain.position.value = Point(13, 14, 15);
    // The 92 bytes are 4 for the version and 88 for 22 values of 4 bytes: four points with 12
    // values, the neighbour count, and nine more numbers, three of them the attitude.
    EXPECT_EQ(b.storedSize(), plain.storedSize() + 92);
    expectStoredContents("boid", b, [&](Enc e) {
        // The 0.02 in this sequence is the pitch step, which is not set above and so keeps the
        // default of a new controller.
        return Bytes(e).u32(100).raw(partOf(e, plain)).f32(0).f32(0).f32(-1).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6)
            .i32(7).f32(8).f32(0.1f).f32(0.2f).f32(0.3f).f32(0.4f).f32(0.02f).f32(9).f32(0.01f).f32(0.5f)
            .f32(10).f32(11).f32(12).str();
    });
    for (Enc e : kEncodings) {
        KVBoidController fresh;
        expectRoundTrip(b, fresh, e);
        EXPECT_EQ(fresh.neighbourCount, 7);
    }
    // Version 101: the stream form reads on, the file form stops after the version.
    for (Enc e : kEncodings) {
        SCOPED_TRACE(encName(e));
        std::string contents = partOf(e, b);
        // The version leads the contents with its low byte first, so changing byte 0 alone turns
        // 100 into 101 and leaves the rest valid.
        contents[0] = 101;
        KVBoidController fresh;
        const bool good = restoreInto(e, outerRecord(e, 0x47E, contents), fresh);
        EXPECT_EQ(good, e == Enc::Stream);
        // A refused record must leave the count at 0, which shows that the file form gave up
        // before it reached the controller's own fields.
        EXPECT_EQ(fresh.neighbourCount, e == Enc::Stream ? 7 : 0);
    }
}

TEST_F(GameStoreTest, RocketControllerStoresItsSpeedOnly) {
    Matrix launch;
    launch.setTranslation(Point(5, 6, 7));
    KVRocketController rc(&launch, 12.5f, 3.0f);
    KVTransformController plain;
    // A rocket controller starts at the origin of its launch frame, so the plain controller is
    // given the same position for its part to match byte for byte.
    plain.position.value = Point(0, 0, 0);
    expectStoredContents("rocket controller", rc, [&](Enc e) { return Bytes(e).u32(100).raw(partOf(e, plain)).f32(12.5f).str(); });
    for (Enc e : kEncodings) {
        KVRocketController fresh;
        expectRoundTrip(rc, fresh, e);
        EXPECT_FLOAT_EQ(fresh.speed, 12.5f);
        EXPECT_FLOAT_EQ(fresh.launchMatrix.m[12], 0.0f);  // not stored
        // Unlike the boid controller, this class refuses version 101 in both encodings, and the
        // speed keeps its initial 0.
        std::string contents = partOf(e, rc);
        contents[0] = 101;
        KVRocketController other;
        EXPECT_FALSE(restoreInto(e, outerRecord(e, 0x48A, contents), other)) << encName(e);
        EXPECT_FLOAT_EQ(other.speed, 0.0f);
    }
}

TEST_F(GameStoreTest, TimerBarStoresTheControllerPartOnly) {
    KVTimerBarController bar;
    // Duration and start are set so that the bar differs from a new one, yet its record must still
    // equal that of a plain controller behind a version.
    bar.setDuration(30);
    bar.start(10);
    KVTransformController plain;
    // The 4 extra bytes are the version alone.
    EXPECT_EQ(bar.storedSize(), plain.storedSize() + 4);
    expectStoredContents("timer bar", bar, [&](Enc e) { return Bytes(e).u32(100).raw(partOf(e, plain)).str(); });
    for (Enc e : kEncodings) {
        SCOPED_TRACE(encName(e));
        // Any version is read the same way; duration and end time are not stored.
        std::string contents = partOf(e, bar);
        // Low byte 7 and next byte 3 make version 7 + 3 * 256 = 775, far from the 100 that is
        // normally written.
        contents[0] = 7;
        contents[1] = 3;
        KVTimerBarController fresh;
        EXPECT_TRUE(restoreInto(e, outerRecord(e, 0x48B, contents), fresh));
        EXPECT_FLOAT_EQ(fresh.endTime, 0.0f);
        EXPECT_FLOAT_EQ(fresh.getDuration(), 0.0f);
    }
}

// ---- objects ----------------------------------------------------------------------------------

TEST_F(GameStoreTest, RocketVersionsAndExplosionTemplate) {
    KVRocket rocket(KitString("shot"), nullptr, 35.0f, 4.0f);
    // Name and end time are the same as the rocket's, so the object part of both records is
    // identical and can serve as the expected bytes.
    KVObject plain("shot", nullptr, 4.0f);
    for (Enc e : kEncodings) {
        SCOPED_TRACE(encName(e));
        const std::string objectPart = partOf(e, plain);
        EXPECT_EQ(partOf(e, rocket), Bytes(e).u32(102).raw(objectPart).f32(35.0f).ref(0).str());
        // The tail is what follows the object part. Version 100 has speed and a separate end time,
        // 101 only the speed, 102 the speed and a template. The object part already carries an end
        // time of 4, so the 8 in the first case shows that the later value wins.
        struct Case {
            std::uint32_t version;
            std::string tail;
            bool good;
            float wantEnd;
        } cases[] = {
            {100, Bytes(e).f32(35.0f).f32(8.0f).str(), true, 8.0f},  // a stored end time
            {101, Bytes(e).f32(35.0f).str(), true, 4.0f},
            {102, Bytes(e).f32(35.0f).record(0x467, partOf(e, KVObject("boom"))).str(), true, 4.0f},
            {99, Bytes(e).f32(35.0f).str(), false, 10.0f},
            {103, Bytes(e).f32(35.0f).str(), false, 10.0f},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.version);
            KVRocket fresh;
            const std::string contents = Bytes(e).u32(c.version).raw(objectPart).raw(c.tail).str();
            EXPECT_EQ(restoreInto(e, outerRecord(e, 0x489, contents), fresh), c.good);
            EXPECT_FLOAT_EQ(fresh.endTime, c.wantEnd);
            // A refused version leaves the rocket with the defaults of 20 for speed and 10 for end
            // time, so neither the 35 of the tail nor the 4 of the object part was taken over.
            EXPECT_FLOAT_EQ(fresh.speed, c.good ? 35.0f : 20.0f);
            EXPECT_EQ(fresh.explosionTemplate != nullptr, c.version == 102);
            if (fresh.explosionTemplate) {
                EXPECT_EQ(fresh.explosionTemplate->name, KitString("boom"));
            }
        }
    }
    rocket.explosionTemplate = triangleObject("boom", 1.0f);
    for (Enc e : kEncodings) {
        KVRocket fresh;
        expectRoundTrip(rocket, fresh, e);
        ASSERT_NE(fresh.explosionTemplate, nullptr);
        // A restored rocket owns the template it has read and destroys it, whereas a clone only
        // borrows the one of its original.
        EXPECT_TRUE(fresh.ownsExplosionTemplate());
    }
}

TEST_F(GameStoreTest, TwoRocketsCannotOwnOneExplosionTemplate) {
    // Two rockets under one node, the second naming the first one's explosion template again:
    // both would destroy it, so the restore fails instead.
    for (Enc e : kEncodings) {
        SCOPED_TRACE(encName(e));
        KVNode holder("holder");
        KVRocket* first = new KVRocket(KitString("a"), nullptr, 20, 10);
        first->explosionTemplate = new KVObject("boom");
        KVRocket* second = new KVRocket(KitString("b"), nullptr, 20, 10);
        second->explosionTemplate = first->explosionTemplate;
        holder.addChild(first);
        holder.addChild(second);
        // Saving two rockets with one template succeeds; the refusal comes when the bytes are
        // read.
        const std::string bytes = save(e, holder);
        second->explosionTemplate = nullptr;  // the original holder frees it once
        // Declared outside the try block, so whatever part of the tree was read before the
        // exception is still destroyed at the end of the round.
        KVNode fresh;
        bool threw = false;
        try {
            restoreInto(e, bytes, fresh);
        } catch (const RWxmsg&) {
            threw = true;
        }
        EXPECT_TRUE(threw);
    }
}

TEST_F(GameStoreTest, SeaObjectBytesVersionsAndCopy) {
    KVSeaObject sea("water");
    sea.currentFog = 0;
    sea.fogAbove = 0;
    sea.fogBelow = 1;
    KVObject plain("water");
    // The 16 bytes are 4 for the version and 12 for three fog values of 4 bytes.
    EXPECT_EQ(sea.storedSize(), plain.storedSize() + 16);
    expectStoredContents("sea", sea, [&](Enc e) { return Bytes(e).u32(100).raw(partOf(e, plain)).i32(0).i32(0).i32(1).str(); });
    for (Enc e : kEncodings) {
        SCOPED_TRACE(encName(e));
        KVSeaObject fresh;
        expectRoundTrip(sea, fresh, e);
        EXPECT_EQ(fresh.currentFog, 0);
        EXPECT_EQ(fresh.fogBelow, 1);
        std::string contents = partOf(e, sea);
        // The version is checked first, so a record marked 101 leaves the name empty and the fog
        // values at -1.
        contents[0] = 101;
        KVSeaObject newer;
        EXPECT_FALSE(restoreInto(e, outerRecord(e, 0x487, contents), newer));
        EXPECT_EQ(newer.name, KitString(""));
        EXPECT_EQ(newer.fogBelow, -1);
    }
    std::unique_ptr<KVSeaObject> copy(static_cast<KVSeaObject*>(sea.copy()));
    EXPECT_EQ(copy->classId(), KVSeaObject::kClassId);
    EXPECT_EQ(copy->name, KitString("water"));
    EXPECT_EQ(copy->fogAbove, 0);
    EXPECT_EQ(copy->fogBelow, 1);
    EXPECT_EQ(copy->visibility.interpolate, 0);
    // The clone is a plain object and must not be cast to the sea class, while copy() above keeps
    // the full class.
    std::unique_ptr<KVNode> clone(sea.clone());
    EXPECT_EQ(clone->classId(), KVObject::kClassId);  // a clone has no fog switch
}

}  // namespace

namespace {

// An object heading a chain `levels` high.
KVObject* tower(std::size_t levels) {
    // The top object counts as the first level, so the loop adds levels - 1 nodes, each below the
    // last: 3 levels are the object and two nodes. The result is at least one level high, even for
    // 0, and is handed to the caller.
    KVObject* top = triangleObject("top", 1.0f);
    KVNode* at = top;
    for (std::size_t i = 1; i < levels; ++i) {
        auto* n = new KVNode("storey");
        at->addChild(n);
        at = n;
    }
    return top;
}

}  // namespace

// A flock hangs clones of its template one level below itself and a rocket places clones of its
// explosion in the tree: both templates count towards the height a restore may build.
TEST_F(GameStoreTest, TemplatesCountTowardsTheTreeHeight) {
    const std::size_t most = KVNode::kMaxTreeHeight;
    for (Enc e : kEncodings) {
        // One level is added for the place of the template below its holder. A template of most -
        // 1 levels therefore just reaches the limit, and one of most levels goes one past it.
        for (std::size_t levels : {most - 1, most}) {
            SCOPED_TRACE(std::string(encName(e)) + ", a template " + std::to_string(levels) + " high");
            const bool fits = levels < most;
            std::unique_ptr<KVFlock> flock(flockOf(3));
            flock->setTemplate(tower(levels), 1);
            KVFlock freshFlock;
            KVRocket rocket;
            rocket.explosionTemplate = tower(levels);
            KVRocket freshRocket;
            // Flock and rocket go through the same steps. Neither has been spawned or launched, so
            // the height comes from the template alone.
            for (auto [stored, fresh] : {std::pair<RWCollectable*, KVNode*>{flock.get(), &freshFlock},
                                         std::pair<RWCollectable*, KVNode*>{&rocket, &freshRocket}}) {
                // Stays false when the restore throws, so an exception and a quiet failure both
                // count as refused. Only the kit's internal error is caught; another exception
                // would fail the test.
                bool read = false;
                try {
                    read = restoreInto(e, save(e, *stored), *fresh);
                } catch (const RWInternalErr&) {
                }
                EXPECT_EQ(read, fits);
                if (fits) {
                    // The template has most - 1 levels and its holder adds one, so the height
                    // recorded by the restore is exactly the limit.
                    EXPECT_EQ(fresh->restoredHeight(), most);
                }
            }
        }
    }
}

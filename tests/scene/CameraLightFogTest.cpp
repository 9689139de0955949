/*
 * Checks how cameras, lights and fog are stored, restored, copied and scaled. Expected contents
 * are put together field by field with Bytes and compared with what save writes, in both the
 * Stream and the File encoding. Records go back through restoreInto, either as saved or built by
 * hand with another version number. The scene classes are registered once, before the first test
 * of the suite. The tests also fix where the classes differ: in what clone returns and in how
 * strictly a version is checked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "SceneTestUtil.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVFog.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/SceneClasses.h"

using namespace scenetest;

namespace {
// Registration is done per suite rather than per test; the objects themselves are made anew in
// each test, so no state passes between them.
class CameraLightFogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerSceneClasses(); }
};

}  // namespace

TEST_F(CameraLightFogTest, StoredBytesOfDefaultAndFilledRecords) {
    // The expected contents are a function and not a string because the same fields give different
    // bytes in each encoding.
    struct Case {
        const char* what;
        std::function<RWCollectable*()> make;
        std::function<std::string(Enc)> expected;
    };
    const Case cases[] = {
        {"default camera", [] { return new KVCamera; },
         [](Enc e) { return Bytes(e).u32(100).raw(nodePart(e, "")).f32(45).f32(3).f32(30).str(); }},
        {"default light", [] { return new KVLight; },
         [](Enc e) {
             Bytes b(e);
             b.u32(100).raw(nodePart(e, "")).i32(0).i32(1);
             // The colour is a record of its own inside the light, with its own version. A colour
             // without keys stores a null reference where the key list would be.
             b.record(0x047B, Bytes(e).u32(100).f32(1).f32(1).f32(1).ref(0).str());
             // The light's own fields end with the spot cutoff, 1.3 by default, and the three
             // coordinates of its position.
             return b.f32(1.3f).f32(0).f32(0).f32(0).str();
         }},
        {"spot light with colour keys",
         [] {
             KVLight* light = new KVLight("lamp", nullptr, KVLight::kSpot);
             light->glLight = 0x4001;  // not stored
             light->lightFlag = 0;
             light->spotCutoff = 20;
             light->position = Point(1, 2, 3);
             light->colour.value = Point(0.5f, 0.25f, 1);
             // A key is a colour and its time. The time is stored last, so this one becomes 1, 0,
             // 0 and then 0.
             light->colour.addKey(Point(1, 0, 0), 0);
             light->colour.addKey(Point(0, 1, 0), 2);
             return light;
         },
         [](Enc e) {
             // Built from the inside out: the key records go into the list, the list into the
             // colour and the colour into the light. The list starts with its number of keys.
             Bytes keys(e);
             keys.u32(2);
             keys.record(0x0474, Bytes(e).u32(100).f32(1).f32(0).f32(0).f32(0).str());
             keys.record(0x0474, Bytes(e).u32(100).f32(0).f32(1).f32(0).f32(2).str());
             Bytes colour(e);
             colour.u32(100).f32(0.5f).f32(0.25f).f32(1).record(0x804A, keys.str());
             Bytes b(e);
             // After the node part come the kind, here 2 for a spot light, and then lightFlag.
             b.u32(100).raw(nodePart(e, "lamp")).i32(2).i32(0).record(0x047B, colour.str());
             return b.f32(20).f32(1).f32(2).f32(3).str();
         }},
        {"default fog", [] { return new KVFog; },
         [](Enc e) { return Bytes(e).u32(100).kstr("").i32(0).f32(1).f32(1).f32(1).f32(0).f32(1000).str(); }},
    };
    for (const Case& c : cases) {
        // make returns a new object, and the pointer frees it at the end of each round.
        std::unique_ptr<RWCollectable> object(c.make());
        expectStoredContents(c.what, *object, c.expected);
    }
}

// Only the z factor counts: (5, 5, 1) leaves the default distances of 3 and 30 alone. A factor of
// 0.1 would bring the near distance to 0.3, so it is held at 1, while the far distance becomes 3.
// A factor of 2 gives 6 and 60.
TEST_F(CameraLightFogTest, CameraScaleKeepsTheNearDistanceAtLeastOne) {
    struct Case {
        Point s;
        float nearDistance, farDistance;
    };
    const Case cases[] = {{Point(1, 1, 0.1f), 1.0f, 3.0f}, {Point(1, 1, 2), 6.0f, 60.0f}, {Point(5, 5, 1), 3.0f, 30.0f}};
    for (const Case& c : cases) {
        KVCamera cam;
        cam.scale(c.s);
        EXPECT_FLOAT_EQ(cam.nearDistance, c.nearDistance);
        EXPECT_FLOAT_EQ(cam.farDistance, c.farDistance);
    }
}

TEST_F(CameraLightFogTest, CameraCloneAndCopyStayCameras) {
    KVCamera cam("eye");
    cam.fieldOfView = 60;
    cam.nearDistance = 2;
    cam.farDistance = 900;
    cam.addChild(new KVCamera("child"));
    std::unique_ptr<KVNode> c(cam.clone());
    // The class is asserted before the cast below, which is valid only if the clone really is a
    // camera.
    ASSERT_EQ(c->classId(), KVCamera::kClassId);
    auto* cc = static_cast<KVCamera*>(c.get());
    EXPECT_FLOAT_EQ(cc->fieldOfView, 60);
    EXPECT_FLOAT_EQ(cc->farDistance, 900);
    ASSERT_EQ(cc->childCount(), 1u);
    // The cloned child must point to the clone; a parent pointer still aimed at cam would dangle
    // once cam is gone.
    EXPECT_EQ(cc->childAt(0)->parent, cc);
    std::unique_ptr<KVCamera> copied(static_cast<KVCamera*>(cam.copy()));
    EXPECT_FLOAT_EQ(copied->nearDistance, 2);
    EXPECT_EQ(copied->name, "eye");
}

TEST_F(CameraLightFogTest, CameraStoredFormAnyVersion) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        KVCamera cam("cam");
        cam.fieldOfView = 45;
        cam.nearDistance = 13.89f;
        cam.farDistance = 2430.56f;
        const std::string record = save(e, cam);
        Bytes expected(e);
        expected.u32(100).raw(nodePart(e, "cam")).f32(45).f32(13.89f).f32(2430.56f);
        EXPECT_EQ(contentsOf(e, record), expected.str());
        // recordSize gives the length of the binary record, so it is compared for the File
        // encoding only.
        if (e == Enc::File) {
            EXPECT_EQ(cam.recordSize(), record.size());
        }

        // The camera's version is read but not tested.
        Bytes other(e);
        // Version 250 is far from the 100 that save writes, yet the fields after it are read as
        // usual. Fog refuses such a record.
        other.u32(250).raw(nodePart(e, "old")).f32(30).f32(1).f32(10);
        KVCamera back;
        ASSERT_TRUE(restoreInto(e, outerRecord(e, KVCamera::kClassId, other.str()), back));
        EXPECT_EQ(back.name, "old");
        EXPECT_FLOAT_EQ(back.fieldOfView, 30);
        EXPECT_FLOAT_EQ(back.farDistance, 10);
    }
}

TEST_F(CameraLightFogTest, LightStoredFormAndDefaults) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        KVLight light("lamp", nullptr, KVLight::kSpot);
        // Set to something other than -1, so that the -1 found after the restore shows that the
        // value was not carried over.
        light.glLight = 0x4001;
        light.lightFlag = 0;
        light.spotCutoff = 20;
        light.position = Point(1, 2, 3);
        light.colour.value = Point(0.5f, 0.25f, 1);
        light.colour.addKey(Point(1, 0, 0), 0);
        light.colour.addKey(Point(0, 1, 0), 2);
        const std::string record = save(e, light);
        if (e == Enc::File) {
            EXPECT_EQ(light.recordSize(), record.size());
        }

        std::unique_ptr<KVLight> back(new KVLight);
        ASSERT_TRUE(restoreInto(e, record, *back));
        EXPECT_EQ(back->glLight, -1);
        EXPECT_EQ(back->kind, KVLight::kSpot);
        EXPECT_EQ(back->lightFlag, 0);
        EXPECT_FLOAT_EQ(back->spotCutoff, 20);
        EXPECT_EQ(back->position, Point(1, 2, 3));
        EXPECT_EQ(back->colour.value, Point(0.5f, 0.25f, 1));
        EXPECT_EQ(back->colour.keyCount(), 2u);

        // update evaluates the colour (looping) before the node part.
        back->update(3.0f, Matrix());
        // The keys lie at times 0 and 2, so time 3 wraps round to 1, halfway from (1, 0, 0) to (0,
        // 1, 0). Green moves from the stored 0.25 to 0.5, which shows that the keys were
        // evaluated.
        EXPECT_FLOAT_EQ(back->colour.value.x, 0.5f);
        EXPECT_FLOAT_EQ(back->colour.value.y, 0.5f);
    }
}

// copy gives a full light with its own keys, while clone gives only a KVNode, unlike a camera's
// clone. Code that needs the light's fields in the duplicate has to use copy.
TEST_F(CameraLightFogTest, LightCopyOwnsItsKeysAndCloneIsAPlainNode) {
    KVLight light("lamp", nullptr, 1);
    light.colour.addKey(Point(1, 0, 0), 0);
    light.colour.addKey(Point(0, 1, 0), 1);
    std::unique_ptr<KVLight> copied(static_cast<KVLight*>(light.copy()));
    // Cleared after the copy was made: if both lights shared one key list, the copy's count would
    // drop to 0 as well.
    light.colour.clearKeys();
    EXPECT_EQ(copied->colour.keyCount(), 2u);
    EXPECT_EQ(copied->kind, 1);
    std::unique_ptr<KVNode> cloned(light.clone());
    EXPECT_EQ(cloned->classId(), KVNode::kClassId);
    copied->rewind();
    EXPECT_EQ(copied->colour.keyCount(), 2u);
}

TEST_F(CameraLightFogTest, FogStoredFormAndVersions) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        KVFog fog("mist");
        fog.mode = 2;
        fog.colour = Point(0.5f, 0.5f, 0.75f);
        fog.start = 0.01f;
        fog.end = 500;
        const std::string record = save(e, fog);
        // Version, mode, three colour parts, start and end take 4 bytes each, 28 in all. The name
        // takes the other 8, which is 4 more than its characters.
        EXPECT_EQ(fog.storedSize(), 36u);
        Bytes expected(e);
        expected.u32(100).kstr("mist").i32(2).f32(0.5f).f32(0.5f).f32(0.75f).f32(0.01f).f32(500);
        EXPECT_EQ(contentsOf(e, record), expected.str());
        KVFog back;
        ASSERT_TRUE(restoreInto(e, record, back));
        EXPECT_EQ(back.name, "mist");
        EXPECT_EQ(back.mode, 2);
        EXPECT_FLOAT_EQ(back.end, 500);

        // One version above the known 100. The read has to stop before it assigns a field, so
        // every default checked below must still be there.
        Bytes newer(e);
        newer.u32(101).kstr("x").i32(1).f32(0).f32(0).f32(0).f32(5).f32(6);
        KVFog untouched;
        EXPECT_FALSE(restoreInto(e, outerRecord(e, KVFog::kClassId, newer.str()), untouched));
        EXPECT_EQ(untouched.name, "");
        EXPECT_EQ(untouched.mode, 0);
        EXPECT_EQ(untouched.colour, Point(1, 1, 1));
        EXPECT_FLOAT_EQ(untouched.start, 0);
        EXPECT_FLOAT_EQ(untouched.end, 1000);
    }
    KVFog fog;
    fog.start = 2;
    fog.scale(Point(9, 9, 0.5f));
    // Both distances follow the z factor alone: 2 becomes 1 and the default end of 1000 becomes
    // 500. The factors of 9 have no effect.
    EXPECT_FLOAT_EQ(fog.start, 1);
    EXPECT_FLOAT_EQ(fog.end, 500);
}

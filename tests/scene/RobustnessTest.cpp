// Damaged records (cut short at every byte, or with one byte changed): a cut record fails, a changed
// byte fails, is refused with one of the kit's exceptions, or reads as an object that saves and
// reads back as itself (restoreDamaged); never a crash, an out-of-bounds access or a leak.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "SceneTestUtil.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVFog.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/SceneClasses.h"

using namespace scenetest;

namespace {

// Registration runs once for the whole suite, before its first test, so each restore below already
// finds the scene classes registered.
class RobustnessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerSceneClasses(); }
};

// Positions take three floats per vertex, so index 3 is the x of vertex 1 and index 7 the y of
// vertex 2. Different scales and times make the frames of one animation distinguishable from each
// other.
KVMesh* triangle(float scale, float time) {
    KVMesh* m = new KVMesh;
    m->allocate(3, true);
    m->positions[3] = scale;
    m->positions[7] = scale;
    m->time = time;
    return m;
}

// Fills as many kinds of content as one object can hold (animation frames, faces, normals, texture
// coordinates, material, visibility keys, a child), so that damage at successive bytes reaches the
// reading code of each. The caller owns the result.
KVObject* sampleObject(int blend) {
    KVObject* o = new KVObject("obj");
    o->vertexCount = 3;
    KVAnimatedMesh* a = new KVAnimatedMesh;
    a->frames.insert(triangle(1, 0));
    a->frames.insert(triangle(2, 1));
    o->animations.insert(a);
    // The current animation is the same object that the animations list holds, not a second one,
    // so the record has to bring back a shared object.
    o->animation = a;
    o->blendFrames = blend;
    o->faces = new RWOrdered;
    for (int i = 0; i < 2; ++i) {
        KVFace* f = new KVFace;
        // The indices set here stay inside the object's counts: vertex 2 of 3, normal 0 of 1,
        // texture coordinate 1 of 2.
        f->vertexA = 0, f->vertexB = 1, f->vertexC = 2, f->normalA = 0, f->texCoordB = 1;
        o->faces->insert(f);
    }
    o->normalCount = 1;
    o->normals = new float[3]{0, 0, 1};
    // A count and its array must agree: one normal takes 3 floats, two texture coordinates take 2
    // floats each, so 4.
    o->texCoordCount = 2;
    o->texCoords = new float[4]{0, 0, 1, 1};
    o->material = new KVMaterial;
    o->visibility.addKey(1, 0);
    o->visibility.addKey(0, 2);
    KVObject* child = new KVObject("child");
    // The child has a mesh of its own and no animation, the other way an object can get its
    // geometry.
    child->mesh = triangle(4, 0);
    child->vertexCount = 3;
    o->addChild(child);
    o->evaluateMesh(0);
    return o;
}

// Runs the calls that work with restored counts, indices and frames. Nothing is compared: a value
// that the restore should have turned away shows up as a crash or a bad access in here. The cast
// holds because the test's factory makes nothing but KVObject.
void exerciseObject(RWCollectable& c) {
    KVObject& o = static_cast<KVObject&>(c);
    o.reset(0.0f);
    o.update(0.5f, Matrix());
    o.selectAnimation(0);
    o.evaluateMesh(1.5f);
    o.hitFaces(Point(0, 0, 0), 1.0f);
    o.scale(Point(1, 1, 1));
    o.translate(Point(0, 0, 0));
    // The clone and the copy are destroyed at the end of this function while the original still
    // lives, so a part that two of them both owned would be freed twice.
    std::unique_ptr<KVNode> clone(o.clone());
    clone->update(0.25f, Matrix());
    std::unique_ptr<RWCollectable> copy(o.copy());
}

}  // namespace

// A layout version that a class does not read fails the restore and reads nothing behind it: the
// object keeps what its constructor gave it. Cameras and lights read every version.
TEST_F(RobustnessTest, UnknownLayoutVersionsFailTheRestore) {
    // One refused version: make gives a fresh target, and check looks at its state after the
    // failed restore.
    struct Case {
        std::uint32_t version;
        std::function<RWCollectable*()> make;
        std::function<void(RWCollectable&)> check;
    };
    // The time of 7 marks the mesh. The filler behind the version consists of integer ones, which
    // read as a float are almost 0, so a restore that read on could not leave 7 there.
    auto mesh = [] {
        KVMesh* m = new KVMesh;
        m->time = 7.0f;
        return m;
    };
    auto meshKept = [](RWCollectable& c) {
        EXPECT_FLOAT_EQ(static_cast<KVMesh&>(c).time, 7.0f);
        EXPECT_EQ(static_cast<KVMesh&>(c).vertexCount, 0);
    };
    // The animation starts with one frame and the check wants none, so here the failed restore has
    // to drop what was added after construction.
    auto animation = [] {
        KVAnimatedMesh* a = new KVAnimatedMesh;
        a->frames.insert(new KVMesh);
        return a;
    };
    auto animationEmpty = [](RWCollectable& c) { EXPECT_EQ(static_cast<KVAnimatedMesh&>(c).frameCount(), 0u); };
    auto material = [] { return new KVMaterial; };
    auto materialKept = [](RWCollectable& c) {
        EXPECT_EQ(static_cast<KVMaterial&>(c).diffuse, Point(0.8f, 0.8f, 0.8f));
        EXPECT_EQ(static_cast<KVMaterial&>(c).twoSided, 0);
    };
    auto texture = [] { return new KVOpenGLTexture; };
    auto textureKept = [](RWCollectable& c) {
        EXPECT_EQ(static_cast<KVOpenGLTexture&>(c).width, 0);
        EXPECT_EQ(static_cast<KVOpenGLTexture&>(c).pixels, nullptr);
    };
    auto sequence = [] { return new KVOpenGLAnimatedTexture; };
    auto sequenceKept = [](RWCollectable& c) {
        EXPECT_EQ(static_cast<KVOpenGLAnimatedTexture&>(c).frameCount(), 0);
        EXPECT_FLOAT_EQ(static_cast<KVOpenGLAnimatedTexture&>(c).frameDuration, 0.0f);
    };
    auto fog = [] { return new KVFog; };
    auto fogKept = [](RWCollectable& c) {
        EXPECT_EQ(static_cast<KVFog&>(c).mode, 0);
        EXPECT_FLOAT_EQ(static_cast<KVFog&>(c).end, 1000.0f);
    };
    // All of these versions must be refused. For the texture that includes 105, which lies between
    // the two others, 99 and 112.
    const Case cases[] = {
        {99, mesh, meshKept},          {102, mesh, meshKept},
        {99, animation, animationEmpty}, {101, animation, animationEmpty},
        {99, material, materialKept},  {101, material, materialKept},
        {99, texture, textureKept},    {105, texture, textureKept},  {112, texture, textureKept},
        {99, sequence, sequenceKept},  {101, sequence, sequenceKept},
        {99, fog, fogKept},
    };
    for (Enc e : {Enc::Stream, Enc::File}) {
        for (const Case& c : cases) {
            std::unique_ptr<RWCollectable> target(c.make());
            SCOPED_TRACE(std::string(encName(e)) + ": class " + std::to_string(target->classId()) + " version " +
                         std::to_string(c.version));
            Bytes b(e);
            b.u32(c.version);
            // These 64 bytes give a restore that wrongly read on something to read, so the failure
            // comes from the version and not from the end of the data. Their ones would also show
            // in fields such as width or mode, where the checks want 0.
            for (int i = 0; i < 16; ++i) b.i32(1);
            EXPECT_FALSE(restoreInto(e, outerRecord(e, target->classId(), b.str()), *target));
            c.check(*target);
        }
    }
}

TEST_F(RobustnessTest, DamagedObjects) {
    // Both settings of blendFrames are tried, since evaluateMesh runs on the restored object as
    // well as on the sample.
    for (int blend : {0, 1}) {
        std::unique_ptr<KVObject> o(sampleObject(blend));
        for (Enc e : {Enc::Stream, Enc::File}) {
            SCOPED_TRACE(std::string(encName(e)) + (blend ? " blending" : ""));
            restoreDamaged(save(e, *o), e, [] { return new KVObject; }, exerciseObject);
        }
    }
}

TEST_F(RobustnessTest, DamagedTexturesAndSequences) {
    KVOpenGLAnimatedTexture seq;
    seq.frameDuration = 0.5f;
    // The two frames differ in alpha and sort key (0 and 0, then 1 and 0.5), so frames that were
    // swapped or read twice would change the saved bytes.
    for (int i = 0; i < 2; ++i) {
        KVOpenGLTexture* t = new KVOpenGLTexture;
        t->allocatePixels(2, 1);
        t->hasAlpha = i;
        t->sortKey = 0.5f * i;
        t->fileName = "f";
        seq.frames.insert(t);
    }
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        restoreDamaged(save(e, seq), e, [] { return new KVOpenGLAnimatedTexture; }, [](RWCollectable& c) {
            auto& s = static_cast<KVOpenGLAnimatedTexture&>(c);
            // At 0.5 per frame, 0.7 falls into the second frame of the undamaged sequence. A
            // damaged duration or frame count leads this lookup elsewhere, and it still has to
            // stay inside the frames.
            s.glNameAt(0.7f);
            // The count comes from the restored object, and a slot may hold no texture, hence the
            // null test before the mip chain is built.
            for (std::int32_t i = 0; i < s.frameCount(); ++i)
                if (KVOpenGLTexture* f = s.frame(i)) f->buildMipChain(nullptr);
        });
    }
}

TEST_F(RobustnessTest, DamagedCamerasLightsAndFog) {
    KVLight light("l", nullptr, 2);
    // Two keys, at times 0 and 1, make the update at 0.5 below work between keys and not on one of
    // them.
    light.colour.addKey(Point(1, 0, 0), 0);
    light.colour.addKey(Point(0, 1, 0), 1);
    KVCamera camera("c");
    camera.addChild(new KVLight("inner"));
    KVFog fog("fog");
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        restoreDamaged(save(e, light), e, [] { return new KVLight; },
                       [](RWCollectable& c) { static_cast<KVLight&>(c).update(0.5f, Matrix()); });
        // Cloning walks the restored camera together with its child light, and the clone is
        // destroyed at once.
        restoreDamaged(save(e, camera), e, [] { return new KVCamera; },
                       [](RWCollectable& c) { std::unique_ptr<KVNode> n(static_cast<KVCamera&>(c).clone()); });
        // Fog gets no further use: saving it and reading it back inside restoreDamaged is the
        // whole test.
        restoreDamaged(save(e, fog), e, [] { return new KVFog; }, [](RWCollectable&) {});
    }
}

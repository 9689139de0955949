/*
 * Checks scene objects, which tie together meshes, animations, faces, textures, a material and a
 * visibility track: storing and restoring, culling, hit tests, resetting, cloning and copying. Two
 * builders supply the subjects, one object with a mesh of its own and one driven by two
 * animations, and the tests then alter single fields. Much of it is about ownership, since an
 * object may own its mesh, borrow it from an animation or share it with a template, and a wrong
 * answer means a double free or a leak. Positions become current through evaluateMesh or update,
 * and radius and face bounds through reset, so tests call these before reading them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "SceneTestUtil.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/SceneClasses.h"

using namespace scenetest;

namespace {

class ObjectTest : public ::testing::Test {
protected:
    // gtest runs this once before the suite's first test, so the tests can be run singly or in
    // another order.
    static void SetUpTestSuite() { registerSceneClasses(); }
};

// A mesh with colours in which just the first component is set, to the vertex number: (0,0,0),
// (1,0,0), (2,0,0). The stored bytes expected further down have zeros in the other two, so they
// rely on allocate clearing the colours.
KVMesh* meshOf(std::initializer_list<Point> points, float time = 0.0f) {
    KVMesh* m = new KVMesh;
    m->allocate(static_cast<std::int32_t>(points.size()), true);
    int i = 0;
    for (const Point& p : points) {
        m->positions[3 * i] = p.x;
        m->positions[3 * i + 1] = p.y;
        m->positions[3 * i + 2] = p.z;
        m->colours[3 * i] = static_cast<unsigned char>(i);
        ++i;
    }
    m->time = time;
    return m;
}

// Corner normals all name normal 0, the one normal triangleObject has. The remaining fields keep
// their defaults, which faceBytes expects to see in the record.
KVFace* faceOf(std::int32_t a, std::int32_t b, std::int32_t c) {
    KVFace* f = new KVFace;
    f->vertexA = a, f->vertexB = b, f->vertexC = c;
    f->normalA = f->normalB = f->normalC = 0;
    return f;
}

// An object with its own frame: the triangle (0,0,0), (3,0,0), (0,3,0), one face, a normal, three
// texture coordinates and a material.
KVObject* triangleObject(const char* name = "tri") {
    // The object takes over what is allocated here and frees it, so the arrays must come from
    // new[] and the list from new. The counts are numbers of normals and coordinate pairs, not of
    // floats: 1 normal is 3 floats, 3 pairs are 6.
    KVObject* o = new KVObject(name);
    o->mesh = meshOf({Point(0, 0, 0), Point(3, 0, 0), Point(0, 3, 0)});
    o->vertexCount = 3;
    o->faces = new RWOrdered;
    o->faces->insert(faceOf(0, 1, 2));
    o->normalCount = 1;
    o->normals = new float[3]{0, 0, 1};
    o->texCoordCount = 3;
    o->texCoords = new float[6]{0, 0, 1, 0, 0, 1};
    o->material = new KVMaterial;
    o->material->shininess = 5;
    // A new object has a visibility of 0, which culling treats as not drawn.
    o->visibility.value = 1.0f;
    // Comes last because it works from the mesh set above; later changes to the mesh need another
    // call or an update.
    o->evaluateMesh(0.0f);
    return o;
}

// An animation of frames at 0 and 1, each a triangle scaled by the frame's factor.
KVAnimatedMesh* triangleAnimation(float first, float second) {
    // A second factor of 0 leaves the second frame out and gives a one-frame animation, which
    // objects treat as a static mesh when it is selected.
    KVAnimatedMesh* a = new KVAnimatedMesh;
    a->frames.insert(meshOf({Point(0, 0, 0), Point(first, 0, 0), Point(0, first, 0)}, 0.0f));
    if (second > 0) a->frames.insert(meshOf({Point(0, 0, 0), Point(second, 0, 0), Point(0, second, 0)}, 1.0f));
    return a;
}

// An object driven by two animations (the first of two frames, the second of one).
KVObject* animatedObject(int blend) {
    KVObject* o = new KVObject("anim");
    o->vertexCount = 3;
    o->animations.insert(triangleAnimation(1, 3));
    o->animations.insert(triangleAnimation(5, 0));
    // Points into the list and owns nothing of its own; the list's animation is the one that gets
    // freed.
    o->animation = static_cast<KVAnimatedMesh*>(o->animations(0));
    // Has to be set before evaluateMesh below. With 0 the current mesh is one of the animation's
    // frames, with 1 it is a separate mesh that blends are written into.
    o->blendFrames = blend;
    o->faces = new RWOrdered;
    o->faces->insert(faceOf(0, 1, 2));
    o->visibility.value = 1.0f;
    o->evaluateMesh(0.0f);
    return o;
}

}  // namespace

TEST_F(ObjectTest, DefaultObjectStoredBytes) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        KVObject o;
        const std::string record = save(e, o);
        const std::string emptyList = Bytes(e).u32(0).str();
        Bytes expected(e);
        expected.u32(100).raw(nodePart(e, "")).i32(0);
        // The null references are, in order, the current animation, the mesh, the faces and, after
        // the empty texture list, the material. The two numbers in between count normals and
        // texture coordinates. Absent members still take their place in the record.
        expected.record(0x8028, emptyList).ref(0).ref(0).i32(0).i32(0).ref(0);
        expected.record(0x8028, emptyList).ref(0);
        expected.i32(-1).i32(0).u32(0).i32(0).i32(0).i32(1).i32(0);
        expected.record(0x0483, Bytes(e).u32(100).f32(0).ref(0).str());
        expected.i32(0);
        EXPECT_EQ(contentsOf(e, record), expected.str());
        if (e == Enc::File) {
            EXPECT_EQ(o.recordSize(), record.size());
        }
        // Not part of the record: the single -1 in the bytes above is the display list.
        EXPECT_EQ(o.animationIndex, -1);
        EXPECT_EQ(o.visibility.interpolate, 0);
    }
}

// The stored bytes of filled objects, built by hand from the record layout: an object with its own
// frame, faces, normals, texture coordinates, a texture and a material; and one driven by two
// animations, whose current animation and frame are back-references into its animation list.
TEST_F(ObjectTest, FilledObjectStoredBytes) {
    // Objects do not own their textures. This one lives on the stack, is declared ahead of the
    // objects that refer to it, and so outlives them.
    KVOpenGLTexture texture;
    texture.fileName = "skin.bmp";
    // Follows meshOf: the vertex count is a third of the number of coordinates, and a colour is
    // the vertex number followed by two zeros.
    auto meshBytes = [](Enc e, float time, std::initializer_list<float> positions, bool colours) {
        const std::int32_t n = static_cast<std::int32_t>(positions.size() / 3);
        Bytes m(e);
        m.u32(101).f32(time).i32(n);
        for (float v : positions) m.f32(v);
        m.i32(colours ? n : 0);
        if (colours)
            for (std::int32_t i = 0; i < n; ++i) m.u8(static_cast<std::uint8_t>(i)).u8(0).u8(0);
        return m.str();
    };
    auto faceBytes = [](Enc e) {
        Bytes f(e);
        f.u32(101);
        // The first three are the corners' vertices, and the 0, 0, 0 in the middle the normals
        // that faceOf sets. The rest are fields it leaves at their defaults.
        for (std::int32_t v : {0, 1, 2, -1, -1, -1, 0, 0, 0, -1, -1, -1, 0}) f.i32(v);
        return f.str();
    };
    // The elements arrive as finished records, so the count cannot be worked out here and has to
    // be passed to match them.
    auto list = [](Enc e, const std::string& elements, std::uint32_t count) {
        return Bytes(e).u32(count).raw(elements).str();
    };
    struct Case {
        const char* what;
        std::function<KVObject*()> make;
        std::function<std::string(Enc)> expected;
    };
    const Case cases[] = {
        {"own frame",
         [&] {
             KVObject* o = triangleObject();
             o->textures.insert(&texture);
             o->setDisplayList(4);
             o->twoSided = 1;
             o->hitFlags = KVObject::kTarget;
             o->lit = 1;
             o->drawKind = KVObject::kAlphaTested;
             o->depthAxis = 3;
             return o;
         },
         [&](Enc e) {
             // Indices: object 1, children 2, animations 3, mesh 4, faces 5, face 6, textures 7,
             // texture 8, material 9, visibility 10.
             Bytes b(e);
             b.u32(100).raw(nodePart(e, "tri")).i32(3);
             b.record(0x8028, list(e, "", 0)).ref(0);
             // The mesh is written out in full since this is its first mention in the record. An
             // object driven by an animation has back-references in this place instead.
             b.record(KVMesh::kClassId, meshBytes(e, 0, {0, 0, 0, 3, 0, 0, 0, 3, 0}, true));
             b.i32(1).f32(0).f32(0).f32(1);
             b.i32(3).f32(0).f32(0).f32(1).f32(0).f32(0).f32(1);
             b.record(0x8028, list(e, Bytes(e).record(KVFace::kClassId, faceBytes(e)).str(), 1));
             Bytes tex(e);
             tex.u32(111).kstr("").kstr("skin.bmp").i32(0).i32(0).i32(0).i32(0).f32(0).i32(0);
             b.record(0x8028, list(e, Bytes(e).record(KVOpenGLTexture::kClassId, tex.str()).str(), 1));
             Bytes mat(e);
             mat.u32(100);
             for (float v : {0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f, 0.0f, 0.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f}) mat.f32(v);
             mat.i32(0);
             b.record(KVMaterial::kClassId, mat.str());
             // In order: display list 4, twoSided 1, hit flags kTarget (0x10), lit 1, draw kind
             // kAlphaTested (8), then ownsData 1 and blendFrames 0. depthAxis follows separately,
             // behind the visibility record.
             b.i32(4).i32(1).u32(0x10).i32(1).i32(8).i32(1).i32(0);
             b.record(0x0483, Bytes(e).u32(100).f32(1).ref(0).str());
             b.i32(3);
             return b.str();
         }},
        {"two animations",
         [] { return animatedObject(0); },
         [&](Enc e) {
             // Indices: object 1, children 2, animations 3, first animation 4, its frames 5, 6
             // and 7, second animation 8, its frames 9 and 10, faces 11, face 12, textures 13,
             // visibility 14.
             Bytes first(e);
             first.u32(100).record(0x8028, list(e, Bytes(e)
                                                      .record(KVMesh::kClassId, meshBytes(e, 0, {0, 0, 0, 1, 0, 0, 0, 1, 0}, true))
                                                      .record(KVMesh::kClassId, meshBytes(e, 1, {0, 0, 0, 3, 0, 0, 0, 3, 0}, true))
                                                      .str(),
                                                  2));
             Bytes second(e);
             second.u32(100).record(
                 0x8028, list(e, Bytes(e).record(KVMesh::kClassId, meshBytes(e, 0, {0, 0, 0, 5, 0, 0, 0, 5, 0}, true)).str(), 1));
             Bytes b(e);
             b.u32(100).raw(nodePart(e, "anim")).i32(3);
             b.record(0x8028, list(e, Bytes(e).record(KVAnimatedMesh::kClassId, first.str())
                                          .record(KVAnimatedMesh::kClassId, second.str())
                                          .str(),
                                   2));
             // Index 4 is the first animation and 6 its first frame. Both were written inside the
             // list, so the record just names them, and a restore gives back the same pointers the
             // list holds instead of second copies. No normals or texture coordinates follow.
             b.ref(4).ref(6).i32(0).i32(0);
             b.record(0x8028, list(e, Bytes(e).record(KVFace::kClassId, faceBytes(e)).str(), 1));
             b.record(0x8028, list(e, "", 0)).ref(0);
             b.i32(-1).i32(0).u32(0).i32(0).i32(0).i32(1).i32(0);
             b.record(0x0483, Bytes(e).u32(100).f32(1).ref(0).str());
             b.i32(0);
             return b.str();
         }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KVObject> o(c.make());
        expectStoredContents(c.what, *o, c.expected);
    }
}

TEST_F(ObjectTest, FilledObjectRoundTrip) {
    KVOpenGLTexture texture;
    texture.fileName = "skin.bmp";
    std::unique_ptr<KVObject> o(triangleObject());
    o->textures.insert(&texture);
    o->twoSided = 1;
    o->hitFlags = KVObject::kTarget;
    o->lit = 1;
    o->drawKind = KVObject::kAlphaTested;
    o->depthAxis = 3;
    // addKey takes the value first and the time second: visible from 0 on, hidden from 4 on.
    o->visibility.addKey(1, 0);
    o->visibility.addKey(0, 4);
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        const std::string record = save(e, *o);
        if (e == Enc::File) {
            EXPECT_EQ(o->recordSize(), record.size());
        }
        std::unique_ptr<KVObject> back(new KVObject);
        ASSERT_TRUE(restoreInto(e, record, *back));
        EXPECT_EQ(back->name, "tri");
        EXPECT_EQ(back->vertexCount, 3);
        ASSERT_NE(back->mesh, nullptr);
        // vertices is an alias into the current mesh and not an array of its own, so a restore has
        // to aim it at the new mesh.
        EXPECT_EQ(back->vertices, back->mesh->positions);
        EXPECT_FLOAT_EQ(back->vertexAt(1).x, 3.0f);
        EXPECT_EQ(back->usableColourCount(), 3);
        ASSERT_EQ(back->faceCount(), 1u);
        EXPECT_EQ(back->faceAt(0)->vertexC, 2);
        EXPECT_EQ(back->normalCount, 1);
        EXPECT_FLOAT_EQ(back->normals[2], 1.0f);
        EXPECT_FLOAT_EQ(back->texCoords[5], 1.0f);
        ASSERT_NE(back->material, nullptr);
        EXPECT_FLOAT_EQ(back->material->shininess, 5);
        ASSERT_EQ(back->textureCount(), 1);
        EXPECT_EQ(back->textureAt(0)->fileName, "skin.bmp");
        EXPECT_EQ(back->twoSided, 1);
        EXPECT_EQ(back->hitFlags, KVObject::kTarget);
        EXPECT_EQ(back->drawKind, KVObject::kAlphaTested);
        EXPECT_EQ(back->depthAxis, 3);
        EXPECT_EQ(back->visibility.keyCount(), 2u);
        // A restore leaves 0 here even though this object has no animations; a newly made object
        // has -1.
        EXPECT_EQ(back->animationIndex, 0);
        EXPECT_EQ(back->displayList, -1);
        // The texture was read as a new object: it belongs to the caller (the scene's list).
        delete back->textureAt(0);
    }
}

TEST_F(ObjectTest, AnimatedObjectRoundTripKeepsTheStoredReferences) {
    for (int blend : {0, 1}) {
        std::unique_ptr<KVObject> o(animatedObject(blend));
        for (Enc e : {Enc::Stream, Enc::File}) {
            SCOPED_TRACE(std::string(encName(e)) + (blend ? " blending" : ""));
            std::unique_ptr<KVObject> back(new KVObject);
            ASSERT_TRUE(restoreInto(e, save(e, *o), *back));
            ASSERT_EQ(back->animations.entries(), 2u);
            EXPECT_EQ(back->animation, back->animations(0));
            ASSERT_NE(back->mesh, nullptr);
            // Without blending the restored mesh must be the very frame in the animation. With
            // blending it must be a separate one, as an update writes into it.
            EXPECT_EQ(back->animation->holdsFrame(back->mesh), blend == 0);
            back->update(0.5f, Matrix());
            // At 0.5 between x = 1 and x = 3 blending gives 2. Without it the frame at the start
            // of the segment is shown, giving 1.
            EXPECT_FLOAT_EQ(back->vertexAt(1).x, blend ? 2.0f : 1.0f);
            EXPECT_FLOAT_EQ(back->animation->frameAt(0)->positions[3], 1.0f);  // frames untouched
        }
    }
}

TEST_F(ObjectTest, BlendingIntoAStoredAnimationFrameUsesAnOwnCopy) {
    // Damaged data: blendFrames set while the current mesh is the animation's own first frame.
    std::unique_ptr<KVObject> o(animatedObject(0));
    KVMesh* first = o->animation->frameAt(0);
    o->mesh = first;
    o->blendFrames = 1;
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        const std::string record = save(e, *o);
        std::unique_ptr<KVObject> back(new KVObject);
        ASSERT_TRUE(restoreInto(e, record, *back));
        ASSERT_NE(back->mesh, nullptr);
        // Writing a blend into that frame would change the animation itself, and freeing the mesh
        // along with the animation would free the frame twice. The restore therefore gives the
        // object a copy.
        EXPECT_FALSE(back->animation->holdsFrame(back->mesh));
        back->update(0.5f, Matrix());
        EXPECT_FLOAT_EQ(back->animation->frameAt(0)->positions[3], 1.0f);
        // Destroying back frees its blend frame and the animations once each.
    }
    // Taken back before o is destroyed: its mesh is still the animation's frame, and with
    // blendFrames set it would pass for the object's own.
    o->blendFrames = 0;
}

TEST_F(ObjectTest, StaticMeshBesideAnimationsIsKept) {
    std::unique_ptr<KVObject> o(animatedObject(0));
    // With no current animation the mesh stands by itself. The two animations stay in the list but
    // do not drive it, so an update at time 3 leaves the vertices alone.
    o->animation = nullptr;
    KVMesh* own = meshOf({Point(7, 7, 7), Point(8, 8, 8), Point(9, 9, 9)});
    o->mesh = own;
    o->evaluateMesh(0.0f);
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        std::unique_ptr<KVObject> back(new KVObject);
        ASSERT_TRUE(restoreInto(e, save(e, *o), *back));
        EXPECT_EQ(back->animation, nullptr);
        ASSERT_NE(back->mesh, nullptr);
        back->update(3.0f, Matrix());
        EXPECT_FLOAT_EQ(back->vertexAt(0).x, 7.0f);
    }
    // Detached first, so that the mesh is freed by the delete below and by nothing else.
    o->mesh = nullptr;
    delete own;
}

TEST_F(ObjectTest, RestoreRepairsAndRefusesDamagedFields) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        // A display list stored without a mesh, and ownsData 0 on restored arrays.
        std::unique_ptr<KVObject> o(new KVObject);
        // A display list describes a drawn mesh, and this object has none. The restore drops the
        // number and gives -1.
        o->displayList = 7;
        o->ownsData = 0;
        o->normalCount = 2;
        o->normals = new float[6]();
        std::unique_ptr<KVObject> back(new KVObject);
        ASSERT_TRUE(restoreInto(e, save(e, *o), *back));
        EXPECT_EQ(back->displayList, -1);
        // The stored 0 is kept as a value, but arrays a restore has allocated belong to the
        // restored object whatever the flag says.
        EXPECT_EQ(back->ownsData, 0);
        EXPECT_EQ(back->normalCount, 2);  // freed with back all the same (LeakSanitizer watches)
        // With ownsData at 0 the object leaves the array alone, so the test frees it. Pointer and
        // count are cleared before the flag goes back to 1, or the destructor would free the array
        // again.
        delete[] o->normals;
        o->normals = nullptr;
        o->normalCount = 0;
        o->ownsData = 1;
    }
}

TEST_F(ObjectTest, UnknownVersionLeavesTheObjectCleared) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        // One version below and one above the known 100: an older number is refused just like a
        // newer one.
        for (std::uint32_t version : {99u, 101u}) {
            SCOPED_TRACE(std::string(encName(e)) + " version " + std::to_string(version));
            std::unique_ptr<KVObject> o(triangleObject());
            // The object starts out full so that clearing can be told from mere absence. Its old
            // contents go even though the record is refused, and the vertex count of 3 in the
            // record is not taken over.
            o->controller = new KVTransformController;
            o->addChild(new KVObject("child"));
            Bytes b(e);
            b.u32(version).raw(nodePart(e, "x")).i32(3);
            EXPECT_FALSE(restoreInto(e, outerRecord(e, KVObject::kClassId, b.str()), *o));
            EXPECT_EQ(o->controller, nullptr);
            EXPECT_EQ(o->childCount(), 0u);
            EXPECT_EQ(o->mesh, nullptr);
            EXPECT_EQ(o->faces, nullptr);
            EXPECT_EQ(o->material, nullptr);
            EXPECT_EQ(o->vertexCount, 0);
        }
    }
}

TEST_F(ObjectTest, HostileCountsFailTheRestore) {
    struct Case {
        const char* what;
        std::int32_t vertexCount, normalCount, texCoordCount;
    };
    // Negative counts and counts beyond the data both have to fail. The last one is picked for its
    // size: 0x20000000 pairs of 4-byte floats make exactly 2^32 bytes, which wraps to 0 in 32-bit
    // arithmetic and would pass a check done that way.
    const Case cases[] = {
        {"negative vertex count", -3, 0, 0},
        {"negative normal count", 3, -1, 0},
        {"normal count beyond the data", 3, 0x7FFFFFFF, 0},
        {"texture coordinate count beyond the data", 3, 0, 0x20000000},
    };
    for (Enc e : {Enc::Stream, Enc::File}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(encName(e)) + ": " + c.what);
            const std::string emptyList = Bytes(e).u32(0).str();
            Bytes b(e);
            b.u32(100).raw(nodePart(e, "x")).i32(c.vertexCount);
            b.record(0x8028, emptyList).ref(0).ref(0).i32(c.normalCount).i32(c.texCoordCount).ref(0);
            b.record(0x8028, emptyList).ref(0);
            // 32 bytes of filler, so that data remains behind the counts while falling far short
            // of what the large ones ask for.
            for (int i = 0; i < 8; ++i) b.i32(0);
            KVObject back;
            EXPECT_FALSE(restoreInto(e, outerRecord(e, KVObject::kClassId, b.str()), back));
            EXPECT_EQ(back.normals, nullptr);
            EXPECT_EQ(back.texCoords, nullptr);
        }
    }
}

TEST_F(ObjectTest, SharedOwnedMembersAreRefused) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        std::unique_ptr<KVObject> a(triangleObject("a")), b(triangleObject("b"));
        KVMaterial* own = b->material;
        // The list writes the material in full with the first object and as a reference with the
        // second. Accepting that would leave two restored objects that both free one material, so
        // the restore throws.
        b->material = a->material;  // stored as a back-reference inside b
        RWOrdered list;
        list.insert(a.get());
        list.insert(b.get());
        const std::string record = save(e, list);
        // Gives b its own material back before a and b are destroyed, so that each of the two
        // materials is freed once.
        b->material = own;
        RWOrdered back;
        EXPECT_THROW(restoreInto(e, record, back), RWInternalErr);
        back.clearAndDestroy();  // frees the material once
    }
}

TEST_F(ObjectTest, CullTable) {
    // Half the opening angle, 30 degrees, in radians. The view keeps the sine, cosine and squared
    // cosine of this half angle, not of the full one.
    const float half = 30.0f * 3.14159265f / 180.0f;
    CullView view;
    view.eye = Point(0, 0, 0);
    view.direction = Point(0, 0, -1);
    view.cosFov = std::cos(half);
    view.cosFovSquared = view.cosFov * view.cosFov;
    view.sinFov = std::sin(half);
    view.farDistance = 1000.0f;
    // Points on the cone's surface at 100 units, and the outward normal of that surface line.
    const Point surface(0, 100 * std::sin(half), -100 * std::cos(half));
    // At right angles to the surface line: sin * cos - cos * sin = 0. Moving a centre along it by
    // d puts the centre exactly d from the cone, so comparing d with the radius decides the
    // result.
    const Point outward(0, std::cos(half), std::sin(half));
    struct Case {
        const char* what;
        Point centre;
        float radius, visibility;
        int depthAxis;
        // The depth key expected. 0 stands for culled; a negative number here accepts whatever
        // positive key comes out.
        float key;
    };
    // At 1005 a radius of 1 reaches back to 1004 and is culled at a far distance of 1000, while a
    // radius of 6 reaches 999 and stays. On the cone's side, 5 units outside with radius 10 still
    // touches it and 11 units does not. Anything less than full visibility is culled. A key that
    // would come out as 0 becomes 1, since 0 already means culled.
    const Case cases[] = {
        {"straight ahead", Point(0, 0, -100), 1, 1, 0, 100.0f},
        {"behind the eye", Point(0, 0, 100), 1, 1, 0, 0.0f},
        {"beyond the far distance", Point(0, 0, -1005), 1, 1, 0, 0.0f},
        {"reaching back from beyond the far distance", Point(0, 0, -1005), 6, 1, 0, 1005.0f},
        {"eye inside the sphere", Point(0, 0, 5), 10, 1, 0, 5.0f},
        {"grazing the cone", surface + 5.0f * outward, 10, 1, 0, -1},
        {"just outside the cone", surface + 11.0f * outward, 10, 1, 0, 0.0f},
        {"visibility just below 1", Point(0, 0, -100), 1, 0.999f, 0, 0.0f},
        {"key by the y difference", Point(0, 3, -100), 1, 1, 2, 3.0f},
        {"key by the distance", Point(0, 3, -100), 1, 1, 0, std::sqrt(10009.0f)},
        {"centre at the eye", Point(0, 0, 0), 1, 1, 0, 1.0f},
        {"zero y difference keyed 1", Point(0, 0, -50), 1, 1, 2, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVObject o;
        // Culling reads the world centre and radius as they stand, so they can be set directly
        // without a mesh, reset or update.
        o.worldCentre = c.centre;
        o.radius = c.radius;
        o.visibility.value = c.visibility;
        o.depthAxis = c.depthAxis;
        // The return value is 1 for drawn and culled objects alike; the outcome is in depthKey.
        EXPECT_EQ(o.cull(0.0f, view), 1);
        if (c.key < 0)
            EXPECT_GT(o.depthKey, 0.0f);
        else
            EXPECT_NEAR(o.depthKey, c.key, 1e-3f);
    }
}

TEST_F(ObjectTest, CullWalksTheChildren) {
    CullView view;
    view.direction = Point(0, 0, -1);
    // Rough values are enough here, as the child lies straight ahead.
    view.cosFov = view.cosFovSquared = 0.5f;
    view.sinFov = 0.8f;
    view.farDistance = 100;
    KVObject parent;
    KVObject* child = new KVObject;
    child->visibility.value = 1;
    child->worldCentre = Point(0, 0, -10);
    parent.addChild(child);
    // The parent has the default visibility of 0 and gets the key 0. Its child is visited all the
    // same, so hiding an object does not hide what hangs below it.
    parent.cull(0.0f, view);
    EXPECT_EQ(parent.depthKey, 0.0f);
    EXPECT_FLOAT_EQ(child->depthKey, 10.0f);
}

TEST_F(ObjectTest, HitTestsAgainstATransformedTarget) {
    struct Case {
        const char* what;
        bool rotated;
        Point projectile;
        std::uint32_t projectileFlags, targetFlags;
        int expected;
    };
    // The target's triangle starts at (10, 0, 0) in the plane z = 0. A projectile of radius 1 at
    // height 0.5 reaches the face; at height 2 the bounding spheres still overlap (distance about
    // 2.4 against 3 + 1) but the face is out of reach. Turned by 90 degrees about z, the triangle
    // covers x from 7 to 10, and (9, 1) becomes (1, 1) in its own coordinates, inside the face.
    const Case cases[] = {
        {"over the face", false, Point(11, 1, 0.5f), KVObject::kProjectile, KVObject::kTarget, 1},
        {"too far above the face", false, Point(11, 1, 2), KVObject::kProjectile, KVObject::kTarget, 0},
        {"spheres apart", false, Point(20, 0, 0), KVObject::kProjectile, KVObject::kTarget, 0},
        {"not a projectile", false, Point(11, 1, 0.5f), KVObject::kTarget, KVObject::kTarget, 0},
        {"target without flags", false, Point(11, 1, 0.5f), KVObject::kProjectile, 0, 0},
        {"rotated target, over the face", true, Point(9, 1, 0.5f), KVObject::kProjectile, KVObject::kTarget, 1},
        {"unrotated target, same place", false, Point(9, 1, 0.5f), KVObject::kProjectile, KVObject::kTarget, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<KVObject> target(triangleObject());
        target->controller = new KVTransformController;
        target->controller->position.value = Point(10, 0, 0);
        if (c.rotated) target->controller->rotation.value = KVQuat(Point(0, 0, 1), 90.0f);
        target->hitFlags = c.targetFlags;
        // reset measures the radius from the vertices, and update then carries the centre into the
        // world through the controller. The hit test needs both.
        target->reset(0.0f);
        target->update(0.0f, Matrix());
        EXPECT_FLOAT_EQ(target->radius, 3.0f);
        EXPECT_FLOAT_EQ(target->worldCentre.x, 10.0f);

        KVObject projectile;
        projectile.hitFlags = c.projectileFlags;
        projectile.worldCentre = c.projectile;
        projectile.radius = 1.0f;
        EXPECT_EQ(projectile.hit(target.get(), 12.5f), c.expected);
        // A hit sets the target's start time to the time of the hit, 12.5; a miss leaves it
        // untouched.
        EXPECT_FLOAT_EQ(target->startTime, c.expected ? 12.5f : 0.0f);
    }
    KVObject self;
    // Both flags are set, so the flags alone would allow this hit. What rules it out is that the
    // target is the object itself.
    self.hitFlags = KVObject::kProjectile | KVObject::kTarget;
    EXPECT_EQ(self.hit(&self, 1.0f), 0);
}

// The mesh and the visibility track are evaluated at the time the object receives; only the
// controller and the children get the time local to the node's start time.
TEST_F(ObjectTest, UpdateEvaluatesMeshAndVisibilityAtTheTimeItReceives) {
    std::unique_ptr<KVObject> o(animatedObject(1));
    o->startTime = 10.0f;
    // Value first, then time: 0 from time 0, 1 from time 1 and 0 again from time 3, without
    // blending in between.
    o->visibility.addKey(0, 0);
    o->visibility.addKey(1, 1);
    o->visibility.addKey(0, 3);
    // The local time would be 0 both times: frame 0 (x 1) and visibility 0.
    o->update(1.5f, Matrix());
    EXPECT_FLOAT_EQ(o->visibility.value, 1.0f);  // the step track at 1.5
    EXPECT_FLOAT_EQ(o->vertexAt(1).x, 2.0f);     // 1.5 looped over the length 1: halfway
    // Stepping back in time works, since nothing accumulates from one update to the next: a
    // quarter of the way from 1 to 3 is 1.5, and the track is back at its first value.
    o->update(0.25f, Matrix());
    EXPECT_FLOAT_EQ(o->vertexAt(1).x, 1.5f);
    EXPECT_FLOAT_EQ(o->visibility.value, 0.0f);
}

TEST_F(ObjectTest, ResetTakesTheRadiusFromTheVerticesAndTheXScale) {
    struct Case {
        const char* what;
        bool controller;
        Point scale;
        float radius;
    };
    // The radius is the distance of the farthest vertex, 3, times the size of the x scale without
    // its sign. The other two scales do not count, even where they are larger, as the 5 and the 9
    // show.
    const Case cases[] = {
        {"no controller", false, Point(1, 1, 1), 3.0f},
        {"x scale 2", true, Point(2, 5, 5), 6.0f},
        {"y and z scale ignored", true, Point(1, 0.1f, 9), 3.0f},
        {"negative x scale", true, Point(-2, 1, 1), 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<KVObject> o(triangleObject());
        o->localCentre = Point(4, 4, 4);
        if (c.controller) {
            o->controller = new KVTransformController;
            o->controller->scale.value = c.scale;
        }
        KVObject* child = triangleObject("child");
        // Index 3 is the x of the second vertex. Its distance of 7 becomes the child's radius in
        // each case, so reset reaches the children and does not multiply in the parent's scale.
        child->mesh->positions[3] = 7;
        child->evaluateMesh(0.0f);
        o->addChild(child);
        o->reset(0.0f);
        EXPECT_FLOAT_EQ(o->radius, c.radius);
        EXPECT_EQ(o->localCentre, Point(0, 0, 0));
        EXPECT_FLOAT_EQ(child->radius, 7.0f);
        // computeFaces ran: the face's bounds describe the current frame.
        EXPECT_FLOAT_EQ(o->faceAt(0)->centroid.x, 1.0f);
    }
}

TEST_F(ObjectTest, FaceIndicesOutsideTheArraysAreNeverFollowed) {
    std::unique_ptr<KVObject> o(triangleObject());
    // One vertex index past the end, one below 0 and one missing face. Each has to be passed over
    // by whatever walks the faces: reset, which leaves the radius of a bad face at 0, and the hit
    // test.
    o->faces->insert(faceOf(0, 1, 7));
    o->faces->insert(faceOf(-1, 1, 2));
    o->faces->insert(nullptr);
    // The declared count is not to be relied on for indexing; usableVertexCount limits it to the 3
    // vertices the frame holds, and to 0 when there is no mesh.
    o->vertexCount = 50;  // more than the frame holds
    EXPECT_EQ(o->usableVertexCount(), 3);
    o->reset(0.0f);
    EXPECT_FLOAT_EQ(o->radius, 3.0f);
    EXPECT_FLOAT_EQ(o->faceAt(1)->radius, 0.0f);
    EXPECT_GT(o->faceAt(0)->radius, 0.0f);
    o->translate(Point(1, 0, 0));
    EXPECT_FLOAT_EQ(o->vertexAt(2).x, 1.0f);
    EXPECT_EQ(o->hitFaces(Point(1, 1, 0), 0.5f), 1);
    EXPECT_EQ(o->hitFaces(Point(50, 50, 50), 0.5f), 0);

    KVObject empty;  // no mesh at all
    empty.vertexCount = 3;
    empty.faces = new RWOrdered;
    empty.faces->insert(faceOf(0, 1, 2));
    EXPECT_EQ(empty.usableVertexCount(), 0);
    empty.reset(0.0f);
    EXPECT_EQ(empty.hitFaces(Point(0, 0, 0), 10.0f), 0);
}

TEST_F(ObjectTest, CloneSharesTheTemplatesData) {
    std::unique_ptr<KVObject> tmpl(triangleObject());
    tmpl->reset(0.0f);
    tmpl->setDisplayList(4);
    tmpl->twoSided = 1;
    // A clone borrows the template's mesh, faces, normals and material, so the template must
    // outlive it. Radius and display list come along, while twoSided falls back to 0.
    std::unique_ptr<KVNode> node(tmpl->clone());
    ASSERT_EQ(node->classId(), KVObject::kClassId);
    auto* clone = static_cast<KVObject*>(node.get());
    EXPECT_EQ(clone->ownsData, 0);
    EXPECT_EQ(clone->mesh, tmpl->mesh);
    EXPECT_EQ(clone->faces, tmpl->faces);
    EXPECT_EQ(clone->material, tmpl->material);
    EXPECT_EQ(clone->normals, tmpl->normals);
    EXPECT_FLOAT_EQ(clone->radius, 3.0f);
    EXPECT_EQ(clone->displayList, 4);
    EXPECT_EQ(clone->twoSided, 0);
    EXPECT_EQ(clone->visibility.interpolate, 0);
    // ownsData is 0, so destroying the clone must leave the shared data in place. The reset below
    // reads it again to prove that.
    node.reset();
    // The template's geometry is intact.
    tmpl->reset(0.0f);
    EXPECT_FLOAT_EQ(tmpl->radius, 3.0f);
    EXPECT_FLOAT_EQ(tmpl->material->shininess, 5);
}

TEST_F(ObjectTest, BlendingClonesOwnTheirFrame) {
    std::unique_ptr<KVObject> tmpl(animatedObject(1));
    std::unique_ptr<KVObject> a(static_cast<KVObject*>(tmpl->clone()));
    std::unique_ptr<KVObject> b(static_cast<KVObject*>(tmpl->clone()));
    // A blending object writes into its mesh on update. Sharing that mesh would let the clone
    // updated last decide what the others show; with their own, 0.5 gives 2 and 0.25 gives 1.5
    // side by side.
    EXPECT_NE(a->mesh, tmpl->mesh);
    EXPECT_NE(a->mesh, b->mesh);
    a->update(0.5f, Matrix());
    b->update(0.25f, Matrix());
    EXPECT_FLOAT_EQ(a->vertexAt(1).x, 2.0f);
    EXPECT_FLOAT_EQ(b->vertexAt(1).x, 1.5f);
    a.reset();
    b.reset();
    tmpl->update(0.5f, Matrix());
    EXPECT_FLOAT_EQ(tmpl->vertexAt(1).x, 2.0f);
}

TEST_F(ObjectTest, CopyIsIndependent) {
    std::unique_ptr<KVObject> original(animatedObject(1));
    original->hitFlags = KVObject::kTarget;
    std::unique_ptr<KVObject> copied(static_cast<KVObject*>(original->copy()));
    EXPECT_EQ(copied->ownsData, 1);
    // copy turns interpolation on, although the original, like any new object, has it at 0. A
    // clone keeps 0.
    EXPECT_EQ(copied->visibility.interpolate, 1);
    EXPECT_NE(copied->faces, original->faces);
    EXPECT_NE(copied->animations(0), original->animations(0));
    // The original goes first, so a pointer still shared with it would be read after being freed.
    // The copy constructor is put to the same test below.
    original.reset();
    copied->reset(0.0f);
    copied->update(0.5f, Matrix());
    EXPECT_FLOAT_EQ(copied->vertexAt(1).x, 2.0f);
    EXPECT_EQ(copied->hitFlags, KVObject::kTarget);

    std::unique_ptr<KVObject> still(triangleObject());
    KVObject second(*still);
    still.reset();
    EXPECT_FLOAT_EQ(second.vertexAt(1).x, 3.0f);
    EXPECT_FLOAT_EQ(second.material->shininess, 5);
}

TEST_F(ObjectTest, SelectAnimation) {
    std::unique_ptr<KVObject> o(animatedObject(0));
    o->animationIndex = -1;
    // The frame is borrowed from the animation in the list, and with no current animation left an
    // update has nothing to evaluate.
    o->selectAnimation(1);  // a one-frame animation: static from now on
    EXPECT_EQ(o->animationIndex, 1);
    EXPECT_EQ(o->animation, nullptr);
    EXPECT_EQ(o->mesh, static_cast<KVAnimatedMesh*>(o->animations(1))->frameAt(0));
    EXPECT_EQ(o->displayList, -1);
    // Goes through to the mesh, so the number stays with the frame it was made for.
    o->setDisplayList(6);
    EXPECT_EQ(o->mesh->displayList, 6);
    KVMesh* before = o->mesh;
    o->selectAnimation(1);  // the current one: nothing
    o->selectAnimation(5);  // out of range: nothing
    o->selectAnimation(-2);
    EXPECT_EQ(o->mesh, before);
    EXPECT_EQ(o->animationIndex, 1);
    o->selectAnimation(0);
    EXPECT_EQ(o->animation, o->animations(0));
    o->evaluateMesh(0.0f);
    // 1 is the x in the first frame of animation 0; the frame shown until now has 5.
    EXPECT_FLOAT_EQ(o->vertexAt(1).x, 1.0f);
}

TEST_F(ObjectTest, ScaleAndTranslate) {
    std::unique_ptr<KVObject> o(animatedObject(0));
    // Scales the frames of both animations, not just the current one: x goes from 1, 3 and 5 to 2,
    // 6 and 10. The y at index 7 keeps its 3.
    o->scale(Point(2, 1, 1));
    auto* first = static_cast<KVAnimatedMesh*>(o->animations(0));
    auto* second = static_cast<KVAnimatedMesh*>(o->animations(1));
    EXPECT_FLOAT_EQ(first->frameAt(0)->positions[3], 2.0f);
    EXPECT_FLOAT_EQ(first->frameAt(1)->positions[3], 6.0f);
    EXPECT_FLOAT_EQ(second->frameAt(0)->positions[3], 10.0f);
    EXPECT_FLOAT_EQ(first->frameAt(1)->positions[7], 3.0f);
    // Unlike scale, this moves the current mesh alone. Without blending that is the animation's
    // first frame, so the frame itself is changed and the second one is not.
    o->translate(Point(0, 0, 1));
    EXPECT_FLOAT_EQ(first->frameAt(0)->positions[2], 1.0f);
    EXPECT_FLOAT_EQ(first->frameAt(1)->positions[2], 0.0f);

    std::unique_ptr<KVObject> still(triangleObject());
    still->scale(Point(1, 2, 1));
    EXPECT_FLOAT_EQ(still->vertexAt(2).y, 6.0f);

    // With blendFrames the moved positions are those of the object's own frame; the animation's
    // frames keep theirs and the next update overwrites the moved ones.
    std::unique_ptr<KVObject> blending(animatedObject(1));
    blending->translate(Point(0, 0, 1));
    EXPECT_FLOAT_EQ(blending->vertexAt(0).z, 1.0f);
    auto* blended = static_cast<KVAnimatedMesh*>(blending->animations(0));
    EXPECT_FLOAT_EQ(blended->frameAt(0)->positions[2], 0.0f);
    blending->update(0.0f, Matrix());
    EXPECT_FLOAT_EQ(blending->vertexAt(0).z, 0.0f);
}

TEST_F(ObjectTest, VisibilityTexturesAndReferences) {
    KVObject root;
    KVObject* child = new KVObject;
    KVNode* plain = new KVNode;
    KVObject* hidden = new KVObject;
    root.addChild(child);
    root.addChild(plain);
    plain->addChild(hidden);
    // A class derived from KVObject is skipped with its subtree.
    struct Derived : KVObject {
        ClassId classId() const override { return 0x0489; }
    };
    KVObject* derived = new Derived;
    KVObject* belowDerived = new KVObject;
    root.addChild(derived);
    derived->addChild(belowDerived);
    // The first argument is the value, the second asks for the children too. The walk stops at a
    // node that is not a KVObject, so hidden keeps 0 although it is one itself.
    root.setVisibility(1, 1);
    EXPECT_FLOAT_EQ(root.visibility.value, 1.0f);
    EXPECT_FLOAT_EQ(child->visibility.value, 1.0f);
    EXPECT_FLOAT_EQ(hidden->visibility.value, 0.0f);
    EXPECT_FLOAT_EQ(derived->visibility.value, 0.0f);
    EXPECT_FLOAT_EQ(belowDerived->visibility.value, 0.0f);
    root.setVisibility(0, 0);
    EXPECT_FLOAT_EQ(root.visibility.value, 0.0f);
    EXPECT_FLOAT_EQ(child->visibility.value, 1.0f);  // not recursive: the children keep theirs

    KVOpenGLAnimatedTexture seq;
    auto* f0 = new KVOpenGLTexture;
    f0->glName = 11;
    auto* f1 = new KVOpenGLTexture;
    f1->glName = 12;
    // Orders this frame behind the first, whose key is left at its default.
    f1->sortKey = 1.0f;
    seq.frames.insert(f0);
    seq.frames.insert(f1);
    seq.frameDuration = 1.0f;
    KVOpenGLTexture still;
    still.glName = 3;
    EXPECT_EQ(root.textureNameAt(0.0f, 0), -1);
    // The textures are declared after root and destroyed before it, so root must not touch its
    // textures while being destroyed.
    root.textures.insert(&seq);
    root.textures.insert(&still);
    root.startTime = 1.0f;
    // Textures run on the object's own clock: with a start time of 1, the time 1.5 is 0.5 into the
    // sequence and still in its first frame, and 2.5 is 1.5 into it and in the second. A still
    // texture gives its one name at each time, and an index past the end gives -1.
    EXPECT_EQ(root.textureNameAt(1.5f, 0), 11);
    EXPECT_EQ(root.textureNameAt(2.5f, 0), 12);
    EXPECT_EQ(root.textureNameAt(2.5f, 1), 3);
    EXPECT_EQ(root.textureNameAt(2.5f, 2), -1);
    EXPECT_EQ(root.textureAt(-1), nullptr);
    KVOpenGLTexture other;
    other.glName = 8;
    // Swaps the pointer in the list and leaves both textures alone.
    root.replaceReference(&still, &other);
    EXPECT_EQ(root.textureNameAt(0.0f, 1), 8);
    root.rewind();
    EXPECT_EQ(root.textures.capacity(), 2u);
}

TEST_F(ObjectTest, ResetGeometryForgetsWithoutFreeing) {
    std::unique_ptr<KVObject> o(triangleObject());
    // The pointers are saved first because resetGeometry drops them without freeing, which makes
    // the test their owner. The list of faces is emptied with clearAndDestroy before it is
    // deleted, so that the face goes as well.
    KVMesh* mesh = o->mesh;
    RWOrdered* faces = o->faces;
    float* normals = o->normals;
    float* texCoords = o->texCoords;
    KVMaterial* material = o->material;
    o->resetGeometry();
    EXPECT_EQ(o->mesh, nullptr);
    EXPECT_EQ(o->faces, nullptr);
    EXPECT_EQ(o->vertexCount, 0);
    EXPECT_EQ(o->displayList, -1);
    EXPECT_EQ(o->animationIndex, -1);
    // The object is ready to own data again, and with its pointers cleared its destructor has none
    // of this left to free.
    EXPECT_EQ(o->ownsData, 1);
    delete mesh;
    faces->clearAndDestroy();
    delete faces;
    delete[] normals;
    delete[] texCoords;
    delete material;
}

// The scene file object: its stored versions, the multi-part layout, fog selection and textures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WorldTestUtil.h"
#include "engine/game/GameClasses.h"
#include "engine/scene/KVFog.h"
#include "engine/scene/SceneClasses.h"
#include "kit/Kit.h"

using namespace worldtest;
using scenetest::encName;
using Names = std::vector<std::string>;

namespace {

class SceneFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerKitClasses();
        registerSceneClasses();
        registerGameClasses();
    }
};

KVFog* fogOf(int mode, Point colour, float start, float end) {
    KVFog* f = new KVFog;
    f->mode = mode;
    f->colour = colour;
    f->start = start;
    f->end = end;
    return f;
}

// A scene whose objects use the given textures (each object its texture, in order).
void fillScene(KVScene& s, const std::vector<KVOpenGLTexture*>& used, const char* prefix) {
    for (std::size_t i = 0; i < used.size(); ++i) {
        KVObject* o = triangleObject((std::string(prefix) + std::to_string(i)).c_str());
        o->textures.insert(used[i]);
        s.worker.addNode(o, nullptr);
        s.textures.insert(used[i]);
    }
    KVCamera* cam = cameraOf(prefix);
    s.worker.addNode(cam, nullptr);
    s.worker.setCamera(cam);
    s.fogs.insert(fogOf(0, Point(0.5f, 0.5f, 0.5f), 10, 90));
    s.ambient = Point(0.3f, 0.2f, 0.1f);
    s.duration = 12.0f;
}

// A scene that does not own the textures it names (they belong to a shared list).
struct BorrowingScene {
    KVScene s;
    ~BorrowingScene() { s.textures.clear(); }
};

}  // namespace

// A version 100 scene has no part count and no duration, 101 adds the duration, 103 the count.
// (The old content layouts are the content's own tests.)
TEST_F(SceneFileTest, SingleBodyVersions) {
    KVScene source;
    fillScene(source, {textureOf("a.bmp"), textureOf("b.bmp", 4, 2)}, "obj");
    for (Enc e : {Enc::Stream, Enc::File}) {
        for (unsigned v : {100u, 101u, 103u}) {
            SCOPED_TRACE(std::string(encName(e)) + " version " + std::to_string(v));
            KVScene r;
            r.partCount = 7;
            ASSERT_TRUE(loadInto(e, scenetest::save(e, SceneWriter(source, v, 107)), r));
            EXPECT_EQ(r.partCount, 1);
            EXPECT_FLOAT_EQ(r.duration, v >= 101 ? 12.0f : 0.0f);
            EXPECT_EQ(r.ambient, Point(0.3f, 0.2f, 0.1f));
            ASSERT_EQ(r.textures.entries(), 2u);
            EXPECT_EQ(r.textureFrameCount(), 2);
            EXPECT_EQ(r.fogs.entries(), 1u);
            EXPECT_EQ(r.fogIndex, -1);
            EXPECT_EQ(r.extraObject, nullptr);
            EXPECT_EQ(namesOf(r.worker.opaqueObjects), (Names{"obj0", "obj1"}));
            EXPECT_EQ(r.worker.root.childCount(), 3u);
            KVObject* o = static_cast<KVObject*>(r.worker.opaqueObjects(1));
            ASSERT_EQ(o->textures.entries(), 1u);
            EXPECT_EQ(o->textures(0), r.textures(1));
        }
    }
}

TEST_F(SceneFileTest, NewerVersionFailsAndLeavesTheSceneAlone) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        scenetest::Bytes b(e);
        b.u32(104).i32(1);
        KVScene r;
        r.duration = 3.0f;
        EXPECT_FALSE(loadInto(e, scenetest::outerRecord(e, KVScene::kClassId, b.str()), r)) << encName(e);
        EXPECT_FLOAT_EQ(r.duration, 3.0f);
        EXPECT_EQ(r.partCount, 1);
    }
}

// A save writes the single-part form; it reads back to the same bytes and its size is counted.
TEST_F(SceneFileTest, SaveWritesOnePart) {
    KVScene source;
    fillScene(source, {textureOf("a.bmp")}, "obj");
    source.extraObject = triangleObject("extra");
    source.partCount = 3;
    for (Enc e : {Enc::Stream, Enc::File}) {
        const std::string bytes = scenetest::save(e, source);
        KVScene r;
        ASSERT_TRUE(loadInto(e, bytes, r)) << encName(e);
        EXPECT_EQ(r.partCount, 1);
        ASSERT_NE(r.extraObject, nullptr);
        EXPECT_EQ(scenetest::save(e, r), bytes);
        if (e == Enc::File) {
            EXPECT_EQ(source.storedSize() + 6, bytes.size());
        }
    }
}

// A two-part file: each part reads its own body; shared textures the part does not hold are
// freed (by identity: an equal texture of another identity is not the part's); a part that does
// not exist is a failed read that leaves the scene empty.
TEST_F(SceneFileTest, TwoPartFile) {
    RWOrdered shared;
    KVOpenGLTexture* t1 = textureOf("one.bmp");
    KVOpenGLTexture* t2 = textureOf("two.bmp", 8, 4);
    KVOpenGLTexture* twin = textureOf("two.bmp", 8, 4);  // equal to t2, another object
    shared.insert(t1);
    shared.insert(twin);
    shared.insert(t2);
    BorrowingScene part1, part2;
    fillScene(part1.s, {t1}, "first");
    fillScene(part2.s, {t2}, "second");
    part2.s.duration = 30.0f;
    const std::string file = multiPartFile({&part1.s, &part2.s}, shared);

    struct Case {
        int part;
        bool ok;
        Names objects;
        std::string texture;
        float duration;
    };
    const Case cases[] = {
        {1, true, {"first0"}, "one.bmp", 12.0f},
        {2, true, {"second0"}, "two.bmp", 30.0f},
        {3, false, {}, "", 0.0f},
        {0, false, {}, "", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("part " + std::to_string(c.part));
        KVScene r;
        r.selectedPart = c.part;
        EXPECT_EQ(loadInto(Enc::File, file, r), c.ok);
        EXPECT_EQ(r.partCount, 2);
        EXPECT_EQ(namesOf(r.worker.opaqueObjects), c.objects);
        EXPECT_FLOAT_EQ(r.duration, c.duration);
        if (!c.ok) {
            EXPECT_TRUE(r.textures.isEmpty());
            continue;
        }
        ASSERT_EQ(r.textures.entries(), 1u);
        const KVOpenGLTexture* t = static_cast<KVOpenGLTexture*>(r.textures(0));
        EXPECT_EQ(t->fileName, c.texture);
        KVObject* o = static_cast<KVObject*>(r.worker.opaqueObjects(0));
        EXPECT_EQ(o->textures(0), t);
        r.worker.update(1.0f);
    }
    shared.clearAndDestroy();
}

namespace {

// A sequence of frames of the given file names, frame i starting at i seconds.
KVOpenGLAnimatedTexture* sequenceOf(std::initializer_list<const char*> frameNames) {
    KVOpenGLAnimatedTexture* seq = new KVOpenGLAnimatedTexture;
    float start = 0.0f;
    for (const char* name : frameNames) seq->frames.insert(textureOf(name, 2, 2, start++));
    seq->frameDuration = 1.0f;
    return seq;
}

std::vector<std::string> fileNamesOf(const RWOrdered& textures) {
    std::vector<std::string> out;
    for (RWCollectable* t : textures)
        out.push_back(t ? static_cast<const KVOpenGLTexture*>(t)->fileName.str() : std::string("-"));
    return out;
}

}  // namespace

// An object's textures may name textures that the scene's list does not (the stored form
// allows it), and such a world is read whole. A texture that nobody else holds becomes the scene's
// as if listed (uploaded and freed with the others); a frame of a listed sequence stays the
// sequence's. Every entry keeps its index, so the faces draw the textures the file gave them.
TEST_F(SceneFileTest, ObjectTexturesOutsideTheScenesListKeepTheirPlaces) {
    KVScene source;
    KVOpenGLTexture* a = textureOf("a.bmp");
    KVOpenGLAnimatedTexture* seq = sequenceOf({"f0.bmp", "f1.bmp"});
    std::unique_ptr<KVOpenGLTexture> stray(textureOf("stray.bmp"));  // no scene lists it
    source.textures.insert(a);
    source.textures.insert(seq);
    KVObject* o = triangleObject("o");
    for (KVOpenGLTexture* t : {a, stray.get(), seq->frame(1), a}) o->textures.insert(t);
    KVObject* p = triangleObject("p");
    p->textures.insert(stray.get());
    source.worker.addNode(o, nullptr);
    source.worker.addNode(p, nullptr);
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        KVScene r;
        ASSERT_TRUE(loadInto(e, scenetest::save(e, source), r));
        EXPECT_EQ(fileNamesOf(r.textures), (Names{"a.bmp", "", "stray.bmp"}));
        ASSERT_EQ(r.textures.entries(), 3u);
        const auto* readSeq = dynamic_cast<const KVOpenGLAnimatedTexture*>(r.textures(1));
        ASSERT_NE(readSeq, nullptr);
        EXPECT_EQ(r.textureFrameCount(), 4);
        const KVObject* ro = r.worker.findObject("o");
        const KVObject* rp = r.worker.findObject("p");
        ASSERT_NE(ro, nullptr);
        ASSERT_NE(rp, nullptr);
        EXPECT_EQ(fileNamesOf(ro->textures), (Names{"a.bmp", "stray.bmp", "f1.bmp", "a.bmp"}));
        EXPECT_EQ(ro->textures(0), r.textures(0));
        EXPECT_EQ(ro->textures(1), r.textures(2));
        EXPECT_EQ(ro->textures(2), readSeq->frame(1));
        EXPECT_EQ(rp->textures(0), r.textures(2));
        r.worker.update(1.0f);
    }
}

// In a two-part file a frame of a shared sequence that the part read does not list has no holder
// once the read ends: the object's entry becomes null in place, and the later entries keep their
// indices. The part that lists the sequence keeps the frame.
TEST_F(SceneFileTest, ObjectTextureThatCannotStayBecomesNullInPlace) {
    RWOrdered shared;
    KVOpenGLTexture* a = textureOf("a.bmp");
    KVOpenGLAnimatedTexture* seq = sequenceOf({"f0.bmp", "f1.bmp"});
    shared.insert(seq);
    shared.insert(a);
    BorrowingScene part1, part2;
    part1.s.textures.insert(a);
    part2.s.textures.insert(seq);
    for (KVScene* part : {&part1.s, &part2.s}) {
        KVObject* o = triangleObject("o");
        for (KVOpenGLTexture* t : {a, seq->frame(1), a}) o->textures.insert(t);
        part->worker.addNode(o, nullptr);
    }
    const std::string file = multiPartFile({&part1.s, &part2.s}, shared);
    struct Case {
        int part;
        Names sceneTextures;
        Names objectTextures;
    } cases[] = {
        {1, {"a.bmp"}, {"a.bmp", "-", "a.bmp"}},
        {2, {"", "a.bmp"}, {"a.bmp", "f1.bmp", "a.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("part " + std::to_string(c.part));
        KVScene r;
        r.selectedPart = c.part;
        ASSERT_TRUE(loadInto(Enc::File, file, r));
        EXPECT_EQ(fileNamesOf(r.textures), c.sceneTextures);
        const KVObject* o = r.worker.findObject("o");
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(fileNamesOf(o->textures), c.objectTextures);
        r.worker.update(1.0f);
    }
    shared.clearAndDestroy();
}

// Damaged multi-part headers are failed reads, never an allocation the file cannot back or
// a body read from the wrong place.
TEST_F(SceneFileTest, DamagedMultiPartHeaders) {
    RWOrdered shared;
    shared.insert(textureOf("one.bmp"));
    BorrowingScene part1, part2;
    fillScene(part1.s, {static_cast<KVOpenGLTexture*>(shared(0))}, "first");
    fillScene(part2.s, {static_cast<KVOpenGLTexture*>(shared(0))}, "second");
    struct Case {
        const char* what;
        std::vector<std::int32_t> offsets;
        std::int32_t count;
        int part;
    };
    const Case cases[] = {
        {"negative offset", {-5, -5}, 0, 2},
        {"offset past the end", {1 << 30, 1 << 30}, 0, 1},
        {"offset inside the header", {6, 6}, 0, 1},
        {"count beyond the data", {}, 0x3FFFFFFF, 5000000},
        {"negative count", {}, -2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = multiPartFile({&part1.s, &part2.s}, shared, c.offsets, c.count);
        KVScene r;
        r.selectedPart = c.part;
        bool ok = true;
        try {
            ok = loadInto(Enc::File, file, r);
        } catch (const RWxmsg&) {
            ok = false;
        }
        EXPECT_FALSE(ok);
        r.worker.update(0.0f);
    }
    // The stream form carries one part only: a part count other than 1 ends the read.
    scenetest::Bytes b(Enc::Stream);
    b.u32(103).i32(2).i32(0).i32(0);
    KVScene r;
    loadInto(Enc::Stream, scenetest::outerRecord(Enc::Stream, KVScene::kClassId, b.str()), r);
    EXPECT_EQ(r.partCount, 2);
    EXPECT_EQ(r.worker.root.childCount(), 0u);
    shared.clearAndDestroy();
}

// A scene record inside another record is refused.
TEST_F(SceneFileTest, SceneOnlyAsTheOutermostRecord) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        KVScene inner;
        RWOrdered holder;
        holder.insert(&inner);
        RWOrdered target;
        EXPECT_THROW(loadInto(e, scenetest::save(e, holder), target), RWInternalErr) << encName(e);
        target.clear();  // the loader freed what the kit list held
        holder.clear();
    }
}

TEST_F(SceneFileTest, FogSelection) {
    KVScene s;
    s.fogs.insert(fogOf(1, Point(1, 0, 0), 0.05f, 0));
    s.fogs.insert(fogOf(0, Point(0, 1, 0), 5, 50));
    const Point start = s.fogColour;
    EXPECT_EQ(start, Point(0.1f, 0.2f, 0.2f));
    EXPECT_FLOAT_EQ(s.fogEnd, 100.0f);
    struct Case {
        int index;
        int fogIndex;
        Point colour;
        float start, end;
        int mode;
    };
    const Case cases[] = {
        {5, -1, start, 0, 100, 0},
        {2, -1, start, 0, 100, 0},
        {-2, -1, start, 0, 100, 0},
        {1, 1, Point(0, 1, 0), 5, 50, 0},
        {-1, -1, Point(0, 1, 0), 5, 50, 0},  // no fog: the values stay
        {0, 0, Point(1, 0, 0), 0.05f, 0, 1},
    };
    for (const Case& c : cases) {
        s.selectFog(c.index);
        SCOPED_TRACE(c.index);
        EXPECT_EQ(s.fogIndex, c.fogIndex);
        EXPECT_EQ(s.fogColour, c.colour);
        EXPECT_FLOAT_EQ(s.fogStart, c.start);
        EXPECT_FLOAT_EQ(s.fogEnd, c.end);
        EXPECT_EQ(s.fogMode, c.mode);
    }
}

TEST_F(SceneFileTest, ClearKeepsSettingsThatAreNotTheWorlds) {
    KVScene s;
    fillScene(s, {textureOf("a.bmp")}, "obj");
    KVOpenGLAnimatedTexture* seq = new KVOpenGLAnimatedTexture;
    seq->frames.insert(textureOf("f0"));
    seq->frames.insert(textureOf("f1", 2, 2, 1.0f));
    s.textures.insert(seq);
    EXPECT_EQ(s.textureFrameCount(), 3);
    s.selectFog(0);
    s.partCount = 2;
    s.selectedPart = 2;
    s.extraObject = triangleObject("extra");
    s.rewind();
    s.clear();
    EXPECT_TRUE(s.textures.isEmpty());
    EXPECT_TRUE(s.fogs.isEmpty());
    EXPECT_EQ(s.fogIndex, -1);
    EXPECT_FLOAT_EQ(s.duration, 0.0f);
    EXPECT_EQ(s.partCount, 1);
    EXPECT_EQ(s.selectedPart, 2);
    EXPECT_EQ(s.ambient, Point(0.3f, 0.2f, 0.1f));
    EXPECT_FLOAT_EQ(s.fogEnd, 90.0f);
    EXPECT_NE(s.extraObject, nullptr);
    EXPECT_EQ(s.worker.root.childCount(), 0u);
}

// The layout of the built-in world: a version 100 scene around a version 102 content whose
// objects and camera hang nowhere; they end up below the root, the scene keeps no duration.
TEST_F(SceneFileTest, BuiltInWorldLayout) {
    KVScene source;
    KVObject* ground = triangleObject("ground");
    KVObject* glass = triangleObject("glass", 1, 3);
    KVCamera* cam = cameraOf("cam", 45.0f, 500.0f);
    source.worker.opaqueObjects.insert(ground);
    source.worker.blendedObjects.insert(glass);
    source.worker.cameras.insert(cam);
    source.worker.camera = cam;
    source.duration = 9.0f;  // not stored in version 100
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        KVScene r;
        ASSERT_TRUE(loadInto(e, scenetest::save(e, SceneWriter(source, 100, 102)), r));
        EXPECT_FLOAT_EQ(r.duration, 0.0f);
        EXPECT_TRUE(r.textures.isEmpty());
        EXPECT_TRUE(r.fogs.isEmpty());
        EXPECT_EQ(r.extraObject, nullptr);
        ASSERT_EQ(r.worker.root.childCount(), 3u);
        EXPECT_EQ(r.worker.root.childAt(0)->name, "ground");
        EXPECT_EQ(r.worker.root.childAt(1)->name, "glass");
        EXPECT_EQ(r.worker.root.childAt(2), r.worker.camera);
        EXPECT_EQ(r.worker.extraNode, nullptr);
        EXPECT_EQ(r.worker.timerBar, nullptr);
        r.worker.update(1.0f);
    }
    source.worker.opaqueObjects.clear();
    source.worker.blendedObjects.clear();
    source.worker.cameras.clear();
    source.worker.camera = nullptr;
    delete ground;
    delete glass;
    delete cam;
}

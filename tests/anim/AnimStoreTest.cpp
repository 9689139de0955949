// Stored forms of KVQuat, the keys, the tracks and the transform controller in both encodings.
#include "StoreSupport.h"

#include "engine/anim/AnimClasses.h"
#include "engine/anim/KVKeys.h"
#include "engine/anim/KVQuat.h"
#include "engine/anim/KVTracks.h"
#include "engine/anim/KVTransformController.h"
#include "kit/RWSortedVector.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace animtest;

namespace {

class AnimStore : public testing::Test {
protected:
    static void SetUpTestSuite() { registerAnimClasses(); }
};

const Encoding kBoth[] = {Encoding::Stream, Encoding::File};

}  // namespace

TEST_F(AnimStore, QuatBytes) {
    const KVQuat q(0.5f, 0.25f, -1.0f, 2.0f);
    EXPECT_EQ(q.storedSize(), 20u);
    EXPECT_EQ(q.layoutVersion(), 100u);
    const Bytes body = B().u32(100).f32(0.25f).f32(-1.0f).f32(2.0f).f32(0.5f);
    EXPECT_EQ(hex(streamBytes(q)), hex(B().open(0x046B).bytes(body).close()));
    EXPECT_EQ(hex(fileBytes(q)), hex(B().magic().u16(0x046B).bytes(body)));
}

TEST_F(AnimStore, QuatOfAnotherVersionStaysIdentityAndFails) {
    // 101 is newer; 0 and 99 are layouts this class cannot read either: the rest of the record
    // cannot be read in step, so the restore fails.
    for (std::uint32_t version : {0u, 99u, 101u, 0xFFFFFFFFu})
    for (Encoding e : kBoth) {
        SCOPED_TRACE(testing::Message() << "version " << version << " " << name(e));
        const Bytes body = B().u32(version).f32(0.25f).f32(-1.0f).f32(2.0f).f32(0.5f);
        const Bytes data = e == Encoding::Stream ? B().open(0x046B).bytes(body).close().get()
                                                 : B().magic().u16(0x046B).bytes(body).get();
        KVQuat q;
        const Restored r = restore(e, data, &q);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.threw);
        EXPECT_EQ(q.w, 1);
        EXPECT_EQ(q.x, 0);
        EXPECT_EQ(q.y, 0);
        EXPECT_EQ(q.z, 0);
    }
}

TEST_F(AnimStore, KeyBytes) {
    const KVPositionKey p(Point(1, 2, 3), 0.5f);
    EXPECT_EQ(p.storedSize(), 20u);
    EXPECT_EQ(hex(streamBytes(p)),
              hex(B().open(0x0474).u32(100).f32(1).f32(2).f32(3).f32(0.5f).close()));
    EXPECT_EQ(hex(fileBytes(p)), hex(B().magic().u16(0x0474).u32(100).f32(1).f32(2).f32(3).f32(0.5f)));

    const KVFloatKey f(7, 1.5f);
    EXPECT_EQ(f.storedSize(), 12u);
    EXPECT_EQ(hex(streamBytes(f)), hex(B().open(0x0484).u32(100).f32(7).f32(1.5f).close()));
    EXPECT_EQ(hex(fileBytes(f)), hex(B().magic().u16(0x0484).u32(100).f32(7).f32(1.5f)));

    // the rotation key's quaternion is a record of its own
    const KVRotationKey r(KVQuat(1, 0, 0, 0), 2);
    const Bytes quat = B().u32(100).f32(0).f32(0).f32(0).f32(1);
    EXPECT_EQ(hex(streamBytes(r)),
              hex(B().open(0x0475).u32(100).open(0x046B).bytes(quat).close().f32(2).close()));
    EXPECT_EQ(hex(fileBytes(r)), hex(B().magic().u16(0x0475).u32(100).u16(0x046B).bytes(quat).f32(2)));
    EXPECT_EQ(r.recordSize(), 4u + 2 + 4 + 22 + 4);
}

TEST_F(AnimStore, TrackBytes) {
    KVAnimatedPoint p;
    p.value = Point(1, 2, 3);
    EXPECT_EQ(hex(streamBytes(p)), hex(B().open(0x047B).u32(100).f32(1).f32(2).f32(3).nil().close()));
    EXPECT_EQ(hex(fileBytes(p)), hex(B().magic().u16(0x047B).u32(100).f32(1).f32(2).f32(3).fileNil()));

    p.addKey(Point(4, 5, 6), 1);
    EXPECT_EQ(hex(streamBytes(p)), hex(B().open(0x047B)
                                           .u32(100).f32(1).f32(2).f32(3)
                                           .open(0x804A).u32(1)
                                           .open(0x0474).u32(100).f32(4).f32(5).f32(6).f32(1).close()
                                           .close()
                                           .close()));
    EXPECT_EQ(hex(fileBytes(p)), hex(B().magic().u16(0x047B).u32(100).f32(1).f32(2).f32(3)
                                         .u16(0x804A).u32(1)
                                         .u16(0x0474).u32(100).f32(4).f32(5).f32(6).f32(1)));

    // the rotation track's value is inline, without a record
    KVAnimatedQuat q;
    EXPECT_EQ(hex(streamBytes(q)),
              hex(B().open(0x047C).u32(100).u32(100).f32(0).f32(0).f32(0).f32(1).nil().close()));

    KVAnimatedFloat f;
    f.value = 0.25f;
    EXPECT_EQ(hex(fileBytes(f)), hex(B().magic().u16(0x0483).u32(100).f32(0.25f).fileNil()));
}

TEST_F(AnimStore, TrackWithOneKeyBytes) {
    // Each track: version, value, then its key list as a sorted-vector record of key records.
    // file = true writes the binary-file form (no braces), false the stream form.
    using Body = std::function<void(B&, bool file)>;
    auto rec = [](B& b, bool file, unsigned id, const Body& body) {
        if (file)
            b.u16(id);
        else
            b.open(id);
        body(b, file);
        if (!file) b.close();
    };
    auto withList = [&](unsigned trackId, const Body& fields, const Body& key, unsigned keyId) {
        return [=](bool file) {
            B b;
            if (file) b.magic();
            rec(b, file, trackId, [&](B& t, bool f) {
                fields(t, f);
                rec(t, f, 0x804A, [&](B& l, bool f2) {
                    l.u32(1);
                    rec(l, f2, keyId, key);
                });
            });
            return b.get();
        };
    };
    KVAnimatedPoint point;
    point.value = Point(1, 2, 3);
    point.addKey(Point(4, 5, 6), 1.5f);
    KVAnimatedQuat quat;
    quat.value = KVQuat(0, 1, 0, 0);
    quat.addKey(KVQuat(0.5f, 0.5f, -0.5f, 0.5f), 2);
    KVAnimatedFloat number;
    number.value = 0.25f;
    number.setInterpolate(0);  // not stored
    number.addKey(8, 3);
    struct Case {
        const char* what;
        const RWCollectable& track;
        std::function<Bytes(bool)> expect;
    } cases[] = {
        {"point", point,
         withList(0x047B, [](B& b, bool) { b.u32(100).f32(1).f32(2).f32(3); },
                  [](B& k, bool) { k.u32(100).f32(4).f32(5).f32(6).f32(1.5f); }, 0x0474)},
        {"rotation", quat,
         withList(0x047C, [](B& b, bool) { b.u32(100).u32(100).f32(1).f32(0).f32(0).f32(0); },
                  [&](B& k, bool f) {
                      k.u32(100);
                      rec(k, f, 0x046B, [](B& q, bool) { q.u32(100).f32(0.5f).f32(-0.5f).f32(0.5f).f32(0.5f); });
                      k.f32(2);
                  },
                  0x0475)},
        {"number", number,
         withList(0x0483, [](B& b, bool) { b.u32(100).f32(0.25f); },
                  [](B& k, bool) { k.u32(100).f32(8).f32(3); }, 0x0484)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hex(streamBytes(c.track)), hex(c.expect(false)));
        const Bytes file = c.expect(true);
        EXPECT_EQ(hex(fileBytes(c.track)), hex(file));
        EXPECT_EQ(c.track.recordSize(), file.size());
    }
}

TEST_F(AnimStore, UnanimatedControllerBytes) {
    KVTransformController c;
    c.position.value = Point(1, 2, 3);
    c.scale.value = Point(4, 5, 6);
    c.rotation.value = KVQuat(0, 1, 0, 0);
    const Bytes stream = B().open(0x0476).u32(100)
                             .open(0x047B).u32(100).f32(1).f32(2).f32(3).nil().close()
                             .open(0x047C).u32(100).u32(100).f32(1).f32(0).f32(0).f32(0).nil().close()
                             .open(0x047B).u32(100).f32(4).f32(5).f32(6).nil().close()
                             .close();
    EXPECT_EQ(hex(streamBytes(c)), hex(stream));
    const Bytes file = B().magic().u16(0x0476).u32(100)
                           .u16(0x047B).u32(100).f32(1).f32(2).f32(3).fileNil()
                           .u16(0x047C).u32(100).u32(100).f32(1).f32(0).f32(0).f32(0).fileNil()
                           .u16(0x047B).u32(100).f32(4).f32(5).f32(6).fileNil();
    EXPECT_EQ(hex(fileBytes(c)), hex(file));
    EXPECT_EQ(c.recordSize(), file.size());

    // restored: T x R x S of the stored values at every t
    for (Encoding e : kBoth) {
        KVTransformController r;
        ASSERT_TRUE(restore(e, e == Encoding::Stream ? stream : file, &r).ok) << name(e);
        EXPECT_EQ(r.position.value, Point(1, 2, 3));
        EXPECT_EQ(r.scale.value, Point(4, 5, 6));
        EXPECT_EQ(r.rotation.value.x, 1);
        for (float t : {0.0f, 10.0f}) {
            r.update(t, Matrix());
            EXPECT_NEAR(r.matrix.m[0], 4, 1e-6f);    // x scaled by 4, turned 180 about x
            EXPECT_NEAR(r.matrix.m[5], -5, 1e-6f);
            EXPECT_NEAR(r.matrix.m[10], -6, 1e-6f);
            EXPECT_EQ(r.matrix.m[12], 1);
        }
    }
}

namespace {

// Objects with keys, for the round trips.
std::unique_ptr<RWCollectable> animatedController() {
    auto c = std::make_unique<KVTransformController>();
    for (int i = 0; i < 4; ++i) {
        c->addPositionKey(Point(float(i), float(i * i), -1), 0.5f * i);
        c->addRotationKey(KVQuat(Point(0, 1, 0), 30.0f * i), 0.75f * i);
    }
    c->addScaleKey(Point(2, 2, 2), 1);
    c->update(0.6f, Matrix());
    return c;
}

struct RoundTripCase {
    const char* what;
    std::function<std::unique_ptr<RWCollectable>()> make;
};

const RoundTripCase kRoundTrips[] = {
    {"quat", [] { return std::make_unique<KVQuat>(Point(1, 2, 3), 40); }},
    {"position key", [] { return std::make_unique<KVPositionKey>(Point(1, -2, 3), 4); }},
    {"rotation key", [] { return std::make_unique<KVRotationKey>(KVQuat(Point(0, 0, 1), 10), 2); }},
    {"float key", [] { return std::make_unique<KVFloatKey>(0.5f, 9); }},
    {"point track",
     [] {
         auto t = std::make_unique<KVAnimatedPoint>();
         t->addKey(Point(1, 2, 3), 0);
         t->addKey(Point(3, 2, 1), 1);
         return t;
     }},
    {"quat track",
     [] {
         auto t = std::make_unique<KVAnimatedQuat>();
         t->addKey(KVQuat(), 0);
         t->addKey(KVQuat(Point(1, 0, 0), 90), 2);
         t->update(1, 0);
         return t;
     }},
    {"float track",
     [] {
         auto t = std::make_unique<KVAnimatedFloat>();
         t->addKey(1, 0);
         t->addKey(0, 1);
         return t;
     }},
    {"controller", animatedController},
};

}  // namespace

TEST_F(AnimStore, SaveRestoreSaveGivesIdenticalBytes) {
    for (const RoundTripCase& c : kRoundTrips) {
        for (Encoding e : kBoth) {
            SCOPED_TRACE(testing::Message() << c.what << " " << name(e));
            const auto original = c.make();
            std::unique_ptr<RWCollectable> fresh(original->newInstance());
            expectRoundTrip(e, *original, *fresh);
        }
    }
}

TEST_F(AnimStore, RestoredControllerAnimatesLikeTheOriginal) {
    const auto original = animatedController();
    auto& src = static_cast<KVTransformController&>(*original);
    for (Encoding e : kBoth) {
        KVTransformController r;
        ASSERT_TRUE(restore(e, save(e, src), &r).ok) << name(e);
        EXPECT_EQ(r.position.keyCount(), 4u);
        EXPECT_EQ(r.rotation.keyCount(), 4u);
        for (float t : {0.1f, 0.9f, 2.2f}) {
            src.update(t, Matrix());
            r.update(t, Matrix());
            for (int i = 0; i < 16; ++i) EXPECT_EQ(r.matrix.m[i], src.matrix.m[i]) << t << " element " << i;
        }
    }
}

TEST_F(AnimStore, KeysStoredOutOfOrderComeBackSorted) {
    const Bytes data = B().open(0x047B).u32(100).f32(1).f32(1).f32(1)
                           .open(0x804A).u32(3)
                           .open(0x0474).u32(100).f32(3).f32(0).f32(0).f32(3).close()
                           .open(0x0474).u32(100).f32(1).f32(0).f32(0).f32(1).close()
                           .open(0x0474).u32(100).f32(2).f32(0).f32(0).f32(2).close()
                           .close()
                           .close();
    KVAnimatedPoint t;
    ASSERT_TRUE(restoreStream(data, &t).ok);
    ASSERT_EQ(t.keyCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(t.keyAt(i)->time, float(i + 1));
}

TEST_F(AnimStore, TracksAndControllerIgnoreTheirVersion) {
    const Bytes data = B().open(0x0476).u32(7)
                           .open(0x047B).u32(55).f32(1).f32(2).f32(3).nil().close()
                           .open(0x047C).u32(0).u32(100).f32(0).f32(0).f32(0).f32(1).nil().close()
                           .open(0x047B).u32(999).f32(4).f32(5).f32(6).nil().close()
                           .close();
    KVTransformController c;
    ASSERT_TRUE(restoreStream(data, &c).ok);
    EXPECT_EQ(c.position.value, Point(1, 2, 3));
    EXPECT_EQ(c.scale.value, Point(4, 5, 6));
}

TEST_F(AnimStore, RestoreReplacesTheOldKeys) {
    KVAnimatedPoint src;
    src.addKey(Point(1, 0, 0), 0);
    KVAnimatedPoint t;
    for (int i = 0; i < 5; ++i) t.addKey(Point(), float(i));
    ASSERT_TRUE(restoreStream(streamBytes(src), &t).ok);
    EXPECT_EQ(t.keyCount(), 1u);  // the five old keys are gone (and freed)
}

// ---- Damaged and hostile data ----------------------------------------------------------------

TEST_F(AnimStore, KeyOfTheWrongClassFailsTheRestore) {
    // a number key inside a point track, and a node-less foreign object: RWInternalErr, no leak
    const Bytes data = B().open(0x047B).u32(100).f32(1).f32(1).f32(1)
                           .open(0x804A).u32(2)
                           .open(0x0474).u32(100).f32(3).f32(0).f32(0).f32(3).close()
                           .open(0x0484).u32(100).f32(1).f32(1).close()
                           .close()
                           .close();
    KVAnimatedPoint t;
    const Restored r = restoreStream(data, &t);
    EXPECT_TRUE(r.threw);
    for (std::size_t i = 0; i < t.keyCount(); ++i) EXPECT_NE(t.keyAt(i), nullptr);
}

namespace {

// Writers of the record bodies used below, in either encoding.
using Body = std::function<void(B&, bool file)>;

void record(B& b, bool file, unsigned classId, const Body& body) {
    if (file) {
        b.u16(classId);
        body(b, true);
    } else {
        b.open(classId);
        body(b, false);
        b.close();
    }
}

void reference(B& b, bool file, std::int32_t index) {
    if (file)
        b.fileRef(index);
    else
        b.ref(index);
}

void floatKey(B& b, bool) { b.u32(100).f32(2).f32(0.25f); }
void positionKey(B& b, bool) { b.u32(100).f32(1).f32(2).f32(3).f32(0.75f); }
void rotationKey(B& b, bool file) {
    b.u32(100);
    record(b, file, KVQuat::kClassId, [](B& q, bool) { q.u32(100).f32(1).f32(0).f32(0).f32(0); });
    b.f32(0.5f);
}

// A track whose key list holds a key of its own class, a key of another class and then a bad
// back-reference: the exception leaves the list's restore while the list holds the foreign key.
struct ForeignKeyCase {
    const char* what;
    unsigned trackId;
    Body fields;  // the track's fields before its key list
    unsigned ownKeyId;
    Body ownKey;
    unsigned foreignKeyId;
    Body foreignKey;
};

Bytes foreignKeyThenThrow(const ForeignKeyCase& c, Encoding e) {
    const bool file = e == Encoding::File;
    B b;
    if (file) b.magic();
    record(b, file, c.trackId, [&](B& t, bool) {
        c.fields(t, file);
        // the list record is cut short by the exception: it has no closing brace
        if (file)
            t.u16(0x804A);
        else
            t.open(0x804A);
        t.u32(3);
        record(t, file, c.ownKeyId, c.ownKey);
        record(t, file, c.foreignKeyId, c.foreignKey);
        reference(t, file, 99);
    });
    return b;
}

// The keys of a track after the failed restore, with their classes checked.
template <class Key, class Track>
std::size_t keysOfClass(const Track& t) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < t.keyCount(); ++i)
        if (dynamic_cast<Key*>(static_cast<RWCollectable*>(t.keyAt(i)))) ++n;
    return n;
}

}  // namespace

TEST_F(AnimStore, ForeignKeyLeftByAFailedKeyListIsDropped) {
    // The track is used after the failed restore: evaluating it must read only keys of its own
    // class (a foreign key left in the list would be read through the wrong class).
    const ForeignKeyCase cases[] = {
        {"float track", KVAnimatedFloat::kClassId, [](B& b, bool) { b.u32(100).f32(0.5f); }, KVFloatKey::kClassId,
         floatKey, KVPositionKey::kClassId, positionKey},
        {"point track", KVAnimatedPoint::kClassId, [](B& b, bool) { b.u32(100).f32(1).f32(1).f32(1); },
         KVPositionKey::kClassId, positionKey, KVFloatKey::kClassId, floatKey},
        {"quat track", KVAnimatedQuat::kClassId,
         [](B& b, bool) { b.u32(100).u32(100).f32(0).f32(0).f32(0).f32(1); }, KVRotationKey::kClassId, rotationKey,
         KVPositionKey::kClassId, positionKey},
    };
    for (const ForeignKeyCase& c : cases) {
        for (Encoding e : kBoth) {
            SCOPED_TRACE(testing::Message() << c.what << " " << name(e));
            const Bytes data = foreignKeyThenThrow(c, e);
            if (c.trackId == KVAnimatedFloat::kClassId) {
                KVAnimatedFloat t;
                EXPECT_TRUE(restore(e, data, &t).threw);
                t.evaluate(1.0f, 0);
                EXPECT_EQ(t.value, 2.0f);
                EXPECT_EQ(t.keyCount(), 1u);
                EXPECT_EQ(keysOfClass<KVFloatKey>(t), t.keyCount());
            } else if (c.trackId == KVAnimatedPoint::kClassId) {
                KVAnimatedPoint t;
                EXPECT_TRUE(restore(e, data, &t).threw);
                t.update(1.0f, 0);
                EXPECT_EQ(t.value, Point(1, 2, 3));
                EXPECT_EQ(t.keyCount(), 1u);
                EXPECT_EQ(keysOfClass<KVPositionKey>(t), t.keyCount());
            } else {
                KVAnimatedQuat t;
                EXPECT_TRUE(restore(e, data, &t).threw);
                t.update(1.0f, 0);
                EXPECT_EQ(t.value.x, 1.0f);
                EXPECT_EQ(t.keyCount(), 1u);
                EXPECT_EQ(keysOfClass<KVRotationKey>(t), t.keyCount());
            }
        }
    }
}

TEST_F(AnimStore, ForeignKeyFreedByTheCheckLeavesTheReadTable) {
    // The check frees the foreign key (nobody else holds it): the restore's numbering must forget
    // it, so that neither a later reference nor a loader looking at the table reaches freed memory.
    const ForeignKeyCase c{"float track", KVAnimatedFloat::kClassId, [](B& b, bool) { b.u32(100).f32(0.5f); },
                           KVFloatKey::kClassId, floatKey, KVPositionKey::kClassId, positionKey};
    for (Encoding e : kBoth) {
        SCOPED_TRACE(name(e));
        const bool file = e == Encoding::File;
        B b;
        if (file) b.magic();
        record(b, file, c.trackId, [&](B& t, bool) {
            c.fields(t, file);
            record(t, file, 0x804A, [&](B& list, bool) {
                list.u32(2);
                record(list, file, c.ownKeyId, c.ownKey);
                record(list, file, c.foreignKeyId, c.foreignKey);
            });
        });
        KVAnimatedFloat t;
        std::size_t live = 0;
        {
            ReadTableGuard table;
            EXPECT_TRUE(restore(e, b, &t).threw);
            for (std::size_t i = 1; i < table.count(); ++i) {
                if (RWCollectable* p = table.objectAt(i)) {
                    EXPECT_NE(p->classId(), KVPositionKey::kClassId) << "slot " << i;
                    ++live;
                }
            }
        }
        EXPECT_EQ(live, 3u);  // the track, its list and its own key
        EXPECT_EQ(keysOfClass<KVFloatKey>(t), 1u);
    }
}

TEST_F(AnimStore, KeyHeldByTheOuterListSurvivesTheNestedTrack) {
    // The point track's list holds a position key (index 3) and then a track of another class
    // (index 4) whose own list refers back to that key. Whether the nested list drops the key
    // (a rotation track: the outer list keeps it) or takes it over (a point track, which is
    // then dropped from the outer list as a foreign element and freed with the key it owns), the
    // outer list must end holding only live keys that it owns alone.
    struct Nested {
        const char* what;
        unsigned trackId;
        Body fields;
        std::size_t keysKept;
    };
    const Nested nested[] = {
        {"rotation track", KVAnimatedQuat::kClassId,
         [](B& q, bool) { q.u32(100).u32(100).f32(0).f32(0).f32(0).f32(1); }, 1},
        {"point track", KVAnimatedPoint::kClassId, [](B& q, bool) { q.u32(100).f32(1).f32(1).f32(1); }, 0},
    };
    for (const Nested& n : nested) {
        for (Encoding e : kBoth) {
            SCOPED_TRACE(testing::Message() << n.what << " " << name(e));
            const bool file = e == Encoding::File;
            B b;
            if (file) b.magic();
            record(b, file, KVAnimatedPoint::kClassId, [&](B& t, bool) {
                t.u32(100).f32(1).f32(1).f32(1);
                record(t, file, 0x804A, [&](B& outer, bool) {
                    outer.u32(2);
                    record(outer, file, KVPositionKey::kClassId, positionKey);
                    record(outer, file, n.trackId, [&](B& q, bool) {
                        n.fields(q, file);
                        record(q, file, 0x804A, [&](B& inner, bool) {
                            inner.u32(1);
                            reference(inner, file, 3);
                        });
                    });
                });
            });
            KVAnimatedPoint t;
            EXPECT_TRUE(restore(e, b, &t).threw);
            t.update(1.0f, 0);
            EXPECT_EQ(t.value, n.keysKept ? Point(1, 2, 3) : Point(1, 1, 1));
            EXPECT_EQ(t.keyCount(), n.keysKept);
            EXPECT_EQ(keysOfClass<KVPositionKey>(t), t.keyCount());
        }
    }
}

TEST_F(AnimStore, KeyOfAnEnclosingListIsNotFreedByANestedCheck) {
    // The point track's list (index 2) holds a position key (3) and a rotation track (4) whose
    // list (5) holds a point track (6, the wrong class there) whose own list (7) takes over the key.
    // Freeing that point track where the rotation track's list drops it would free the key while
    // the enclosing list still holds it: the track is only taken out and left to the loader, which
    // frees what no owner claimed once the restore has failed.
    for (Encoding e : kBoth) {
        SCOPED_TRACE(name(e));
        const bool file = e == Encoding::File;
        auto pointTrackTakingKey3 = [&](B& a, bool) {
            a.u32(100).f32(1).f32(1).f32(1);
            record(a, file, 0x804A, [&](B& inner, bool) {
                inner.u32(1);
                reference(inner, file, 3);
            });
        };
        B b;
        if (file) b.magic();
        record(b, file, KVAnimatedPoint::kClassId, [&](B& t, bool) {
            t.u32(100).f32(1).f32(1).f32(1);
            record(t, file, 0x804A, [&](B& outer, bool) {
                outer.u32(2);
                record(outer, file, KVPositionKey::kClassId, positionKey);
                record(outer, file, KVAnimatedQuat::kClassId, [&](B& q, bool) {
                    q.u32(100).u32(100).f32(0).f32(0).f32(0).f32(1);
                    record(q, file, 0x804A, [&](B& middle, bool) {
                        middle.u32(1);
                        record(middle, file, KVAnimatedPoint::kClassId, pointTrackTakingKey3);
                    });
                });
            });
        });
        KVAnimatedPoint t;
        {
            ReadTableGuard table;
            EXPECT_TRUE(restore(e, b, &t).threw);
            t.update(1.0f, 0);
            EXPECT_EQ(keysOfClass<KVPositionKey>(t), t.keyCount());
            for (RWCollectable* p : table.unclaimedObjects()) delete p;  // what a loader does
        }
        EXPECT_EQ(t.keyCount(), 0u);  // the key went with the point track that took it over
    }
}

TEST_F(AnimStore, KeyListSharedByTwoTracksFails) {
    // the rotation... scale track refers back to the position track's key list (index 2)
    const Bytes data = B().open(0x0476).u32(100)
                           .open(0x047B).u32(100).f32(1).f32(2).f32(3)
                           .open(0x804A).u32(1)
                           .open(0x0474).u32(100).f32(3).f32(0).f32(0).f32(3).close()
                           .close()
                           .close()
                           .open(0x047C).u32(100).u32(100).f32(0).f32(0).f32(0).f32(1).nil().close()
                           .open(0x047B).u32(100).f32(4).f32(5).f32(6).ref(3).close()
                           .close();
    KVTransformController c;
    const Restored r = restoreStream(data, &c);
    EXPECT_TRUE(r.threw);
    // each list has at most one owner: destroying the controller frees it once
}

TEST_F(AnimStore, KeyListThatNamesAnEmbeddedTrackFails) {
    // the rotation track's key list is a reference to the position track itself (index 2), which
    // is embedded in the controller and must never be freed by anyone else
    const Bytes data = B().open(0x0476).u32(100)
                           .open(0x047B).u32(100).f32(1).f32(2).f32(3).nil().close()
                           .open(0x047C).u32(100).u32(100).f32(0).f32(0).f32(0).f32(1).ref(2).close()
                           .open(0x047B).u32(100).f32(4).f32(5).f32(6).nil().close()
                           .close();
    KVTransformController c;
    EXPECT_TRUE(restoreStream(data, &c).threw);
    EXPECT_EQ(c.rotation.keys, nullptr);
}

TEST_F(AnimStore, KeyListHoldingAnEmbeddedObjectFails) {
    // the scale track's list holds a reference to the embedded position track (index 2)
    const Bytes data = B().open(0x0476).u32(100)
                           .open(0x047B).u32(100).f32(1).f32(2).f32(3).nil().close()
                           .open(0x047C).u32(100).u32(100).f32(0).f32(0).f32(0).f32(1).nil().close()
                           .open(0x047B).u32(100).f32(4).f32(5).f32(6)
                           .open(0x804A).u32(1).ref(2).close()
                           .close()
                           .close();
    KVTransformController c;
    EXPECT_TRUE(restoreStream(data, &c).threw);
    EXPECT_EQ(c.scale.keyCount(), 0u);
}

TEST_F(AnimStore, EveryTruncationFailsCleanly) {
    const auto original = animatedController();
    for (Encoding e : kBoth) {
        const Bytes full = save(e, *original);
        for (std::size_t n = 0; n < full.size(); ++n) {
            SCOPED_TRACE(testing::Message() << name(e) << " first " << n << " bytes");
            const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            KVTransformController c;
            const Restored r = restore(e, cut, &c);
            EXPECT_FALSE(r.ok);
        }
    }
}

TEST_F(AnimStore, HugeKeyCountFailsWithoutAllocating) {
    const Bytes data = B().open(0x047B).u32(100).f32(1).f32(1).f32(1)
                           .open(0x804A).u32(0x7FFFFFFF)
                           .open(0x0474).u32(100).f32(3).f32(0).f32(0).f32(3).close()
                           .close()
                           .close();
    KVAnimatedPoint t;
    EXPECT_FALSE(restoreStream(data, &t).ok);
}

TEST_F(AnimStore, KeysAndTracksRegisteredUnderTheirIdsAndNames) {
    struct Case {
        ClassId id;
        const char* name;
        std::function<void(const RWCollectable&)> isNew;  // what the registry's new object holds
    } cases[] = {
        {0x0474, "KVPositionKey",
         [](const RWCollectable& o) {
             const auto& k = dynamic_cast<const KVPositionKey&>(o);
             EXPECT_EQ(k.value, Point(0, 0, 0));
             EXPECT_EQ(k.time, 0);
         }},
        {0x0475, "KVRotationKey",
         [](const RWCollectable& o) {
             const auto& k = dynamic_cast<const KVRotationKey&>(o);
             EXPECT_EQ(k.value.w, 0);  // the zero quaternion, not the identity
             EXPECT_EQ(k.time, 0);
         }},
        {0x0484, "KVFloatKey",
         [](const RWCollectable& o) {
             const auto& k = dynamic_cast<const KVFloatKey&>(o);
             EXPECT_EQ(k.value, 0);
             EXPECT_EQ(k.time, 0);
         }},
        {0x047B, "KVAnimatedPoint",
         [](const RWCollectable& o) {
             const auto& t = dynamic_cast<const KVAnimatedPoint&>(o);
             EXPECT_EQ(t.value, Point(1, 1, 1));
             EXPECT_EQ(t.keys, nullptr);
         }},
        {0x047C, "KVAnimatedQuat",
         [](const RWCollectable& o) {
             const auto& t = dynamic_cast<const KVAnimatedQuat&>(o);
             EXPECT_EQ(t.value.w, 1);
             EXPECT_EQ(t.keys, nullptr);
         }},
        {0x0483, "KVAnimatedFloat",
         [](const RWCollectable& o) {
             const auto& t = dynamic_cast<const KVAnimatedFloat&>(o);
             EXPECT_EQ(t.interpolate, 1);
             EXPECT_EQ(t.value, 0);
             EXPECT_EQ(t.keys, nullptr);
         }},
    };
    for (const Case& c : cases) expectRegistered(c.id, c.name, c.isNew);
}

// Lookups by time (track keys, mesh animation frames, animated texture frames) answer what the
// walk over the list answers, bit for bit, whatever the list holds: no element, one, times in
// order, repeated, slightly or wholly out of order, not numbers, infinite; and they look at no
// more than a few elements of a long list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/anim/FrameWork.h"
#include "engine/anim/KVTracks.h"
#include "engine/anim/TimeSearch.h"
#include "engine/scene/KVMesh.h"
#include "engine/scene/KVOpenGLTexture.h"
#include "kit/RWSortedVector.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Shape {
    const char* what;
    std::vector<float> times;
};

std::vector<Shape> shapes() {
    std::vector<Shape> s = {
        {"none", {}},
        {"one", {2.0f}},
        {"one at 0", {0.0f}},
        {"two", {0.0f, 1.0f}},
        {"equal times first", {1.0f, 1.0f, 2.0f}},
        {"three", {0.0f, 0.5f, 1.0f}},
        {"starting late", {1.0f, 2.0f, 3.0f}},
    };
    auto longShape = [&s](const char* what, std::size_t n, float (*time)(std::size_t)) {
        Shape shape{what, {}};
        for (std::size_t i = 0; i < n; ++i) shape.times.push_back(time(i));
        s.push_back(shape);
    };
    longShape("rising", 40, [](std::size_t i) { return 0.1f * static_cast<float>(i); });
    longShape("rising in threes", 40, [](std::size_t i) { return static_cast<float>(i / 3); });
    longShape("pairs turned round", 40,
              [](std::size_t i) { return 0.1f * static_cast<float>(i / 2) + (i % 2 ? -0.004f : 0.004f); });
    longShape("falling", 40, [](std::size_t i) { return 40.0f - static_cast<float>(i); });
    longShape("not a number here and there", 40,
              [](std::size_t i) { return i % 7 == 3 ? kNaN : 0.25f * static_cast<float>(i); });
    longShape("zeros of both signs, infinities", 24, [](std::size_t i) {
        const float special[] = {-0.0f, 0.0f, kInf, -kInf};
        return i % 5 == 0 ? special[(i / 5) % 4] : static_cast<float>(i);
    });
    std::mt19937 random(7);
    std::uniform_int_distribution<int> tenths(0, 99);
    Shape shuffled{"shuffled", {}};
    for (int i = 0; i < 60; ++i) shuffled.times.push_back(0.1f * static_cast<float>(tenths(random)));
    s.push_back(shuffled);
    return s;
}

// The times a lookup is asked about: every time of the list, the middles, before, after, beyond a
// loop, and what is not a time.
std::vector<float> queries(const std::vector<float>& times) {
    std::vector<float> q = {0.0f, -0.0f, -3.0f, kNaN, kInf, -kInf, 0.7f, 2.5f, 100.0f};
    for (std::size_t i = 0; i < times.size(); ++i) {
        q.push_back(times[i]);
        if (i + 1 < times.size()) q.push_back(0.5f * (times[i] + times[i + 1]));
        q.push_back(times[i] * 1.5f + 0.05f);
        q.push_back(times[i] - 1.0f);
    }
    return q;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- tracks ----------------------------------------------------------------------------------

// A number track holding keys of these times in this order (whatever order that is), each key's
// value its place.
void fillTrack(KVAnimatedFloat& track, const std::vector<float>& times) {
    track.clearKeys();
    if (times.empty()) return;
    track.keys = new RWSortedVector();
    for (std::size_t i = 0; i < times.size(); ++i) track.keys->insert(new KVFloatKey(static_cast<float>(i) * 3.0f, 0.0f));
    for (std::size_t i = 0; i < times.size(); ++i) track.keyAt(i)->time = times[i];
}

// The walk of the evaluation rule: the first pair of keys around t in list order.
float walkTrack(const KVAnimatedFloat& track, float t, int loop, float value) {
    const std::size_t n = track.keyCount();
    if (n == 0) return value;
    const float last = track.keyAt(n - 1)->time;
    if (loop != 0 && last != 0.0f) t = std::fmod(t, last);
    if (t < track.keyAt(0)->time) return value;
    if (n == 1) return track.keyAt(0)->value;
    for (std::size_t i = 1; i < n; ++i) {
        const KVFloatKey* k0 = track.keyAt(i - 1);
        const KVFloatKey* k1 = track.keyAt(i);
        if (k0->time <= t && t <= k1->time) {
            const float dt = k1->time - k0->time;
            if (dt == 0.0f || track.interpolate == 0) return k0->value;
            const float u = (t - k0->time) / dt;
            return k0->value + u * (k1->value - k0->value);
        }
    }
    return track.keyAt(n - 1)->value;
}

TEST(TimeLookup, TrackKeysAsTheWalkFindsThem) {
    for (const Shape& shape : shapes()) {
        for (int interpolate : {1, 0}) {
            for (int loop : {0, 1}) {
                SCOPED_TRACE(std::string(shape.what) + (interpolate ? ", linear" : ", step") + (loop ? ", looping" : ""));
                KVAnimatedFloat track;
                track.setInterpolate(interpolate);
                fillTrack(track, shape.times);
                std::vector<float> asked = queries(shape.times);
                for (int round = 0; round < 2; ++round) {
                    for (float t : asked) {
                        track.value = -1.0f;
                        const float expected = walkTrack(track, t, loop, -1.0f);
                        track.evaluate(t, loop);
                        EXPECT_TRUE(sameBits(track.value, expected)) << "t " << t << ": " << track.value << " for " << expected;
                    }
                    // A key that arrives later is found too (the list changed since the last lookup).
                    track.insertKey(new KVFloatKey(-7.0f, 1.25f));
                    asked.push_back(1.25f);
                    asked.push_back(1.2f);
                }
            }
        }
    }
}

// A point track answers whether it had keys, and leaves the result alone before the first key.
TEST(TimeLookup, PointTrackResultsAndTheirAbsence) {
    KVAnimatedPoint track;
    Point out(9.0f, 9.0f, 9.0f);
    EXPECT_EQ(track.evaluate(out, 1.0f, 0), 0);
    for (int i = 0; i < 20; ++i) track.addKey(Point(static_cast<float>(i), 0.0f, 0.0f), 1.0f + static_cast<float>(i));
    EXPECT_EQ(track.evaluate(out, 0.5f, 0), 1);
    EXPECT_EQ(out, Point(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(track.evaluate(out, 4.5f, 0), 1);
    EXPECT_EQ(out, Point(3.5f, 0.0f, 0.0f));
    EXPECT_EQ(track.evaluate(out, 100.0f, 0), 1);
    EXPECT_EQ(out, Point(19.0f, 0.0f, 0.0f));
}

// ---- mesh animation frames -------------------------------------------------------------------

// An animation whose frames have these times in this order; frame i holds one vertex at (i, 0, 0).
// A NaN time stands for a missing frame.
void fillAnimation(KVAnimatedMesh& anim, const std::vector<float>& times) {
    anim.frames.clearAndDestroy();
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (std::isnan(times[i]) && i % 2 == 1) {
            anim.frames.insert(nullptr);
            continue;
        }
        auto* m = new KVMesh;
        m->allocate(1, false);
        m->positions[0] = static_cast<float>(i);
        m->time = times[i];
        anim.frames.insert(m);
    }
}

// The walk of KVAnimatedMesh::evaluate: the frames that start and end the segment around t.
void walkAnimation(const KVAnimatedMesh& anim, float t, const KVMesh*& a, const KVMesh*& b, float& at) {
    const std::size_t n = anim.frameCount();
    a = b = nullptr;
    if (n == 0) return;
    const KVMesh* last = anim.frameAt(n - 1);
    const float length = last ? last->time : 0.0f;
    if (length != 0.0f) t = std::fmod(t, length);
    at = t;
    a = anim.frameAt(0);
    if (a && a->time <= t && n >= 2) {
        for (std::size_t i = 1; i < n; ++i) {
            b = anim.frameAt(i);
            if (b && b->time >= t) {
                a = anim.frameAt(i - 1);
                return;
            }
        }
        a = b = last;
    }
}

TEST(TimeLookup, MeshFramesAsTheWalkFindsThem) {
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.what);
        KVAnimatedMesh anim;
        fillAnimation(anim, shape.times);
        KVMesh target;
        target.allocate(1, false);
        for (float t : queries(shape.times)) {
            const KVMesh *a = nullptr, *b = nullptr;
            float at = 0.0f;
            walkAnimation(anim, t, a, b, at);
            EXPECT_EQ(anim.evaluate(t, nullptr), a) << "t " << t;
            target.positions[0] = -5.0f;
            KVMesh expected;
            expected.allocate(1, false);
            expected.positions[0] = -5.0f;
            KVAnimatedMesh::blend(&expected, a, b, at);
            const KVMesh* got = anim.evaluate(t, &target);
            if (anim.frameCount() == 0) {
                EXPECT_EQ(got, nullptr);
                continue;
            }
            EXPECT_TRUE(sameBits(target.positions[0], expected.positions[0]))
                << "t " << t << ": " << target.positions[0] << " for " << expected.positions[0];
        }
    }
}

// ---- animated texture frames -----------------------------------------------------------------

void fillTexture(KVOpenGLAnimatedTexture& texture, const std::vector<float>& starts) {
    texture.frames.clearAndDestroy();
    texture.frameDuration = 0.5f;
    for (std::size_t i = 0; i < starts.size(); ++i) texture.frames.insert(new KVOpenGLTexture);
    for (std::size_t i = 0; i < starts.size(); ++i) texture.frame(static_cast<std::int32_t>(i))->sortKey = starts[i];
}

// The walk of frameAt: the last frame before the first one that starts after t.
const KVOpenGLTexture* walkTexture(const KVOpenGLAnimatedTexture& texture, float t) {
    const std::int32_t n = texture.frameCount();
    if (n == 0) return nullptr;
    const float end = texture.frame(n - 1)->sortKey + texture.frameDuration;
    if (end > 0.0f && t > end) t = std::fmod(t, end);
    const KVOpenGLTexture* result = nullptr;
    for (std::int32_t i = 0; i < n; ++i) {
        if (texture.frame(i)->sortKey > t) break;
        result = texture.frame(i);
    }
    return result;
}

TEST(TimeLookup, TextureFramesAsTheWalkFindsThem) {
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.what);
        KVOpenGLAnimatedTexture texture;
        fillTexture(texture, shape.times);
        std::vector<float> asked = queries(shape.times);
        if (!shape.times.empty()) {
            const float end = shape.times.back() + 0.5f;
            asked.insert(asked.end(), {end, std::nextafter(end, kInf), end * 2.0f + 0.1f});
        }
        for (float t : asked) EXPECT_EQ(texture.frameAt(t), walkTexture(texture, t)) << "t " << t;
    }
}

// ---- how much a lookup looks at --------------------------------------------------------------

// 100,000 keys or frames: each lookup takes at most maxSteps (18 here), not a walk.
TEST(TimeLookup, ALookupInALongListTakesAFewSteps) {
    constexpr std::size_t n = 100000;
    std::vector<float> times(n);
    for (std::size_t i = 0; i < n; ++i) times[i] = 0.01f * static_cast<float>(i);
    KVAnimatedFloat track;
    fillTrack(track, times);
    KVAnimatedMesh anim;
    fillAnimation(anim, times);
    KVOpenGLAnimatedTexture texture;
    fillTexture(texture, times);
    const std::uint64_t most = timesearch::maxSteps(n);
    EXPECT_LE(most, 18u);
    for (float t : {0.005f, 500.0f, 999.985f, 1200.0f}) {
        SCOPED_TRACE(t);
        track.evaluate(t, 1);  // the first lookup builds the index
        anim.evaluate(t, nullptr);
        texture.frameAt(t);
        std::uint64_t before = frameTally.steps;
        track.evaluate(t, 1);
        EXPECT_LE(frameTally.steps - before, most);
        before = frameTally.steps;
        anim.evaluate(t, nullptr);
        EXPECT_LE(frameTally.steps - before, most);
        before = frameTally.steps;
        texture.frameAt(t);
        EXPECT_LE(frameTally.steps - before, most);
    }
}

}  // namespace

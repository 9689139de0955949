#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "GameTestUtil.h"
#include "engine/game/GameClasses.h"

using namespace gametest;

namespace {

class FlockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerGameClasses(); }
};

TEST_F(FlockTest, GeneratorFromSeed100) {
    // The first raw values of the generator from seed 100 (each draw is value / 32767).
    const int expected[] = {365, 1216, 5415, 16704, 24504, 11254, 24698, 1702, 23209, 5629, 23830, 32505, 19574};
    FlockRandom random(100);
    for (int v : expected) EXPECT_FLOAT_EQ(random.unit(), static_cast<float>(v) * (1.0f / 32767.0f)) << v;
    random.seed(100);
    EXPECT_FLOAT_EQ(random.unit(), 365.0f / 32767.0f);
    // Draws stay within [0, 1] over a long run.
    for (int i = 0; i < 100000; ++i) {
        const float u = random.unit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
}

TEST_F(FlockTest, SpawnClonesTheTemplateWithNewBoidControllers) {
    std::unique_ptr<KVFlock> flock(flockOf(3));
    // The template's own controller must not reach the clones.
    flock->boidTemplate->controller = new KVTransformController;
    flock->spawn(4.0f);
    ASSERT_EQ(flock->childCount(), 3u);
    EXPECT_NE(flock->weights, nullptr);
    EXPECT_EQ(flock->weightCapacity(), 3u);
    EXPECT_FLOAT_EQ(flock->boidTemplate->radius, 2.0f);  // the template was reset
    for (std::size_t i = 0; i < 3; ++i) {
        KVNode* c = flock->childAt(i);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->parent, flock.get());
        EXPECT_EQ(c->classId(), KVObject::kClassId);
        KVBoidController* b = boidOf(c);
        ASSERT_NE(b, nullptr) << i;
        EXPECT_FLOAT_EQ(b->lastTime, 4.0f);
        EXPECT_FLOAT_EQ(b->pitchStep, 0.02f);
        EXPECT_TRUE(c->ownsController());
        EXPECT_EQ(static_cast<KVObject*>(c)->mesh, flock->boidTemplate->mesh);  // shared geometry
    }
    // A second spawn replaces the creatures.
    KVNode* first = flock->childAt(0);
    flock->spawn(5.0f);
    ASSERT_EQ(flock->childCount(), 3u);
    EXPECT_FLOAT_EQ(boidOf(flock->childAt(0))->lastTime, 5.0f);
    (void)first;
}

TEST_F(FlockTest, SpawnWithoutTemplateOrCountOnlyClears) {
    struct Case {
        const char* what;
        bool withTemplate;
        std::int32_t count;
    } cases[] = {{"no template", false, 3}, {"count 0", true, 0}, {"negative count", true, -4},
                 {"count above the limit", true, KVFlock::kMaxBoids + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<KVFlock> flock(flockOf(2));
        flock->spawn(0.0f);
        ASSERT_EQ(flock->childCount(), 2u);
        if (!c.withTemplate) flock->setTemplate(nullptr, 0);
        flock->boidCount = c.count;
        flock->spawn(1.0f);
        EXPECT_EQ(flock->childCount(), 0u);
        EXPECT_EQ(flock->weights, nullptr);
        flock->reset(1.0f);  // places nothing, and must not touch missing weights
        flock->update(2.0f, Matrix());
    }
}

TEST_F(FlockTest, ResetPlacesCreaturesFromTheSeededGenerator) {
    struct Creature {
        Point position;
        Point heading;
        float startTime;
    };
    struct Case {
        std::int32_t count;
        std::vector<Creature> creatures;
    } cases[] = {
        {1, {{{9.32671f, 20.93484f, 30.07346f}, {-0.58303f, -0.68893f, -0.43065f}, 0.49200f}}},
        {2,
         {{{8.65342f, 20.93484f, 30.14692f}, {-0.58303f, -0.68893f, -0.43065f}, 0.49200f},
          {{11.59829f, 21.99035f, 29.47155f}, {-0.35906f, -0.32211f, -0.87597f}, -0.30255f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::unique_ptr<KVFlock> flock(flockOf(c.count));
        flock->controller = new KVTransformController;
        flock->controller->position.value = Point(10, 20, 30);  // the centre comes from here
        flock->spawn(0.0f);
        for (int round = 0; round < 2; ++round) {  // a second reset places them the same way
            flock->reset(7.0f);
            EXPECT_FLOAT_EQ(flock->startTime, 7.0f);
            expectNear(flock->centre, Point(10, 20, 30), 0.0f, "centre");
            ASSERT_EQ(flock->childCount(), c.creatures.size());
            for (std::size_t i = 0; i < c.creatures.size(); ++i) {
                KVBoidController* b = boidOf(flock->childAt(i));
                ASSERT_NE(b, nullptr);
                expectNear(b->position.value, c.creatures[i].position, 1e-4f, "position");
                expectNear(b->heading, c.creatures[i].heading, 1e-4f, "heading");
                EXPECT_NEAR(flock->childAt(i)->startTime, c.creatures[i].startTime, 1e-4f);
                // Radius 2 times the flock's speed 3; drag and boost from the radius.
                EXPECT_FLOAT_EQ(b->speed, 6.0f);
                EXPECT_FLOAT_EQ(b->cruiseSpeed, 6.0f);
                EXPECT_FLOAT_EQ(b->climbDrag, 0.002f);
                EXPECT_FLOAT_EQ(b->boostGain, 0.2f);
                EXPECT_FLOAT_EQ(b->lastTime, 0.0f);
                // Moving the creature and running it must not change the next reset's placement.
                b->position.value = Point(-1, -1, -1);
                b->attitude = Point(1, 2, 3);
                b->roll = 0.5f;
                b->neighbourCount = 4;
            }
        }
        // spacing 3 x radius 2, squared; gain of the threshold 0.5.
        EXPECT_FLOAT_EQ(flock->neighbourRadiusSq, 36.0f);
        EXPECT_FLOAT_EQ(flock->separationGain, 2.0f);
    }
}

TEST_F(FlockTest, ResetDetails) {
    // A flock without controller places around the origin; the threshold 1.0 becomes 0.99.
    std::unique_ptr<KVFlock> flock(flockOf(1));
    flock->separationThreshold = 1.0f;
    flock->spawn(0.0f);
    KVNode* below = new KVNode("below");
    below->controller = new KVTransformController;
    below->controller->lastTime = 9.0f;
    flock->childAt(0)->addChild(below);
    flock->reset(0.0f);
    EXPECT_FLOAT_EQ(flock->separationThreshold, 0.99f);
    EXPECT_NEAR(flock->separationGain, 100.0f, 1e-3f);
    expectNear(flock->centre, Point(), 0.0f);
    expectNear(boidOf(flock->childAt(0))->position.value, Point(-0.67329f, 0.93484f, 0.07346f), 1e-4f);
    EXPECT_FLOAT_EQ(below->controller->lastTime, 0.0f);  // every controller below restarts

    // A creature fewer than the count (one was hit): nothing is placed or recomputed.
    std::unique_ptr<KVFlock> two(flockOf(2));
    two->spawn(0.0f);
    two->reset(0.0f);
    KVNode* gone = two->childAt(1);
    two->removeChild(gone);
    delete gone;
    KVBoidController* b = boidOf(two->childAt(0));
    b->position.value = Point(5, 5, 5);
    two->spacing = 100.0f;
    two->reset(3.0f);
    EXPECT_FLOAT_EQ(two->startTime, 3.0f);
    expectNear(b->position.value, Point(5, 5, 5), 0.0f);
    EXPECT_FLOAT_EQ(two->neighbourRadiusSq, 36.0f);
}

// A flock of creatures at chosen positions, with the weights of reset (neighbour radius 1).
class PairFixture {
public:
    PairFixture(std::vector<Point> positions, float threshold) : flock(flockOf(static_cast<std::int32_t>(positions.size()))) {
        flock->spacing = 0.5f;  // radius 2: neighbour range 1
        flock->separationThreshold = threshold;
        flock->gameFlag = 0;
        flock->spawn(0.0f);
        flock->reset(0.0f);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            KVBoidController* b = boid(i);
            b->position.value = positions[i];
            b->heading = Point(0, 0, -1);
            flock->childAt(i)->startTime = 0.0f;
        }
    }
    KVBoidController* boid(std::size_t i) const { return boidOf(flock->childAt(i)); }
    std::unique_ptr<KVFlock> flock;
};

TEST_F(FlockTest, PairWeightsAndNeighbourCounts) {
    // A and B closer than the range; C exactly at the range from A and beyond it from B.
    PairFixture f({Point(0, 0, 0), Point(0.5f, 0, 0), Point(0, 0, 1)}, 0.5f);
    f.boid(0)->heading = Point(0, 1, 0);
    f.boid(1)->heading = Point(1, 0, 0);
    f.flock->update(0.0f, Matrix());
    KVFlock& flock = *f.flock;
    EXPECT_FLOAT_EQ(*flock.weight(0, 1), 0.75f);
    EXPECT_FLOAT_EQ(*flock.weight(1, 0), 0.75f);
    EXPECT_EQ(*flock.weight(0, 2), 0.0f);
    EXPECT_EQ(*flock.weight(2, 0), 0.0f);
    EXPECT_EQ(*flock.weight(1, 2), 0.0f);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(*flock.weight(i, i), 0.0f) << i;
    EXPECT_EQ(f.boid(0)->neighbourCount, 1);
    EXPECT_EQ(f.boid(1)->neighbourCount, 1);
    EXPECT_EQ(f.boid(2)->neighbourCount, 0);
    // The alignment term: (w x other's heading / count - own heading) x 1.5.
    expectNear(f.boid(0)->alignment, Point(1.5f * 0.75f, -1.5f, 0), 1e-5f, "A");
    expectNear(f.boid(1)->alignment, Point(-1.5f, 1.5f * 0.75f, 0), 1e-5f, "B");
    expectNear(f.boid(2)->alignment, Point(), 0.0f, "C keeps a zero alignment");
    expectNear(f.boid(2)->force, Point(), 0.0f, "C has no pair force");
}

TEST_F(FlockTest, SeparationAndCohesionForces) {
    struct Case {
        float threshold;
        float weight;
        float expectedF;  // > 0 pushes apart
    } cases[] = {
        {0.99f, 0.995f, 0.5f - 0.5f * 0.995f},  // just past the threshold: pushed apart
        {0.99f, 0.5f, -0.5f},                   // ordinary neighbours pull together
        {1.0f, 0.5f, -0.5f},                    // 1.0 behaves as 0.99
        {0.5f, 0.75f, 0.5f - 0.5f * 0.75f},
        {0.3f, 0.2f, 0.0f},                     // below both bounds: neither
        {0.3f, 0.8f, (0.8f - 0.3f) / 0.7f - (1.0f - (0.8f - 0.3f) / 0.7f) * 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << " weight " << c.weight);
        const float d = std::sqrt(1.0f - c.weight);
        PairFixture f({Point(0, 0, 0), Point(0, 0, d)}, c.threshold);
        f.flock->update(0.0f, Matrix());
        const float tolerance = 2e-4f;
        // u points from B to A: (0, 0, -1).
        expectNear(f.boid(0)->force, Point(0, 0, -c.expectedF), tolerance, "A");
        expectNear(f.boid(1)->force, Point(0, 0, c.expectedF), tolerance, "B");
        EXPECT_EQ(f.boid(0)->neighbourCount, 1);
        EXPECT_EQ(f.boid(1)->neighbourCount, 1);
    }
}

TEST_F(FlockTest, AltitudeBand) {
    struct Case {
        float minY, maxY, y, expectedForceY;
    } cases[] = {
        {0, 0, 1000, 0},   {0, 0, -1000, 0},  {0, 10, 15, -5},   {5, 0, 2, 3},
        {20, 10, 15, -5},  // above the ceiling and below the floor: only the ceiling counts
        {0, 10, 10, 0},    {5, 10, 7, 0},     {5, 10, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "band " << c.minY << ".." << c.maxY << " y " << c.y);
        PairFixture f({Point(0, c.y, 0)}, 0.5f);
        f.flock->minY = c.minY;
        f.flock->maxY = c.maxY;
        f.flock->update(0.0f, Matrix());
        EXPECT_FLOAT_EQ(f.boid(0)->force.y, c.expectedForceY);
    }
}

TEST_F(FlockTest, TargetIsTheFlocksControllerPosition) {
    PairFixture f({Point(0, 0, 0), Point(50, 0, 0)}, 0.5f);
    f.flock->controller = new KVTransformController;
    f.flock->controller->position.value = Point(3, 4, 5);
    f.flock->update(1.0f, Matrix());
    expectNear(f.boid(0)->target, Point(3, 4, 5), 0.0f);
    expectNear(f.boid(1)->target, Point(3, 4, 5), 0.0f);
    // The creatures flew: their controllers received the flock's local time.
    EXPECT_FLOAT_EQ(f.boid(0)->lastTime, 1.0f);
}

TEST_F(FlockTest, TimeLimitFreezesTheSwarm) {
    struct Case {
        float limit, t;
        bool frozen;
    } cases[] = {{0, 1e6f, false}, {30, 30, false}, {30, 30.01f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << " at " << c.t);
        PairFixture f({Point(0, 0, 0)}, 0.5f);
        f.flock->gameFlag = 1;
        f.flock->timeLimit = c.limit;
        f.flock->update(c.t, Matrix());
        EXPECT_EQ(f.boid(0)->lastTime == 0.0f, c.frozen);
    }
}

TEST_F(FlockTest, ScaleCopyRewind) {
    std::unique_ptr<KVFlock> flock(flockOf(2));
    flock->minY = 2;
    flock->maxY = 8;
    flock->controller = new KVTransformController;
    flock->controller->addPositionKey(Point(1, 1, 1), 0.0f);
    flock->scale(Point(3, 0.5f, 2));
    EXPECT_FLOAT_EQ(flock->minY, 1.0f);
    EXPECT_FLOAT_EQ(flock->maxY, 4.0f);

    flock->spawn(0.0f);
    flock->timeLimit = 12;
    std::unique_ptr<KVFlock> copy(static_cast<KVFlock*>(flock->copy()));
    EXPECT_EQ(copy->classId(), KVFlock::kClassId);
    EXPECT_EQ(copy->childCount(), 2u);
    EXPECT_EQ(copy->weights, nullptr);  // own weights come with the next spawn
    ASSERT_NE(copy->boidTemplate, nullptr);
    EXPECT_NE(copy->boidTemplate, flock->boidTemplate);
    EXPECT_NE(copy->ownsTemplate, 0);
    EXPECT_FLOAT_EQ(copy->timeLimit, 12.0f);
    EXPECT_FLOAT_EQ(copy->maxY, 4.0f);
    copy->spawn(1.0f);
    copy->update(2.0f, Matrix());
    flock->rewind();
    // Both flocks free their own weights and templates (checked by the sanitizers).
}

TEST_F(FlockTest, ChildrenTheFlockDoesNotOwnAreLetGoBySpawn) {
    KVNode elsewhere("elsewhere");
    KVNode* borrowed = new KVNode("borrowed");
    elsewhere.addChild(borrowed);
    {
        std::unique_ptr<KVFlock> flock(flockOf(2));
        flock->flags = KVNode::kOwnsController;
        flock->children.insert(borrowed);
        borrowed->parent = flock.get();
        flock->spawn(0.0f);
        ASSERT_EQ(flock->childCount(), 2u);  // within its weights
        EXPECT_TRUE(flock->ownsChildren());  // the creatures it made are its own
        EXPECT_EQ(borrowed->parent, nullptr);
        flock->reset(0.0f);
        flock->update(1.0f, Matrix());
        EXPECT_GT(boidOf(flock->childAt(1))->lastTime, 0.0f);
        // Children added behind the flock's back beyond its weights: the creatures still fly.
        flock->flags = KVNode::kOwnsController;
        flock->children.insert(borrowed);
        flock->update(2.0f, Matrix());
        flock->children.removeReference(borrowed);
        flock->flags |= KVNode::kOwnsChildren;
    }
    EXPECT_EQ(elsewhere.childAt(0), borrowed);  // not destroyed with the flock
}

TEST_F(FlockTest, BorrowedTemplateIsNotDestroyed) {
    std::unique_ptr<KVObject> shared(triangleObject("shared", 1.0f));
    {
        KVFlock flock("borrowing");
        flock.setTemplate(shared.get(), 0);
        flock.boidCount = 2;
        flock.spawn(0.0f);
        EXPECT_EQ(flock.childCount(), 2u);
    }
    EXPECT_FLOAT_EQ(shared->radius, 1.0f);  // still alive
    // Replacing an owned template frees the old one.
    KVFlock flock("owning");
    flock.setTemplate(triangleObject("a", 1.0f), 1);
    flock.setTemplate(triangleObject("b", 1.0f), 1);
    EXPECT_EQ(flock.boidTemplate->name, KitString("b"));
}

// ---- the pair passes against the straightforward loop ---------------------------------------

// One frame of a flock with the pair passes as they read in words: for every pair (i, j > i) the
// weight stored through weight(i, j) and weight(j, i), the forces and sums added into the creatures
// themselves; otherwise as KVFlock::update (no referee: the flock is not played).
void straightforwardFrame(KVFlock& flock, float t) {
    const float local = std::max(0.0f, t - flock.startTime);
    const Matrix identity;
    const std::size_t n = flock.childCount();
    Point g;
    if (flock.controller) {
        flock.controller->update(local, identity);
        g = flock.controller->position.value;
    }
    std::vector<KVBoidController*> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = boidOf(flock.childAt(i));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            float w = 0.0f;
            if (b[i] && b[j]) {
                const Point& pi = b[i]->position.value;
                const Point& pj = b[j]->position.value;
                const float dx = pi.x - pj.x, dy = pi.y - pj.y, dz = pi.z - pj.z;
                w = flock.neighbourRadiusSq - (dx * dx + dy * dy + dz * dz);
                w = w > 0.0f ? w / flock.neighbourRadiusSq : 0.0f;
            }
            *flock.weight(i, j) = w;
            *flock.weight(j, i) = w;
        }
        *flock.weight(i, i) = 0.0f;
        if (b[i]) {
            b[i]->alignment = Point();
            b[i]->force = Point();
            b[i]->neighbourCount = 0;
            b[i]->target = g;
        }
    }
    const float threshold = flock.separationThreshold;
    for (std::size_t i = 0; i < n; ++i) {
        if (!b[i]) continue;
        const float y = b[i]->position.value.y;
        if (flock.maxY != 0.0f && y > flock.maxY)
            b[i]->force.y -= (y - flock.maxY);
        else if (flock.minY != 0.0f && y < flock.minY)
            b[i]->force.y += (flock.minY - y);
        for (std::size_t j = i + 1; j < n; ++j) {
            const float w = *flock.weight(i, j);
            if (!(w > 0.0f) || !b[j]) continue;
            const Point& pi = b[i]->position.value;
            const Point& pj = b[j]->position.value;
            const Point u = normalized(Point(pi.x - pj.x, pi.y - pj.y, pi.z - pj.z));
            const float s = w > threshold ? (w - threshold) * flock.separationGain : 0.0f;
            const float f = w > 1.0f - threshold ? s - (1.0f - s) * w : s;
            b[i]->force = b[i]->force + f * u;
            b[j]->force = b[j]->force + -(f * u);
            b[i]->alignment = b[i]->alignment + w * b[j]->heading;
            b[j]->alignment = b[j]->alignment + w * b[i]->heading;
            ++b[i]->neighbourCount;
            ++b[j]->neighbourCount;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (KVNode* c = flock.childAt(i)) c->update(local, identity);
}

template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The flock's update gives bit for bit what the straightforward loop gives: every weight, position,
// heading, force, alignment sum and neighbour count, frame after frame, for swarms that crowd or
// spread, with and without an altitude band, as creatures are hit (fewer children than weights),
// with a child that flies no boid controller and with values that no world should hold.
TEST_F(FlockTest, PairPassesMatchTheStraightforwardLoopBitForBit) {
    struct Case {
        const char* what;
        std::int32_t count;
        float spacing;
        float threshold;
        float minY, maxY;
        std::function<void(KVFlock&)> change;  // applied to both flocks after the reset
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"one creature", 1, 3.0f, 0.5f, 0.0f, 0.0f, nullptr},
        {"two creatures", 2, 3.0f, 0.5f, 0.0f, 0.0f, nullptr},
        {"crowded, pushing and pulling", 45, 40.0f, 0.55f, 0.0f, 0.0f, nullptr},
        {"crowded within an altitude band", 61, 60.0f, 0.3f, -2.0f, 3.0f, nullptr},
        {"spread, few neighbours", 150, 6.0f, 0.55f, 1.0f, 40.0f, nullptr},
        {"a child without a boid controller", 20, 20.0f, 0.5f, 0.0f, 0.0f,
         [](KVFlock& f) { f.childAt(7)->replaceController(new KVTransformController); }},
        {"a creature lost at no position", 12, 20.0f, 0.5f, 0.0f, 0.0f,
         [nan](KVFlock& f) { boidOf(f.childAt(3))->position.value.x = nan; }},
        {"an endless neighbour range", 9, inf, 0.5f, 0.0f, 0.0f, nullptr},
        {"a flock controller's target", 30, 30.0f, 0.5f, 0.0f, 0.0f,
         [](KVFlock& f) {
             f.controller = new KVTransformController;
             f.controller->position.value = Point(40.0f, -5.0f, 12.0f);
         }},
    };
    constexpr int kFrames = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<KVFlock> flocks[2];
        for (auto& f : flocks) {
            f.reset(flockOf(c.count, 1.5f));
            f->spacing = c.spacing;
            f->separationThreshold = c.threshold;
            f->minY = c.minY;
            f->maxY = c.maxY;
            f->speed = 4.0f;
            f->gameFlag = 0;
            f->spawn(0.0f);
            f->reset(0.0f);
            if (c.change) c.change(*f);
        }
        KVFlock& fast = *flocks[0];
        KVFlock& plain = *flocks[1];
        for (int frame = 1; frame <= kFrames; ++frame) {
            if (frame == kFrames / 3 && fast.childCount() > 2) {
                // A creature is hit: the rows of the weights shorten by one.
                for (KVFlock* f : {&fast, &plain}) {
                    KVNode* hit = f->childAt(1);
                    f->removeChild(hit);
                    delete hit;
                }
            }
            const float t = static_cast<float>(frame) / 30.0f;
            fast.update(t, Matrix());
            straightforwardFrame(plain, t);
            const std::size_t n = fast.childCount();
            ASSERT_EQ(n, plain.childCount());
            ASSERT_EQ(0, std::memcmp(fast.weights, plain.weights, n * n * sizeof(float))) << "weights, frame " << frame;
            for (std::size_t i = 0; i < n; ++i) {
                const KVBoidController* a = boidOf(fast.childAt(i));
                const KVBoidController* b = boidOf(plain.childAt(i));
                ASSERT_EQ(a == nullptr, b == nullptr);
                if (!a) continue;
                ASSERT_TRUE(sameBits(a->position.value, b->position.value)) << "position " << i << ", frame " << frame;
                ASSERT_TRUE(sameBits(a->heading, b->heading)) << "heading " << i << ", frame " << frame;
                ASSERT_TRUE(sameBits(a->force, b->force)) << "force " << i << ", frame " << frame;
                ASSERT_TRUE(sameBits(a->alignment, b->alignment)) << "alignment " << i << ", frame " << frame;
                ASSERT_EQ(a->neighbourCount, b->neighbourCount) << i << ", frame " << frame;
            }
        }
        // The swarm did what the case is there for.
        int neighbours = 0;
        for (std::size_t i = 0; i < fast.childCount(); ++i)
            if (const KVBoidController* b = boidOf(fast.childAt(i))) neighbours += b->neighbourCount;
        if (c.count >= 20 && c.spacing != inf) {
            EXPECT_GT(neighbours, 0);
        }
    }
}

}  // namespace

// KVFlock: a node whose children are the creatures of a swarm, clones of one template object each
// flown by its own KVBoidController. Every frame it weighs how close each pair of creatures is,
// turns that into pair forces, alignment sums and a common target, then lets each creature fly.
// The flock that carries the game flag is also the referee: it reports the game as won to the host
// of its world (SceneHost) when its last creature is gone, and as timed out once its time limit
// has passed.
#pragma once

#include "engine/anim/Matrix.h"
#include "engine/anim/Point.h"
#include "engine/scene/KVNode.h"
#include "engine/scene/SceneRoles.h"
#include "engine/scene/StartBudget.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class OwnedParts;
class KVObject;
class KVBoidController;

// The swarm's random numbers: a linear congruential generator whose draws are in [0, 1].
class FlockRandom {
public:
    explicit FlockRandom(std::uint32_t seed = 100) : state_(seed) {}
    void seed(std::uint32_t s) { state_ = s; }
    // state = state x 214013 + 2531011 (mod 2^32); the draw is ((state >> 16) & 0x7FFF) / 32767.
    float unit();

private:
    std::uint32_t state_;
};

class KVFlock : public FlockNode {
public:
    static constexpr ClassId kClassId = 0x047D;
    static constexpr std::uint32_t kLayoutVersion = 103;
    // The most creatures a flock may hold (StartBudget.h); a stored count outside 0..kMaxBoids
    // fails the restore.
    static constexpr std::int32_t kMaxBoids = budget::kMaxBoids;
    // The seed every reset starts the generator with.
    static constexpr std::uint32_t kRandomSeed = 100;

    float* weights = nullptr;          // boidCount x boidCount neighbour weights; null until spawn
    float neighbourRadiusSq = 0.0f;    // (spacing x template radius)^2, worked out by reset
    float separationGain = 0.0f;       // 1 / (1 - separationThreshold), worked out by reset
    KVObject* boidTemplate = nullptr;  // the creature that is cloned; destroyed with the flock
                                       // when ownsTemplate is non-zero
    std::int32_t ownsTemplate = 0;
    std::int32_t gameFlag = 1;   // non-zero: the flock being played
    std::int32_t boidCount = 0;  // creatures a spawn creates
    float separationThreshold = 0.0f;
    float spacing = 0.0f;    // neighbour range in template radii
    float speed = 0.0f;      // cruise speed in template radii per second
    float minY = 0.0f;       // altitude floor; 0 = none
    float maxY = 0.0f;       // altitude ceiling; 0 = none
    float timeLimit = 0.0f;  // seconds a game may last; 0 = no limit
    Point centre;            // placement centre; (0, 0, 0) = the flock's own position

    // Owns its children; gameFlag 1, everything else zero or null. End time -1.
    explicit KVFlock(const KitString& flockName = KitString(), KVNode* parentNode = nullptr);
    // Copies the node part (children copied) and every field. The copy has no weights until its
    // next spawn and owns a copy of the template when there is one.
    KVFlock(const KVFlock& o);
    KVFlock& operator=(const KVFlock&) = delete;
    ~KVFlock() override;

    // Stored (version 103): the node part, boidTemplate as a reference, i32 ownsTemplate,
    // i32 boidCount, f32 separationThreshold, spacing, speed, maxY (since 101), minY (since 101),
    // i32 gameFlag (since 102), f32 timeLimit (since 103).
    PERSISTENT_CLASS_DECLS
    // What the object owns and borrows, for the ownership check (persistence/OwnedParts.h).
    void ownedParts(OwnedParts& parts) const;

    // Node family
    // Rewinds the template when the flock owns one; children and controller are left alone.
    void rewind() override;
    // Restarts the game: start time t, controllers' last times 0, countdown started (game flock),
    // then every creature placed from the seeded generator.
    void reset(float t) override;
    // The node's scaling, then minY and maxY times s.y.
    void scale(const Point& s) override;
    // The referee checks, the pair passes, then every child; returns 1.
    int update(float t, const Matrix& parentMatrix) override;

    // The template, one level below the flock: a spawn hangs its clones there.
    void heldTemplates(std::vector<HeldTemplate>& out) const override;
    void forgetTemplate(const KVNode* t) override;

    // Frees the weights and empties the children: destroyed when the node owns them, else only
    // let go (t is not used).
    virtual void clearBoids(float t);

    // The flock's part in the scene content (FlockNode): gameFlag, boidTemplate, boidCount,
    // ownsTemplate.
    bool isPlayed() const override { return gameFlag != 0; }
    void setPlayed(bool on) override { gameFlag = on ? 1 : 0; }
    KVObject* creatureTemplate() const override { return boidTemplate; }
    std::int32_t creatureCount() const override { return boidCount; }
    // The square root of neighbourRadiusSq (0 when that is no positive number).
    float creatureReach() const override;
    bool takesNamedTemplate() const override { return ownsTemplate != 0; }
    // Clears the old creatures, resets the template and makes boidCount clones of it, each with a
    // new boid controller at time t; the flock owns them. Returns 0.
    int spawn(float t) override;
    // Address of the weight of creatures i and j (i + j x current number of children). The caller
    // keeps both below the number of children, which never exceeds weightCapacity().
    float* weight(std::size_t i, std::size_t j);
    // Creatures the weights were allocated for (0 without weights).
    std::size_t weightCapacity() const { return weightSide_; }
    // Gives the flock a new template; the old one is destroyed when the flock owned it.
    // owns: non-zero when the flock is to destroy the new template.
    void setTemplate(KVObject* newTemplate, std::int32_t owns) override;
    // True when the flock destroys boidTemplate with itself (it owns it, or its own record brought
    // it); otherwise the flock only borrows it.
    bool ownsBoidTemplate() const { return boidTemplate && (ownsTemplate || boidTemplate == keptTemplate_); }

private:
    PERSISTENT_CONTENTS_TEMPLATES
    void freeWeights();
    void destroyTemplate();
    // The pair passes over the n children (n at most weightCapacity()): the weights of every
    // pair, and the forces, alignment sums and neighbour counts they give.
    void pairPasses(std::size_t n);

    std::size_t weightSide_ = 0;  // N of the N x N weights
    // A template that this flock's own record brought with it while ownsTemplate was 0: nobody
    // else holds it, so the flock frees it with itself (boidTemplate may point at it or not).
    KVObject* keptTemplate_ = nullptr;
    // Per update: each child's boid controller (or null), and what the pair passes read and write
    // for it, held side by side so that the passes walk memory in order.
    struct PairScratch {
        std::vector<KVBoidController*> boids;
        std::vector<float> x, y, z;  // positions
        std::vector<Point> heading, force, alignment;
        std::vector<std::int32_t> neighbours;
    };
    PairScratch scratch_;
};

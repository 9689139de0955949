#include "engine/game/KVFlock.h"

#include "engine/anim/FrameWork.h"
#include "persistence/RestoreOwnership.h"
#include "engine/game/KVBoidController.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVWorker.h"
#include "engine/scene/SceneHost.h"
#include "persistence/ContentsIo.h"
#include "persistence/ObjectRecords.h"
#include "persistence/OwnedParts.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Sets the last time of every controller below node (not node's own) to 0.
void zeroControllerTimesBelow(KVNode& node) {
    for (std::size_t i = 0; i < node.childCount(); ++i) {
        KVNode* c = node.childAt(i);
        if (!c) continue;
        if (c->controller) c->controller->lastTime = 0.0f;
        zeroControllerTimesBelow(*c);
    }
}

bool inSubtree(const KVNode& root, const RWCollectable* p) {
    for (std::size_t i = 0; i < root.childCount(); ++i) {
        const KVNode* c = root.childAt(i);
        if (!c) continue;
        if (c == p || inSubtree(*c, p)) return true;
    }
    return false;
}

// w > 0 ? share : 0, without a branch, so that the loop that weighs a row of pairs runs in vector
// lanes: the compiler keeps a float comparison that might trap as a branch. On the bits of w:
// w > 0 exactly when it lies in (+0, +infinity], neither zero nor negative nor a NaN.
inline float positiveShare(float w, float share) {
    std::uint32_t wBits = 0, shareBits = 0;
    std::memcpy(&wBits, &w, sizeof w);
    std::memcpy(&shareBits, &share, sizeof share);
    const std::uint32_t keep = 0u - static_cast<std::uint32_t>(wBits - 1u < 0x7F800000u);
    const std::uint32_t bits = shareBits & keep;
    float result = 0.0f;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

// True when the eight floats at p are all +0 (bits 0), tested without a branch per float.
inline bool allZero8(const float* p) {
    std::uint64_t a = 0, b = 0, c = 0, d = 0;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 2, 8);
    std::memcpy(&c, p + 4, 8);
    std::memcpy(&d, p + 6, 8);
    return (a | b | c | d) == 0;
}

}  // namespace

// ---- random numbers ------------------------------------------------------------------------

float FlockRandom::unit() {
    state_ = state_ * 214013u + 2531011u;
    const std::uint32_t v = (state_ >> 16) & 0x7FFFu;
    return static_cast<float>(v) * (1.0f / 32767.0f);
}

// ---- construction --------------------------------------------------------------------------

KVFlock::KVFlock(const KitString& flockName, KVNode* parentNode) : FlockNode(flockName, parentNode, -1.0f) {
    flags |= kOwnsChildren;
}

KVFlock::KVFlock(const KVFlock& o)
    : FlockNode(o),
      neighbourRadiusSq(o.neighbourRadiusSq),
      separationGain(o.separationGain),
      ownsTemplate(o.ownsTemplate),
      gameFlag(o.gameFlag),
      boidCount(o.boidCount),
      separationThreshold(o.separationThreshold),
      spacing(o.spacing),
      speed(o.speed),
      minY(o.minY),
      maxY(o.maxY),
      timeLimit(o.timeLimit),
      centre(o.centre) {
    startTime = o.startTime;
    if (o.boidTemplate) {
        boidTemplate = dynamic_cast<KVObject*>(o.boidTemplate->copy());
        ownsTemplate = 1;
    }
}

KVFlock::~KVFlock() {
    // The creatures share their template's data: they go first.
    KVNode::clear();
    freeWeights();
    destroyTemplate();
    delete keptTemplate_;
}

void KVFlock::freeWeights() {
    delete[] weights;
    weights = nullptr;
    weightSide_ = 0;
}

void KVFlock::destroyTemplate() {
    if (ownsTemplate && boidTemplate) {
        if (keptTemplate_ == boidTemplate) keptTemplate_ = nullptr;
        delete boidTemplate;
    }
    boidTemplate = nullptr;
}

void KVFlock::setTemplate(KVObject* newTemplate, std::int32_t owns) {
    if (newTemplate != boidTemplate) destroyTemplate();
    boidTemplate = newTemplate;
    ownsTemplate = owns;
}

void KVFlock::heldTemplates(std::vector<HeldTemplate>& out) const {
    if (boidTemplate) out.push_back({boidTemplate, ownsBoidTemplate(), true});
}

void KVFlock::forgetTemplate(const KVNode* t) {
    if (t && boidTemplate == t) boidTemplate = nullptr;
}

float* KVFlock::weight(std::size_t i, std::size_t j) { return weights + (i + j * childCount()); }

// ---- stored form ---------------------------------------------------------------------------

PERSISTENT_CLASS_DEFS(KVFlock)

std::uint32_t KVFlock::storedSize() const {
    SizeScope scope(this);
    return 4 + KVNode::storedSize() + recordSizeOf(boidTemplate) + 4 * 9;
}

template <class Out>
void KVFlock::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    KVNode::saveContents(out);
    savePointer(out, boidTemplate);
    contentsio::writeI32(out, ownsTemplate);
    contentsio::writeI32(out, boidCount);
    contentsio::writeF32(out, separationThreshold);
    contentsio::writeF32(out, spacing);
    contentsio::writeF32(out, speed);
    contentsio::writeF32(out, maxY);
    contentsio::writeF32(out, minY);
    contentsio::writeI32(out, gameFlag);
    contentsio::writeF32(out, timeLimit);
}

template <class In>
void KVFlock::restoreFrom(In& in) {
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, contentsio::KnownVersions::upTo(kLayoutVersion))) return;
    freeWeights();
    destroyTemplate();
    delete keptTemplate_;
    keptTemplate_ = nullptr;
    ownsTemplate = 0;
    KVNode::restoreContents(in);
    if (!contentsio::ok(in)) return;

    // A template whose record lies inside this one is the flock's alone; one read before is
    // another holder's unless the flock may and can claim it.
    const bool madeHere = restorePointerOwnedIfMadeWithin(in, boidTemplate);
    if (madeHere) keptTemplate_ = boidTemplate;
    if (!contentsio::ok(in)) return;
    contentsio::readI32Into(in, ownsTemplate);
    if (boidTemplate && !madeHere) {
        if (ownsTemplate) {
            // The flock destroys what it owns: nobody else may hold it.
            if (!adoptRestored(boidTemplate)) boidTemplate = nullptr;
        } else if (inSubtree(*this, boidTemplate)) {
            boidTemplate = nullptr;  // a spawn would destroy it with the old creatures
        }
    }
    // Spawned creatures are clones of the template, one level below the flock.
    holdRestoredTemplates();
    if (!contentsio::ok(in)) return;

    std::int32_t count = 0;
    contentsio::readI32Into(in, count);
    if (!contentsio::ok(in)) return;
    if (count < 0 || count > kMaxBoids) {
        contentsio::fail(in);
        return;
    }
    boidCount = count;
    separationThreshold = contentsio::readF32(in);
    spacing = contentsio::readF32(in);
    speed = contentsio::readF32(in);
    if (version >= 101) {
        maxY = contentsio::readF32(in);
        minY = contentsio::readF32(in);
    }
    if (version >= 102)
        contentsio::readI32Into(in, gameFlag);
    else
        gameFlag = 1;
    if (version >= 103)
        timeLimit = contentsio::readF32(in);
    else
        timeLimit = 0.0f;
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVFlock)

// ---- node family ---------------------------------------------------------------------------

void KVFlock::rewind() {
    if (ownsTemplate && boidTemplate) boidTemplate->rewind();
}

void KVFlock::scale(const Point& s) {
    KVNode::scale(s);
    minY *= s.y;
    maxY *= s.y;
}

void KVFlock::clearBoids(float) {
    freeWeights();
    if (ownsChildren()) {
        children.clearAndDestroy();
        return;
    }
    // Children this flock does not own are someone else's: they are let go, not destroyed, so
    // that the next creatures fit the weights.
    for (std::size_t i = 0; i < childCount(); ++i) {
        KVNode* c = childAt(i);
        if (c && c->parent == this) c->parent = nullptr;
    }
    children.clear();
}

float KVFlock::creatureReach() const {
    return neighbourRadiusSq > 0.0f && std::isfinite(neighbourRadiusSq) ? std::sqrt(neighbourRadiusSq) : 0.0f;
}

int KVFlock::spawn(float t) {
    clearBoids(t);
    if (boidTemplate) boidTemplate->reset(t);
    if (!boidTemplate || boidCount <= 0 || boidCount > kMaxBoids) return 0;
    const std::size_t n = static_cast<std::size_t>(boidCount);
    if (!weights) {
        weights = new (std::nothrow) float[n * n];
        if (!weights) return 0;
        weightSide_ = n;
    }
    flags |= kOwnsChildren;  // the list is empty: every creature from here on is the flock's own
    for (std::size_t i = 0; i < n; ++i) {
        KVNode* creature = boidTemplate->clone();
        if (!creature) continue;
        creature->replaceController(new KVBoidController(t));
        addChild(creature);
    }
    return 0;
}

void KVFlock::reset(float t) {
    startTime = t;
    if (controller) controller->lastTime = 0.0f;
    zeroControllerTimesBelow(*this);
    if (gameFlag)
        if (SceneHost* host = KVWorker::hostOf(*this)) host->startTimerBar(timeLimit);

    if (!boidTemplate || !weights || boidCount == 0 || childCount() != static_cast<std::size_t>(boidCount)) return;
    const float r = boidTemplate->radius;
    const float placementScale = r * 1.4142131f;
    neighbourRadiusSq = spacing * spacing * r * r;
    if (separationThreshold == 1.0f) separationThreshold = 0.99f;
    separationGain = 1.0f / (1.0f - separationThreshold);

    FlockRandom random(kRandomSeed);
    if (centre.x == 0.0f && centre.y == 0.0f && centre.z == 0.0f) getPosition(centre);

    const float n = static_cast<float>(boidCount);
    for (std::size_t i = 0; i < childCount(); ++i) {
        float draw[12];
        for (float& d : draw) d = random.unit();
        const float r1 = draw[0], r2 = draw[1], r3 = draw[2], r4 = draw[3], r5 = draw[4], r6 = draw[5];
        const float r7 = draw[6], r8 = draw[7], r9 = draw[8], r10 = draw[9], r11 = draw[10], r12 = draw[11];
        KVNode* creature = childAt(i);
        if (!creature) continue;
        if (KVBoidController* boid = dynamic_cast<KVBoidController*>(creature->controller)) {
            boid->position.value =
                Point(centre.x + (r4 - r5) * n * placementScale, centre.y + 2.0f * r3 * placementScale,
                      centre.z + -(r1 - r2) * n * placementScale);
            boid->heading = normalized(Point(r10 - r11, r8 - r9, r6 - r7));
            boid->speed = r * speed;
            boid->cruiseSpeed = r * speed;
            boid->climbDrag = r * 0.001f;
            boid->boostGain = r * 0.1f;
            boid->force = Point();
            boid->alignment = Point();
            boid->attitude = Point();
            boid->neighbourCount = 0;
            boid->roll = 0.0f;
        }
        creature->startTime = r12 - 0.5f;
    }
}

// The pair passes, one creature i at a time in order: its whole row of weights (index j + i x n,
// weight(j, i), which equals weight(i, j)), written in order; then, while the row is still in the
// cache, its altitude band and its pairs with the creatures after it, read along the row.
//
// A weight is worked out for both orders of its pair: xi - xj is exactly -(xj - xi), so both give
// the same bits, and the table is symmetric without a strided write. The forces and sums build up
// in the order of the pairs, as they always have, so every result keeps its bits.
void KVFlock::pairPasses(std::size_t n) {
    const float range = neighbourRadiusSq;
    const float threshold = separationThreshold;
    const float* x = scratch_.x.data();
    const float* y = scratch_.y.data();
    const float* z = scratch_.z.data();
    const Point* heading = scratch_.heading.data();
    Point* force = scratch_.force.data();
    Point* alignment = scratch_.alignment.data();
    std::int32_t* neighbours = scratch_.neighbours.data();
    KVBoidController* const* boids = scratch_.boids.data();
    for (std::size_t i = 0; i < n; ++i) {
        float* row = weights + i * n;
        const float xi = x[i], yi = y[i], zi = z[i];
        for (std::size_t j = 0; j < n; ++j) {
            const float dx = xi - x[j], dy = yi - y[j], dz = zi - z[j];
            const float w = range - (dx * dx + dy * dy + dz * dz);
            row[j] = positiveShare(w, w / range);
        }
        row[i] = 0.0f;

        if (!boids[i]) continue;
        if (maxY != 0.0f && yi > maxY)
            force[i].y -= (yi - maxY);
        else if (minY != 0.0f && yi < minY)
            force[i].y += (minY - yi);
        for (std::size_t j = i + 1; j < n; ++j) {
            if (j + 8 <= n && allZero8(row + j)) {
                j += 7;  // eight weights of +0: no neighbours there
                continue;
            }
            const float w = row[j];
            if (!(w > 0.0f) || !boids[j]) continue;
            const Point u = normalized(Point(xi - x[j], yi - y[j], zi - z[j]));
            const float s = w > threshold ? (w - threshold) * separationGain : 0.0f;
            const float f = w > 1.0f - threshold ? s - (1.0f - s) * w : s;
            force[i] = force[i] + f * u;
            force[j] = force[j] + -(f * u);
            alignment[i] = alignment[i] + w * heading[j];
            alignment[j] = alignment[j] + w * heading[i];
            ++neighbours[i];
            ++neighbours[j];
        }
    }
    // A child without a boid controller weighs nothing with anyone.
    for (std::size_t k = 0; k < n; ++k) {
        if (boids[k]) continue;
        for (std::size_t j = 0; j < n; ++j) weights[j + k * n] = weights[k + j * n] = 0.0f;
    }
}

int KVFlock::update(float t, const Matrix& parentMatrix) {
    float local = t - startTime;
    if (local < 0.0f) local = 0.0f;

    if (gameFlag) {
        // Asked only when there is something to report.
        SceneHost* host =
            childCount() == 0 || (timeLimit != 0.0f && local > timeLimit) ? KVWorker::hostOf(*this) : nullptr;
        if (host && childCount() == 0) {
            gameFlag = 0;
            host->raiseWon();
            return 1;
        }
        if (timeLimit != 0.0f && local > timeLimit) {
            if (host) host->raiseTimedOut();
            return 1;  // the swarm stands still until it is restarted
        }
    }

    if (weights) {
        const std::size_t n = childCount();
        frameTally.pairs += n * (n > 0 ? n - 1 : 0) / 2;
        Point g;
        if (controller) {
            controller->update(local, parentMatrix);
            g = controller->position.value;
        }
        PairScratch& p = scratch_;
        p.boids.assign(n, nullptr);
        p.x.assign(n, 0.0f);
        p.y.assign(n, 0.0f);
        p.z.assign(n, 0.0f);
        p.heading.assign(n, Point());
        for (std::size_t i = 0; i < n; ++i) {
            KVNode* c = childAt(i);
            KVBoidController* b = c ? dynamic_cast<KVBoidController*>(c->controller) : nullptr;
            if (!b) continue;
            p.boids[i] = b;
            p.x[i] = b->position.value.x;
            p.y[i] = b->position.value.y;
            p.z[i] = b->position.value.z;
            p.heading[i] = b->heading;
        }
        p.force.assign(n, Point());
        p.alignment.assign(n, Point());
        p.neighbours.assign(n, 0);
        // The weights hold weightSide_ x weightSide_ elements: more creatures than that (children
        // this flock does not own and so kept through a spawn) leave the pair passes out.
        if (n <= weightSide_) pairPasses(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (KVBoidController* b = p.boids[i]) {
                b->alignment = p.alignment[i];
                b->force = p.force[i];
                b->neighbourCount = p.neighbours[i];
                b->target = g;
            }
        }
    }

    for (std::size_t i = 0; i < childCount(); ++i)
        if (KVNode* c = childAt(i)) c->update(local, parentMatrix);
    return 1;
}

void KVFlock::ownedParts(OwnedParts& parts) const {
    KVNode::ownedParts(parts);
    // A template the flock's record brought is deleted with the flock also once another replaced it.
    if (keptTemplate_ && keptTemplate_ != boidTemplate) parts.owned(keptTemplate_, "kept template");
}

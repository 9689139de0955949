/*
 * Turns a hit by a rocket into a wreck and an explosion. launch gives the rocket its flight
 * controller; hit makes the target a drifting wreck and passes the target's matrix to explode,
 * which places a clone of explosionTemplate in the world. That template is deleted by the rocket
 * only while ownsExplosion_ is set: copies and restored rockets own theirs, clones borrow it.
 * Without a template or a host a hit still makes the wreck, but no explosion.
 */
#include "engine/game/KVRocket.h"

#include "engine/anim/KVQuat.h"
#include "persistence/RestoreOwnership.h"
#include "engine/game/KVBillboardController.h"
#include "engine/game/KVBoidController.h"
#include "engine/game/KVFlock.h"
#include "engine/game/KVRocketController.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVOpenGLTexture.h"
#include "engine/scene/KVWorker.h"
#include "engine/scene/SceneHost.h"
#include "persistence/ContentsIo.h"
#include "persistence/ObjectRecords.h"

#include <cmath>

namespace {

// Every node below node gets start time t.
void setStartTimeBelow(KVNode& node, float t) {
    // Leaves node's own start time alone, so callers set that themselves before the call.
    for (std::size_t i = 0; i < node.childCount(); ++i) {
        if (KVNode* c = node.childAt(i)) {
            c->startTime = t;
            setStartTimeBelow(*c, t);
        }
    }
}

}  // namespace

KVRocket::KVRocket() : ProjectileObject(KitString(), nullptr, kDefaultLifetime) {}

KVRocket::KVRocket(const KitString& rocketName, KVNode* parentNode, float flightSpeed, float end)
    : ProjectileObject(rocketName, parentNode, end), speed(flightSpeed) {}

// The copy gets a template of its own, so it owns it even when o only borrowed one.
KVRocket::KVRocket(const KVRocket& o) : ProjectileObject(o), speed(o.speed) {
    if (o.explosionTemplate) explosionTemplate = dynamic_cast<KVObject*>(o.explosionTemplate->copy());
    ownsExplosion_ = true;
}

KVRocket::~KVRocket() { destroyExplosionTemplate(); }

void KVRocket::destroyExplosionTemplate() {
    if (ownsExplosion_) delete explosionTemplate;
    explosionTemplate = nullptr;
    // Owning is the resting state: a template that restoreFrom reads after this call is deleted
    // with the rocket.
    ownsExplosion_ = true;
}

// ---- stored form ---------------------------------------------------------------------------

PERSISTENT_CLASS_DEFS(KVRocket)

std::uint32_t KVRocket::storedSize() const {
    SizeScope scope(this);
    // Version, base contents, speed and template record, matching what saveTo writes;
    // ownsExplosion_ is not stored.
    return 4 + KVObject::storedSize() + 4 + recordSizeOf(explosionTemplate);
}

template <class Out>
void KVRocket::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    KVObject::saveContents(out);
    contentsio::writeF32(out, speed);
    savePointer(out, explosionTemplate);
}

template <class In>
void KVRocket::restoreFrom(In& in) {
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, {100u, 101u, kLayoutVersion})) return;
    // Comes after the version check, so an unknown version leaves the rocket as it was, while a
    // failure further on leaves it without its old template.
    destroyExplosionTemplate();
    KVObject::restoreContents(in);
    if (!contentsio::ok(in)) return;
    speed = contentsio::readF32(in);
    // Version 100 has an end time after the speed and no template, 101 ends with the speed, and
    // the current layout adds the template.
    if (version == 100) {
        const float end = contentsio::readF32(in);
        if (contentsio::ok(in)) endTime = end;
    } else if (version == kLayoutVersion) {
        if (!contentsio::ok(in)) return;
        restoreOwnedPointer(in, explosionTemplate);
        holdRestoredTemplates();
    }
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVRocket)

// ---- object family -------------------------------------------------------------------------

KVNode* KVRocket::clone() const {
    KVRocket* c = new KVRocket;
    c->shareFrom(*this);
    c->speed = speed;
    c->explosionTemplate = explosionTemplate;
    // Keeps the clone's destructor from deleting a template that belongs to another rocket.
    c->ownsExplosion_ = false;
    return c;
}

void KVRocket::replaceReference(RWCollectable* old, RWCollectable* replacement) {
    KVObject::replaceReference(old, replacement);
    if (explosionTemplate) explosionTemplate->replaceReference(old, replacement);
}

void KVRocket::heldTemplates(std::vector<HeldTemplate>& out) const {
    if (explosionTemplate) out.push_back({explosionTemplate, ownsExplosion_, false});
}

void KVRocket::forgetTemplate(const KVNode* t) {
    // Only lets go of the pointer and deletes nothing; explode then returns early.
    if (t && explosionTemplate == t) explosionTemplate = nullptr;
}

void KVRocket::launch(KVTransformController* launcher, float t) {
    Matrix frame;
    if (launcher) frame = launcher->matrix;
    // Until launch, endTime is a lifetime; here it becomes a point in time. A lifetime of 5
    // launched at t = 12 ends at 17, and a second launch would add t again.
    endTime += t;
    replaceController(new KVRocketController(&frame, speed, 0.0f));
}

int KVRocket::hit(KVObject* target, float t) {
    const int r = KVObject::hit(target, t);
    // The base class decides whether the hit counts; on 0 neither rocket nor target is changed
    // here.
    if (r == 0) return 0;
    endTime = 0.0f;
    hitFlags = 0;

    // The creature becomes a wreck: its hit animation, two more seconds, no more hits.
    target->selectAnimation(1);
    target->startTime = t;
    target->endTime = t + kWreckLifetime;
    setStartTimeBelow(*target, t);
    target->hitFlags = 0;

    Matrix m;
    // Read before the target changes parent and controller below; m becomes both the wreck's
    // launch matrix and the place of the explosion.
    target->getMatrix(m);

    // It leaves its swarm and hangs from the root of this rocket's world from now on.
    KVNode* holder = target->parent;
    if (holder && holder->classId() == KVFlock::kClassId) {
        // This lowers the flock's childCount, and a flock with its gameFlag set reports the game
        // as won once that reaches 0.
        holder->removeChild(target);
        if (KVWorker::hostOf(*this)) world()->root.addChild(target);
    }

    // The wreck stays visible, its sub-objects vanish.
    target->setVisibility(0, 1);
    // Set after setVisibility, so the wreck's own value is 1 whatever that call left there.
    target->visibility.value = 1.0f;

    if (ownsController()) {
        const KVBoidController* boid = dynamic_cast<const KVBoidController*>(target->controller);
        // The wreck drifts on at the creature's speed, read while the boid controller is still in
        // place; a target without one gets 0.
        const float drift = boid ? boid->speed : 0.0f;
        if (const KVRocketController* own = dynamic_cast<const KVRocketController*>(controller)) {
            // Copies the rocket's own controller, then restarts it from the target's matrix with
            // zero offset and time.
            KVRocketController* wreck = new KVRocketController(*own);
            wreck->launchMatrix = m;
            wreck->position.value = Point(0.0f, 0.0f, 0.0f);
            wreck->lastTime = 0.0f;
            wreck->speed = drift;
            // Must precede replaceController, after which target->controller is the wreck's new
            // one.
            if (KVWorker* w = world()) w->forgetController(target->controller);
            target->replaceController(wreck);
        }
    }

    explode(m, t);
    return r;
}

void KVRocket::explode(const Matrix& m, float t) {
    KVWorker* world = this->world();
    SceneHost* host = world ? world->host() : nullptr;
    if (!host || !explosionTemplate) return;
    // Elements 12 to 14 are the matrix's translation, so p is where the target was hit.
    const Point p(m.m[12], m.m[13], m.m[14]);
    KVWorker& worker = *world;

    // An explosion costs like a shot: one that would cost more than a shot may, or bring more
    // projectiles than a frame may test, is not placed.
    const KVWorker::CloneCost cost = KVWorker::cloneCost(explosionTemplate, KVWorker::kMaxShotUnits);
    // Tested before cloning, so a refused explosion leaves nothing to free; a cost exactly at
    // either limit still passes.
    if (cost.units > KVWorker::kMaxShotUnits || worker.projectileCount() + cost.projectiles > KVWorker::kMaxProjectiles)
        return;
    KVNode* e = explosionTemplate->clone();
    if (!e) return;
    float life = kExplosionLifetime;
    if (const KVObject* eo = dynamic_cast<const KVObject*>(e)) {
        // An animated first texture sets the lifetime to its own duration; otherwise the default
        // stands.
        if (eo->textureCount() > 0) {
            const RWCollectable* first = eo->textures(0);
            if (first && first->classId() == KVOpenGLAnimatedTexture::kClassId)
                if (const auto* animated = dynamic_cast<const KVOpenGLAnimatedTexture*>(first))
                    life = animated->duration();
        }
    }
    // At most kMaxExplosionLifetime (also for a duration that is not a number): the gun fires
    // every 0.16 s, so no more than 63 explosions are ever alive.
    if (!(life <= kMaxExplosionLifetime)) life = kMaxExplosionLifetime;
    e->startTime = t;
    e->endTime = t + life;
    KVBillboardController* billboard = new KVBillboardController;
    billboard->position.value = p;
    billboard->spherical = 1;
    e->replaceController(billboard);

    // The first sub-object stays at the hit point, turned like the creature.
    if (e->childCount() > 0) {
        KVNode* first = e->childAt(0);
        // The exact class is compared, which makes the static_cast valid; a first child of a
        // derived class stays with the explosion.
        if (first && first->classId() == KVObject::kClassId) {
            KVObject* debris = static_cast<KVObject*>(first);
            // Once detached, the debris no longer follows e or its billboard controller, so it
            // needs its own times and controller before it joins the world.
            e->removeChild(debris);
            debris->endTime = t + life;
            KVTransformController* still = new KVTransformController;
            still->position.value = p;
            still->rotation.value = KVQuat(m);
            debris->replaceController(still);
            debris->twoSided = 1;
            debris->startTime = t;
            setStartTimeBelow(*debris, t);
            worker.addNode(debris, nullptr);
        }
    }

    worker.addNode(e, worker.camera);
    host->raiseExploded();
    if (worker.playerController) {
        const Point& q = worker.playerController->position.value;
        const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
        // Straight-line distance from player to hit point: offsets 3, 4 and 12 give 13.
        host->setExplosionDistance(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
}

// KVRocket: the player's shot. A renderable object that flies straight ahead once launched,
// tests itself against the creatures in the collide stage and, on a hit, turns the creature into
// a drifting wreck, places an explosion at the hit point and reports it to the host of its world
// (SceneHost).
#pragma once

#include "engine/anim/Matrix.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/SceneRoles.h"

#include <cstdint>

class KVTransformController;

class KVRocket : public ProjectileObject {
public:
    static constexpr ClassId kClassId = 0x0489;
    static constexpr std::uint32_t kLayoutVersion = 102;
    static constexpr float kDefaultSpeed = 20.0f;
    static constexpr float kDefaultLifetime = 10.0f;  // seconds of flight once launched
    static constexpr float kWreckLifetime = 2.0f;
    static constexpr float kExplosionLifetime = 2.0f;                 // unless the first texture is animated
    static constexpr float kMaxExplosionLifetime = kDefaultLifetime;  // whatever the texture says

    float speed = kDefaultSpeed;
    KVObject* explosionTemplate = nullptr;  // cloned at every hit; null = no explosion

    // Empty name, no parent, speed 20, end time 10.
    KVRocket();
    KVRocket(const KitString& rocketName, KVNode* parentNode, float flightSpeed, float end);
    // Deep object copy with speed; the copy owns a copy of the explosion template.
    KVRocket(const KVRocket& o);
    KVRocket& operator=(const KVRocket&) = delete;
    // Destroys the explosion template when this rocket owns it (never for clones).
    ~KVRocket() override;

    // Stored (version 102): the object part, f32 speed, then for 100 an f32 end time, for 102
    // explosionTemplate as a reference. Versions other than 100 to 102 end the read.
    PERSISTENT_CLASS_DECLS

    // A rocket sharing this one's data, speed and explosion template.
    KVNode* clone() const override;
    void replaceReference(RWCollectable* old, RWCollectable* replacement) override;
    // The object hit test; on a hit the rocket ends, the target becomes a wreck and explodes.
    int hit(KVObject* target, float t) override;
    // The explosion template: its clones hang from the camera or the root, not below the rocket.
    void heldTemplates(std::vector<HeldTemplate>& out) const override;
    void forgetTemplate(const KVNode* t) override;

    // Starts the flight at scene time t from controller's matrix (the identity without one): the
    // end time becomes a lifetime counted from t and a new KVRocketController replaces the
    // rocket's controller, starting at the launch frame's origin.
    void launch(KVTransformController* launcher, float t) override;
    // Places an explosion at the translation of m (needs a world with a host, and a template).
    void explode(const Matrix& m, float t);

    // True when this rocket destroys explosionTemplate with itself.
    bool ownsExplosionTemplate() const { return ownsExplosion_; }

private:
    PERSISTENT_CONTENTS_TEMPLATES
    void destroyExplosionTemplate();

    bool ownsExplosion_ = true;
};

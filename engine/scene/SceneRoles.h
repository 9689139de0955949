// The parts the game's classes play in the scene content, as the content asks for them: the flock
// (KVFlock), the projectile the gun fires (KVRocket), the controller the player steers
// (KVFlightController) and the countdown bar's controller (KVTimerBarController). The content holds
// its flocks, projectile, player controller and countdown bar by these roles and reads them from a
// file as such, so a file that names an object of another class there is refused as before. The
// renderer turns a camera's look through the orbit of its controller (KVFlightController).
#pragma once

#include <cstdint>

#include "engine/anim/KVTransformController.h"
#include "engine/anim/Point.h"
#include "engine/scene/KVNode.h"
#include "engine/scene/KVObject.h"

// A swarm: a node whose children are clones of a template object, made by a spawn.
class FlockNode : public KVNode {
public:
    using KVNode::KVNode;

    // The flock whose game is played (its game flag).
    virtual bool isPlayed() const = 0;
    virtual void setPlayed(bool on) = 0;
    // The object its creatures are cloned from (null: none), and how many a spawn makes.
    virtual KVObject* creatureTemplate() const = 0;
    virtual std::int32_t creatureCount() const = 0;
    // The distance within which the flock's creatures weigh each other, which keeps them about that
    // far apart (0 before its first reset).
    virtual float creatureReach() const = 0;
    // True when the flock takes the object its name names as its template itself (taken out of
    // the tree); otherwise it takes a copy of it.
    virtual bool takesNamedTemplate() const = 0;
    // Gives the flock a template; the old one is destroyed when the flock owned it. owns: non-zero
    // when the flock is to destroy the new one.
    virtual void setTemplate(KVObject* newTemplate, std::int32_t owns) = 0;
    // Replaces the creatures by creatureCount() new clones of the template at time t.
    virtual int spawn(float t) = 0;

    ContentList contentList() const override { return ContentList::Flocks; }
};

// The template the gun fires: the content clones it, adds the clone under the root and launches it.
class ProjectileObject : public KVObject {
public:
    using KVObject::KVObject;

    // Starts the flight at scene time t from launcher's matrix (the identity without one).
    virtual void launch(KVTransformController* launcher, float t) = 0;
};

// The controller the player flies.
class SteeredController : public KVTransformController {
public:
    // rates: degrees per second about X, Y, Z (pitch, yaw, roll); step: distance forward in this
    // call; t: scene time.
    virtual void steer(const Point& rates, float step, float t) = 0;
};

// The countdown bar's controller: a duration, and a start at a scene time.
class CountdownController : public KVTransformController {
public:
    virtual void setDuration(float seconds) = 0;
    virtual float getDuration() const = 0;
    // The bar runs out duration seconds after t.
    virtual void start(float t) = 0;
};

// The look around of a camera's controller: two angles in degrees that turn the whole controlled
// frame about the parent's origin. A transform controller plays it beside its own class; the
// renderer finds it on the current camera's controller, sets the angles every frame and
// straightens them out before it changes camera.
class OrbitController {
public:
    // pitch: degrees about X; yaw: degrees about Y.
    virtual void setOrbit(float pitch, float yaw) = 0;
    void straightenOrbit() { setOrbit(0.0f, 0.0f); }

protected:
    ~OrbitController() = default;
};

#include "engine/scene/FillEstimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "engine/anim/KVTransformController.h"
#include "engine/anim/Matrix.h"
#include "engine/scene/DrawableViews.h"
#include "engine/scene/FillFaces.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVWorker.h"
#include "engine/scene/SceneRoles.h"

namespace fill {
namespace {

// Times between two keys are halved at most this many times.
constexpr int kMaxHalvings = 10;

// ---- placing nodes ------------------------------------------------------------------------------

// The nodes from the top of node's tree (below the root) down to node, as far as a running tree
// reaches.
std::vector<const KVNode*> chainOf(const KVNode* node, const KVWorker& w) {
    std::vector<const KVNode*> chain;
    for (const KVNode* n = node; n && n != &w.root && chain.size() <= KVNode::kMaxRunningDepth; n = n->parent)
        chain.push_back(n);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

KVTransformController::Placement placementOf(const KVTransformController& c, const KVWorker& w) {
    if (&c == static_cast<const KVTransformController*>(w.playerController))
        return KVTransformController::Placement::HandFlown;
    return c.placement();
}

// Where a chain puts its last node at scene time t.
struct Placed {
    Matrix matrix;
    bool turns = false;  // turns freely with the viewer about `pivot`
    V3 pivot;
};

struct When {
    double t = 0.0;
    bool byHand = false;  // hand-flown controllers keep their values as they stand
};

// viewer: the matrix of the camera looked through, which takes the place of the current camera for
// the nodes that follow it to the new camera.
Placed place(const std::vector<const KVNode*>& chain, const When& when, const KVWorker& w, const Matrix* viewer,
             const Matrix& start = Matrix()) {
    Placed p;
    p.matrix = start;
    float local = static_cast<float>(when.t);
    for (const KVNode* n : chain) {
        local = std::max(0.0f, local - n->startTime);
        const KVTransformController* c = n->controller;
        if (!c) continue;
        Matrix parent = p.matrix;
        if (viewer && c->followsCamera() && n->parent == w.camera) parent = *viewer;
        switch (placementOf(*c, w)) {
        case KVTransformController::Placement::Timed:
            c->placementAt(local, parent, p.matrix);
            break;
        case KVTransformController::Placement::HandFlown:
            if (when.byHand)
                c->placementAsSet(parent, p.matrix);
            else
                c->placementAt(local, parent, p.matrix);
            break;
        case KVTransformController::Placement::TurnsToViewer:
            c->placementAt(local, parent, p.matrix);
            if (!p.turns) p.pivot = translationOf(p.matrix);
            p.turns = true;
            break;
        case KVTransformController::Placement::Roams:
            // Not known ahead: it stays where its parent puts it.
            p.matrix = parent;
            break;
        }
    }
    return p;
}

// A controller with keys that places a node, and the scene time at which its own time is 0.
struct Keyed {
    const KVTransformController* controller;
    float offset;
    bool byHand;  // flown by hand (its keys play only while it plays back)
    bool operator==(const Keyed& o) const { return controller == o.controller && offset == o.offset; }
};
struct KeyedHash {
    std::size_t operator()(const Keyed& k) const { return std::hash<const void*>()(k.controller); }
};

// How a chain's placement depends on time and on the viewer.
struct Dependence {
    bool time = false;
    bool viewer = false;
    bool byHand = false;             // a hand-flown controller places it
    const KVNode* roamer = nullptr;  // the topmost node that moves by itself
    std::vector<Keyed> keyed;        // the controllers with keys that place it
};

// The scene times of the keys of c (from 0 on) into out. A looping track is back at its start at
// the time of its last key: the time just before that shows the last key.
void addKeyTimes(const Keyed& k, std::vector<double>& out) {
    const KVTransformController& c = *k.controller;
    auto add = [&out, &k](float time) {
        const double t = static_cast<double>(time) + k.offset;
        if (t >= 0.0 && std::isfinite(t)) out.push_back(t);
    };
    auto addTrack = [&](std::size_t keys, auto timeOf) {
        for (std::size_t i = 0; i < keys; ++i) add(timeOf(i));
        if (keys > 0) add(std::nextafter(timeOf(keys - 1), -HUGE_VALF));
    };
    addTrack(c.position.keyCount(), [&c](std::size_t i) { return c.position.keyAt(i)->time; });
    addTrack(c.rotation.keyCount(), [&c](std::size_t i) { return c.rotation.keyAt(i)->time; });
    addTrack(c.scale.keyCount(), [&c](std::size_t i) { return c.scale.keyAt(i)->time; });
}

Dependence dependenceOf(const std::vector<const KVNode*>& chain, const KVWorker& w) {
    Dependence dep;
    float offset = 0.0f;
    for (const KVNode* n : chain) {
        offset += n->startTime;
        const KVTransformController* c = n->controller;
        if (!c) continue;
        // Below a node that follows the camera, the camera looked through places it: what lies above
        // does not; nor above a node placed by its own values alone.
        const KVTransformController::Placement kind = placementOf(*c, w);
        if (kind == KVTransformController::Placement::TurnsToViewer)
            dep = Dependence{false, false, false, dep.roamer, {}};
        else if (c->followsCamera() && n->parent == w.camera)
            dep = Dependence{false, true, false, dep.roamer, {}};
        switch (kind) {
        case KVTransformController::Placement::Timed:
        case KVTransformController::Placement::HandFlown: {
            const bool byHand = kind == KVTransformController::Placement::HandFlown;
            dep.byHand = dep.byHand || byHand;
            if (c->position.keyCount() + c->rotation.keyCount() + c->scale.keyCount() > 0) {
                dep.time = true;
                dep.keyed.push_back({c, offset, byHand});
            }
            break;
        }
        case KVTransformController::Placement::TurnsToViewer:
            break;
        case KVTransformController::Placement::Roams:
            if (!dep.roamer) dep.roamer = n;
            break;
        }
    }
    return dep;
}

bool mayShow(const KVObject& o) { return o.visibility.keyCount() > 0 || o.visibility.value == 1.0f; }

// Every object the renderer may draw: the three lists and the background, each once.
std::vector<const KVObject*> drawnObjects(const KVWorker& w) {
    std::vector<const KVObject*> out;
    std::unordered_set<const KVObject*> seen;
    for (const RWOrdered* list : {&w.opaqueObjects, &w.alphaTestedObjects, &w.blendedObjects})
        for (RWCollectable* e : *list) {
            const auto* o = static_cast<const KVObject*>(e);
            if (o && mayShow(*o) && o->faceCount() > 0 && seen.insert(o).second) out.push_back(o);
        }
    if (w.background && mayShow(*w.background) && seen.insert(w.background).second) out.push_back(w.background);
    return out;
}

// Every camera that can become current, once, that can draw.
std::vector<const KVCamera*> viewsOf(const KVWorker& w) {
    std::vector<const KVCamera*> out;
    std::unordered_set<const KVCamera*> seen;
    auto take = [&](const KVCamera* c) {
        if (c && cameraCanDraw(*c) && seen.insert(c).second) out.push_back(c);
    };
    take(w.camera);
    for (RWCollectable* e : w.cameras) take(dynamic_cast<const KVCamera*>(e));
    return out;
}

// The faces of a clone of top's subtree, relative to the clone's origin, as the clone is placed at
// time 0 by a new controller of its own (the shots and explosions of the gun get one).
void addCloneFaces(const KVNode& top, FaceSet& out) {
    std::vector<std::pair<const KVNode*, Matrix>> stack{{&top, Matrix()}};
    std::unordered_set<const KVNode*> seen;
    while (!stack.empty()) {
        const auto [n, m] = stack.back();
        stack.pop_back();
        if (!n || !seen.insert(n).second || seen.size() > (std::size_t(1) << 20)) continue;
        if (const auto* o = dynamic_cast<const KVObject*>(n); o && mayShow(*o)) addFaces(*o, m, nullptr, out);
        for (std::size_t i = 0; i < n->childCount(); ++i) {
            const KVNode* c = n->childAt(i);
            if (!c) continue;
            Matrix cm = m;
            if (c->controller) c->controller->placementAt(0.0f, m, cm);
            stack.emplace_back(c, cm);
        }
    }
}

// ---- the roaming part and a shot ------------------------------------------------------------------

double roamingScreens(const KVWorker& w, double perSteradian, double nearDistance) {
    // Each object under a roaming node counts with the faces of its own, relative to that node's
    // origin, seen from no nearer than the creatures of its flock keep apart, or than the roaming
    // node's own reach.
    double sum = 0.0;
    FaceSet faces;
    // The creatures of a flock share one mesh and are placed alike below their roaming node: what
    // one covers is measured once.
    using Alike = std::tuple<const void*, const void*, std::vector<const void*>, std::array<std::int32_t, 3>,
                             std::array<std::uint32_t, 16>, std::uint64_t>;
    std::map<Alike, double> measured;
    for (const KVObject* o : drawnObjects(w)) {
        const std::vector<const KVNode*> chain = chainOf(o, w);
        const Dependence dep = dependenceOf(chain, w);
        if (!dep.roamer) continue;
        std::vector<const KVNode*> below;
        bool in = false;
        for (const KVNode* n : chain) {
            if (n == dep.roamer) in = true;
            if (in && n != dep.roamer) below.push_back(n);
        }
        Matrix start;
        if (dep.roamer->controller) start.setDiagonal(dep.roamer->controller->scale.value);
        const Placed p = place(below, When{}, w, nullptr, start);
        double standoff = 0.0;
        if (const auto* flock = dynamic_cast<const FlockNode*>(dep.roamer->parent)) standoff = flock->creatureReach();
        Alike alike;
        std::get<0>(alike) = o->faces;
        std::get<1>(alike) = o->vertices;
        for (const RWCollectable* a : o->animations) std::get<2>(alike).push_back(a);
        std::get<3>(alike) = {o->vertexCount, o->usableVertexCount(), o->twoSided ? 1 : 0};
        std::memcpy(std::get<4>(alike).data(), p.matrix.m, sizeof p.matrix.m);
        std::memcpy(&std::get<5>(alike), &standoff, sizeof standoff);
        const auto known = measured.find(alike);
        if (known != measured.end()) {
            sum += known->second;
            continue;
        }
        faces.clear();
        addFaces(*o, p.matrix, nullptr, faces);
        if (!(standoff > 0.0)) standoff = reachOf(faces);
        const double cover = roamingCover(faces, standoff, perSteradian, nearDistance);
        measured.emplace(std::move(alike), cover);
        sum += cover;
    }
    return sum;
}

double shotScreens(const KVWorker& w, double perSteradian, double nearDistance) {
    if (!w.projectile) return 0.0;
    // The rocket leaves from the eye: its faces as placed in its launch frame, seen from there.
    FaceSet rocket;
    addCloneFaces(*w.projectile, rocket);
    Eye eye;
    eye.nearDistance = nearDistance;
    eye.farReach = HUGE_VAL;
    eye.perSteradian = perSteradian;
    eye.everywhere = true;
    Tally t;
    addFaces(rocket, eye, t);
    double sum = t.everywhere();
    // Its explosion stands where it hit, no nearer than its own reach.
    std::vector<HeldTemplate> held;
    w.projectile->heldTemplates(held);
    for (const HeldTemplate& h : held) {
        if (!h.node) continue;
        FaceSet boom;
        addCloneFaces(*h.node, boom);
        sum += roamingCover(boom, reachOf(boom), perSteradian, nearDistance);
    }
    return sum;
}

// An object whose placement changes while the world plays (with time, or with the viewer).
struct Moving {
    const KVObject* object;
    std::vector<const KVNode*> chain;
};

// The faces and groups of faces that the looks of one estimate may visit, shared by its cameras (a
// look costs kLookVisits more, its view cones what Tally::most counts, and the faces of an object
// that moves two more each for their placing): the start stays well under a second for any world
// the frame bound lets start, and our worlds take under half of it.
class Budget {
public:
    static constexpr std::uint64_t kVisits = std::uint64_t(1) << 23;
    static constexpr std::uint64_t kLookVisits = 256;
    explicit Budget(std::size_t cameras) : cameras_(std::max<std::size_t>(1, cameras)) {}
    // What one more camera may spend, of what is left.
    std::uint64_t share() { return (kVisits > spent_ ? kVisits - spent_ : 0) / cameras_--; }
    void spend(std::uint64_t visits) { spent_ += visits; }

private:
    std::size_t cameras_;
    std::uint64_t spent_ = 0;
};

// What stays the same for the cameras of one lens.
struct LensSlot {
    Lens lens;
    Tally around;  // what stands around the eye, as an undistorted view sees it from anywhere
    double most = 0.0;
    LensSlot(const KVCamera& c, const FaceSet& aroundEye) : lens(c) {
        Eye centred = eyeOf(Matrix(), lens);
        centred.fine = classSine(1);
        addFaces(aroundEye, centred, around);
    }
};

// What one camera can see: its view at the places its path takes it.
class Looker {
public:
    Looker(const KVWorker& w, const KVCamera& camera, LensSlot& slot, const FaceTree& still, const FaceSet& aroundEye,
           const std::vector<Moving>& moving, std::uint64_t budget)
        : w_(w),
          slot_(slot),
          chain_(chainOf(&camera, w)),
          still_(still),
          aroundEye_(aroundEye),
          moving_(moving),
          budget_(budget) {}

    // Looks at the scene times given, and at enough times between them that from one to the next
    // neither the eye nor an object that moves (relative to the eye) goes farther than twice the
    // near distance, or than the way to the nearest still face. False when not even the first
    // look was within the budget.
    bool look(std::vector<double> times, bool byHand) {
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        if (times.empty()) return true;
        Sample before = look({times[0], byHand});
        if (visits_ > budget_) return false;
        // Past the budget the times thin out evenly.
        const std::uint64_t each = std::max<std::uint64_t>(1, before.visits);
        const std::size_t affordable = static_cast<std::size_t>(std::max<std::uint64_t>(1, (budget_ - visits_) / each));
        if (times.size() - 1 > affordable) {
            std::vector<double> fewer{times[0]};
            for (std::size_t i = 1; i <= affordable; ++i) fewer.push_back(times[i * (times.size() - 1) / affordable]);
            times.swap(fewer);
        }
        for (std::size_t i = 1; i < times.size() && visits_ <= budget_; ++i) {
            Sample after = look({times[i], byHand});
            between(before, after, 0);
            before = std::move(after);
        }
        return true;
    }
    std::uint64_t visits() const { return visits_; }

private:
    struct Sample {
        When when;
        std::vector<V3> origins;  // the eye, then every object that moves
        double nearest = 0.0;
        std::uint64_t visits = 0;
    };

    Sample look(const When& when) {
        Sample s;
        s.when = when;
        const Placed at = place(chain_, when, w_, nullptr);
        const Eye eye = eyeOf(at.matrix, slot_.lens);
        s.origins.push_back(eye.at);
        tally_.clear();
        if (eye.everywhere || eye.bothSides || eye.nearDistance != slot_.lens.nearDistance) {
            Eye distorted = eye;
            distorted.at = V3();
            addFaces(aroundEye_, distorted, tally_);
        } else {
            tally_.add(slot_.around);
        }
        still_.add(eye, tally_);
        s.nearest = tally_.nearest;
        for (const Moving& m : moving_) {
            const Placed p = place(m.chain, when, w_, &at.matrix);
            s.origins.push_back(translationOf(p.matrix));
            placed_.clear();
            addFaces(*m.object, p.matrix, p.turns ? &p.pivot : nullptr, placed_);
            addFaces(placed_, eye, tally_);
            tally_.visits += 2 * placed_.faces.size();
        }
        slot_.most = std::max(slot_.most, tally_.most(slot_.lens));
        s.visits = tally_.visits + Budget::kLookVisits;
        visits_ += s.visits;
        return s;
    }

    void between(const Sample& a, const Sample& b, int depth) {
        const V3 step = b.origins[0] - a.origins[0];
        double moved = len(step);
        for (std::size_t k = 1; k < a.origins.size() && k < b.origins.size(); ++k)
            moved = std::max(moved, len(b.origins[k] - a.origins[k] - step));
        const double allowed = std::max(2.0 * slot_.lens.nearDistance, std::min(a.nearest, b.nearest));
        if (!(moved > allowed) || depth >= kMaxHalvings || visits_ > budget_) return;
        const Sample mid = look({0.5 * (a.when.t + b.when.t), a.when.byHand});
        between(a, mid, depth + 1);
        between(mid, b, depth + 1);
    }

    const KVWorker& w_;
    LensSlot& slot_;
    const std::vector<const KVNode*> chain_;
    const FaceTree& still_;
    const FaceSet& aroundEye_;
    const std::vector<Moving>& moving_;
    const std::uint64_t budget_;
    Tally tally_;
    FaceSet placed_;
    std::uint64_t visits_ = 0;
};

// The scene times of the keys of the controllers: those flown by hand too, or not.
std::vector<double> keyTimes(const std::unordered_set<Keyed, KeyedHash>& keyed, bool handFlownToo) {
    std::vector<double> times{0.0};
    for (const Keyed& k : keyed)
        if (handFlownToo || !k.byHand) addKeyTimes(k, times);
    return times;
}

}  // namespace

Estimate estimate(const KVWorker& w) {
    Estimate e;
    const std::vector<const KVCamera*> cameras = viewsOf(w);
    if (cameras.empty()) return e;

    // The objects placed once, those placed around the eye, and those that move.
    FaceSet still, aroundEye;
    std::vector<FaceTree::Range> groups;
    std::vector<Moving> moving;
    std::unordered_set<Keyed, KeyedHash> movingKeyed;
    const Matrix atOrigin;
    const std::vector<const KVObject*> objects = drawnObjects(w);
    std::size_t faceCount = 0;
    for (const KVObject* o : objects) faceCount += o->faceCount();
    still.faces.reserve(faceCount);
    still.corners.reserve(9 * faceCount);
    for (const KVObject* o : objects) {
        std::vector<const KVNode*> chain = chainOf(o, w);
        const Dependence dep = dependenceOf(chain, w);
        if (dep.roamer) continue;  // the roaming part
        if (!dep.time) {
            const Placed p = place(chain, When{}, w, dep.viewer ? &atOrigin : nullptr);
            const std::size_t from = still.faces.size();
            addFaces(*o, p.matrix, p.turns ? &p.pivot : nullptr, dep.viewer ? aroundEye : still);
            if (!dep.viewer) groups.push_back({from, still.faces.size()});
            continue;
        }
        movingKeyed.insert(dep.keyed.begin(), dep.keyed.end());
        moving.push_back({o, std::move(chain)});
    }
    const FaceTree stillTree(still, groups);

    // Cameras of one field of view, near and far distance share their lens.
    std::vector<std::unique_ptr<LensSlot>> slots;
    std::map<std::tuple<float, float, float>, LensSlot*> slotOf;
    Budget budget(cameras.size());
    for (const KVCamera* c : cameras) {
        LensSlot*& slot = slotOf[std::make_tuple(c->fieldOfView, c->nearDistance, c->farDistance)];
        if (!slot) {
            slots.emplace_back(new LensSlot(*c, aroundEye));
            slot = slots.back().get();
        }
        Looker looker(w, *c, *slot, stillTree, aroundEye, moving, budget.share());
        const Dependence dep = dependenceOf(chainOf(c, w), w);
        std::unordered_set<Keyed, KeyedHash> keyed = movingKeyed;
        keyed.insert(dep.keyed.begin(), dep.keyed.end());
        // Played back: the keys of the camera and of the objects that move. Flown by hand, the eye
        // stays where it is while the objects play on.
        bool within = looker.look(keyTimes(keyed, true), false);
        if (dep.byHand) within = within && looker.look(keyTimes(movingKeyed, false), true);
        budget.spend(looker.visits());
        // More views than a start can look through: as many as there are, each of them full.
        if (!within) slot->most = HUGE_VAL;
    }
    for (const auto& slot : slots) {
        View v;
        v.still = slot->most;
        v.screensPerSteradian = slot->lens.perSteradian;
        v.nearDistance = slot->lens.nearDistance;
        e.views.push_back(v);
    }
    updateRoaming(w, e);
    return e;
}

double Estimate::screens(std::uint64_t shots) const {
    double most = 0.0;
    for (const View& v : views) most = std::max(most, v.still + v.roaming + static_cast<double>(shots) * v.shot);
    return most;
}

void updateRoaming(const KVWorker& content, Estimate& e) {
    for (View& v : e.views) {
        v.roaming = roamingScreens(content, v.screensPerSteradian, v.nearDistance);
        v.shot = shotScreens(content, v.screensPerSteradian, v.nearDistance);
    }
}

}  // namespace fill

/*
 * Checks, without changing anything, that the views a scene can show have usable numbers, and
 * throws a Refusal at the first that does not. Cameras are gathered into one list first, from the
 * worker's current camera, its camera list and a walk through templates nested to any depth, and
 * then tested. Fog values come after them, so a scene with both faults is refused for its camera.
 * The text of the Refusal names the values that failed.
 */
#include "engine/scene/DrawableViews.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/scene/KVCamera.h"
#include "engine/scene/KVFog.h"
#include "engine/scene/KVScene.h"
#include "kit/KitErrors.h"

namespace {

bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Every camera in the templates that top's subtree holds, and in theirs; with isTemplate, also
// those of top's own subtree.
void templateCameras(const KVNode* top, bool isTemplate, std::vector<const KVCamera*>& out) {
    // A node reached by two routes is walked once, so the loop ends even if templates hold each
    // other.
    std::unordered_set<const KVNode*> seen;
    std::vector<std::pair<const KVNode*, bool>> stack{{top, isTemplate}};  // node, inside a template
    std::vector<HeldTemplate> held;
    while (!stack.empty()) {
        const auto [n, inside] = stack.back();
        stack.pop_back();
        if (!n || !seen.insert(n).second) continue;
        if (inside)
            if (const auto* c = dynamic_cast<const KVCamera*>(n)) out.push_back(c);
        // Children keep their parent's flag, while a held template switches it on for everything
        // beneath it.
        for (std::size_t i = 0; i < n->childCount(); ++i) stack.emplace_back(n->childAt(i), inside);
        held.clear();
        n->heldTemplates(held);
        for (const HeldTemplate& h : held) stack.emplace_back(h.node, true);
    }
}

// The line of a view refused: the camera by name with its lens, a fog with its range.
std::string cameraLine(const KVCamera& c) {
    char lens[128];
    // Three floats of at most 12 characters and 63 of fixed text make 99, which fits the buffer.
    std::snprintf(lens, sizeof lens, "\" with a field of view of %g degrees from %g to %g, which cannot draw",
                  static_cast<double>(c.fieldOfView), static_cast<double>(c.nearDistance),
                  static_cast<double>(c.farDistance));
    return "a camera \"" + c.name.str().substr(0, 64) + lens;  // a hostile name may be long
}

std::string fogLine(float start, float end) {
    char line[96];
    std::snprintf(line, sizeof line, "a fog from %g to %g or of a colour that cannot draw", static_cast<double>(start),
                  static_cast<double>(end));
    return line;
}

}  // namespace

bool cameraCanDraw(const KVCamera& c) {
    // The finite test on the far plane matters by itself: infinity would pass as greater than the
    // near plane.
    const float fov = c.fieldOfView, nearD = c.nearDistance, farD = c.farDistance;
    return std::isfinite(fov) && fov > 0.0f && fov < 180.0f && std::isfinite(nearD) && nearD > 0.0f &&
           std::isfinite(farD) && farD > nearD;
}

// The order of the distances is not tested: a fog from 50 to 10 passes.
bool fogCanDraw(const KVFog& f) { return finite(f.colour) && std::isfinite(f.start) && std::isfinite(f.end); }

void refuseUndrawableViews(const KVScene& scene) {
    const KVWorker& w = scene.worker;
    // Entries may be null, from an unset current camera or a failed cast; the test loop skips
    // them.
    std::vector<const KVCamera*> cameras{w.camera};
    for (RWCollectable* e : w.cameras) cameras.push_back(dynamic_cast<const KVCamera*>(e));
    // False here because cameras standing in the tree itself are covered by the camera list.
    templateCameras(&w.root, false, cameras);
    for (RWCollectable* e : w.templates) templateCameras(dynamic_cast<const KVNode*>(e), true, cameras);
    for (const KVCamera* c : cameras)
        if (c && !cameraCanDraw(*c)) throw Refusal(RefusalReason::View, cameraLine(*c));
    if (!finite(scene.fogColour) || !std::isfinite(scene.fogStart) || !std::isfinite(scene.fogEnd))
        throw Refusal(RefusalReason::View, fogLine(scene.fogStart, scene.fogEnd));
    for (RWCollectable* e : scene.fogs)
        if (const auto* f = dynamic_cast<const KVFog*>(e); f && !fogCanDraw(*f))
            throw Refusal(RefusalReason::View, fogLine(f->start, f->end));
}

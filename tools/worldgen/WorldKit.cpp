/*
 * Assembles a world in a KVScene: terrain, sea, sky, lights, fogs, cameras and billboards, plus
 * the camera flights. WorldBuilder's methods create a node, fill it from a mesh and a style, give
 * it a controller for its pose and add it to the scene. The first camera made becomes current_,
 * and sky() and billboard() hang their objects under it, so camera() comes before them. Ground
 * light and shadow are computed here once and stored as vertex colours. flight() stands apart: it
 * turns a plan's points into a playback controller that can be passed to camera().
 */
#include "WorldKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/game/KVBillboardController.h"
#include "engine/game/KVEnvironController.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVSeaObject.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVFog.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVScene.h"
#include "engine/scene/KVWorker.h"

namespace worldgen {

// ---- terrain ------------------------------------------------------------------------------------

Vec Terrain::normal(float x, float z) const {
    // The sampling distance is a quarter of a cell but at least 1: half 1000 with 100 cells gives
    // 5. The result follows the height function itself, not the flat triangles of the mesh.
    const float e = std::max(1.0f, half / cells * 0.5f);
    const float hx = at(x + e, z) - at(x - e, z);
    const float hz = at(x, z + e) - at(x, z - e);
    // The slope vector scaled by 2e, so no division is needed. Its y part is at least 2, which
    // means there is always a length to normalise.
    return normalized(Vec(-hx, 2.0f * e, -hz));
}

// Estimates the local peak from 17 samples: the centre and eight directions at half and full
// radius. A narrow spike between them can be missed, so callers should add a margin, as flight()
// does with its clearance.
float Terrain::highestAround(float x, float z, float radius) const {
    float h = at(x, z);
    for (int i = 0; i < 8; ++i) {
        const float a = kPi * 2.0f * i / 8.0f;
        h = std::max(h, at(x + radius * std::cos(a), z + radius * std::sin(a)));
        h = std::max(h, at(x + 0.5f * radius * std::cos(a), z + 0.5f * radius * std::sin(a)));
    }
    return h;
}

// ---- builder ------------------------------------------------------------------------------------

WorldBuilder::WorldBuilder(KVScene& scene) : scene_(scene) {}

KVNode& WorldBuilder::root() { return scene_.worker.root; }

void WorldBuilder::addTexture(KVOpenGLTexture* t) { scene_.textures.insert(t); }

int WorldBuilder::addFog(const std::string& name, const Colour& colour, float start, float end, int mode) {
    auto* f = new KVFog(KitString(name));
    f->mode = mode;
    f->colour = Point(colour.r, colour.g, colour.b);
    f->start = start;
    f->end = end;
    scene_.fogs.insert(f);
    // The index of the fog just inserted. sea() and fogSwitch() take such indices.
    return static_cast<int>(scene_.fogs.entries()) - 1;
}

void WorldBuilder::addNode(KVNode* node, KVNode* parent) { scene_.worker.addNode(node, parent); }

// The common path for static meshes. The mesh stays in its own coordinates, and the controller
// carries position, rotation and scale.
KVObject* WorldBuilder::object(const std::string& name, const MeshData& mesh, const ObjectStyle& style,
                               KVOpenGLTexture* tex, Vec position, const KVQuat& rotation, Vec scale, KVNode* parent) {
    auto* o = new KVObject(KitString(name));
    fillObject(*o, mesh, style);
    // A null texture is allowed and leaves the object untextured.
    if (tex) o->textures.insert(tex);
    o->controller = makeController(position, rotation, scale);
    return add(o, parent);
}

KVCamera* WorldBuilder::camera(const std::string& name, KVFlightController* flightController, float fov, float nearD,
                               float farD) {
    auto* cam = new KVCamera(KitString(name));
    cam->controller = flightController;
    cam->fieldOfView = fov;
    cam->nearDistance = nearD;
    cam->farDistance = farD;
    add(cam);
    // Only the first camera is made current. Later ones join the scene without changing the view
    // or the parent that sky() and billboard() use.
    if (!current_) {
        current_ = cam;
        scene_.worker.setCamera(cam);
    }
    return cam;
}

// Needs an earlier camera() call, because current_ is used without a check.
KVObject* WorldBuilder::sky(KVOpenGLTexture* skyTexture, float radius) {
    auto* o = new KVObject(KitString("Sky"));
    ObjectStyle style;
    // The viewer is inside the dome and sees its back faces.
    style.twoSided = 1;
    fillObject(*o, skyDome(radius), style);
    o->textures.insert(skyTexture);
    auto* env = new KVEnvironController();
    env->position.value = Point(0, 0, 0);
    o->controller = env;
    // The background hangs under the camera (so it follows the viewer) but is in no draw list:
    // the renderer draws it first, on its own.
    current_->addChild(o);
    scene_.worker.background = o;
    return o;
}

// The sun is a light placed far out along the direction, which points from the world towards it.
// Its length does not matter: (0, 2, 0) with distance 500 puts the light at (0, 500, 0).
KVLight* WorldBuilder::sun(Vec direction, const Colour& colour, float distance) {
    auto* l = new KVLight(KitString("Sun"), nullptr, 0);
    l->colour.value = Point(colour.r, colour.g, colour.b);
    l->controller = makeController(normalized(direction) * distance);
    return add(l);
}

KVLight* WorldBuilder::pointLight(const std::string& name, Vec position, const Colour& colour) {
    auto* l = new KVLight(KitString(name), nullptr, 0);
    l->colour.value = Point(colour.r, colour.g, colour.b);
    l->controller = makeController(position);
    return add(l);
}

// Builds a grid over the height function and bakes sunlight, cast shadows and sky light into the
// vertex colours. Moving the sun later will not change them.
KVObject* WorldBuilder::terrain(const std::string& name, const Terrain& t, const GroundPalette& palette,
                                KVOpenGLTexture* detail, float texSize, Vec sunDir, const Colour& sunColour,
                                const Colour& ambient, float reach) {
    // The coarse surroundings use the same palette, texture scale and light, so both meshes match
    // in look where they meet.
    if (reach > t.half) outerLand(name + " beyond", t, reach, 40, palette, detail, texSize, sunDir, sunColour, ambient);
    MeshData m;
    const int n = t.cells;
    const float step = 2.0f * t.half / n;
    const Vec L = normalized(sunDir);
    // One more vertex than cells along each side: 2 cells need 9 vertices. Row j starts at index j
    // x (n + 1), which the triangle loop relies on.
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = -t.half + i * step, z = -t.half + j * step;
            const float h = t.at(x, z);
            // Texture coordinates come from world positions, so the pattern runs on from this mesh
            // into outerLand().
            m.addVertex(Vec(x, h, z), x / texSize, z / texSize);
            const Vec nrm = t.normal(x, z);
            // Cast shadow: march towards the sun over the heightfield.
            float lightAmount = 1.0f;
            // 48 steps of three quarters of a cell look 36 cells towards the sun; hills further
            // away cast no shadow. With 20-unit cells that is 720 units.
            for (int s = 1; s <= 48; ++s) {
                const float d = s * step * 0.75f;
                // Starting half a unit above the ground keeps a vertex from shading itself.
                const Vec p = Vec(x, h + 0.5f, z) + L * d;
                const float g = t.at(p.x, p.z);
                if (g > p.y) {
                    // Shadow depth is weighed against a width that grows with distance, so far
                    // ridges cast softer edges. At d = 100 the width is 6, and a ray 3 units under
                    // the ground keeps half the light.
                    lightAmount = std::min(lightAmount, clamp01(1.0f - (g - p.y) / (0.04f * d + 2.0f)));
                    if (lightAmount <= 0.0f) break;
                }
            }
            const float diffuse = std::max(0.0f, dot(nrm, L)) * lightAmount;
            // Level ground gets the full ambient light, a vertical face 55 percent of it.
            const float sky = 0.55f + 0.45f * nrm.y;
            // The last argument is steepness: 0 on level ground, rising towards 1 on a cliff.
            const Colour base = palette(x, z, h, 1.0f - nrm.y);
            Colour c(base.r * (ambient.r * sky + sunColour.r * diffuse),
                     base.g * (ambient.g * sky + sunColour.g * diffuse),
                     base.b * (ambient.b * sky + sunColour.b * diffuse));
            m.colours.push_back(c);
        }
    const int row = n + 1;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * row + i, b = a + 1, c = a + row, d = c + 1;
            // Split each cell along the diagonal that follows the ground better.
            const float d1 = std::fabs(m.positions[a].y - m.positions[d].y);
            const float d2 = std::fabs(m.positions[b].y - m.positions[c].y);
            // The diagonal with the smaller height difference becomes the shared edge. With corner
            // heights a = 0, b = 4, c = 5, d = 10 the differences are 10 and 1, so the cell is
            // split along b-c.
            if (d1 < d2) {
                m.addTri(a, b, d, Vec(0, 1, 0));
                m.addTri(a, d, c, Vec(0, 1, 0));
            } else {
                m.addTri(a, b, c, Vec(0, 1, 0));
                m.addTri(b, d, c, Vec(0, 1, 0));
            }
        }
    ObjectStyle style;
    // Vertices already hold world coordinates, so the object sits at the origin.
    return object(name, m, style, detail, Vec(0, 0, 0));
}

// A coarse ring around the detailed terrain, taken from the same height function out to reach. It
// has baked sunlight like terrain() but no cast shadows.
KVObject* WorldBuilder::outerLand(const std::string& name, const Terrain& t, float reach, int cells,
                                  const GroundPalette& palette, KVOpenGLTexture* detail, float texSize, Vec sunDir,
                                  const Colour& sunColour, const Colour& ambient) {
    MeshData m;
    const float step = 2.0f * reach / cells;
    const Vec L = normalized(sunDir);
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const float x = -reach + i * step, z = -reach + j * step;
            // Vertices more than one unit inside the detailed area are lowered by 6, so the coarse
            // land slips under the fine mesh instead of poking through. Those on the border keep
            // their true height.
            const bool inside = std::fabs(x) < t.half - 1.0f && std::fabs(z) < t.half - 1.0f;
            const float h = t.at(x, z) - (inside ? 6.0f : 0.0f);
            m.addVertex(Vec(x, h, z), x / texSize, z / texSize);
            const Vec nrm = t.normal(x, z);
            const float diffuse = std::max(0.0f, dot(nrm, L));
            const float sky = 0.55f + 0.45f * nrm.y;
            const Colour base = palette(x, z, h, 1.0f - nrm.y);
            m.colours.push_back(Colour(base.r * (ambient.r * sky + sunColour.r * diffuse),
                                       base.g * (ambient.g * sky + sunColour.g * diffuse),
                                       base.b * (ambient.b * sky + sunColour.b * diffuse)));
        }
    const int row = cells + 1;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const int a = j * row + i, b = a + 1, c = a + row, d = c + 1;
            // Cells wholly under the detailed terrain are left out.
            bool covered = true;
            for (int k : {a, b, c, d})
                covered = covered && std::fabs(m.positions[k].x) < t.half && std::fabs(m.positions[k].z) < t.half;
            // A cell goes only if all four corners lie inside. With half 1000 and a step of 200,
            // the cell from -1000 to -800 stays, because -1000 is not strictly inside, and
            // overlaps the fine terrain by one cell.
            if (covered) continue;
            m.addTri(a, b, d, Vec(0, 1, 0));
            m.addTri(a, d, c, Vec(0, 1, 0));
        }
    // Drop the vertices no face uses (keeps the stored arrays small).
    std::vector<int> remap(m.positions.size(), -1);
    // A vertex is copied when a triangle first uses it, and remap holds its new index, with -1 for
    // not yet copied. Position, texture coordinates and colour have to move together.
    MeshData packed;
    for (Tri& tri : m.tris)
        for (int* v : {&tri.a, &tri.b, &tri.c}) {
            if (remap[*v] < 0) {
                remap[*v] = packed.addVertex(m.positions[*v], m.texCoords[2 * *v], m.texCoords[2 * *v + 1]);
                packed.colours.push_back(m.colours[*v]);
            }
            *v = remap[*v];
        }
    // Copied only now, since the loop above rewrote the triangles in m to the new indices.
    packed.tris = m.tris;
    ObjectStyle style;
    return object(name, packed, style, detail, Vec(0, 0, 0));
}

// A blended, animated water sheet. The wave heights are relative to the mesh; the controller lifts
// the whole sheet to level.
KVSeaObject* WorldBuilder::sea(const std::string& name, float level, float halfSize, int cells, KVOpenGLTexture* water,
                               int fogAbove, int fogBelow, const Colour& tint, float waveHeight) {
    MeshData m = waterGrid(halfSize, cells, halfSize / 20.0f);
    m.paint(tint);
    // Swell: frames of travelling waves that loop after `period` seconds.
    const float period = 6.0f;
    const int frames = 8;
    std::vector<Frame> anim;
    // Writes nine frames for eight steps. The last repeats the first at 6 seconds, so playback can
    // wrap without a jump; frame 1 comes at 0.75 seconds.
    for (int f = 0; f <= frames; ++f) {
        const float ph = 2.0f * kPi * (f % frames) / frames;
        Frame fr;
        fr.time = period * f / frames;
        for (const Vec& p : m.positions) {
            // The second wave moves at twice the phase. Phase factors have to stay whole numbers
            // or the swell would not close after one period.
            const float w =
                std::sin(p.x * 0.011f + p.z * 0.004f + ph) + 0.6f * std::sin(-p.x * 0.006f + p.z * 0.013f + 2 * ph);
            // 1.6 is the sum of both amplitudes, which keeps the swell within plus or minus
            // waveHeight. Vertices move only up and down.
            fr.positions.push_back(Vec(p.x, waveHeight * w / 1.6f, p.z));
        }
        anim.push_back(fr);
    }
    auto* s = new KVSeaObject(KitString(name));
    ObjectStyle style;
    style.drawKind = 1;  // blended
    style.twoSided = 1;  // seen from below as well
    fillAnimatedObject(*s, m, {anim}, style, true);
    s->textures.insert(water);
    s->controller = makeController(Vec(0, level, 0));
    s->fogAbove = fogAbove;
    s->fogBelow = fogBelow;
    s->currentFog = KVSeaObject::kNoFogSelected;
    return add(s);
}

// A sea object without mesh or visibility, used just to select a fog. It lies far below the world
// and names the same fog for above and below, so the viewer's side of it makes no difference.
KVSeaObject* WorldBuilder::fogSwitch(int fog) {
    auto* s = new KVSeaObject(KitString("FogLevel"));
    s->visibility.value = 0.0f;
    s->controller = makeController(Vec(0, -100000.0f, 0));
    s->fogAbove = fog;
    s->fogBelow = fog;
    s->currentFog = KVSeaObject::kNoFogSelected;
    return add(s);
}

KVObject* WorldBuilder::billboard(const std::string& name, KVOpenGLTexture* tex, Vec position, float width,
                                  float height, int drawKind, const Colour& tint, bool spherical) {
    // The upright kind gets an offset of -4 percent of its height, so its foot sinks a little into
    // the ground: -2 for a height of 50.
    MeshData m = spherical ? centredQuad(width, height) : billboardQuad(width, height, -0.04f * height);
    m.paint(tint);
    auto* o = new KVObject(KitString(name));
    ObjectStyle style;
    style.drawKind = drawKind;
    fillObject(*o, m, style);
    o->textures.insert(tex);
    auto* bc = new KVBillboardController();
    bc->spherical = spherical ? 1 : 0;
    // The world position goes into the billboard controller, not into the mesh, which is built
    // around its own origin.
    bc->position.value = toPoint(position);
    o->controller = bc;
    return add(o, current_);
}

// ---- flights --------------------------------------------------------------------------------------

namespace {

// Uniform Catmull-Rom curve: it passes through p1 at t = 0 and p2 at t = 1, with p0 and p3 shaping
// the tangents, so neighbouring pieces join smoothly.
Vec catmull(const Vec& p0, const Vec& p1, const Vec& p2, const Vec& p3, float t) {
    const float t2 = t * t, t3 = t2 * t;
    return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
            (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
           0.5f;
}

}  // namespace

// Works in stages: sample the closed curve, lift it off the ground, smooth the heights, measure
// its length, then place keys at equal distances for an even speed. The plan needs at least one
// point, since the count serves as a modulus, and a path of non-zero length. The caller takes over
// the returned controller.
KVFlightController* flight(const FlightPlan& plan) {
    int blocked = 0;  // keys whose view the ground blocks (reported when verbose)
    const int n = static_cast<int>(plan.points.size());
    // Dense samples of the closed curve, lifted clear of the ground.
    const int dense = 2000;
    std::vector<Vec> pts(dense + 1);
    for (int i = 0; i <= dense; ++i) {
        // The modulo makes sample 2000 equal sample 0. With 10 points, sample 300 gives u = 1.5:
        // halfway between points 1 and 2, shaped by points 0 and 3.
        const float u = static_cast<float>(i % dense) / dense * n;
        const int k = static_cast<int>(u);
        const float f = u - k;
        Vec p = catmull(plan.points[(k + n - 1) % n], plan.points[k % n], plan.points[(k + 1) % n],
                        plan.points[(k + 2) % n], f);
        pts[i] = p;
    }
    // Lift clear of the ground, and of the ground ahead, so the view runs over hills, not into them.
    if (plan.ground) {
        std::vector<Vec> raw = pts;
        for (int i = 0; i <= dense; ++i) {
            Vec& p = pts[i];
            const Vec ahead = raw[(i + 5) % dense] - raw[(i + dense - 5) % dense];
            const Vec dir = normalized(Vec(ahead.x, 0.0f, ahead.z));
            // Takes the highest ground within 30 units, not just the height below, so the path
            // also clears slopes beside it.
            float need = plan.ground->highestAround(p.x, p.z, 30.0f) + plan.clearance;
            if (!plan.lookAtTarget && plan.clearAhead)
                for (float d = 20.0f; d <= 200.0f; d += 20.0f) {
                    const Vec q = p + dir * d;
                    // Ground ahead matters less with distance. With a clearance of 20, a point 100
                    // units away asks for its ground height + 10 - 12, so far hills may rise
                    // slightly above the camera.
                    need = std::max(need, plan.ground->at(q.x, q.z) + 0.5f * plan.clearance - d * 0.12f);
                }
            p.y = std::max(p.y, need);
        }
    }
    // Applied before smoothing, which only raises heights, so the minimum still holds afterwards.
    for (Vec& p : pts) p.y = std::max(p.y, plan.minHeight);
    // Smooth the lifted heights a little so the climbs are gentle.
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass reads pts and writes to a copy, so samples already smoothed do not affect
        // their neighbours within the same pass.
        std::vector<Vec> s = pts;
        for (int i = 0; i < dense; ++i) {
            const float y = (pts[(i + dense - 2) % dense].y + pts[(i + dense - 1) % dense].y + pts[i].y +
                             pts[(i + 1) % dense].y + pts[(i + 2) % dense].y) /
                            5.0f;
            // Averaging alone would cut off the peaks and lose the clearance; the maximum fills in
            // the approaches instead.
            s[i].y = std::max(y, pts[i].y);
        }
        // The end sample lies outside the loop and has to follow sample 0 to keep the path closed.
        s[dense] = s[0];
        pts.swap(s);
    }
    // arc[i] is the path length up to sample i. It lets sampleAt() turn a distance into a point.
    std::vector<float> arc(dense + 1, 0.0f);
    for (int i = 1; i <= dense; ++i) arc[i] = arc[i - 1] + length(pts[i] - pts[i - 1]);
    const float total = arc[dense];
    auto sampleAt = [&](float d) {
        // Distances past the end wrap round, but negative ones are cut to 0. That is why callers
        // looking backwards add total first.
        d = std::fmod(std::max(0.0f, d), total);
        // Finds the first sample beyond d; the point lies on the segment ending there. Since d is
        // below total, the search stops before the end.
        const auto it = std::upper_bound(arc.begin(), arc.end(), d);
        const int i = std::max(1, static_cast<int>(it - arc.begin()));
        const float seg = arc[i] - arc[i - 1];
        const float f = seg > 0 ? (d - arc[i - 1]) / seg : 0.0f;
        return pts[i - 1] + (pts[i] - pts[i - 1]) * f;
    };

    auto* fc = new KVFlightController();
    fc->mode = KVFlightController::Playback;
    // At least eight keys, however short the flight. 60 seconds at 2 keys per second give 120
    // steps and 121 keys, the last closing the loop.
    const int keys = std::max(8, static_cast<int>(plan.duration * plan.keysPerSecond));
    KVQuat previous;
    bool first = true;
    for (int k = 0; k <= keys; ++k) {
        const float t = plan.duration * k / keys;
        const float d = total * (k % keys) / keys;
        const Vec p = sampleAt(d);
        // The direction is taken across 0.4 percent of the path on either side, which evens out
        // small kinks in the sampled line.
        const Vec ahead = sampleAt(d + total * 0.004f);
        const Vec behind = sampleAt(d - total * 0.004f + total);
        Vec forward = normalized(ahead - behind);
        if (plan.lookAtTarget) forward = normalized(plan.target - p);
        // Tilt the view down a little.
        const float horiz = std::sqrt(forward.x * forward.x + forward.z * forward.z);
        // Climbs and dives show as a gentle tilt only: the view stays near the horizon.
        const float slope = std::atan2(forward.y, std::max(1e-4f, horiz));
        // Along the path, half the slope is used and limited to -0.5..0.12 radians: a climb of 0.4
        // gives 0.12, and a lookDown of 5 degrees leaves about 0.03. A target view keeps the full
        // slope, or it would miss the target.
        const float pitch =
            (plan.lookAtTarget ? slope : std::max(-0.5f, std::min(0.12f, 0.5f * slope))) - plan.lookDown * kPi / 180.0f;
        // Heading 0 looks along -z and a quarter turn looks along +x; the next line rebuilds a
        // unit view vector by the same convention.
        const float heading = std::atan2(forward.x, -forward.z);
        const Vec f(std::sin(heading) * std::cos(pitch), std::sin(pitch), -std::cos(heading) * std::cos(pitch));
        // Lean into the turn: the heading change along the path.
        const Vec a2 = normalized(sampleAt(d + total * 0.02f) - p),
                  b2 = normalized(p - sampleAt(d - total * 0.02f + total));
        // Compares the course over the next 2 percent of the path with that over the last 2. The
        // loops below bring the difference into one half turn: 350 degrees becomes -10.
        float turn = std::atan2(a2.x, -a2.z) - std::atan2(b2.x, -b2.z);
        while (turn > kPi) turn -= 2 * kPi;
        while (turn < -kPi) turn += 2 * kPi;
        // A turn of 10 degrees with bank 1 leans by -6 degrees; 12 either way is the limit. Views
        // of a target stay level.
        const float bankDeg =
            plan.lookAtTarget ? 0.0f : std::max(-12.0f, std::min(12.0f, -turn * 180.0f / kPi * plan.bank * 0.6f));
        // Probes the view line every 10 units up to 60 and counts a key once if the ground rises
        // above it. This feeds the report below and does not alter the path.
        if (plan.ground)
            for (float s = 10.0f; s <= 60.0f; s += 10.0f) {
                const Vec q = p + f * s;
                if (plan.ground->at(q.x, q.z) > q.y) {
                    ++blocked;
                    break;
                }
            }
        // The bank is a roll around z combined with the view rotation.
        KVQuat q = lookRotation(f) * KVQuat(Point(0, 0, 1), bankDeg);
        q.normalize();
        // q and -q are the same rotation, but blending between keys of opposite sign would take
        // the long way round.
        if (!first && dot(q, previous) < 0) q = -q;
        if (k == keys) {
            // The loop closes on the first key (with the sign that keeps the turn short).
            q = static_cast<KVQuat>(fc->rotation.keyAt(0)->value);
            if (dot(q, previous) < 0) q = -q;
        }
        // The final position is sample 0 again, matching the rotation taken from the first key.
        fc->addPositionKey(toPoint(k == keys ? sampleAt(0.0f) : p), t);
        fc->addRotationKey(q, t);
        // The controller's resting pose equals its first key, so the camera already stands at the
        // start of the path before playback moves it.
        if (first) {
            fc->position.value = toPoint(p);
            fc->rotation.value = q;
        }
        previous = q;
        first = false;
    }
    // Any value of the variable switches the report on, even an empty one. It goes to stderr and
    // has no effect on the result.
    if (std::getenv("WORLDGEN_VERBOSE")) {
        float lo = 1e30f, hi = -1e30f, tlo = 0;
        for (std::size_t i = 0; i < fc->position.keyCount(); ++i) {
            const float y = fc->position.keyAt(i)->value.y;
            if (y < lo) lo = y, tlo = fc->position.keyAt(i)->time;
            hi = std::max(hi, y);
        }
        std::fprintf(stderr, "worldgen: flight %s: height %.0f (at %.0f s) to %.0f\n", plan.label, lo, tlo, hi);
    }
    if (blocked > 0 && std::getenv("WORLDGEN_VERBOSE"))
        std::fprintf(stderr, "worldgen: flight %s: %d of %d views blocked by the ground\n", plan.label, blocked, keys);
    return fc;
}

}  // namespace worldgen

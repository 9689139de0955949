/*
 * Builds complete scenes in code: four stand-alone worlds and a two-part game level. Each builder
 * creates a scene, wraps it in a WorldBuilder and fills it in an order that matters. Fogs come
 * first because later calls take their indices, then the height function that flights, searches
 * and scattering sample, then the first camera, which the sky hangs below. Helpers scatter rocks,
 * trees and clouds from one seeded generator per scene, so an added or removed draw shifts
 * whatever is placed after it. The level builder runs the same code twice over one set of shared
 * textures and adds creatures, a projectile and a countdown bar.
 */
#include "Worlds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Geometry.h"
#include "WorldKit.h"
#include "engine/game/KVBillboardController.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVFlock.h"
#include "engine/game/KVRocket.h"
#include "engine/game/KVSeaObject.h"
#include "engine/game/KVTimerBarController.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVScene.h"
#include "engine/scene/KVWorker.h"

namespace worldgen {

namespace {

// Random points on the terrain that pass a test.
template <class Test, class Place>
void scatter(const Terrain& t, Random& rng, int count, float margin, Test test, Place place, int attempts = 40) {
    // Rejection sampling with a limit: at most count * attempts points are drawn, and the loop
    // ends early once count are placed. For 70 trees and the default 40 attempts that is 2800
    // tries, so a strict test yields fewer items instead of hanging. The place callback runs after
    // the test has passed, so its own random draws happen for accepted points alone. The margin
    // must stay below t.half or the range turns inside out.
    int placed = 0;
    for (int i = 0; i < count * attempts && placed < count; ++i) {
        const float x = rng.range(-t.half + margin, t.half - margin);
        const float z = rng.range(-t.half + margin, t.half - margin);
        const float h = t.at(x, z);
        if (!test(x, z, h)) continue;
        place(x, z, h);
        ++placed;
    }
}

// Gives each rock its own mesh, turn and stretch, scattered with a margin of 60 so that centres
// keep away from the terrain's edge. The mesh seed, roughness, rotation and proportions come from
// the same generator as the positions, so a different count changes what is placed afterwards too.
void addRocks(WorldBuilder& b, const Terrain& t, Random& rng, int count, KVOpenGLTexture* tex, const Colour& colour,
              float minSize, float maxSize, const std::function<bool(float, float, float)>& test) {
    int n = 0;
    scatter(t, rng, count, 60.0f, test, [&](float x, float z, float h) {
        const float s = rng.range(minSize, maxSize);
        ObjectStyle style;
        style.lit = 1;
        style.material = makeMaterial(colour, 0.45f, Colour(0.12f, 0.12f, 0.12f), 12.0f);
        MeshData m = rockMesh(rng.next(), 2, rng.range(0.25f, 0.45f));
        const KVQuat rot(Point(0, 1, 0), rng.range(0.0f, 360.0f));
        // The rock is sunk by a quarter of its size so that its underside does not hover on
        // sloping ground: with s = 8 its origin lies 2 units below the terrain height.
        b.object("Rock" + std::to_string(n++), m, style, tex, Vec(x, h - 0.25f * s, z), rot,
                 Vec(s * rng.range(0.8f, 1.4f), s, s * rng.range(0.8f, 1.3f)));
    });
}

// Spreads billboards over a ring around the origin at heights between y0 and y1. Heights are
// absolute and the terrain is not consulted, so the caller picks a band that suits its own hills.
void addClouds(WorldBuilder& b, Random& rng, int count, KVOpenGLTexture* tex, float radius, float y0, float y1,
               float size, const Colour& tint) {
    for (int i = 0; i < count; ++i) {
        // The square root evens out the density over the area; a plain uniform radius would crowd
        // clouds near the centre. The lower bound of 0.05 keeps a gap in the middle: sqrt(0.05) is
        // about 0.22, so with radius 600 no cloud is centred closer than about 134 units.
        const float a = rng.range(0.0f, 2 * kPi), r = radius * std::sqrt(rng.range(0.05f, 1.0f));
        const float s = size * rng.range(0.6f, 1.4f);
        b.billboard("Cloud" + std::to_string(i), tex, Vec(r * std::cos(a), rng.range(y0, y1), r * std::sin(a)),
                    s * 1.8f, s * 0.8f, 1, tint, false);
    }
}

// What addTrees needs to know about one kind of plant. The textures are picked from at random for
// each plant and the list must hold at least one entry; width and height are the size before the
// random scaling of 0.7 to 1.3.
struct TreeSet {
    std::vector<KVOpenGLTexture*> textures;
    float width = 10, height = 20;
    Colour tint{1, 1, 1};  // the light of the scene on the cut-outs (they are not lit)
};

void addTrees(WorldBuilder& b, const Terrain& t, Random& rng, int count, const TreeSet& set,
              const std::function<bool(float, float, float)>& test, float margin = 80.0f) {
    int n = 0;
    scatter(t, rng, count, margin, test, [&](float x, float z, float h) {
        const float s = rng.range(0.7f, 1.3f);
        // Darkening each plant by up to 22 percent breaks up the repetition of a few shared
        // textures. It only ever scales the set's tint down, so that tint is the brightest a plant
        // gets.
        const Colour tint = scaled(set.tint, rng.range(0.78f, 1.0f));
        KVOpenGLTexture* tex = set.textures[static_cast<std::size_t>(rng.below(static_cast<int>(set.textures.size())))];
        // The billboard is placed at the ground height itself, without the sinking used for rocks,
        // so the slope limit in the caller's test is what keeps the foot of a wide cut-out from
        // standing clear of a hillside.
        b.billboard("Tree" + std::to_string(n++), tex, Vec(x, h, z), set.width * s, set.height * s, 8, tint);
    });
}

// A ribbon of falling water running downhill from (x, z).
KVObject* addStream(WorldBuilder& b, const Terrain& t, float x, float z, float stopHeight, float width,
                    KVOpenGLTexture* tex) {
    // Walks downhill in steps of 8 units and lays a pair of vertices across the path at each stop,
    // joining each pair to the one before. The walk ends below stopHeight or after 200 stops,
    // about 1600 units, so a stream caught in a hollow still terminates.
    MeshData m;
    Vec p(x, t.at(x, z), z);
    float along = 0.0f;
    // The starting direction counts as the previous one in the first blend, so the first step
    // leans towards +z even where the slope points elsewhere.
    Vec prevDir(0, 0, 1);
    for (int i = 0; i < 200; ++i) {
        // The horizontal part of a heightfield's normal points downhill, so no separate gradient
        // is needed.
        const Vec n = t.normal(p.x, p.z);
        Vec down = normalized(Vec(n.x, 0, n.z));
        // On nearly level ground the horizontal part is too short to give a direction, so the
        // stream keeps its last heading instead of normalizing a vector close to zero.
        if (length(Vec(n.x, 0, n.z)) < 1e-3f) down = prevDir;
        // Sixty percent of the old heading is kept to smooth the course. Following the slope alone
        // would make the ribbon zigzag where the walk overshoots the bottom of a gully.
        down = normalized(prevDir * 0.6f + down * 0.4f);
        const Vec side = normalized(cross(down, Vec(0, 1, 0)));
        const Vec l = p + side * (width * 0.5f), r = p - side * (width * 0.5f);
        // Each edge rides 1.2 above its own ground and, through the maximum below, at least 0.8
        // above the ground at the centre. Without that second limit an edge over lower ground
        // would drop away and tilt the ribbon steeply.
        const float hl = t.at(l.x, l.z) + 1.2f, hr = t.at(r.x, r.z) + 1.2f;
        // The texture coordinate along the stream grows with the distance walked, one repeat per
        // three widths: at width 16 that is 48 units, so each step of 8 advances it by a sixth.
        // Both edges share the value, which keeps the pattern square to the flow.
        m.addVertex(Vec(l.x, std::max(hl, p.y + 0.8f), l.z), 0.0f, -along / (width * 3.0f));
        m.addVertex(Vec(r.x, std::max(hr, p.y + 0.8f), r.z), 1.0f, -along / (width * 3.0f));
        // One colour is pushed for each of the two vertices, so the colour list stays in step with
        // the positions.
        m.colours.push_back(Colour(1, 1, 1));
        m.colours.push_back(Colour(1, 1, 1));
        if (i > 0) {
            // With two vertices per stop, k is the previous left edge, k + 1 the previous right, k
            // + 2 and k + 3 the current pair. The first stop has no predecessor, hence the check
            // on i.
            const int k = static_cast<int>(m.positions.size()) - 4;
            m.addTri(k, k + 1, k + 3, Vec(0, 1, 0));
            m.addTri(k, k + 3, k + 2, Vec(0, 1, 0));
        }
        // Tested after the pair has been added, so the ribbon includes the first point below
        // stopHeight and reaches past that level rather than ending a step short of it.
        if (p.y < stopHeight) break;
        const float step = 8.0f;
        p = p + down * step;
        p.y = t.at(p.x, p.z);
        along += step;
        prevDir = down;
    }
    ObjectStyle style;
    style.drawKind = 1;
    style.twoSided = 1;
    return b.object("Waterfall", m, style, tex, Vec(0, 0, 0));
}

// Highest point of a coarse search within the square.
Vec peakWithin(const Terrain& t, float x0, float z0, float x1, float z1) {
    // Samples a grid of 41 by 41 points, both borders included. A 550 unit square gives a spacing
    // of 13.75, so a sharper summit between samples can be missed by that much. The start value
    // lies far below any terrain here, so the first sample replaces it, and equal heights keep the
    // earlier point.
    Vec best(x0, -1e9f, z0);
    for (int j = 0; j <= 40; ++j)
        for (int i = 0; i <= 40; ++i) {
            const float x = lerp(x0, x1, i / 40.0f), z = lerp(z0, z1, j / 40.0f);
            const float h = t.at(x, z);
            if (h > best.y) best = Vec(x, h, z);
        }
    return best;
}

// Makes control points for a closed flight: n points round the centre in the XZ plane, each with
// its radius and height disturbed. The height argument is absolute and centre.y is ignored, so
// callers add the centre's height themselves. Radius 260, height 30 and wobble 0.25 give radii
// from 195 to 325 and heights from 10.5 to 49.5. The generator is local, so flights can be added
// or changed without moving the scattered rocks and trees.
std::vector<Vec> ring(Vec centre, float radius, float height, int n, float wobble, std::uint32_t seed,
                      float phase = 0.0f) {
    std::vector<Vec> pts;
    Random rng(seed);
    for (int i = 0; i < n; ++i) {
        // The last point stops one step short of a full turn because the flight closes the loop
        // itself; repeating the first point would put two control points in one place.
        const float a = phase + 2 * kPi * i / n;
        const float r = radius * (1.0f + wobble * rng.range(-1.0f, 1.0f));
        pts.push_back(Vec(centre.x + r * std::cos(a), height + wobble * radius * 0.3f * rng.range(-1.0f, 1.0f),
                          centre.z + r * std::sin(a)));
    }
    return pts;
}

}  // namespace

// ==== the built-in world: green hills at morning ====================================================

std::unique_ptr<KVScene> buildMeadow() {
    // The builder keeps a reference to the scene, so the scene lives on the heap from the start.
    // Returning the pointer later moves the ownership but not the scene.
    auto scene = std::make_unique<KVScene>();
    WorldBuilder b(*scene);
    Random rng(11);
    scene->ambient = Point(0.35f, 0.37f, 0.42f);

    SkyStyle sky;
    sky.zenith = rgb(58, 110, 190);
    sky.horizon = rgb(196, 214, 228);
    sky.ground = rgb(150, 170, 160);
    sky.sun = rgb(255, 238, 200);
    sky.sunAzimuth = 60;
    sky.sunElevation = 24;
    sky.cloud = rgb(250, 250, 252);
    sky.cloudCover = 0.45f;
    sky.seed = 3;
    // The fog takes its colour from the sky's horizon so that distant land fades into the sky
    // without a visible edge. Changes to the sky's colours therefore carry over to the fog by
    // themselves.
    const Colour horizon = skyHorizon(sky);
    const int fog = b.addFog("Haze", horizon, 320.0f, 1300.0f);
    // This world has no sea to select a fog, so the switch does it with the index returned by
    // addFog.
    b.fogSwitch(fog);

    Terrain t;
    t.half = 700.0f;
    t.cells = 56;
    t.height = [](float x, float z) {
        const float hills = 70.0f * fbm(x / 420.0f + 3.0f, z / 420.0f + 7.0f, 21, 4);
        // Raises the land with the square of the distance from the centre: 0.00012 * 700 * 700 is
        // 58.8 at the middle of a side. The cap of 60 is reached at about 707 units. It matters
        // because the land is continued out to 3000, where the uncapped bowl would stand 1080
        // units high.
        const float bowl = 0.00012f * (x * x + z * z);
        return hills + std::min(bowl, 60.0f) - 30.0f;
    };
    // Used for the light object and for the light baked into the terrain, so both follow a change
    // here. The sun painted on the sky has its own angle above and must be kept in step by hand:
    // this vector points to about 59 degrees, next to the 60 given there.
    const Vec sunDir(0.45f, 0.5f, -0.75f);

    auto* detail = b.texture(makeTexture("meadow.grass", groundDetail(5, Colour(0.95f, 1.0f, 0.9f), 64), false));
    auto* skyTex = b.texture(makeTexture("meadow.sky", skyImage(sky, 512, 128), false));
    auto* treeTex = b.texture(
        makeTexture("meadow.tree", treeImage(TreeKind::Broadleaf, 7, rgb(70, 130, 55), rgb(90, 65, 45)), true));
    auto* cloudTex =
        b.texture(makeTexture("meadow.cloud", cloudPuff(9, rgb(255, 255, 255), rgb(190, 200, 215), 64), true));

    FlightPlan low;
    low.label = "low";
    low.points = ring(Vec(0, 0, 0), 260.0f, 30.0f, 7, 0.25f, 4);
    low.duration = 70.0f;
    low.ground = &t;
    low.clearance = 22.0f;
    KVCamera* cam = b.camera("Glide", flight(low), 55.0f, 3.0f, 1600.0f);
    // Comes after the first camera because the sky hangs below the current one.
    b.sky(skyTex);
    FlightPlan high;
    high.label = "high";
    high.points = ring(Vec(0, 0, 0), 420.0f, 150.0f, 5, 0.1f, 8, 1.0f);
    high.duration = 90.0f;
    high.ground = &t;
    high.lookAtTarget = true;
    high.target = Vec(0, 10, 0);
    b.camera("Overlook", flight(high), 50.0f, 3.0f, 1600.0f);
    (void)cam;

    b.sun(sunDir, Colour(0.95f, 0.9f, 0.8f));
    b.terrain(
        "Hills", t,
        [](float x, float z, float h, float steep) {
            const float n = fbm(x / 90.0f, z / 90.0f, 31, 3);
            Colour grass = mix(rgb(92, 150, 62), rgb(150, 170, 70), n);
            // Bare earth replaces grass as the ground steepens, from none at 0.25 to full at 0.45;
            // at 0.35 the mix is half and half. Steepness is one minus the upward part of the
            // normal, so these limits are slopes of about 41 and 57 degrees.
            grass = mix(grass, rgb(120, 110, 85), smoothstep(0.25f, 0.45f, steep));
            return grass;
        },
        detail, 24.0f, sunDir, Colour(1.0f, 0.95f, 0.82f), Colour(0.42f, 0.47f, 0.55f), 3000.0f);
    TreeSet trees;
    trees.textures = {treeTex};
    trees.width = 14;
    trees.height = 20;
    // A slope below 0.2 means the normal's upward part exceeds 0.8, which is ground tilted by less
    // than about 37 degrees. The height limit keeps trees out of the lowest hollows.
    addTrees(b, t, rng, 70, trees, [&](float x, float z, float h) { return t.slope(x, z) < 0.2f && h > -10.0f; });
    auto* rockTex =
        b.texture(makeTexture("meadow.rock", rockImage(12, rgb(150, 145, 135), rgb(120, 115, 105), 64), false));
    addRocks(b, t, rng, 14, rockTex, rgb(165, 160, 150), 4.0f, 10.0f,
             [&](float x, float z, float h) { return t.slope(x, z) < 0.3f; });
    addClouds(b, rng, 10, cloudTex, 600.0f, 190.0f, 260.0f, 90.0f, Colour(1, 1, 1));
    return scene;
}

// ==== Sunset Isles: an archipelago at dusk with a sea to dive into =====================================

std::unique_ptr<KVScene> buildIsles() {
    auto scene = std::make_unique<KVScene>();
    WorldBuilder b(*scene);
    Random rng(23);
    scene->ambient = Point(0.3f, 0.28f, 0.36f);

    SkyStyle sky;
    sky.zenith = rgb(40, 52, 112);
    sky.horizon = rgb(246, 160, 112);
    sky.ground = rgb(120, 90, 100);
    sky.sun = rgb(255, 190, 110);
    sky.sunAzimuth = 205;
    sky.sunElevation = 7;
    sky.sunSize = 1.6f;
    sky.glow = 0.85f;
    sky.cloud = rgb(236, 150, 150);
    sky.cloudCover = 0.5f;
    sky.seed = 17;
    const Colour horizon = skyHorizon(sky);
    // Both fog indices go to the sea further down, which switches between them as the camera
    // crosses the surface, so this scene needs no separate fog switch.
    const int above = b.addFog("Evening haze", horizon, 260.0f, 1300.0f);
    const int below = b.addFog("Under water", rgb(18, 72, 84), 0.0f, 150.0f);

    Terrain t;
    t.half = 1400.0f;
    t.cells = 104;
    t.height = [](float x, float z) {
        // Islands: bumps of land with a main island near the middle, falling off into the deep.
        const float n = fbm(x / 520.0f + 11.0f, z / 520.0f + 2.0f, 41, 5);
        const float r = std::sqrt(x * x + z * z) / 1400.0f;
        const float peaks = 90.0f * std::pow(ridged(x / 380.0f, z / 380.0f, 43, 3), 2.0f);
        // Land height follows the noise n, with 0.48 as the neutral value: n = 0.62 adds about 32
        // units and lets the ridged peaks in at full strength. The r * r term pulls the outskirts
        // down, by 120 units at 1400 from the centre, so that islands give way to open water.
        float h = 230.0f * (n - 0.48f) + peaks * smoothstep(0.5f, 0.62f, n) - 120.0f * r * r -
                  45.0f * smoothstep(0.46f, 0.36f, n);
        const float main = 110.0f * std::exp(-((x - 80) * (x - 80) + (z + 120) * (z + 120)) / (2 * 230.0f * 230.0f));
        // Makes sure there is a main island at (80, -120) whatever the noise does there. At its
        // centre the second value is 0.3 * h + 85: h = 0 becomes 85 and h = 100 becomes 115, while
        // h = 200 stays, since 145 is lower. Taking the maximum means this never digs into land
        // that is already higher.
        h = std::max(h, h * 0.3f + main - 25.0f);
        // Puts a gently uneven floor under the deep sea, so the outskirts do not sink without
        // limit.
        return std::max(h, -90.0f + 8.0f * n);
    };
    // The 205 repeats the sky's sun azimuth; change both together, or the baked light and shadows
    // will disagree with the sun seen in the sky.
    const Vec sunDir(std::cos(205 * kPi / 180) * 0.9f, 0.22f, -std::sin(205 * kPi / 180) * 0.9f);

    auto* sand = b.texture(makeTexture("isles.sand", sandImage(51, Colour(1.0f, 0.97f, 0.9f)), false));
    auto* skyTex = b.texture(makeTexture("isles.sky", skyImage(sky), false));
    auto* rockTex = b.texture(makeTexture("isles.rock", rockImage(52, rgb(150, 130, 115), rgb(110, 90, 80)), false));
    auto* palm =
        b.texture(makeTexture("isles.palm", treeImage(TreeKind::Palm, 53, rgb(60, 110, 50), rgb(110, 80, 55)), true));
    auto* bush =
        b.texture(makeTexture("isles.bush", treeImage(TreeKind::Shrub, 54, rgb(70, 105, 50), rgb(80, 60, 40)), true));
    auto* cloudTex = b.texture(makeTexture("isles.cloud", cloudPuff(55, rgb(255, 205, 180), rgb(140, 100, 140)), true));
    auto* water = b.texture(
        makeSequence("isles.water", waterFrames(56, rgb(20, 70, 100), rgb(120, 170, 190), 0.72f, 8), true, 0.18f));

    // Camera 1: skims the waves, dives under the surface and climbs out again.
    FlightPlan skim;
    skim.label = "skim";
    {
        // Find open deep water for the dive: two points 300 apart with nothing near the surface.
        Vec a(600, 0, 0), d(0, 0, 1);
        bool found = false;
        // Tries rings from 350 to 950 units in steps of 50 and 36 directions on each, taking the
        // first spot that fits. A candidate path starts at p and runs 300 units along the tangent,
        // so it keeps clear of the main island in the middle. If nothing fits, the defaults set
        // above for a and d remain in use.
        for (float r = 350.0f; r < 1000.0f && !found; r += 50.0f)
            for (int k = 0; k < 36 && !found; ++k) {
                const float ang = 2 * kPi * k / 36;
                const Vec p(r * std::cos(ang), 0, r * std::sin(ang));
                const Vec dir(-std::sin(ang), 0, std::cos(ang));
                const Vec q = p + dir * 300.0f;
                // Three circles of radius 100, at both ends and the midpoint, overlap along the
                // 300 unit path and so leave no gap. The limit of -42 belongs with the flight:
                // plus the clearance of 16 it gives -26, just below the dive depth of -24, so
                // keeping clear of the ground does not lift the camera out of the dive.
                if (t.highestAround(p.x, p.z, 100.0f) < -42.0f && t.highestAround(q.x, q.z, 100.0f) < -42.0f &&
                    t.highestAround((p.x + q.x) / 2, (p.z + q.z) / 2, 100.0f) < -42.0f) {
                    a = p, d = dir, found = true;
                }
            }
        if (std::getenv("WORLDGEN_VERBOSE"))
            std::fprintf(stderr, "worldgen: dive %s at %.0f %.0f (floor %.0f)\n", found ? "found" : "not found", a.x,
                         a.z, t.at(a.x, a.z));
        const Vec b2 = a + d * 300.0f;
        // Turns a point about the vertical axis through the origin, leaving its height alone; a
        // positive angle turns +x towards +z.
        auto turn = [](Vec v, float deg) {
            const float c = std::cos(deg * kPi / 180), s2 = std::sin(deg * kPi / 180);
            return Vec(v.x * c - v.z * s2, v.y, v.x * s2 + v.z * c);
        };
        const Vec in = a - d * 420.0f, out = b2 + d * 420.0f;
        // The loop enters at height 16, runs at -24 between the two deep points and leaves at 18.
        // The last two points are higher and swung towards each other by 70 degrees, which carries
        // the camera back round to the entry instead of straight back over the dive.
        skim.points = {Vec(in.x, 16, in.z),
                       Vec(a.x, -24, a.z),
                       Vec(b2.x, -24, b2.z),
                       Vec(out.x, 18, out.z),
                       turn(Vec(out.x * 0.8f, 60, out.z * 0.8f), 70),
                       turn(Vec(in.x * 0.7f, 45, in.z * 0.7f), -70)};
    }
    skim.duration = 80.0f;
    skim.ground = &t;
    skim.clearance = 16.0f;
    skim.lookDown = 4.0f;
    // Climbing early for ground ahead would raise the path before and during the dive, so here the
    // clearance applies without looking ahead.
    skim.clearAhead = false;
    b.camera("Waverider", flight(skim), 58.0f, 4.0f, 2400.0f);
    // A larger dome: under water the fog swallows it like everything else.
    b.sky(skyTex, 140.0f);
    // Camera 2: circles the main island, looking at its peak.
    const Vec peak = peakWithin(t, -200, -400, 350, 150);
    FlightPlan orbit;
    orbit.label = "orbit";
    // With radius 480 and wobble 0.15 the heights vary by 21.6 either way, so the control points
    // stay at least 68 units above the peak found.
    orbit.points = ring(Vec(peak.x, 0, peak.z), 480.0f, peak.y + 90.0f, 6, 0.15f, 61);
    orbit.duration = 100.0f;
    orbit.ground = &t;
    orbit.lookAtTarget = true;
    orbit.target = peak + Vec(0, -30, 0);
    b.camera("Islandwatch", flight(orbit), 50.0f, 4.0f, 2400.0f);
    // Camera 3: a long glide from island to island, high over the water.
    FlightPlan glide;
    glide.label = "glide";
    glide.points = ring(Vec(0, 0, 0), 820.0f, 70.0f, 8, 0.3f, 62, 0.7f);
    glide.duration = 120.0f;
    glide.ground = &t;
    glide.clearance = 35.0f;
    glide.lookDown = 10.0f;
    b.camera("Longhaul", flight(glide), 55.0f, 4.0f, 2400.0f);

    b.sun(sunDir, Colour(1.0f, 0.72f, 0.5f));
    b.terrain(
        "Islands", t,
        [](float x, float z, float h, float steep) {
            const float n = fbm(x / 70.0f, z / 70.0f, 71, 3);
            const Colour seabed = mix(rgb(70, 110, 110), rgb(150, 150, 120), smoothstep(-50.0f, -5.0f, h));
            const Colour beach = mix(rgb(236, 208, 160), rgb(214, 190, 150), n);
            const Colour grass = mix(rgb(78, 128, 60), rgb(120, 140, 70), n);
            const Colour rock = mix(rgb(130, 110, 100), rgb(160, 140, 125), n);
            // Below sea level the seabed turns to beach between -6 and 0, above it the beach turns
            // to grass between 4 and 12. Both sides give pure beach at h = 0, so there is no seam
            // at the waterline. The numbers assume the sea at height 0, as passed to sea() below.
            Colour c = h < 0.0f ? mix(seabed, beach, smoothstep(-6.0f, 0.0f, h))
                                : mix(beach, grass, smoothstep(4.0f, 12.0f, h));
            // The second factor holds rock back near and under the water: it is zero at sea level
            // and full from 10 units up, so steep shores still show sand at the waterline.
            c = mix(c, rock, smoothstep(0.28f, 0.5f, steep) * smoothstep(0.0f, 10.0f, h));
            return c;
        },
        sand, 30.0f, sunDir, Colour(1.05f, 0.78f, 0.58f), Colour(0.42f, 0.42f, 0.55f), 3600.0f);
    // The half size of 2600 reaches well past the terrain's 1400, so the water carries on beyond
    // the edge of the islands.
    b.sea("Sea", 0.0f, 2600.0f, 40, water, above, below, Colour(0.85f, 0.8f, 0.85f), 1.2f);
    TreeSet palms;
    palms.textures = {palm};
    palms.width = 16;
    palms.height = 24;
    palms.tint = Colour(1.0f, 0.84f, 0.74f);
    addTrees(b, t, rng, 110, palms,
             [&](float x, float z, float h) { return h > 2.0f && h < 45.0f && t.slope(x, z) < 0.18f; });
    TreeSet bushes;
    bushes.textures = {bush};
    bushes.width = 9;
    bushes.height = 6;
    bushes.tint = Colour(1.0f, 0.84f, 0.74f);
    addTrees(b, t, rng, 120, bushes, [&](float x, float z, float h) { return h > 6.0f && t.slope(x, z) < 0.3f; });
    addRocks(b, t, rng, 40, rockTex, rgb(170, 150, 135), 5.0f, 16.0f,
             [&](float x, float z, float h) { return h > -20.0f && h < 60.0f && t.slope(x, z) > 0.05f; });
    addClouds(b, rng, 18, cloudTex, 1200.0f, 260.0f, 420.0f, 150.0f, Colour(1, 1, 1));
    return scene;
}

// ==== Pine Ridge: an alpine valley with a lake, a waterfall and drifting cloud ===========================

std::unique_ptr<KVScene> buildPineRidge() {
    auto scene = std::make_unique<KVScene>();
    WorldBuilder b(*scene);
    Random rng(37);
    scene->ambient = Point(0.33f, 0.36f, 0.42f);

    SkyStyle sky;
    sky.zenith = rgb(34, 88, 178);
    sky.horizon = rgb(182, 206, 230);
    sky.ground = rgb(120, 140, 150);
    sky.sun = rgb(255, 246, 220);
    sky.sunAzimuth = 130;
    sky.sunElevation = 42;
    sky.glow = 0.5f;
    sky.cloud = rgb(255, 255, 255);
    sky.cloudCover = 0.35f;
    sky.seed = 29;
    const Colour horizon = skyHorizon(sky);
    const int above = b.addFog("Mountain air", horizon, 350.0f, 1250.0f);
    const int below = b.addFog("Lake water", rgb(30, 70, 70), 0.0f, 90.0f);

    Terrain t;
    t.half = 1250.0f;
    t.cells = 100;
    t.height = [](float x, float z) {
        // A valley running north-south between ridged mountains.
        const float across = std::fabs(x + 120.0f * std::sin(z / 380.0f)) / 900.0f;
        const float valley = smoothstep(0.08f, 0.85f, across);
        const float mountains = 520.0f * std::pow(ridged(x / 520.0f + 4.0f, z / 520.0f + 1.0f, 81, 5), 1.6f);
        const float floor = 25.0f * fbm(x / 300.0f, z / 300.0f, 82, 3);
        return floor + valley * mountains + 180.0f * valley * valley - 12.0f;
    };
    const Vec sunDir(std::cos(130 * kPi / 180) * 0.7f, 0.62f, -std::sin(130 * kPi / 180) * 0.7f);
    // Used for the water, the plants, the tower and the stream. The ground colours below are
    // written with fixed heights around this level and need changing with it.
    const float lakeLevel = 4.0f;

    auto* detail = b.texture(makeTexture("ridge.ground", groundDetail(91, Colour(1.0f, 1.0f, 0.96f)), false));
    auto* skyTex = b.texture(makeTexture("ridge.sky", skyImage(sky), false));
    auto* rockTex = b.texture(makeTexture("ridge.rock", rockImage(92, rgb(140, 140, 145), rgb(100, 100, 110)), false));
    auto* pineA =
        b.texture(makeTexture("ridge.pine", treeImage(TreeKind::Pine, 93, rgb(38, 84, 52), rgb(80, 60, 45)), true));
    auto* pineB =
        b.texture(makeTexture("ridge.fir", treeImage(TreeKind::Pine, 94, rgb(50, 96, 60), rgb(70, 52, 40)), true));
    auto* cloudTex = b.texture(makeTexture("ridge.cloud", cloudPuff(95, rgb(255, 255, 255), rgb(170, 180, 200)), true));
    auto* falls = b.texture(makeSequence("ridge.falls", waterfallFrames(96, 8), true, 0.08f));
    auto* lake = b.texture(
        makeSequence("ridge.lake", waterFrames(97, rgb(30, 80, 90), rgb(140, 190, 200), 0.7f, 6), true, 0.25f));
    auto* stone = b.texture(makeTexture("ridge.stone", stoneBlocks(98, rgb(170, 165, 150)), false));

    // Camera 1: along the valley floor, over the lake.
    FlightPlan valley;
    valley.label = "valley";
    valley.points = {Vec(0, 40, 900),    Vec(-150, 50, 500),  Vec(60, 30, 150),   Vec(-40, 25, -200),
                     Vec(120, 60, -650), Vec(260, 140, -300), Vec(200, 120, 300), Vec(80, 80, 700)};
    // Bends the path with the same sine as the height function, so x in the list above means the
    // distance from the valley's centre line. The point at z = 500 moves by about 116, from x =
    // -150 to -266, and is still 150 units to the side of the line.
    for (Vec& p : valley.points) p.x -= 120.0f * std::sin(p.z / 380.0f);
    valley.duration = 90.0f;
    valley.ground = &t;
    valley.clearance = 25.0f;
    b.camera("Valley", flight(valley), 55.0f, 4.0f, 2400.0f);
    b.sky(skyTex);
    // Camera 2: up among the peaks.
    FlightPlan peaks;
    peaks.label = "peaks";
    peaks.points = ring(Vec(0, 0, 0), 650.0f, 420.0f, 7, 0.2f, 101);
    peaks.duration = 110.0f;
    peaks.ground = &t;
    peaks.clearance = 60.0f;
    peaks.lookDown = 14.0f;
    b.camera("Summits", flight(peaks), 55.0f, 4.0f, 2400.0f);
    // Camera 3: a slow turn around the waterfall's basin.
    const Vec source = peakWithin(t, 250, -250, 650, 250);
    FlightPlan basin;
    basin.label = "basin";
    // The circle is centred at 45 percent of the way from the origin to the peak and the target
    // lies at 60 percent, about a third of the way up. For a peak at x = 500 these are x = 225 and
    // x = 300.
    basin.points = ring(Vec(source.x * 0.45f, 0, source.z * 0.45f), 260.0f, 120.0f, 6, 0.15f, 102);
    basin.duration = 75.0f;
    basin.ground = &t;
    basin.clearance = 30.0f;
    basin.lookAtTarget = true;
    basin.target = Vec(source.x * 0.6f, source.y * 0.35f, source.z * 0.6f);
    b.camera("Falls", flight(basin), 50.0f, 4.0f, 2400.0f);

    b.sun(sunDir, Colour(0.95f, 0.93f, 0.85f));
    b.terrain(
        "Valley floor", t,
        [](float x, float z, float h, float steep) {
            const float n = fbm(x / 80.0f, z / 80.0f, 111, 3);
            Colour meadow = mix(rgb(84, 130, 60), rgb(120, 150, 72), n);
            Colour forest = mix(rgb(60, 100, 55), rgb(80, 110, 60), n);
            Colour rock = mix(rgb(120, 118, 115), rgb(150, 145, 140), n);
            Colour snow = rgb(245, 248, 255);
            Colour c = mix(meadow, forest, smoothstep(30.0f, 90.0f, h));
            c = mix(c, rock, smoothstep(0.25f, 0.45f, steep) + smoothstep(260.0f, 340.0f, h) * 0.8f);
            // Snow begins between 360 and 400 depending on the noise, which makes the snow line
            // ragged, and it fades out on steep faces so that cliffs stay bare.
            c = mix(c, snow,
                    smoothstep(360.0f + 40.0f * n, 420.0f + 40.0f * n, h) * (1.0f - smoothstep(0.45f, 0.7f, steep)));
            // A muddy shore: full at height 2 and below, gone at 8, on both sides of the lake
            // level of 4. The pines start at lakeLevel + 4, which is the same 8, so they stand
            // above the mud.
            c = mix(c, rgb(110, 100, 80), 1.0f - smoothstep(2.0f, 8.0f, h));
            return c;
        },
        detail, 26.0f, sunDir, Colour(1.0f, 0.96f, 0.86f), Colour(0.42f, 0.48f, 0.58f), 3600.0f);
    b.sea("Lake", lakeLevel, 1250.0f, 36, lake, above, below, Colour(0.9f, 0.95f, 0.95f), 0.4f);
    TreeSet pines;
    pines.textures = {pineA, pineB};
    pines.width = 11;
    pines.height = 26;
    addTrees(b, t, rng, 300, pines, [&](float x, float z, float h) {
        return h > lakeLevel + 4.0f && h < 300.0f && t.slope(x, z) < 0.3f &&
               fbm(x / 200.0f, z / 200.0f, 121, 2) > 0.42f;
    });
    addRocks(b, t, rng, 45, rockTex, rgb(150, 148, 145), 6.0f, 22.0f,
             [&](float x, float z, float h) { return h > lakeLevel && h < 260.0f; });
    // A stone watchtower by the lake (lit).
    {
        float tx = 0, tz = 0, th = 0;
        // A generator of its own keeps the search for the tower's site from shifting the clouds,
        // which draw from rng afterwards. The search asks for one place and makes at most 40
        // tries; if none passes, the tower stays at the zeros set above.
        Random r2(5);
        scatter(
            t, r2, 1, 300.0f,
            [&](float x, float z, float h) { return h > lakeLevel + 6 && h < 60 && t.slope(x, z) < 0.08f; },
            [&](float x, float z, float h) { tx = x, tz = z, th = h; });
        ObjectStyle style;
        style.lit = 1;
        style.material = makeMaterial(rgb(210, 205, 190), 0.5f);
        // The walls reach 4 units below the ground on purpose. The site's slope limit of 0.08
        // allows a tilt of about 23 degrees, which over the radius of 9 drops the ground by about
        // 3.8, so the downhill side of the foot stays buried.
        b.object("Tower", prismMesh(8, 9.0f, 7.5f, -4.0f, 38.0f, 0.08f), style, stone, Vec(tx, th, tz));
        ObjectStyle roof;
        roof.lit = 1;
        roof.material = makeMaterial(rgb(140, 70, 55), 0.5f);
        // Shares the tower's position and starts at 38, where the walls end; its wider base of
        // 10.5 against their 7.5 makes the eaves. Changing the height of the walls means changing
        // this too.
        b.object("Tower roof", prismMesh(8, 10.5f, 0.0f, 38.0f, 52.0f, 0.08f), roof, stone, Vec(tx, th, tz));
    }
    // Starts 40 units to the valley side of the peak, since a summit is nearly level and gives the
    // stream little direction. The stop height is one unit above the lake, so the ribbon ends
    // about where the water begins.
    addStream(b, t, source.x - 40.0f, source.z, lakeLevel + 1.0f, 16.0f, falls);
    addClouds(b, rng, 24, cloudTex, 1000.0f, 230.0f, 420.0f, 130.0f, Colour(1, 1, 1));
    return scene;
}

// ==== Red Mesa: desert canyons at nightfall with glowing crystals =========================================

std::unique_ptr<KVScene> buildMesa() {
    auto scene = std::make_unique<KVScene>();
    WorldBuilder b(*scene);
    Random rng(59);
    scene->ambient = Point(0.22f, 0.2f, 0.3f);

    SkyStyle sky;
    sky.zenith = rgb(22, 26, 70);
    sky.horizon = rgb(230, 120, 80);
    sky.ground = rgb(90, 60, 70);
    sky.sun = rgb(255, 150, 90);
    sky.sunAzimuth = 300;
    sky.sunElevation = 2;
    sky.sunSize = 1.8f;
    sky.glow = 0.9f;
    sky.cloud = rgb(160, 90, 120);
    sky.cloudCover = 0.3f;
    sky.stars = 1.0f;
    sky.seed = 41;
    const Colour horizon = skyHorizon(sky);
    // Nudges the horizon colour 30 percent towards a dustier tone, so the fog still meets the sky
    // closely.
    const int fog = b.addFog("Dust", mix(horizon, rgb(120, 70, 80), 0.3f), 300.0f, 1400.0f);
    b.fogSwitch(fog);

    Terrain t;
    t.half = 1300.0f;
    t.cells = 100;
    t.height = [](float x, float z) {
        // Terraced mesas cut by a winding canyon.
        const float n = fbm(x / 600.0f + 5.0f, z / 600.0f + 9.0f, 131, 5);
        float h = 300.0f * smoothstep(0.42f, 0.62f, n);
        const float step = 45.0f;
        const float k = std::floor(h / step);
        // Turns smooth slopes into terraces of 45 units: each is flat for the first three quarters
        // and climbs to the next in the last quarter. A height of 100 lies 10 into its terrace and
        // drops to 90; 130 lies 40 into it and becomes about 116. At a full step the climb ends
        // exactly on the next terrace, so there are no gaps.
        h = k * step + step * smoothstep(0.75f, 1.0f, (h - k * step) / step);
        const float canyon = std::fabs(z - 260.0f * std::sin(x / 420.0f)) / 160.0f;
        // Flattens the land to nothing within 48 units of the canyon's centre line and lets it
        // return to full height at 224. Applied after the terracing, it gives smooth canyon walls
        // across the steps.
        h *= smoothstep(0.3f, 1.4f, canyon);
        return h + 8.0f * fbm(x / 60.0f, z / 60.0f, 132, 2) - 20.0f;
    };
    const Vec sunDir(std::cos(300 * kPi / 180), 0.12f, -std::sin(300 * kPi / 180));

    auto* sandTex = b.texture(makeTexture("mesa.sand", sandImage(141, Colour(1.0f, 0.95f, 0.9f)), false));
    auto* skyTex = b.texture(makeTexture("mesa.sky", skyImage(sky, 1024, 256), false));
    auto* rockTex = b.texture(makeTexture("mesa.rock", rockImage(142, rgb(170, 100, 70), rgb(200, 140, 100)), false));
    auto* cactus = b.texture(
        makeTexture("mesa.cactus", treeImage(TreeKind::Cactus, 143, rgb(70, 120, 70), rgb(70, 110, 60)), true));
    auto* scrub =
        b.texture(makeTexture("mesa.scrub", treeImage(TreeKind::Shrub, 144, rgb(120, 110, 70), rgb(90, 70, 50)), true));
    auto* dust = b.texture(makeTexture("mesa.dust", cloudPuff(145, rgb(220, 150, 120), rgb(110, 70, 80)), true));
    auto* glow = b.texture(
        makeSequence("mesa.glow", glowFrames(Colour(0.85f, 1.0f, 1.0f), Colour(0.2f, 0.7f, 0.9f), 10), true, 0.12f));
    auto* white = b.texture(makeTexture("mesa.white", whiteImage(), false));

    FlightPlan canyon;
    canyon.label = "canyon";
    for (int i = 0; i < 10; ++i) {
        const float x = -900.0f + 1800.0f * i / 9.0f;
        // The same sine as in the height function, so the flight follows the canyon floor from x =
        // -900 to 900 in steps of 200. The three high points added next bring it back over the
        // mesas and close the loop.
        canyon.points.push_back(Vec(x, 30.0f, 260.0f * std::sin(x / 420.0f)));
    }
    canyon.points.push_back(Vec(900, 260, -500));
    canyon.points.push_back(Vec(0, 320, -700));
    canyon.points.push_back(Vec(-900, 260, -400));
    canyon.duration = 100.0f;
    canyon.ground = &t;
    canyon.clearance = 20.0f;
    b.camera("Canyon run", flight(canyon), 58.0f, 4.0f, 2400.0f);
    b.sky(skyTex);
    FlightPlan rim;
    rim.label = "rim";
    rim.points = ring(Vec(0, 0, 0), 700.0f, 360.0f, 6, 0.2f, 151);
    rim.duration = 120.0f;
    rim.ground = &t;
    rim.clearance = 50.0f;
    rim.lookDown = 12.0f;
    b.camera("Rimwalker", flight(rim), 55.0f, 4.0f, 2400.0f);

    // The stone circle and its crystals in the canyon's heart.
    const Vec heart(0.0f, t.at(0.0f, 0.0f), 0.0f);
    FlightPlan circle;
    circle.label = "circle";
    // ring() ignores the height of its centre, so heart.y is added to the height here.
    circle.points = ring(heart, 130.0f, heart.y + 35.0f, 6, 0.1f, 152);
    circle.duration = 60.0f;
    circle.ground = &t;
    circle.clearance = 18.0f;
    circle.lookAtTarget = true;
    circle.target = heart + Vec(0, 12, 0);
    b.camera("Stone circle", flight(circle), 55.0f, 4.0f, 2400.0f);

    b.sun(sunDir, Colour(0.9f, 0.5f, 0.35f));
    b.pointLight("Crystal light", heart + Vec(0, 30, 0), Colour(0.3f, 0.7f, 0.9f));
    b.terrain(
        "Mesas", t,
        [](float x, float z, float h, float steep) {
            const float n = fbm(x / 60.0f, z / 60.0f, 161, 3);
            const float band = 0.5f + 0.5f * std::sin(h / 9.0f + n * 2.0f);
            Colour strata = mix(rgb(170, 82, 52), rgb(214, 140, 90), band);
            Colour floor = mix(rgb(200, 150, 110), rgb(180, 120, 85), n);
            return mix(floor, strata, smoothstep(0.12f, 0.3f, steep) + smoothstep(20.0f, 60.0f, h) * 0.4f);
        },
        sandTex, 28.0f, sunDir, Colour(1.0f, 0.62f, 0.45f), Colour(0.36f, 0.34f, 0.5f), 3600.0f);
    // Stones of the circle (lit) with crystals between them.
    for (int i = 0; i < 9; ++i) {
        // Nine stones stand 40 degrees apart at radius 60. The crystals inside use the same angle
        // plus 20 degrees at radius 42, which puts each one in a gap between two stones.
        const float a = 2 * kPi * i / 9;
        const float x = heart.x + 60.0f * std::cos(a), z = heart.z + 60.0f * std::sin(a);
        const float y = t.at(x, z);
        ObjectStyle style;
        style.lit = 1;
        style.material = makeMaterial(rgb(210, 160, 130), 0.4f);
        // The stones rise 26, 32 or 38 units in turn and reach 3 below the ground, so a slight
        // slope does not show under them. Each one samples its own ground height.
        b.object("Standing stone " + std::to_string(i),
                 boxMesh(Vec(-4, -3, -2.5f), Vec(4, 26 + 6 * (i % 3), 2.5f), 0.06f), style, rockTex, Vec(x, y, z),
                 KVQuat(Point(0, 1, 0), -a * 180 / kPi + 90));
        const float ca = a + kPi / 9;
        const float cx = heart.x + 42.0f * std::cos(ca), cz = heart.z + 42.0f * std::sin(ca);
        const float cy = t.at(cx, cz);
        ObjectStyle crystal;
        crystal.lit = 1;
        crystal.material =
            makeMaterial(Colour(0.4f, 0.8f, 1.0f), 0.5f, Colour(0.9f, 0.9f, 1.0f), 40.0f, Colour(0.15f, 0.4f, 0.55f));
        b.object("Crystal " + std::to_string(i), crystalMesh(2.5f, 9.0f + 3.0f * (i % 2)), crystal, white,
                 Vec(cx, cy, cz), KVQuat(Point(0.2f, 1, 0.1f), 40.0f * i));
        b.billboard("Crystal glow " + std::to_string(i), glow, Vec(cx, cy + 5.0f, cz), 18.0f, 18.0f, 1, Colour(1, 1, 1),
                    true);
    }
    TreeSet cacti;
    cacti.textures = {cactus};
    cacti.width = 8;
    cacti.height = 16;
    cacti.tint = Colour(0.9f, 0.7f, 0.66f);
    addTrees(b, t, rng, 120, cacti, [&](float x, float z, float h) { return h < 40.0f && t.slope(x, z) < 0.12f; });
    TreeSet brush;
    brush.textures = {scrub};
    brush.width = 8;
    brush.height = 5;
    brush.tint = Colour(0.9f, 0.7f, 0.66f);
    addTrees(b, t, rng, 160, brush, [&](float x, float z, float h) { return t.slope(x, z) < 0.2f; });
    addRocks(b, t, rng, 50, rockTex, rgb(190, 120, 90), 5.0f, 18.0f,
             [&](float x, float z, float h) { return t.slope(x, z) < 0.25f; });
    addClouds(b, rng, 16, dust, 900.0f, 40.0f, 140.0f, 110.0f, Colour(1, 1, 1));
    return scene;
}

// ==== the game level ======================================================================================

namespace {

struct CreatureLook {
    const char* name;
    Colour body, wing, skinA, skinB;
    float size;
    std::uint32_t seed;
};

// Wings at an angle (degrees, up positive) about the body's length, the body bobbing.
std::vector<Vec> creaturePose(const MeshData& rest, const std::vector<int>& side, float wingDeg, float bob,
                              float roll) {
    // Produces one pose with the vertices in the order of rest, so the poses of a creature can
    // serve as frames of the same mesh. side must have one entry per vertex: -1 or 1 for the
    // wings, 0 for parts that do not flap.
    std::vector<Vec> out;
    const float a = wingDeg * kPi / 180.0f, r = roll * kPi / 180.0f;
    for (std::size_t i = 0; i < rest.positions.size(); ++i) {
        Vec p = rest.positions[i];
        if (side[i] != 0) {
            // Rotate about the wing root line x = +-0.7 (parallel to z).
            const float s = static_cast<float>(side[i]);
            // Multiplying by s mirrors the left wing onto the right, so one formula serves both
            // and a positive angle lifts both. For a right-hand vertex at x = 2.7 and 38 degrees,
            // dx is 2, x becomes about 2.28 and y rises by about 1.23.
            const float dx = s * p.x - 0.7f;
            p = Vec(s * (0.7f + dx * std::cos(a)), p.y + dx * std::sin(a), p.z);
        }
        p.y += bob;
        // Roll about the length.
        p = Vec(p.x * std::cos(r) - p.y * std::sin(r), p.x * std::sin(r) + p.y * std::cos(r), p.z);
        out.push_back(p);
    }
    return out;
}

// Assembles body, wings and tail into one mesh, notes which side each vertex belongs to, and
// derives the frames of two animations from that one rest shape. The result has no parent yet; the
// caller adds it to the scene.
KVObject* makeCreature(const CreatureLook& look, KVOpenGLTexture* skin) {
    // Body: a smooth egg along z, head forward (-z).
    MeshData body = rockMesh(look.seed, 1, 0.0f);
    body.transform([](Vec p) { return Vec(p.x * 0.8f, p.y * 0.75f / 0.8f, p.z * 1.6f); });
    body.paint(look.body);
    // Eyes: two small bright bumps at the front.
    MeshData creature = body;
    std::vector<int> side(creature.positions.size(), 0);
    for (int s = -1; s <= 1; s += 2) {
        MeshData wing;
        const int root0 = wing.addVertex(Vec(s * 0.7f, 0.1f, -0.7f), 0.0f, 0.0f);
        const int root1 = wing.addVertex(Vec(s * 0.7f, 0.1f, 0.9f), 0.0f, 1.0f);
        const int tip0 = wing.addVertex(Vec(s * 3.4f, 0.15f, -0.1f), 1.0f, 0.3f);
        const int tip1 = wing.addVertex(Vec(s * 3.0f, 0.15f, 1.0f), 1.0f, 0.9f);
        const int mid = wing.addVertex(Vec(s * 2.0f, 0.15f, -0.6f), 0.6f, 0.0f);
        wing.paint(look.wing);
        // Both sides of the membrane (clones are drawn one-sided).
        for (int up = -1; up <= 1; up += 2) {
            wing.addTri(root0, mid, root1, Vec(0, static_cast<float>(up), 0));
            wing.addTri(mid, tip0, root1, Vec(0, static_cast<float>(up), 0));
            wing.addTri(tip0, tip1, root1, Vec(0, static_cast<float>(up), 0));
        }
        creature.append(wing);
        // resize fills just the new entries, so the vertices appended by this wing get s and
        // earlier ones keep their tags. It must follow each append, or the tags and positions
        // would drift apart.
        side.resize(creature.positions.size(), s);
    }
    // Tail fin.
    {
        MeshData tail;
        const int a = tail.addVertex(Vec(0, 0.1f, 1.4f), 0.5f, 0.0f);
        const int b = tail.addVertex(Vec(0, 0.9f, 2.4f), 0.0f, 1.0f);
        const int c = tail.addVertex(Vec(0, -0.3f, 2.5f), 1.0f, 1.0f);
        tail.paint(look.wing);
        // Added once for each side, like the wings, so the fin can be seen from left and right.
        tail.addTri(a, b, c, Vec(1, 0, 0));
        tail.addTri(a, b, c, Vec(-1, 0, 0));
        creature.append(tail);
        side.resize(creature.positions.size(), 0);
    }
    creature.transform([&](Vec p) { return p * look.size; });
    MeshData rest = creature;
    std::vector<Frame> flap;
    // The first and last angles are equal, so the flap can repeat without a jump. The five frames
    // are 0.11 apart, ending at 0.44, and the body is lifted in the third, when the wings are
    // lowest.
    const float wingAngles[] = {38.0f, 12.0f, -28.0f, 4.0f, 38.0f};
    for (int f = 0; f < 5; ++f)
        flap.push_back(
            Frame{0.11f * f, creaturePose(rest, side, wingAngles[f], (f == 2 ? 0.25f : 0.0f) * look.size, 0.0f)});
    // Hit: wings folded down, tumbling (two frames and back, so no display list fixes the pose).
    std::vector<Frame> hit;
    hit.push_back(Frame{0.0f, creaturePose(rest, side, -70.0f, 0.0f, 25.0f)});
    hit.push_back(Frame{0.2f, creaturePose(rest, side, -55.0f, 0.0f, -25.0f)});
    hit.push_back(Frame{0.4f, creaturePose(rest, side, -70.0f, 0.0f, 25.0f)});
    auto* o = new KVObject(KitString(look.name));
    ObjectStyle style;
    style.hitFlags = KVObject::kTarget;
    // The order of the two sequences counts, since they carry no names here: the flap is the
    // first, the hit the second.
    fillAnimatedObject(*o, rest, {flap, hit}, style, true);
    o->textures.insert(skin);
    o->controller = makeController(Vec(0, 0, 0));
    return o;
}

// Builds the projectile pointing up the y axis, then turns it, and attaches the explosion through
// explosionTemplate. The explosion is not put into any scene here; the rocket is the way to reach
// it.
KVRocket* makeRocket(KVOpenGLTexture* metal, KVOpenGLTexture* blast, KVOpenGLTexture* white) {
    MeshData body = prismMesh(6, 0.32f, 0.32f, -1.6f, 1.0f, 0.5f);
    body.paint(rgb(235, 235, 240));
    MeshData nose = prismMesh(6, 0.32f, 0.0f, 1.0f, 2.0f, 0.5f);
    nose.paint(rgb(240, 70, 40));
    body.append(nose);
    for (int i = 0; i < 4; ++i) {
        MeshData fin;
        const float a = kPi / 2 * i;
        const Vec dir(std::cos(a), 0, std::sin(a));
        const int p0 = fin.addVertex(dir * 0.3f + Vec(0, -1.6f, 0), 0, 0);
        const int p1 = fin.addVertex(dir * 0.3f + Vec(0, -0.8f, 0), 0, 1);
        const int p2 = fin.addVertex(dir * 0.9f + Vec(0, -1.8f, 0), 1, 0);
        fin.paint(rgb(240, 190, 40));
        // The fin lies in the plane of dir and the vertical, so their cross product is
        // perpendicular to it. One triangle is added for each direction of that normal, which
        // makes the fin visible from both sides.
        const Vec n = cross(Vec(0, 1, 0), dir);
        fin.addTri(p0, p1, p2, n);
        fin.addTri(p0, p1, p2, n * -1.0f);
        body.append(fin);
    }
    // Nose towards -z.
    body.transform([](Vec p) { return Vec(p.x, p.z, -p.y); });
    auto* rocket = new KVRocket(KitString("Bouncer"), nullptr, 170.0f, 2.5f);
    ObjectStyle style;
    style.hitFlags = KVObject::kProjectile;
    fillObject(*rocket, body, style);
    rocket->textures.insert(metal);
    rocket->controller = makeController(Vec(0, 0, 0));

    // The explosion: a fireball facing the viewer, with a cloud of debris as its first child.
    auto* boom = new KVObject(KitString("Blast"));
    ObjectStyle glow;
    glow.drawKind = 1;
    MeshData quad = centredQuad(18.0f, 18.0f);
    quad.paint(Colour(1, 1, 1));
    fillObject(*boom, quad, glow);
    boom->textures.insert(blast);
    boom->controller = makeController(Vec(0, 0, 0));
    MeshData shards;
    // A fixed seed of its own keeps the debris independent of the scene's generator.
    Random rng(404);
    for (int i = 0; i < 14; ++i) {
        const Vec c(rng.range(-3, 3), rng.range(-3, 3), rng.range(-3, 3));
        const int a = shards.addVertex(c + Vec(rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1)), 0, 0);
        const int b2 = shards.addVertex(c + Vec(rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1)), 1, 0);
        const int d = shards.addVertex(c + Vec(rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1)), 0, 1);
        shards.addTri(a, b2, d, c);
    }
    shards.paint(rgb(70, 50, 40));
    // Each shard has three vertices of its own, so every third colour is one corner per shard: a
    // glowing tip on a dark piece. It must follow paint(), which sets the colours that are changed
    // here.
    for (int i = 0; i < static_cast<int>(shards.positions.size()); i += 3) shards.colours[i] = rgb(250, 160, 60);
    auto* debris = new KVObject(KitString("Debris"));
    ObjectStyle solid;
    fillObject(*debris, shards, solid);
    debris->textures.insert(white);
    debris->controller = makeController(Vec(0, 0, 0));
    boom->addChild(debris);
    rocket->explosionTemplate = boom;
    return rocket;
}

// The textures both parts of the level use. They are created once in buildGameLevel, listed in
// both scenes, and taken off the storm part's list again when the level is destroyed.
struct LevelTextures {
    KVOpenGLTexture* grass;
    KVOpenGLTexture* rock;
    KVOpenGLTexture* tree;
    KVOpenGLTexture* water;
    KVOpenGLTexture* skins[3];
    KVOpenGLTexture* metal;
    KVOpenGLTexture* blast;
    KVOpenGLTexture* white;
    KVOpenGLTexture* cloud;
};

// The difficulty of one flock in one part of the level; buildLevelPart takes exactly three, one
// for each creature.
struct FlockSetting {
    int count;
    float speed;
    float timeLimit;
};

// Builds one part of the level. Terrain, cameras and creatures follow the same recipe in both
// parts; the sky, light, flock settings and seed are what differ. Only the sky texture is made
// here and belongs to this part alone.
std::unique_ptr<KVScene> buildLevelPart(const LevelTextures& tx, const SkyStyle& sky, const Colour& sunColour,
                                        const Colour& ambient, const FlockSetting (&flocks)[3], std::uint32_t seed,
                                        const char* skyName) {
    auto scene = std::make_unique<KVScene>();
    WorldBuilder b(*scene);
    Random rng(seed);
    scene->ambient = Point(ambient.r * 0.7f, ambient.g * 0.7f, ambient.b * 0.7f);
    for (KVOpenGLTexture* t : {tx.grass, tx.rock, tx.tree, tx.water, tx.skins[0], tx.skins[1], tx.skins[2], tx.metal,
                               tx.blast, tx.white, tx.cloud})
        b.addTexture(t);
    auto* skyTex = b.texture(makeTexture(skyName, skyImage(sky), false));
    const Colour horizon = skyHorizon(sky);
    const int above = b.addFog("Air", horizon, 420.0f, 1500.0f);
    const int below = b.addFog("Pond", rgb(24, 60, 60), 0.0f, 80.0f);

    Terrain t;
    t.half = 1100.0f;
    t.cells = 88;
    t.height = [](float x, float z) {
        const float hills = 160.0f * std::pow(fbm(x / 480.0f + 8.0f, z / 480.0f + 3.0f, 171, 5), 1.5f);
        // Raises a rim of up to 220 units between 450 and 1000 from the centre, which encloses the
        // arena in a bowl of hills.
        const float rim = 220.0f * smoothstep(450.0f, 1000.0f, std::sqrt(x * x + z * z));
        return hills + rim - 40.0f;
    };
    // The arena hangs 55 units above the highest sampled ground within 160 units, and never less
    // than 55 above the pond at height 0: ground at 30 gives 85, ground at -12 gives 55. Flights
    // and flocks are placed relative to this height.
    const float arenaY = std::max(t.highestAround(0.0f, -60.0f, 160.0f), 0.0f) + 55.0f;
    const Vec arena(0.0f, arenaY, -60.0f);
    // Direction from the sky's azimuth and elevation, so light and painted sun agree. The vertical
    // part is held at 0.15 or more: the storm's 6 degrees would give about 0.10 and leave the
    // ground lit too flatly.
    const Vec sunDir(std::cos(sky.sunAzimuth * kPi / 180) * std::cos(sky.sunElevation * kPi / 180),
                     std::max(0.15f, std::sin(sky.sunElevation * kPi / 180)),
                     -std::sin(sky.sunAzimuth * kPi / 180) * std::cos(sky.sunElevation * kPi / 180));

    // The game camera: the player's own view. Its keys are the autopilot of the screen saver; in
    // the game it starts at the first key, looking into the arena.
    FlightPlan patrol;
    patrol.label = "patrol";
    // With wobble 0.12 the points lie at most about 151 units from the arena's centre, inside the
    // 160 units searched for its height, so the patrol starts out well above the ground there.
    patrol.points = ring(arena, 135.0f, arenaY + 8.0f, 6, 0.12f, seed + 1);
    patrol.duration = 90.0f;
    patrol.ground = &t;
    patrol.clearance = 25.0f;
    patrol.lookAtTarget = true;
    patrol.target = arena;
    patrol.lookDown = 0.0f;
    KVFlightController* player = flight(patrol);
    KVCamera* gameCam = b.camera("gameCam", player, 55.0f, 1.0f, 2200.0f);
    // The worker gets the very controller that moves the game camera, so playing and the autopilot
    // act on the same view. That camera is created first and so becomes the current one.
    scene->worker.setPlayerController(player);
    b.sky(skyTex);
    FlightPlan overview;
    overview.label = "overview";
    overview.points = ring(arena, 420.0f, arenaY + 130.0f, 5, 0.1f, seed + 2, 0.5f);
    overview.duration = 120.0f;
    overview.ground = &t;
    overview.lookAtTarget = true;
    overview.target = arena;
    b.camera("Overview", flight(overview), 50.0f, 4.0f, 2200.0f);

    b.sun(sunDir, sunColour);
    b.terrain(
        "Arena hills", t,
        [](float x, float z, float h, float steep) {
            const float n = fbm(x / 70.0f, z / 70.0f, 181, 3);
            Colour c = mix(rgb(90, 140, 60), rgb(140, 160, 75), n);
            c = mix(c, rgb(130, 120, 105), smoothstep(0.25f, 0.45f, steep));
            c = mix(c, rgb(150, 140, 110), 1.0f - smoothstep(-2.0f, 4.0f, h));
            return c;
        },
        tx.grass, 24.0f, sunDir, sunColour, ambient, 3400.0f);
    b.sea("Pond", 0.0f, 1100.0f, 30, tx.water, above, below, Colour(0.9f, 0.95f, 0.95f), 0.3f);
    TreeSet trees;
    trees.textures = {tx.tree};
    trees.width = 14;
    trees.height = 22;
    // Cut-outs are not lit, so the scene's light is approximated: the average of ambient and sun,
    // at 60 percent strength over white. The day gives about (0.84, 0.84, 0.83), the storm a
    // redder (0.84, 0.74, 0.75).
    trees.tint = mix(Colour(1, 1, 1), mix(ambient, sunColour, 0.5f), 0.6f);
    addTrees(b, t, rng, 160, trees, [&](float x, float z, float h) { return h > 3.0f && t.slope(x, z) < 0.22f; });
    addRocks(b, t, rng, 30, tx.rock, rgb(160, 150, 140), 6.0f, 18.0f,
             [&](float x, float z, float h) { return h > 0.0f; });
    addClouds(b, rng, 14, tx.cloud, 900.0f, 260.0f, 400.0f, 140.0f,
              mix(Colour(1, 1, 1), scaled(mix(ambient, sunColour, 0.5f), 1.4f), 0.7f));

    // Three flocks of creatures circling the arena, each naming its creature after the "*".
    const CreatureLook looks[3] = {
        {"Zibbet", rgb(250, 210, 40), rgb(255, 240, 170), rgb(250, 200, 30), rgb(40, 30, 20), 1.5f, 201},
        {"Zorbit", rgb(60, 200, 230), rgb(190, 120, 240), rgb(60, 190, 230), rgb(120, 60, 200), 1.7f, 202},
        {"Zweeler", rgb(240, 90, 50), rgb(255, 180, 90), rgb(230, 80, 40), rgb(250, 200, 60), 1.35f, 203},
    };
    for (int i = 0; i < 3; ++i) {
        // The creature is added to the scene before its flock, which names it after the star. Both
        // names come from the same entry of looks, so they match.
        KVObject* creature = makeCreature(looks[i], tx.skins[i]);
        b.add(creature);
        auto* flock = new KVFlock(KitString(std::string("Swarm") + std::to_string(i + 1) + "*" + looks[i].name));
        flock->ownsTemplate = 1;  // the creature leaves the scene and becomes the flock's own
        flock->gameFlag = i == 0 ? 1 : 0;
        flock->boidCount = flocks[i].count;
        flock->separationThreshold = 0.55f;
        flock->spacing = 5.0f;
        flock->speed = flocks[i].speed;
        // The flock's height band reaches 35 below the arena's centre. As that centre is 55 above
        // the highest sampled ground nearby, about 20 units remain beneath the lowest creature
        // there.
        flock->minY = arenaY - 35.0f;
        flock->maxY = arenaY + 45.0f;
        flock->timeLimit = flocks[i].timeLimit;
        // The flock's centre wanders round the arena; the creatures follow it.
        auto* c = new KVTransformController();
        // Laps of 40, 48 and 56 keep the three flocks from moving in step.
        const float period = 40.0f + 8.0f * i;
        for (int k = 0; k <= 8; ++k) {
            // The offset of 2.1 radians per flock is about 120 degrees and spreads the three round
            // the arena. The path is an ellipse of 45 by 30 units that rises and falls twice per
            // lap by 10, well inside the height band.
            const float a = 2 * kPi * k / 8 + i * 2.1f;
            const Vec p = arena + Vec(45.0f * std::cos(a), 10.0f * std::sin(2 * a), 30.0f * std::sin(a));
            c->addPositionKey(
                toPoint(k == 8 ? arena + Vec(45.0f * std::cos(i * 2.1f), 0.0f, 30.0f * std::sin(i * 2.1f)) : p),
                period * k / 8);
        }
        // Starts the position at the first key, so the flock has its proper place before the
        // animation first moves it.
        c->position.value = c->position.keyAt(0)->value;
        flock->controller = c;
        b.add(flock);
    }

    // The projectile template and the countdown bar under the game camera.
    KVRocket* rocket = makeRocket(tx.metal, tx.blast, tx.white);
    // The rocket goes into the worker's templates and not into the node tree, so it is not part of
    // the scene's picture itself; projectile points to the same object.
    scene->worker.templates.insert(rocket);
    scene->worker.projectile = rocket;
    MeshData bar;
    const int a = bar.addVertex(Vec(0, 0, 0), 0, 0), b1 = bar.addVertex(Vec(2.4f, 0, 0), 1, 0),
              c1 = bar.addVertex(Vec(2.4f, 0.07f, 0), 1, 1), d1 = bar.addVertex(Vec(0, 0.07f, 0), 0, 1);
    // The colours follow the order in which the vertices were added: red on the left and green on
    // the right, with lighter tones along the top.
    bar.colours = {rgb(250, 60, 40), rgb(80, 240, 90), rgb(140, 255, 150), rgb(255, 120, 90)};
    bar.addTri(a, b1, c1, Vec(0, 0, 1));
    bar.addTri(a, c1, d1, Vec(0, 0, 1));
    auto* barObject = new KVObject(KitString("Countdown"));
    fillObject(*barObject, bar, ObjectStyle());
    barObject->textures.insert(tx.white);
    auto* timer = new KVTimerBarController();
    // The bar starts at its own x = 0 and is 2.4 wide, so -1.2 centres it. Being a child of the
    // game camera, it keeps this place in the view, in front of the viewer at z = -2.2, wherever
    // the camera flies.
    timer->position.value = Point(-1.2f, -0.92f, -2.2f);
    barObject->controller = timer;
    b.add(barObject, gameCam);
    scene->worker.timerBar = timer;
    return scene;
}

}  // namespace

GameLevel::GameLevel() = default;
// Moving a level leaves the source's storm pointer null, so the source's destructor has nothing to
// undo.
GameLevel::GameLevel(GameLevel&&) noexcept = default;
// The body of a destructor runs before the members are destroyed, so the storm scene has given up
// the shared textures before either scene is torn down. Otherwise both lists would delete the same
// objects.
GameLevel::~GameLevel() {
    // Both parts list the shared textures; only the day part keeps (and frees) them.
    if (storm)
        for (RWCollectable* t : shared) storm->textures.removeReference(t);
}

// Makes the shared textures once and builds the day and storm parts from them. The level returned
// must outlive any use of either scene, as its destructor sorts out the ownership between them.
GameLevel buildGameLevel() {
    GameLevel level;
    LevelTextures tx{};
    tx.grass = makeTexture("level.grass", groundDetail(301, Colour(0.95f, 1.0f, 0.9f)), false);
    tx.rock = makeTexture("level.rock", rockImage(302, rgb(150, 140, 130), rgb(110, 100, 95)), false);
    tx.tree = makeTexture("level.tree", treeImage(TreeKind::Broadleaf, 303, rgb(60, 120, 50), rgb(90, 65, 45)), true);
    tx.water = makeSequence("level.water", waterFrames(304, rgb(30, 80, 90), rgb(140, 190, 200), 0.7f, 6), true, 0.25f);
    tx.skins[0] = makeTexture("level.skin.zibbet", creatureSkin(305, rgb(255, 220, 60), rgb(50, 40, 20)), false);
    tx.skins[1] = makeTexture("level.skin.zorbit", creatureSkin(306, rgb(80, 210, 240), rgb(140, 70, 220)), false);
    tx.skins[2] = makeTexture("level.skin.zweeler", creatureSkin(307, rgb(250, 100, 50), rgb(255, 210, 80)), false);
    tx.metal = makeTexture("level.metal", metalImage(308, rgb(230, 230, 235)), false);
    tx.blast = makeSequence("level.blast", fireballFrames(309, 8), true, 0.15f);
    tx.white = makeTexture("level.white", whiteImage(), false);
    tx.cloud = makeTexture("level.cloud", cloudPuff(310, rgb(255, 255, 255), rgb(170, 175, 195)), true);
    // Must name the same eleven textures that buildLevelPart adds to each scene. One that is added
    // there but left out here would stay in both lists when the level is destroyed.
    level.shared = {tx.grass,    tx.rock,  tx.tree,  tx.water, tx.skins[0], tx.skins[1],
                    tx.skins[2], tx.metal, tx.blast, tx.white, tx.cloud};

    SkyStyle day;
    day.zenith = rgb(50, 105, 200);
    day.horizon = rgb(190, 212, 232);
    day.ground = rgb(140, 160, 150);
    day.sun = rgb(255, 242, 210);
    day.sunAzimuth = 70;
    day.sunElevation = 35;
    day.cloud = rgb(255, 255, 255);
    day.cloudCover = 0.4f;
    day.seed = 71;
    // Number of creatures, speed and time limit for each flock. The storm part raises the total
    // from 48 to 90 creatures, makes them faster and cuts each limit by 10.
    const FlockSetting easy[3] = {{12, 4.0f, 90.0f}, {16, 4.5f, 80.0f}, {20, 5.0f, 70.0f}};
    level.day =
        buildLevelPart(tx, day, Colour(1.0f, 0.95f, 0.85f), Colour(0.45f, 0.5f, 0.58f), easy, 401, "level.sky.day");

    SkyStyle storm;
    storm.zenith = rgb(40, 36, 70);
    storm.horizon = rgb(170, 110, 120);
    storm.ground = rgb(80, 70, 80);
    storm.sun = rgb(255, 160, 100);
    storm.sunAzimuth = 250;
    storm.sunElevation = 6;
    storm.glow = 0.7f;
    storm.cloud = rgb(120, 100, 130);
    storm.cloudCover = 0.75f;
    storm.seed = 73;
    const FlockSetting hard[3] = {{24, 5.0f, 80.0f}, {30, 5.5f, 70.0f}, {36, 6.0f, 60.0f}};
    level.storm = buildLevelPart(tx, storm, Colour(0.95f, 0.66f, 0.55f), Colour(0.5f, 0.46f, 0.62f), hard, 402,
                                 "level.sky.storm");
    return level;
}

}  // namespace worldgen

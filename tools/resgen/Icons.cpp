/*
 * Paints each icon as layers of shapes on a Canvas. A Shape tells whether a point of the unit
 * square, y downwards, lies inside it; small builders make shapes and combine them into new ones.
 * The draw functions fill them from back to front, as a later fill covers an earlier one, and work
 * in fractions of the canvas, so a design fits whatever size is asked for. drawIcon finds the
 * function by name in kDesigns and runs it on a fresh canvas.
 */
#include "Icons.h"

#include <cmath>
#include <functional>

namespace resgen {

namespace {

using Shape = std::function<bool(float, float)>;

Shape circle(float cx, float cy, float r) {
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

// An ellipse with half axes a, b, turned by angle radians.
Shape ellipse(float cx, float cy, float a, float b, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    // Turns the offset from the centre back by angle, so the test runs along the ellipse's own
    // axes. With y downwards a positive angle turns clockwise on screen.
    return [=](float x, float y) {
        const float dx = x - cx, dy = y - cy;
        const float u = dx * c + dy * s, v = -dx * s + dy * c;
        return (u * u) / (a * a) + (v * v) / (b * b) <= 1.0f;
    };
}

Shape roundedSquare(float inset, float radius) {
    return [=](float x, float y) {
        // lo and hi bound the corner circles' centres, and qx, qy measure how far a point lies
        // beyond them. With inset 0.03 and radius 0.16, lo is 0.19: at (0.05, 0.05) both are 0.14,
        // and 0.0392 > 0.0256 leaves the point outside.
        const float lo = inset + radius, hi = 1.0f - inset - radius;
        const float qx = x < lo ? lo - x : (x > hi ? x - hi : 0.0f);
        const float qy = y < lo ? lo - y : (y > hi ? y - hi : 0.0f);
        return x >= inset && x <= 1 - inset && y >= inset && y <= 1 - inset && qx * qx + qy * qy <= radius * radius;
    };
}

Shape triangle(float x0, float y0, float x1, float y1, float x2, float y2) {
    return [=](float x, float y) {
        const float d0 = (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
        const float d1 = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1);
        const float d2 = (x0 - x2) * (y - y2) - (y0 - y2) * (x - x2);
        // Inside means on the same side of all three edges. Accepting either sign lets callers
        // list the corners in either direction.
        return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
    };
}

Shape both(Shape a, Shape b) {
    return [=](float x, float y) { return a(x, y) && b(x, y); };
}

Shape without(Shape a, Shape b) {
    return [=](float x, float y) { return a(x, y) && !b(x, y); };
}

// Lit from the upper left: light grows towards (lx, ly) within radius r of the centre.
std::function<Rgba(float, float)> shaded(Rgba base, float cx, float cy, float r) {
    return [=](float x, float y) {
        const float lx = cx - 0.45f * r, ly = cy - 0.45f * r;
        const float d = std::sqrt((x - lx) * (x - lx) + (y - ly) * (y - ly)) / (1.6f * r);
        // Brightness runs from 1.25 at the light to 0.40 at 1.6 r and beyond. Channels may
        // therefore pass 1 (0.95 becomes about 1.19); toByte clamps them.
        const float k = 1.25f - 0.85f * std::fmin(d, 1.0f);
        return Rgba{base.r * k, base.g * k, base.b * k, base.a};
    };
}

void skyTile(Canvas& c) {
    c.fill(roundedSquare(0.03f, 0.16f), [](float, float y) {
        return Rgba{0.04f, 0.06f + 0.10f * y, 0.20f + 0.25f * y, 1.0f};
    });
    const float stars[][3] = {{0.18f, 0.20f, 0.025f},
                              {0.80f, 0.16f, 0.03f},
                              {0.70f, 0.82f, 0.022f},
                              {0.22f, 0.78f, 0.02f},
                              {0.52f, 0.10f, 0.018f}};
    for (const auto& s : stars) c.fill(circle(s[0], s[1], s[2]), Rgba{1.0f, 0.97f, 0.85f, 1.0f});
}

void drawSaver(Canvas& c) {
    skyTile(c);
    const float cx = 0.5f, cy = 0.52f, r = 0.25f, tilt = -0.35f;
    const Shape ringOuter = ellipse(cx, cy, 0.44f, 0.12f, tilt);
    const Shape ringInner = ellipse(cx, cy, 0.33f, 0.075f, tilt);
    const Shape ring = without(ringOuter, ringInner);
    const Rgba ringColour{0.93f, 0.80f, 0.55f, 1.0f};
    // The back half of the ring, then the planet, then the front half.
    const float c0 = std::cos(tilt), s0 = std::sin(tilt);
    // The sign of v from ellipse(), so it must use the ring's centre and tilt. Negative is above
    // the long axis: (0.5, 0.40) gives about -0.11 and counts as behind.
    auto behind = [=](float x, float y) { return -(x - cx) * s0 + (y - cy) * c0 < 0; };
    c.fill(both(ring, behind), ringColour);
    c.fill(circle(cx, cy, r), shaded(Rgba{0.95f, 0.55f, 0.22f, 1.0f}, cx, cy, r));
    // A stripe from y = 0.435 to 0.485, cut to the disc; its alpha of 0.8 lets the shading show
    // through.
    c.fill(both(circle(cx, cy, r), [=](float, float y) { return std::fabs(y - cy + 0.06f) < 0.025f; }),
           Rgba{0.75f, 0.35f, 0.15f, 0.8f});
    c.fill(without(ring, behind), ringColour);
}

void drawGame(Canvas& c) {
    // Wings behind the body, the body, two big eyes looking up and a small smile.
    const Rgba wing{0.55f, 0.85f, 1.0f, 0.9f};
    // The inner corners lie within the body's circle, so the body painted next hides where the
    // wings join.
    c.fill(triangle(0.30f, 0.45f, 0.02f, 0.12f, 0.12f, 0.62f), wing);
    c.fill(triangle(0.70f, 0.45f, 0.98f, 0.12f, 0.88f, 0.62f), wing);
    const float cx = 0.5f, cy = 0.56f, r = 0.36f;
    c.fill(circle(cx, cy, r), Rgba{0.05f, 0.25f, 0.05f, 1.0f});
    // The smaller disc leaves a dark rim 0.035 wide, about one pixel at size 32.
    c.fill(circle(cx, cy, r - 0.035f), shaded(Rgba{0.35f, 0.85f, 0.25f, 1.0f}, cx, cy, r));
    for (float ex : {0.37f, 0.63f}) {
        c.fill(circle(ex, 0.47f, 0.11f), Rgba{1.0f, 1.0f, 1.0f, 1.0f});
        c.fill(circle(ex + 0.02f, 0.44f, 0.055f), Rgba{0.05f, 0.05f, 0.10f, 1.0f});
    }
    // Taking away the same disc moved up by 0.05 leaves a crescent, thickest at the bottom (y 0.75
    // to 0.80).
    c.fill(without(circle(0.5f, 0.66f, 0.14f), circle(0.5f, 0.61f, 0.14f)), Rgba{0.05f, 0.25f, 0.05f, 1.0f});
}

void drawLauncher(Canvas& c) {
    c.fill(circle(0.5f, 0.5f, 0.48f), [](float, float y) {
        return Rgba{0.06f, 0.08f + 0.08f * y, 0.25f + 0.2f * y, 1.0f};
    });
    // A rocket flying to the upper right: flame, fins, body, window.
    c.fill(ellipse(0.30f, 0.70f, 0.16f, 0.07f, 2.356f), Rgba{1.0f, 0.75f, 0.15f, 1.0f});
    // 2.356 is 135 degrees, half a turn from the body's -0.785, so flame and body share one
    // diagonal.
    c.fill(ellipse(0.33f, 0.67f, 0.09f, 0.045f, 2.356f), Rgba{1.0f, 0.95f, 0.6f, 1.0f});
    c.fill(triangle(0.36f, 0.48f, 0.24f, 0.56f, 0.44f, 0.56f), Rgba{0.75f, 0.1f, 0.1f, 1.0f});
    c.fill(triangle(0.52f, 0.64f, 0.44f, 0.76f, 0.44f, 0.56f), Rgba{0.75f, 0.1f, 0.1f, 1.0f});
    c.fill(ellipse(0.55f, 0.45f, 0.28f, 0.10f, -0.785f), shaded(Rgba{0.92f, 0.92f, 0.95f, 1.0f}, 0.55f, 0.45f, 0.2f));
    // x - y grows towards the upper right: 0.10 at the body's centre, about 0.50 at its tip. The
    // cut at 0.36 colours roughly the last third of that half as the nose.
    c.fill(both(ellipse(0.55f, 0.45f, 0.28f, 0.10f, -0.785f), [](float x, float y) { return x - y > 0.36f; }),
           Rgba{0.85f, 0.15f, 0.12f, 1.0f});
    c.fill(circle(0.55f, 0.45f, 0.05f), Rgba{0.2f, 0.55f, 0.95f, 1.0f});
}

struct Design {
    const char* name;
    void (*draw)(Canvas&);
};

// Both iconDesigns and drawIcon walk this table, so a new design needs only an entry here.
const Design kDesigns[] = {{"saver", drawSaver}, {"game", drawGame}, {"launcher", drawLauncher}};

}  // namespace

std::vector<std::string> iconDesigns() {
    std::vector<std::string> names;
    for (const Design& d : kDesigns) names.push_back(d.name);
    return names;
}

bool drawIcon(const std::string& design, int size, Canvas& out) {
    for (const Design& d : kDesigns) {
        if (design != d.name) continue;
        // Replaced only once the name matches: an unknown design leaves out untouched, and a known
        // one starts fully transparent.
        out = Canvas(size, size);
        d.draw(out);
        return true;
    }
    return false;
}

}  // namespace resgen

/*
 * Renders one still picture of a running scene in software and stores it as a PPM file.
 * writePreview starts the scene, steps it to the wanted time, settles camera, focal length and
 * fog, then sends the background and three object lists through drawObject. That function turns
 * faces into view-space corners with texture coordinates and light, drawTriangle cuts them at the
 * near plane, and raster fills the pixels. The passes share one Canvas, so their order decides
 * what stays visible, while DrawState tells raster how to treat depth and alpha.
 */
#include "Preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Noise.h"
#include "engine/game/KVSeaObject.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVFog.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVScene.h"
#include "engine/scene/KVWorker.h"
#include "kit/KitErrors.h"

namespace worldgen {

namespace {

struct V4 {
    float x, y, z, w;
};

struct Corner {
    float vx, vy, vz;  // view space
    float u, v;
    float r, g, b;
};

// Pixels lie row by row from the top, three floats each in colour and one in depth. Depth is the
// distance along the view axis and starts at 1e30, so the first fragment at a pixel normally
// passes.
struct Canvas {
    int w, h;
    std::vector<float> colour;  // rgb
    std::vector<float> depth;
    Canvas(int width, int height)
        : w(width), h(height), colour(3 * width * height, 0.0f), depth(width * height, 1e30f) {}
};

struct Fog {
    bool on = false;
    float r = 0, g = 0, b = 0, start = 0, end = 1;
};

struct DrawState {
    int mode = 0;  // 0 opaque, 1 alpha test, 2 blend, 3 background
    const KVOpenGLTexture* tex = nullptr;
    bool cull = true;
    Fog fog;
};

// Nearest-texel lookup that repeats the image in both directions and returns RGBA from 0 to 1. A
// missing or empty image yields opaque white, which leaves the corner colours unchanged when
// raster multiplies them.
void sample(const KVOpenGLTexture* t, float u, float v, float out[4]) {
    if (!t || !t->pixels || t->width < 1 || t->height < 1) {
        out[0] = out[1] = out[2] = out[3] = 1.0f;
        return;
    }
    // Taking off the floor also wraps negative input: u = -0.25 becomes 0.75, column 48 of a 64
    // wide image. A tiny negative u can round to exactly 1.0, which the min below keeps in the
    // last column.
    u -= std::floor(u);
    v -= std::floor(v);
    const int x = std::min(t->width - 1, static_cast<int>(u * t->width));
    const int y = std::min(t->height - 1, static_cast<int>(v * t->height));
    const unsigned char* p = t->pixels + 4 * (static_cast<std::size_t>(y) * t->width + x);
    out[0] = p[0] / 255.0f, out[1] = p[1] / 255.0f, out[2] = p[2] / 255.0f, out[3] = p[3] / 255.0f;
}

// Fills one triangle by testing pixel centres in its bounding box. The corners must already be
// clipped, because the projection divides by -vz and needs it positive.
void raster(Canvas& c, const Corner* q, float focal, const DrawState& st) {
    // Project.
    float sx[3], sy[3], iz[3];
    for (int i = 0; i < 3; ++i) {
        // The reciprocal of distance varies linearly across the screen, distance itself does not,
        // so this is what gets interpolated.
        iz[i] = 1.0f / -q[i].vz;
        sx[i] = c.w * 0.5f + focal * q[i].vx * iz[i];
        sy[i] = c.h * 0.5f - focal * q[i].vy * iz[i];
    }
    // Twice the signed screen area. The triangle (0,0), (1,0), (0,1) with y up becomes (0,0),
    // (1,0), (0,-1) here and gives -1, so front faces are negative.
    const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    if (area == 0.0f) return;
    if (st.cull && area > 0.0f) return;  // counter-clockwise in GL is clockwise with y down
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({sx[0], sx[1], sx[2]}))));
    const int x1 = std::min(c.w - 1, static_cast<int>(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({sy[0], sy[1], sy[2]}))));
    const int y1 = std::min(c.h - 1, static_cast<int>(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            float w0 = (sx[1] - px) * (sy[2] - py) - (sx[2] - px) * (sy[1] - py);
            float w1 = (sx[2] - px) * (sy[0] - py) - (sx[0] - px) * (sy[2] - py);
            float w2 = (sx[0] - px) * (sy[1] - py) - (sx[1] - px) * (sy[0] - py);
            // Dividing by the signed area makes the weights positive inside for either winding,
            // which two-sided objects need.
            w0 /= area, w1 /= area, w2 /= area;
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            const float z = w0 * iz[0] + w1 * iz[1] + w2 * iz[2];
            const float depth = 1.0f / z;
            const int idx = y * c.w + x;
            if (st.mode != 3 && depth > c.depth[idx]) continue;
            // Perspective-correct interpolation. Halfway on screen between u = 0 at distance 1 and
            // u = 1 at distance 3, this gives (0.5 / 3) / (0.5 + 0.5 / 3) = 0.25 rather than 0.5.
            auto interp = [&](float Corner::*m) {
                return (w0 * (q[0].*m) * iz[0] + w1 * (q[1].*m) * iz[1] + w2 * (q[2].*m) * iz[2]) / z;
            };
            float tx[4];
            sample(st.tex, interp(&Corner::u), interp(&Corner::v), tx);
            float r = interp(&Corner::r) * tx[0], g = interp(&Corner::g) * tx[1], b = interp(&Corner::b) * tx[2];
            const float a = tx[3];
            if (st.mode == 1 && !(a > 0.5f)) continue;
            if (st.fog.on) {
                // f is the share of the surface colour that remains: with start 10 and end 50, a
                // depth of 20 gives 30 / 40 = 0.75.
                const float f = clamp01((st.fog.end - depth) / (st.fog.end - st.fog.start));
                r = f * r + (1 - f) * st.fog.r, g = f * g + (1 - f) * st.fog.g, b = f * b + (1 - f) * st.fog.b;
            }
            float* dst = &c.colour[3 * idx];
            // Blended pixels are tested against depth but do not write it, so they cannot hide
            // what is drawn after them. Their look therefore depends on the drawing order.
            if (st.mode == 2) {
                dst[0] = a * r + (1 - a) * dst[0], dst[1] = a * g + (1 - a) * dst[1], dst[2] = a * b + (1 - a) * dst[2];
            } else {
                dst[0] = r, dst[1] = g, dst[2] = b;
                if (st.mode != 3) c.depth[idx] = depth;
            }
        }
}

// Clips against the near plane (z = -nearD) and rasterises.
void drawTriangle(Canvas& c, Corner a, Corner b, Corner d, float focal, float nearD, const DrawState& st) {
    // Walks the edges in order, keeping corners beyond the near plane and adding one where an edge
    // crosses it. One corner cut off leaves four, drawn as a fan of two triangles with the winding
    // preserved for culling; with all three cut off nothing is drawn.
    Corner in[3] = {a, b, d};
    std::vector<Corner> poly;
    for (int i = 0; i < 3; ++i) {
        const Corner& p = in[i];
        const Corner& n = in[(i + 1) % 3];
        const bool pin = p.vz <= -nearD, nin = n.vz <= -nearD;
        if (pin) poly.push_back(p);
        if (pin != nin) {
            // One end is inside and the other outside, so the divisor is not zero. From vz = -3 to
            // vz = 1 with nearD = 1, t is 2 / 4 = 0.5.
            const float t = (-nearD - p.vz) / (n.vz - p.vz);
            Corner m;
            m.vx = p.vx + t * (n.vx - p.vx), m.vy = p.vy + t * (n.vy - p.vy), m.vz = -nearD;
            m.u = p.u + t * (n.u - p.u), m.v = p.v + t * (n.v - p.v);
            m.r = p.r + t * (n.r - p.r), m.g = p.g + t * (n.g - p.g), m.b = p.b + t * (n.b - p.b);
            poly.push_back(m);
        }
    }
    for (std::size_t i = 1; i + 1 < poly.size(); ++i) {
        Corner tri[3] = {poly[0], poly[i], poly[i + 1]};
        raster(c, tri, focal, st);
    }
}

// The state comes in by value because texture and culling are set per object. Positions go through
// mv to view space, while lighting is worked out in world space with m alone.
void drawObject(Canvas& c, const KVScene& scene, const KVObject& o, const Matrix& view, float focal, float nearD,
                float t, DrawState st) {
    if (!o.vertices || !o.faces) return;
    Matrix m;
    o.getMatrix(m);
    Matrix mv;
    view.multiply(mv, m);
    const KVOpenGLTexture* tex = o.textureAt(0);
    st.tex = tex ? tex->frameAt(t - o.startTime) : nullptr;
    st.cull = !o.twoSided;
    // Lighting of lit objects: the material under the scene's lights (as points far away).
    std::vector<std::pair<Point, Point>> lights;  // world position, colour
    for (std::size_t i = 0; i < scene.worker.lights.entries(); ++i) {
        auto* l = static_cast<KVLight*>(scene.worker.lights(i));
        Matrix lm;
        if (l->getMatrix(lm)) lights.push_back({Point(lm[12], lm[13], lm[14]), l->colour.value});
    }
    const std::int32_t n = o.usableVertexCount();
    for (std::size_t fi = 0; fi < o.faceCount(); ++fi) {
        const KVFace* f = o.faceAt(fi);
        if (!f || !o.faceInRange(*f)) continue;
        const std::int32_t vi[3] = {f->vertexA, f->vertexB, f->vertexC};
        const std::int32_t ti[3] = {f->texCoordA, f->texCoordB, f->texCoordC};
        const std::int32_t ci[3] = {f->colourA, f->colourB, f->colourC};
        const std::int32_t ni[3] = {f->normalA, f->normalB, f->normalC};
        Corner k[3];
        for (int j = 0; j < 3; ++j) {
            // An index past the usable vertices ends the whole object; faces already rasterised
            // stay on the canvas.
            if (vi[j] >= n) return;
            const Point p = o.vertexAt(vi[j]);
            const Point v = mv.transformPoint(p);
            k[j].vx = v.x, k[j].vy = v.y, k[j].vz = v.z;
            k[j].u = o.texCoordValid(ti[j]) ? o.texCoords[2 * ti[j]] : 0.0f;
            k[j].v = o.texCoordValid(ti[j]) ? o.texCoords[2 * ti[j] + 1] : 0.0f;
            k[j].r = k[j].g = k[j].b = 1.0f;
            if (o.lit && !scene.worker.lights.isEmpty() && o.material) {
                const KVMaterial* mat = o.material;
                Point nrm = o.normalValid(ni[j])
                                ? Point(o.normals[3 * ni[j]], o.normals[3 * ni[j] + 1], o.normals[3 * ni[j] + 2])
                                : Point(0, 1, 0);
                nrm = m.transformVector(nrm);
                const float nl = std::sqrt(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z);
                const Point wp = m.transformPoint(p);
                float r = scene.ambient.x * mat->ambient.x + mat->emission.x,
                      g = scene.ambient.y * mat->ambient.y + mat->emission.y,
                      b = scene.ambient.z * mat->ambient.z + mat->emission.z;
                // Lights add up without falling off with distance. A base of 0.1 plus a light of
                // 1.0 on ambient 0.5 and diffuse 0.6 at ndl 0.5 gives 0.1 + 0.5 + 0.3 = 0.9; sums
                // above 1 are cut afterwards.
                for (const auto& L : lights) {
                    Point d(L.first.x - wp.x, L.first.y - wp.y, L.first.z - wp.z);
                    const float dl = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                    const float ndl =
                        nl > 0 && dl > 0 ? std::max(0.0f, (nrm.x * d.x + nrm.y * d.y + nrm.z * d.z) / (nl * dl)) : 0.0f;
                    r += L.second.x * (mat->ambient.x + mat->diffuse.x * ndl);
                    g += L.second.y * (mat->ambient.y + mat->diffuse.y * ndl);
                    b += L.second.z * (mat->ambient.z + mat->diffuse.z * ndl);
                }
                k[j].r = std::min(1.0f, r), k[j].g = std::min(1.0f, g), k[j].b = std::min(1.0f, b);
            } else if (o.colourValid(ci[j])) {
                k[j].r = o.colours[3 * ci[j]] / 255.0f, k[j].g = o.colours[3 * ci[j] + 1] / 255.0f,
                k[j].b = o.colours[3 * ci[j] + 2] / 255.0f;
            }
        }
        drawTriangle(c, k[0], k[1], k[2], focal, nearD, st);
    }
}

}  // namespace

// Leaves the scene changed: reset, flocks started and advanced to t. A cameraIndex outside the
// list keeps the current camera. False means a refused start, no camera, or a file that could not
// be written.
bool writePreview(KVScene& scene, int cameraIndex, float t, const std::string& path, int width, int height) {
    KVWorker& w = scene.worker;
    w.resetAll(0.0f);
    try {
        w.startFlocks(0.0f);
    } catch (const Refusal& r) {
        std::fprintf(stderr, "worldgen: no picture of a world refused at its start: %s\n", r.what());
        return false;
    }
    if (cameraIndex >= 0 && static_cast<std::size_t>(cameraIndex) < w.cameras.entries())
        w.setCamera(static_cast<KVCamera*>(w.cameras(cameraIndex)));
    // Frame by frame from the start, as the renderer would (the flocks integrate over time).
    for (float s = 0.0f; s < t; s += 1.0f / 20.0f) w.update(s);
    // The loop stops short of t and this call lands exactly on it: t = 0.1 is reached by updates
    // at 0, 0.05 and 0.1.
    w.update(t);
    if (!w.camera) return false;
    Matrix view;
    w.cameraMatrix.invertMatrix(view);
    const float fov = w.camera->fieldOfView, nearD = w.camera->nearDistance;
    // Half the height over the tangent of half the vertical angle in degrees: 360 rows at 90
    // degrees give 180 pixels.
    const float focal = height * 0.5f / std::tan(fov * kPi / 360.0f);
    Fog fog;
    // The first sea object found settles the fog for the picture, even when its index selects none
    // and fog stays off.
    for (std::size_t i = 0; i < w.opaqueObjects.entries() + w.blendedObjects.entries(); ++i) {
        RWCollectable* e =
            i < w.opaqueObjects.entries() ? w.opaqueObjects(i) : w.blendedObjects(i - w.opaqueObjects.entries());
        if (auto* sea = dynamic_cast<KVSeaObject*>(e)) {
            const int idx = sea->fogForView(w.view);
            if (idx >= 0 && static_cast<std::size_t>(idx) < scene.fogs.entries()) {
                auto* f = static_cast<KVFog*>(scene.fogs(idx));
                fog.on = true, fog.r = f->colour.x, fog.g = f->colour.y, fog.b = f->colour.z, fog.start = f->start,
                fog.end = f->end;
            }
            break;
        }
    }
    Canvas c(width, height);
    for (std::size_t i = 0; i < c.colour.size(); i += 3)
        c.colour[i] = fog.on ? fog.r : 0, c.colour[i + 1] = fog.on ? fog.g : 0, c.colour[i + 2] = fog.on ? fog.b : 0;
    DrawState st;
    st.fog = fog;
    if (w.background) {
        DrawState bg = st;
        // Mode 3 neither tests nor writes depth, so later passes cover the background whatever its
        // distance.
        bg.mode = 3;
        drawObject(c, scene, *w.background, view, focal, nearD, t, bg);
    }
    auto pass = [&](RWOrdered& list, int mode, bool backwards) {
        DrawState s = st;
        s.mode = mode;
        for (std::size_t k = 0; k < list.entries(); ++k) {
            // Reading backwards paints the last entry first. Objects whose depthKey is 0 are left
            // out.
            auto* o = static_cast<KVObject*>(list(backwards ? list.entries() - 1 - k : k));
            if (o && o->depthKey != 0.0f) drawObject(c, scene, *o, view, focal, nearD, t, s);
        }
    };
    pass(w.opaqueObjects, 0, false);
    pass(w.alphaTestedObjects, 1, true);
    pass(w.blendedObjects, 2, true);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (float v : c.colour) std::fputc(toByte(v), f);
    // The error flag has to be read before fclose ends the stream; fclose flushes and can fail
    // too.
    const bool written = !std::ferror(f);
    return std::fclose(f) == 0 && written;
}

}  // namespace worldgen

/*
 * Swaps the engine's global GL settings and timer frequency for test values, builds small objects,
 * textures and lights for the renderer's scene, and turns recorded GL calls into short traces. The
 * saved globals are put back when the fixture ends, so one test's settings do not reach the next.
 * A test adds its objects to the content, runs the renderer and compares the trace, in which an
 * object is known by the x translation in its controller's matrix.
 */
#include "DrawingFixture.h"

#include "../scene/TriangleObjects.h"
#include "engine/anim/KVTransformController.h"
#include "engine/scene/KVMaterial.h"

namespace drawingtest {

DrawingTest::DrawingTest()
{
    savedFrequency_ = StageTimer::frequency;
    savedSystemGl_ = systemGl;
    savedColourBits_ = colourBits;
    savedAlphaTest_ = alphaTestCapable;
    counter.ticksPerSecond = 1000;
    StageTimer::frequency = counter.frequency();
    gl.install(glTable);
    systemGl = 1;
    colourBits = 16;
    renderer = std::make_unique<SceneRenderer>();
}

DrawingTest::~DrawingTest()
{
    // Member destruction would come only after this body, so the renderer is destroyed here, while
    // the GL functions and the test's globals are still in place.
    renderer.reset();
    clearGlFunctions();
    StageTimer::frequency = savedFrequency_;
    systemGl = savedSystemGl_;
    colourBits = savedColourBits_;
    alphaTestCapable = savedAlphaTest_;
}

KVWorker& DrawingTest::content() { return renderer->scene.worker; }

KVObject* DrawingTest::triangle(int tag, std::int32_t drawKind)
{
    KVObject* o = new KVObject(("object" + std::to_string(tag)).c_str());
    o->mesh = scenetest::meshOf({Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)});
    scenetest::withOneFace(o);
    o->drawKind = drawKind;
    o->lit = 1;
    o->controller = new KVTransformController;
    o->controller->matrix.m[12] = static_cast<float>(tag);
    o->depthKey = 1.0f;
    return o;
}

KVObject* DrawingTest::add(KVObject* object)
{
    content().addNode(object, nullptr);
    return object;
}

KVOpenGLTexture* DrawingTest::sceneTexture(int w, int h)
{
    KVOpenGLTexture* t = new KVOpenGLTexture;
    t->allocatePixels(w, h);
    t->width = w;
    t->height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Four bytes a texel, row by row: with w = 4, texel (1, 2) starts at byte 36.
            // Coordinates above 255 wrap in their byte.
            unsigned char* texel = t->pixels + 4 * (static_cast<std::size_t>(y) * w + x);
            texel[0] = static_cast<unsigned char>(x);
            texel[1] = static_cast<unsigned char>(y);
            texel[3] = 255;
        }
    renderer->scene.textures.insert(t);
    return t;
}

KVLight* DrawingTest::light(int kind, float r, float g, float b)
{
    KVLight* l = new KVLight("light", nullptr, kind);
    l->colour.value = Point(r, g, b);
    content().addNode(l, nullptr);
    return l;
}

std::vector<std::string> DrawingTest::trace(const std::vector<std::string>& keep) const
{
    return trace(keep, gl.calls);
}

std::vector<std::string> DrawingTest::trace(const std::vector<std::string>& keep, const std::vector<GlRecorder::Call>& calls)
{
    std::vector<std::string> out;
    for (const GlRecorder::Call& c : calls) {
        if (c.name == "glMultMatrixf" && c.numbers.size() == 16) {
            bool translationOnly = true;
            for (int i = 0; i < 16; ++i) {
                // Elements 0, 5, 10 and 15 are the diagonal; element 12 holds the tag and is left
                // out of the comparison.
                const double identity = (i % 5 == 0) ? 1.0 : 0.0;
                if (i != 12 && c.numbers[i] != identity)
                    translationOnly = false;
            }
            if (translationOnly) {
                out.push_back("object" + std::to_string(static_cast<int>(c.numbers[12])));
                continue;
            }
        }
        for (const std::string& k : keep) {
            // A prefix match, stopped at the first hit so that overlapping prefixes give one line.
            if (c.line.compare(0, k.size(), k) == 0) {
                out.push_back(c.line);
                break;
            }
        }
    }
    return out;
}

}  // namespace drawingtest

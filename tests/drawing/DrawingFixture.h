// A renderer drawing into the GL recorder, with a fake performance counter, and small builders for
// worlds made in the test: triangle objects tagged by the x translation of their controller,
// textures, lights and materials.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GlRecorder.h"
#include "engine/render/GlBinding.h"
#include "engine/render/SceneRenderer.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVOpenGLTexture.h"
#include "platform/seams/FakeSeams.h"

namespace drawingtest {

class DrawingTest : public ::testing::Test {
protected:
    DrawingTest();
    ~DrawingTest() override;

    // Objects: a triangle with vertices (0,0,0) (1,0,0) (0,1,0) (one face, one normal), a controller
    // whose matrix is a translation by (tag, 0, 0), depth key 1 (drawn), drawn with the given kind.
    KVObject* triangle(int tag, std::int32_t drawKind = KVObject::kOpaque);
    // The object added to the content (registered in the list of its kind).
    KVObject* add(KVObject* object);
    // A scene texture with pixels of w x h (each texel (x, y, 0, 255)).
    KVOpenGLTexture* sceneTexture(int w, int h);
    KVLight* light(int kind, float r, float g, float b);

    // The tags of the objects drawn, in order, from the glMultMatrixf calls whose matrix is a pure
    // x translation; state calls given in `keep` appear as their lines. Of the calls recorded, or
    // of the given ones (e.g. gl.executed()).
    std::vector<std::string> trace(const std::vector<std::string>& keep) const;
    static std::vector<std::string> trace(const std::vector<std::string>& keep, const std::vector<GlRecorder::Call>& calls);

    GlRecorder gl;
    FakeCounter counter;  // ticks are milliseconds (set in the constructor)
    SeamOverride<PerformanceCounter> counterOverride{counter};
    std::unique_ptr<SceneRenderer> renderer;
    KVWorker& content();

private:
    std::int64_t savedFrequency_ = 0;
    int savedSystemGl_ = 1, savedColourBits_ = 16, savedAlphaTest_ = 1;
};

}  // namespace drawingtest

// The shipped worlds drawn through their display lists and, frame by frame, once more through face
// loops alone:
// - every vertex is drawn in the same texture, texturing and material state both ways, so the
//   draw-state memories never skip a bind, a switch or a material that a display list made
//   necessary;
// - the lists make the same material calls as the face loops, and at most one texture bind more
//   for each list called that binds a texture of its own.
// Prints the texture binds and material calls per frame of each world.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DrawingFixture.h"
#include "GlDrawTally.h"
#include "engine/scene/KVScene.h"
#include "viewer/ViewerWorlds.h"

using namespace drawingtest;

namespace {

constexpr int kFrames = 4;
constexpr float kFrameStep = 0.9f;  // seconds between the frames drawn

struct ShippedWorld {
    const char* file;
    int part;
};

struct Averages {
    double binds = 0, textures = 0, materialCalls = 0, switches = 0;
    void add(const GlDrawTally::Frame& f)
    {
        binds += f.binds / static_cast<double>(kFrames);
        textures += f.textures / static_cast<double>(kFrames);
        materialCalls += f.materialCalls / static_cast<double>(kFrames);
        switches += f.switches / static_cast<double>(kFrames);
    }
};

}  // namespace

TEST_F(DrawingTest, ShippedWorldsDrawInTheFaceLoopsStateWithFewCalls)
{
    const ShippedWorld worlds[] = {
        {"builtin.bin", 1}, {"isles.tnt", 1},       {"pineridge.tnt", 1},
        {"mesa.tnt", 1},    {"zibbet_demo.tnt", 1}, {"zibbet_demo.tnt", 2},
    };
    for (const ShippedWorld& world : worlds) {
        const std::string label = std::string(world.file) + (world.part > 1 ? " part " + std::to_string(world.part) : "");
        SCOPED_TRACE(label);
        renderer.reset();
        gl.clear();
        renderer = std::make_unique<SceneRenderer>();
        renderer->scene.selectedPart = world.part;
        std::string error;
        ASSERT_TRUE(loadWorld(*renderer, std::string(WORLDS_DIR) + "/" + world.file, error)) << error;

        GlDrawTally tally(glTable, false);  // the recorder sees no vertices: fast on big worlds
        renderer->start(320, 240);
        ASSERT_NE(0u, renderer->firstDisplayList);
        tally.takeFrame();
        Averages listed, looped;
        for (int frame = 0; frame < kFrames; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            std::vector<int> listStates, loopStates;
            renderer->sceneTime = static_cast<float>(frame) * kFrameStep;
            tally.vertexStates = &listStates;
            tally.forgetState();
            renderer->drawFrame(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
            const GlDrawTally::Frame l = tally.takeFrame();
            // The same scene, drawn again without its lists.
            const std::uint32_t first = renderer->firstDisplayList;
            renderer->firstDisplayList = 0;
            tally.vertexStates = &loopStates;
            tally.forgetState();
            renderer->render();
            renderer->firstDisplayList = first;
            const GlDrawTally::Frame f = tally.takeFrame();
            gl.clear();

            EXPECT_FALSE(listStates.empty());
            EXPECT_TRUE(listStates == loopStates) << "vertices drawn in another state";
            EXPECT_GT(l.listCalls, 0);
            EXPECT_EQ(0, f.listCalls);
            EXPECT_EQ(l.materialCalls, f.materialCalls);
            EXPECT_LE(l.binds, f.binds + l.bindingLists);
            listed.add(l);
            looped.add(f);
        }
        tally.vertexStates = nullptr;
        renderer->releaseScene();
        std::printf("[ figures  ] %-22s per frame: %5.1f texture binds (%4.1f textures), %5.1f material calls, %4.1f "
                    "texturing switches; without display lists %5.1f binds, %5.1f material calls\n",
                    label.c_str(), listed.binds, listed.textures, listed.materialCalls, listed.switches, looped.binds,
                    looped.materialCalls);
    }
}

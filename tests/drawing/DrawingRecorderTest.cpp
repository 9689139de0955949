// The drawing of a world against the GL recorder: the set-up sequence, an empty frame, texture
// upload with mip levels, display-list numbering, the order of the passes, lights and materials,
// texturing off for texture names of -1, and the state memories (texture, material, texturing)
// around display lists.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "../scene/TriangleObjects.h"
#include "DrawingFixture.h"
#include "engine/anim/KVTransformController.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVFace.h"
#include "engine/scene/KVMaterial.h"
#include "engine/scene/KVMesh.h"

using namespace drawingtest;
using Lines = std::vector<std::string>;

namespace {

// Returns the recorded lines from the first one that starts with the given prefix to the end. The
// flag latches, so later lines are kept whatever they start with; if no line matches, the result
// is empty.
Lines linesFrom(const GlRecorder& gl, const std::string& first)
{
    Lines all = gl.lines(), out;
    bool on = false;
    for (const std::string& l : all) {
        on = on || l.compare(0, first.size(), first) == 0;
        if (on)
            out.push_back(l);
    }
    return out;
}

}  // namespace

// ---- scene start --------------------------------------------------------------------------------

TEST_F(DrawingTest, SetUpSequenceOfASceneWithoutLightsOrTextures)
{
    renderer->width = 0;  // no projection change without a camera anyway
    renderer->setupGlState();
    // The whole recording is compared, so an extra call or a changed order fails as well as a
    // missing one. With no light in the scene no lighting call appears, and lightingOn is 0.
    EXPECT_EQ(gl.lines(), (Lines{
                              "glGetError() -> GL_NO_ERROR",
                              "glClearDepth(1)",
                              "glDepthFunc(GL_LEQUAL)",
                              "glShadeModel(GL_SMOOTH)",
                              "glEnable(GL_DEPTH_TEST)",
                              "glGetError() -> GL_NO_ERROR",
                              "glPixelStorei(GL_UNPACK_ALIGNMENT, 1)",
                              "glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)",
                              "glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)",
                              "glEnable(GL_CULL_FACE)",
                              "glCullFace(GL_BACK)",
                              "glDisable(GL_FOG)",
                              "glClearColor(0, 0, 0, 0)",
                              "glGetError() -> GL_NO_ERROR",
                          }));
    EXPECT_EQ(0, renderer->lightingOn);
}

// Lights take GL_LIGHT0 and GL_LIGHT1 in the order they were added. Each light's one colour is
// sent as its ambient, diffuse and specular part with alpha 1; the spot (kind 2) also gets its
// cutoff angle.
TEST_F(DrawingTest, SetUpTurnsLightingOnAndSetsUpEachLight)
{
    renderer->scene.ambient = Point(0.25f, 0.5f, 0.75f);
    light(0, 1, 0.5f, 0);
    KVLight* spot = light(2, 0, 0, 1);
    spot->spotCutoff = 45;
    renderer->setupGlState();
    EXPECT_EQ(1, renderer->lightingOn);
    // Setup makes other calls before it comes to lighting, so the comparison starts at
    // GL_LIGHTING. The twelve lines compared are three for the scene, four for the plain light and
    // five for the spot.
    const Lines lit = linesFrom(gl, "glEnable(GL_LIGHTING)");
    ASSERT_GE(lit.size(), 12u);
    EXPECT_EQ(Lines(lit.begin(), lit.begin() + 12), (Lines{
                                                        "glEnable(GL_LIGHTING)",
                                                        "glEnable(GL_NORMALIZE)",
                                                        "glLightModelfv(GL_LIGHT_MODEL_AMBIENT, {0.25, 0.5, 0.75, 1})",
                                                        "glEnable(GL_LIGHT0)",
                                                        "glLightfv(GL_LIGHT0, GL_AMBIENT, {1, 0.5, 0, 1})",
                                                        "glLightfv(GL_LIGHT0, GL_DIFFUSE, {1, 0.5, 0, 1})",
                                                        "glLightfv(GL_LIGHT0, GL_SPECULAR, {1, 0.5, 0, 1})",
                                                        "glEnable(GL_LIGHT1)",
                                                        "glLightfv(GL_LIGHT1, GL_AMBIENT, {0, 0, 1, 1})",
                                                        "glLightfv(GL_LIGHT1, GL_DIFFUSE, {0, 0, 1, 1})",
                                                        "glLightfv(GL_LIGHT1, GL_SPECULAR, {0, 0, 1, 1})",
                                                        "glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 45)",
                                                    }));
    EXPECT_EQ(lit[12], "glEnable(GL_DEPTH_TEST)");
}

// OpenGL guarantees only GL_LIGHT0 to GL_LIGHT7. With nine lights the renderer sets up none of
// them one by one: the ambient model alone lights the scene, and placeLights must then make no
// call for lights that were not enabled.
TEST_F(DrawingTest, NineLightsLeaveLightingOnWithTheAmbientColourOnly)
{
    for (int i = 0; i < 9; ++i)
        light(0, 1, 1, 1);
    renderer->setupGlState();
    EXPECT_EQ(1, renderer->lightingOn);
    EXPECT_EQ(1, gl.count("glLightModelfv"));
    EXPECT_EQ(0, gl.count("glLightfv"));
    for (const std::string& l : gl.lines("glEnable"))
        EXPECT_EQ(std::string::npos, l.find("GL_LIGHT0")) << l;
    gl.clear();
    renderer->placeLights();
    EXPECT_TRUE(gl.calls.empty());
}

// Kind 3 counts as blended from the start. Both cases run setup on the same content, the capable
// one first: it finds one object in each list, and the second then finds the alpha-tested object
// moved over, 1 + 1 = 2 blended and none left behind.
TEST_F(DrawingTest, WithoutAlphaTestTheAlphaTestedObjectsJoinTheBlended)
{
    add(triangle(1, KVObject::kAlphaTested));
    add(triangle(2, 3));
    struct Case {
        int capable;
        std::size_t alpha, blended;
    } cases[] = {{1, 1, 1}, {0, 0, 2}};
    for (const Case& c : cases) {
        alphaTestCapable = c.capable;
        renderer->setupGlState();
        EXPECT_EQ(c.alpha, content().alphaTestedObjects.entries()) << c.capable;
        EXPECT_EQ(c.blended, content().blendedObjects.entries()) << c.capable;
    }
}

// One texture, one object and two lights give a release with one texture name, one display list
// and two lights switched off. Global state is undone too: the ambient colour returns to 0.2,
// which is OpenGL's own default, both in GL and in the scene's field.
TEST_F(DrawingTest, ReleaseFreesTexturesListsFontAndLights)
{
    sceneTexture(2, 2);
    light(0, 1, 1, 1);
    light(1, 1, 1, 1);
    add(triangle(1));
    renderer->width = 64;
    renderer->height = 64;
    renderer->setupGlState();
    renderer->buildGlObjects();
    ASSERT_NE(0u, renderer->firstDisplayList);
    ASSERT_NE(0u, renderer->fontBase);
    // The names are copied now because freeGlObjects sets both fields to 0, and the expected
    // delete calls need the old values.
    const unsigned first = renderer->firstDisplayList;
    const unsigned font = renderer->fontBase;
    gl.clear();
    renderer->freeGlObjects();
    EXPECT_EQ(gl.lines(), (Lines{
                              "glDeleteTextures(1, {1})",
                              "glDeleteLists(" + std::to_string(first) + ", 1)",
                              "glDeleteLists(" + std::to_string(font) + ", 256)",
                              "glDisable(GL_LIGHT0)",
                              "glDisable(GL_LIGHT1)",
                              "glLightModelfv(GL_LIGHT_MODEL_AMBIENT, {0.2, 0.2, 0.2, 1})",
                              "glDisable(GL_LIGHTING)",
                              "glDisable(GL_NORMALIZE)",
                              "glDisable(GL_FOG)",
                          }));
    EXPECT_EQ(0u, renderer->firstDisplayList);
    EXPECT_EQ(0, renderer->displayListCount);
    EXPECT_EQ(0u, renderer->fontBase);
    EXPECT_EQ(0, renderer->lightingOn);
    EXPECT_FLOAT_EQ(0.2f, renderer->scene.ambient.y);
}

// The function table is emptied after the world is built, and each stage from setup to release is
// then run in its usual order. The recorder has to stay empty, and the renderer must not end up
// with a list or font name that GL did not give.
TEST_F(DrawingTest, WithoutAGlLibraryNothingIsCalled)
{
    add(triangle(1));
    sceneTexture(4, 4);
    light(0, 1, 1, 1);
    clearGlFunctions();
    renderer->showStatistics = 1;
    renderer->width = renderer->height = 16;
    renderer->setupGlState();
    renderer->buildGlObjects();
    renderer->render();
    renderer->freeGlObjects();
    EXPECT_TRUE(gl.calls.empty());
    EXPECT_EQ(0u, renderer->firstDisplayList);
    EXPECT_EQ(0u, renderer->fontBase);
}

// ---- textures -----------------------------------------------------------------------------------

TEST_F(DrawingTest, TextureUploadGivesEveryFrameANameAndItsMipChain)
{
    // Four frames need a name: the plain texture, the two animation frames and the texture without
    // pixels. The animated texture counts only through its frames.
    KVOpenGLTexture* wide = sceneTexture(256, 64);
    KVOpenGLAnimatedTexture* animated = new KVOpenGLAnimatedTexture;
    for (int i = 0; i < 2; ++i) {
        KVOpenGLTexture* frame = new KVOpenGLTexture;
        frame->allocatePixels(1, 1);
        frame->sortKey = static_cast<float>(i);
        animated->frames.insert(frame);
    }
    renderer->scene.textures.insert(animated);
    KVOpenGLTexture* empty = new KVOpenGLTexture;  // no pixels: named and bound, never uploaded
    empty->width = 8;
    empty->height = 8;
    renderer->scene.textures.insert(empty);

    // A first name of 7 keeps names apart from positions in the texture list, so a mix-up of the
    // two would show.
    gl.nextTexture = 7;
    renderer->uploadTextures();

    EXPECT_EQ(gl.lines("glGenTextures"), (Lines{"glGenTextures(4, {7, 8, 9, 10})"}));
    EXPECT_EQ(7, wide->glName);
    EXPECT_EQ(8, animated->frame(0)->glName);
    EXPECT_EQ(9, animated->frame(1)->glName);
    EXPECT_EQ(10, empty->glName);
    EXPECT_EQ(gl.lines("glBindTexture"), (Lines{"glBindTexture(GL_TEXTURE_2D, 7)", "glBindTexture(GL_TEXTURE_2D, 8)",
                                               "glBindTexture(GL_TEXTURE_2D, 9)", "glBindTexture(GL_TEXTURE_2D, 10)"}));
    // Four parameters for each of the four frames, the one without pixels included.
    EXPECT_EQ(16, gl.count("glTexParameterf"));
    const Lines params = gl.lines("glTexParameterf");
    ASSERT_EQ(16u, params.size());
    EXPECT_EQ(Lines(params.begin(), params.begin() + 4),
              (Lines{"glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)",
                     "glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT)",
                     "glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
                     "glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR)"}));

    // 256 x 64: nine levels down to 1 x 1; each 1 x 1 frame one level; the empty frame none.
    EXPECT_EQ(gl.lines("glTexImage2D"),
              (Lines{
                  "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, data)",
                  "glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA, 128, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, data)",
                  "glTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA, 64, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, data)",
                  "glTexImage2D(GL_TEXTURE_2D, 3, GL_RGBA, 32, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, data)",
                  "glTexImage2D(GL_TEXTURE_2D, 4, GL_RGBA, 16, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, data)",
                  "glTexImage2D(GL_TEXTURE_2D, 5, GL_RGBA, 8, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, data)",
                  "glTexImage2D(GL_TEXTURE_2D, 6, GL_RGBA, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, data)",
                  "glTexImage2D(GL_TEXTURE_2D, 7, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, data)",
                  "glTexImage2D(GL_TEXTURE_2D, 8, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, data)",
                  "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, data)",
                  "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, data)",
              }));
    // The images live on only in GL.
    EXPECT_EQ(nullptr, wide->pixels);
    EXPECT_EQ(nullptr, animated->frame(0)->pixels);
    EXPECT_EQ(gl.lines().back(), "glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)");

    // Release hands the same four names back in one call, those of the animation frames among
    // them.
    gl.clear();
    renderer->freeGlObjects();
    EXPECT_EQ(gl.lines("glDeleteTextures"), (Lines{"glDeleteTextures(4, {7, 8, 9, 10})"}));
}

// Each level halves both sides, rounding down but not below 1, until both are 1: 5 x 3 gives 2 x 1
// and then 1 x 1. The internal format follows the global colour depth: 32 bits ask for GL_RGBA8,
// while 16 and 24 ask for plain GL_RGBA.
TEST_F(DrawingTest, MipLevelsAndInternalFormat)
{
    struct Case {
        int w, h, bits;
        std::vector<std::pair<int, int>> levels;
        const char* format;
    } cases[] = {
        {1, 1, 16, {{1, 1}}, "GL_RGBA"},
        {4, 4, 32, {{4, 4}, {2, 2}, {1, 1}}, "GL_RGBA8"},
        {1, 8, 24, {{1, 8}, {1, 4}, {1, 2}, {1, 1}}, "GL_RGBA"},
        {5, 3, 32, {{5, 3}, {2, 1}, {1, 1}}, "GL_RGBA8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        gl.clear();
        colourBits = c.bits;
        KVOpenGLTexture frame;
        frame.allocatePixels(c.w, c.h);
        // The image calls go to whatever texture is bound: uploadMipChain makes no bind of its
        // own, as the comparison of the full recording shows, so a caller has to bind the frame's
        // name first.
        renderer->uploadMipChain(&frame);
        Lines expected;
        for (std::size_t level = 0; level < c.levels.size(); ++level)
            expected.push_back("glTexImage2D(GL_TEXTURE_2D, " + std::to_string(level) + ", " + c.format + ", " +
                               std::to_string(c.levels[level].first) + ", " + std::to_string(c.levels[level].second) +
                               ", 0, GL_RGBA, GL_UNSIGNED_BYTE, data)");
        EXPECT_EQ(expected, gl.lines());
    }
    // Nothing for a null frame or a frame without pixels.
    gl.clear();
    renderer->uploadMipChain(nullptr);
    KVOpenGLTexture none;
    none.width = none.height = 4;
    renderer->uploadMipChain(&none);
    EXPECT_TRUE(gl.calls.empty());
    // A skipped frame keeps its size.
    EXPECT_EQ(4, none.width);
}

// The scan catches enabling, disabling and binding alike, since each of those lines names
// GL_TEXTURE_2D. An object alone is not enough to turn texturing on; the scene must hold a
// texture, as it does in PassOrder.
TEST_F(DrawingTest, SceneWithoutTexturesNeverEnablesTexturing)
{
    add(triangle(1));
    renderer->render();
    EXPECT_EQ(0, gl.count("glBindTexture"));
    for (const std::string& l : gl.lines())
        EXPECT_EQ(std::string::npos, l.find("GL_TEXTURE_2D")) << l;
}

// ---- display lists ------------------------------------------------------------------------------

namespace {

// An object whose geometry comes only from animations with the given frame counts (each frame a
// triangle), tagged like DrawingTest::triangle.
KVObject* animatedTriangle(int tag, std::initializer_list<int> frameCounts)
{
    KVObject* o = new KVObject("animated");
    for (int frames : frameCounts) {
        KVAnimatedMesh* anim = new KVAnimatedMesh;
        for (int f = 0; f < frames; ++f) {
            KVMesh* m = new KVMesh;
            m->allocate(3, false);
            // Positions are three floats a vertex, so index 3 is the x of vertex 1 and index 7 the
            // y of vertex 2. With the rest at zero this is the same triangle as the fixture's.
            m->positions[3] = 1;
            m->positions[7] = 1;
            // Frames are one unit of time apart, the first at 0, so there is a frame to draw from
            // the start.
            m->time = static_cast<float>(f);
            anim->frames.insert(m);
        }
        o->animations.insert(anim);
    }
    // The object starts on its first animation; building the display lists may move it on to
    // another, as DisplayListsAreNumberedInListOrder checks.
    o->animation = static_cast<KVAnimatedMesh*>(o->animations(0));
    scenetest::withOneFace(o);
    o->controller = new KVTransformController;
    o->controller->matrix.m[12] = static_cast<float>(tag);
    o->depthKey = 1.0f;
    return o;
}

}  // namespace

// The lists add up to six: one for a, two for b, whose two-frame animation gets none, and one each
// for c, the template and the background. Names are given in the order opaque objects, blended
// objects, templates, background, so adding an object early in that order shifts the names of
// those after it.
TEST_F(DrawingTest, DisplayListsAreNumberedInListOrder)
{
    KVObject* a = add(triangle(1));
    // b: three animations of 2, 1 and 1 frames: two lists, b left with the last one-frame animation.
    KVObject* b = add(animatedTriangle(2, {2, 1, 1}));
    KVObject* c = add(triangle(3, 5));                // blended
    KVObject* t = triangle(4);
    content().templates.insert(t);
    KVObject* background = triangle(5);
    content().background = background;

    // 10 lies inside the range of names the font will take, so the block of lists has to start
    // past it, at 256.
    gl.nextList = 10;
    renderer->buildGlObjects();

    // The font was built first (names 1 to 255), so GL hands out the lists' names after it.
    EXPECT_EQ(6, renderer->displayListCount);
    EXPECT_EQ(256u, renderer->firstDisplayList);
    EXPECT_EQ(gl.lines("glGenLists"), (Lines{"glGenLists(6) -> 256"}));
    EXPECT_EQ(gl.lines("glNewList"),
              (Lines{"glNewList(256, GL_COMPILE)", "glNewList(257, GL_COMPILE)", "glNewList(258, GL_COMPILE)",
                     "glNewList(259, GL_COMPILE)", "glNewList(260, GL_COMPILE)", "glNewList(261, GL_COMPILE)"}));
    EXPECT_EQ(256, a->displayList);
    // The one-frame animations of b have lists 257 and 258. b ends on animation 2, so displayList
    // and animationIndex refer to the same, last animation; if they disagreed, the list drawn
    // would not be that of the current mesh.
    EXPECT_EQ(258, b->displayList);
    EXPECT_EQ(2, b->animationIndex);
    EXPECT_EQ(259, c->displayList);
    EXPECT_EQ(260, t->displayList);
    EXPECT_EQ(261, background->displayList);
    // The font was built first, before the lists existed: it starts at name 1.
    EXPECT_EQ(1u, renderer->fontBase);
    EXPECT_EQ(gl.lines("wglUseFontBitmapsA"), (Lines{"wglUseFontBitmapsA(0xdc, 0, 255, 1) -> TRUE"}));
}

// The background is counted when names are reserved, which makes 2, yet only the opaque object is
// compiled, into 300. A displayList of -1 marks an object without a list, because its two-frame
// mesh changes over time and a list would freeze it.
TEST_F(DrawingTest, BackgroundWithAnimationsKeepsItsReservedNameButGetsNoList)
{
    KVObject* background = animatedTriangle(5, {2});
    content().background = background;
    add(triangle(1));
    gl.nextList = 300;  // past the font's names
    renderer->buildGlObjects();
    EXPECT_EQ(2, renderer->displayListCount);
    EXPECT_EQ(gl.lines("glNewList"), (Lines{"glNewList(300, GL_COMPILE)"}));
    EXPECT_EQ(-1, background->displayList);

    // Drawn with its face loop every frame.
    gl.clear();
    renderer->render();
    EXPECT_EQ(gl.lines("glCallList"), (Lines{"glCallList(300)"}));
    // One batch of three corners, from the background alone: the opaque object's vertices are
    // inside its list and are not recorded again when the list is called.
    EXPECT_EQ(1, gl.count("glBegin"));
    EXPECT_EQ(3, gl.count("glVertex3fv"));
}

// With the recorder refusing to hand out list names, firstDisplayList is 0 and nothing is
// compiled. Rendering then draws the two objects directly: two batches and 2 x 3 = 6 vertices.
TEST_F(DrawingTest, WithoutDisplayListsEveryObjectUsesItsFaceLoop)
{
    add(triangle(1));
    add(triangle(2));
    gl.failGenLists = true;
    renderer->buildGlObjects();
    EXPECT_EQ(0u, renderer->firstDisplayList);
    EXPECT_EQ(0, gl.count("glNewList"));
    gl.clear();
    renderer->render();
    EXPECT_EQ(0, gl.count("glCallList"));
    EXPECT_EQ(2, gl.count("glBegin"));
    EXPECT_EQ(6, gl.count("glVertex3fv"));
}

// fontBase holds a list name only when the font call succeeds; otherwise it is 0, which means no
// font. The font is freed before each build, so a base left by the case before cannot be taken for
// a new one.
TEST_F(DrawingTest, FontFollowsTheFontCallsResult)
{
    struct Case {
        GlBool result;
        unsigned fontBase;
    } cases[] = {{1, 1}, {0, 0}};
    for (const Case& c : cases) {
        gl.fontResult = c.result;
        renderer->freeFont();
        renderer->buildFont();
        EXPECT_EQ(c.fontBase, renderer->fontBase) << c.result;
    }
    // No current DC: no font.
    gl.fontResult = 1;
    renderer->freeFont();
    gl.currentDc = nullptr;
    gl.clear();
    renderer->buildFont();
    EXPECT_EQ(0u, renderer->fontBase);
    // The font call is not even tried without a device context, although the recorder is set to
    // let it succeed.
    EXPECT_EQ(0, gl.count("wglUseFontBitmapsA"));
}

// A non-zero firstDisplayList tells buildFont that lists exist and makes it ask glIsList before it
// takes a name. Name 1 is reported free at the first question, so the font starts there after a
// single call.
TEST_F(DrawingTest, FontAfterDisplayListsSkipsNamesInUse)
{
    renderer->firstDisplayList = 1;
    gl.isListResult = GL_FALSE;
    renderer->buildFont();
    EXPECT_EQ(1u, renderer->fontBase);
    EXPECT_EQ(gl.lines("glIsList"), (Lines{"glIsList(1) -> GL_FALSE"}));
    // A driver that calls every name a list: the search ends, without a font.
    renderer->freeFont();
    gl.isListResult = GL_TRUE;
    gl.clear();
    renderer->buildFont();
    EXPECT_EQ(0u, renderer->fontBase);
    EXPECT_EQ(0, gl.count("wglUseFontBitmapsA"));
    // No list was generated under this name, so the field goes back to 0 before the renderer is
    // torn down.
    renderer->firstDisplayList = 0;
}

// ---- the render stage ---------------------------------------------------------------------------

TEST_F(DrawingTest, EmptyFrame)
{
    // systemGl chooses between the two swap functions; the rest of the frame is the same. An empty
    // world still clears, balances its matrix push with a pop and swaps, and leaves boundTexture
    // at -1, the value for no texture.
    struct Case {
        int systemGl;
        const char* swap;
    } cases[] = {{1, "SwapBuffers(0xdc)"}, {0, "wglSwapBuffers(0xdc)"}};
    for (const Case& c : cases) {
        gl.clear();
        systemGl = c.systemGl;
        renderer->render();
        EXPECT_EQ(gl.lines(), (Lines{
                                  "glClear(GL_COLOR_BUFFER_BIT|GL_DEPTH_BUFFER_BIT)",
                                  "glGetError() -> GL_NO_ERROR",
                                  "glPushMatrix()",
                                  "glPopMatrix()",
                                  "wglGetCurrentDC()",
                                  c.swap,
                              }));
        EXPECT_EQ(0, renderer->triangles);
        EXPECT_EQ(-1, renderer->boundTexture);
    }
}

// The view transform undoes the camera's placement: for a camera moved by (1, 2, 3) the matrix
// loaded translates by (-1, -2, -3). OpenGL matrices are column-major, so the translation sits in
// elements 12 to 14.
TEST_F(DrawingTest, CameraMatrixIsTheInverseOfTheCameraController)
{
    KVCamera* camera = new KVCamera("camera");
    camera->controller = new KVTransformController;
    camera->controller->matrix.m[12] = 1;
    camera->controller->matrix.m[13] = 2;
    camera->controller->matrix.m[14] = 3;
    content().addNode(camera, nullptr);
    content().camera = camera;
    renderer->render();
    EXPECT_EQ(gl.lines("glLoadMatrixf"), (Lines{"glLoadMatrixf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1})"}));
}

// The alpha-tested and blended lists are walked from the last entry to the first: 12 before 11, 22
// before 21. For blended objects this means far before near, which blending needs because each one
// mixes with what is already in the frame buffer. The opaque list is walked forwards, skipping the
// object whose depth key is 0.
TEST_F(DrawingTest, PassOrder)
{
    // No object uses this texture. It is here because the stage turns texturing on only for a
    // scene that has a texture, and the trace is to show where it goes off.
    sceneTexture(1, 1);
    KVObject* background = triangle(9);
    content().background = background;
    add(triangle(1));
    add(triangle(2));
    add(triangle(3))->depthKey = 0.0f;   // culled
    add(triangle(4))->depthKey = 0.5f;   // drawn
    add(triangle(11, KVObject::kAlphaTested));
    add(triangle(12, KVObject::kAlphaTested));
    add(triangle(21, 5));  // blended, ascending depth order: 21 is nearer than 22
    add(triangle(22, 5));
    renderer->render();

    // The background is drawn with the depth test off, which in OpenGL also stops depth writes, so
    // it cannot hide anything drawn later. Blended objects are tested against depth but do not
    // write it, so one of them cannot block another. Depth writes must be back on before the next
    // frame, since glClear leaves the depth buffer alone while the mask is off.
    EXPECT_EQ(trace({"glEnable", "glDisable", "glAlphaFunc", "glBlendFunc", "glDepthMask", "glLight"}),
              (Lines{
                  "glEnable(GL_TEXTURE_2D)",
                  "glDisable(GL_DEPTH_TEST)",
                  "object9",
                  "glDisable(GL_TEXTURE_2D)",  // no object has a texture: off once, and it stays off
                  "glEnable(GL_DEPTH_TEST)",
                  "object1",
                  "object2",
                  "object4",
                  "glEnable(GL_ALPHA_TEST)",
                  "glAlphaFunc(GL_GREATER, 0.5)",
                  "object12",
                  "object11",
                  "glDisable(GL_ALPHA_TEST)",
                  "glEnable(GL_BLEND)",
                  "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)",
                  "glDepthMask(GL_FALSE)",
                  "object22",
                  "object21",
                  "glDepthMask(GL_TRUE)",
                  "glDisable(GL_BLEND)",
                  "glDisable(GL_TEXTURE_2D)",
              }));
    EXPECT_EQ(8, renderer->triangles);  // the background and seven drawn objects, one face each
    EXPECT_EQ(gl.lines().back(), "SwapBuffers(0xdc)");
}

TEST_F(DrawingTest, ObjectsDrawnWithTheirListsAndTheirBoundTexture)
{
    KVOpenGLTexture* tex = sceneTexture(2, 2);
    KVObject* a = add(triangle(1));
    KVObject* b = add(triangle(2));
    a->textures.insert(tex);
    b->textures.insert(tex);
    KVMaterial* shared = new KVMaterial;
    a->material = shared;
    b->material = shared;
    renderer->setupGlState();
    renderer->buildGlObjects();
    // The lists hold the faces only: the material is applied before the call, so no list relies
    // on what was applied before it and none replays a material that is in force.
    ASSERT_EQ(2u, gl.lists.size());
    for (const auto& list : gl.lists)
        for (const GlRecorder::Call& c : list.second)
            EXPECT_EQ(std::string::npos, c.name.find("glMaterial")) << c.line;

    // The texture is bound and the material applied before the first list call; the second list
    // finds both in force. (The content orders the opaque list by texture at the start.)
    Lines expected;
    // The expectation follows the content's own order and not the order of adding. An object's
    // name, such as object1, is the same text that trace makes from its matrix, so the two can be
    // compared directly.
    for (std::size_t i = 0; i < content().opaqueObjects.entries(); ++i) {
        KVObject* o = static_cast<KVObject*>(content().opaqueObjects(i));
        expected.push_back(o->name.c_str());
        if (i == 0) {
            expected.push_back("glBindTexture(GL_TEXTURE_2D, 1)");
            expected.push_back("glMaterialf(GL_FRONT, GL_SHININESS, 0)");
        }
        expected.push_back("glCallList(" + std::to_string(o->displayList) + ")");
    }
    // The second frame must look like the first: what is bound and applied is remembered only
    // within a frame, so the first object drawn sends its texture and material again.
    for (int frame = 0; frame < 2; ++frame) {
        gl.clear();
        renderer->render();
        // trace matches prefixes, so the open bracket in "glMaterialf(" keeps the glMaterialfv
        // lines out and leaves one line for each material applied.
        EXPECT_EQ(trace({"glBindTexture", "glCallList", "glMaterialf("}), expected) << "frame " << frame;
        EXPECT_EQ(0, gl.count("glBegin"));
    }
    b->material = nullptr;  // a's to free
}

// After a display list the memories forget what the list changed, and only that: a list that
// bound another texture leaves the bind memory unknown, so the next object binds its own again
// (GL has the list's texture bound); a list whose last bind is the texture bound before it, or
// that binds nothing, leaves the memory true; a list that switched texturing off has the next
// textured object switch it on. The material is applied before a list, never inside it, so it is
// the object's own after the list, also for an object drawn with its face loop.
TEST_F(DrawingTest, AfterADisplayListTheMemoriesForgetOnlyWhatTheListChanged)
{
    KVOpenGLTexture* a = sceneTexture(1, 1);
    KVOpenGLTexture* b = sceneTexture(1, 1);
    renderer->uploadTextures();  // a: name 1, b: name 2
    KVMaterial* shared = new KVMaterial;
    // Replaces an object's faces by one face for each index, on the same three corners. An index
    // counts into the object's own texture list, so 5 with a single texture finds none and gives
    // the name -1.
    auto faces = [](KVObject* o, const std::vector<int>& textureIndices) {
        o->faces->clearAndDestroy();
        for (int index : textureIndices) {
            KVFace* f = new KVFace;
            f->vertexA = 0, f->vertexB = 1, f->vertexC = 2;
            f->textureIndex = index;
            o->faces->insert(f);
        }
    };
    struct Drawn {
        std::vector<int> faces;             // the texture index of each face
        std::vector<KVOpenGLTexture*> textures;
        bool animated;                      // drawn with its face loop
    };
    const Drawn drawn[] = {
        {{0}, {a}, false},           // 1: binds a before its list
        {{0}, {a}, false},           // 2: a and the material are in force
        {{0, 1}, {a, b}, false},     // 3: its list binds b
        {{0}, {a}, false},           // 4: must bind a again
        {{0, 1, 0}, {a, b}, false},  // 5: its list binds b, then a again
        {{0}, {a}, false},           // 6: a is in force
        {{0}, {a}, true},            // 7: a face loop after a list: nothing to apply
        {{0, 5}, {a}, false},        // 8: its list switches texturing off
        {{0}, {a}, false},           // 9: switches it on again
    };
    std::vector<KVObject*> objects;
    for (std::size_t i = 0; i < std::size(drawn); ++i) {
        const int tag = static_cast<int>(i) + 1;
        // A two-frame animation gets no display list, so object 7 goes through its face loop while
        // the others are called as lists.
        KVObject* o = add(drawn[i].animated ? animatedTriangle(tag, {2}) : triangle(tag));
        faces(o, drawn[i].faces);
        for (KVOpenGLTexture* t : drawn[i].textures)
            o->textures.insert(t);
        o->material = shared;
        objects.push_back(o);
    }
    // A list captures the faces and their textures as they are when it is compiled, so the objects
    // have to be finished first.
    renderer->buildDisplayLists();
    for (const auto& list : gl.lists)
        for (const GlRecorder::Call& c : list.second)
            EXPECT_EQ(std::string::npos, c.name.find("glMaterial")) << c.line;

    // The trace comes from executed(), which puts a list's own calls where the list is called. The
    // lists of objects 3 and 5 enable texturing before they bind, although it is on already.
    // Object 5's list binds 2 and then 1, the name in force before it, so object 6 binds nothing.
    // Object 8's list makes no bind, so object 9 needs the enable alone. The shared material
    // appears once, at object 1.
    const Lines expected = {
        "glEnable(GL_TEXTURE_2D)",
        "object1", "glBindTexture(GL_TEXTURE_2D, 1)", "glMaterialf(GL_FRONT, GL_SHININESS, 0)",
        "object2",
        "object3", "glEnable(GL_TEXTURE_2D)", "glBindTexture(GL_TEXTURE_2D, 2)",  // in the list
        "object4", "glBindTexture(GL_TEXTURE_2D, 1)",
        "object5", "glEnable(GL_TEXTURE_2D)", "glBindTexture(GL_TEXTURE_2D, 2)", "glBindTexture(GL_TEXTURE_2D, 1)",
        "object6",
        "object7",
        "object8", "glDisable(GL_TEXTURE_2D)",  // in the list
        "object9", "glEnable(GL_TEXTURE_2D)",
        "glDisable(GL_TEXTURE_2D)",
    };
    for (int frame = 0; frame < 2; ++frame) {
        gl.clear();
        renderer->render();
        EXPECT_EQ(trace({"glEnable(GL_TEXTURE_2D)", "glDisable(GL_TEXTURE_2D)", "glBindTexture", "glMaterialf("},
                        gl.executed()),
                  expected)
            << "frame " << frame;
    }
    for (std::size_t i = 1; i < objects.size(); ++i)
        objects[i]->material = nullptr;  // the first frees it
}

// One material takes five calls: ambient, diffuse, specular and emission as vectors and the
// shininess as a number. count matches the whole function name, unlike trace, so the 1 does not
// include the glMaterialfv calls. The same counts in both frames show that the memory of the
// applied material does not outlast a frame, even when a single object is drawn.
TEST_F(DrawingTest, MaterialsAreAppliedAgainInEachFrame)
{
    KVObject* a = add(triangle(1));
    a->material = new KVMaterial;
    for (int frame = 0; frame < 2; ++frame) {
        gl.clear();
        renderer->render();
        EXPECT_EQ(4, gl.count("glMaterialfv")) << frame;
        EXPECT_EQ(1, gl.count("glMaterialf")) << frame;
    }
}

// A texture name of -1 (an animated texture before its first frame, a texture index beyond the
// object's textures, an object without textures) turns texturing off, so the object is drawn
// untextured rather than with what another object bound; the next textured object turns it on.
// The same through face loops and through display lists.
TEST_F(DrawingTest, TextureNamesOfMinusOneDrawWithTexturingOff)
{
    KVOpenGLTexture* t = sceneTexture(1, 1);
    KVOpenGLAnimatedTexture* late = new KVOpenGLAnimatedTexture;  // first frame at 5 s
    KVOpenGLTexture* frame = new KVOpenGLTexture;
    frame->allocatePixels(1, 1);
    // The first frame is due at 5 while the scene is at time 0, so the animated texture has no
    // current frame and its name is -1, although the frame itself has been uploaded.
    frame->sortKey = 5.0f;
    late->frames.insert(frame);
    late->frameDuration = 1.0f;
    renderer->scene.textures.insert(late);
    renderer->uploadTextures();  // t: name 1, the late frame: name 2

    KVObject* objects[6];
    for (int i = 0; i < 6; ++i)
        objects[i] = add(triangle(i + 1));
    objects[0]->textures.insert(t);
    objects[1]->textures.insert(late);
    objects[2]->textures.insert(t);
    objects[3]->textures.insert(t);  // its second face asks for texture 3 of 1
    KVFace* beyond = new KVFace;
    beyond->vertexA = 0, beyond->vertexB = 1, beyond->vertexC = 2;
    beyond->textureIndex = 3;
    objects[3]->faces->insert(beyond);
    objects[4]->textures.insert(t);
    // objects[5] has no texture

    const Lines expected = {
        "glEnable(GL_TEXTURE_2D)",
        "object1", "glBindTexture(GL_TEXTURE_2D, 1)",
        "object2", "glDisable(GL_TEXTURE_2D)",
        "object3", "glEnable(GL_TEXTURE_2D)",
        "object4", "glDisable(GL_TEXTURE_2D)",  // before its second face
        "object5", "glEnable(GL_TEXTURE_2D)",
        "object6", "glDisable(GL_TEXTURE_2D)",
        "glDisable(GL_TEXTURE_2D)",  // the end of the stage
    };
    // Texture 1 is bound once for the whole frame: switching texturing off and on leaves the
    // binding as it was, so later objects need only the enable. The last two disables are object
    // 6's own and the closing one of the stage, which is sent even when texturing is off already.
    const Lines keep = {"glEnable(GL_TEXTURE_2D)", "glDisable(GL_TEXTURE_2D)", "glBindTexture"};
    // Face loops come first because no lists exist until buildDisplayLists has run; the same world
    // then has to give the same executed calls through its lists.
    for (bool lists : {false, true}) {
        SCOPED_TRACE(lists ? "display lists" : "face loops");
        if (lists)
            renderer->buildDisplayLists();
        ASSERT_EQ(lists, renderer->firstDisplayList != 0);
        gl.clear();
        renderer->render();
        EXPECT_EQ(trace(keep, gl.executed()), expected);
        // Seven batches for six objects: object 4 needs a second one, because texturing cannot be
        // switched between glBegin and glEnd. With lists the batches were recorded while
        // compiling, before the clear, so none are counted here.
        EXPECT_EQ(lists ? 0 : 7, gl.count("glBegin"));
    }
}

// There must be no bind at all, not even one of the name -1: the first face leads to an animated
// texture without a current frame, the second to an index past the object's list. The ordinary
// texture is in the scene but on no object.
TEST_F(DrawingTest, TextureNamesOfMinusOneAreNeverBound)
{
    sceneTexture(1, 1);
    KVObject* a = add(triangle(1));
    // An animated texture whose first frame starts at 5 s: no frame at time 0.
    KVOpenGLAnimatedTexture* late = new KVOpenGLAnimatedTexture;
    KVOpenGLTexture* frame = new KVOpenGLTexture;
    frame->sortKey = 5.0f;
    late->frames.insert(frame);
    late->frameDuration = 1.0f;
    renderer->scene.textures.insert(late);
    a->textures.insert(late);
    // Faces that ask for texture 3 of an object with one texture.
    KVFace* f = new KVFace;
    f->vertexA = 0, f->vertexB = 1, f->vertexC = 2;
    f->textureIndex = 3;
    a->faces->insert(f);
    renderer->render();
    EXPECT_EQ(0, gl.count("glBindTexture")) << gl.text();
}

TEST_F(DrawingTest, FaceLoop)
{
    // Takes name 1, so that the object's textures get names 2 and 3 and differ from their indices
    // 0 and 1.
    sceneTexture(1, 1);
    KVOpenGLTexture* t0 = sceneTexture(1, 1);
    KVOpenGLTexture* t1 = sceneTexture(1, 1);
    renderer->uploadTextures();  // names 1, 2, 3
    // This object is drawn directly and not added to the content, so the test owns it and deletes
    // it at the end.
    KVObject* o = triangle(1);
    o->textures.insert(t0);
    o->textures.insert(t1);
    o->normalCount = 1;
    o->normals = new float[3]{0, 0, 1};
    o->texCoordCount = 1;
    o->texCoords = new float[2]{0.5f, 0.25f};
    // Three bytes a vertex: colour index 1 on the last face picks bytes 3 to 5, which are 40, 50
    // and 60.
    o->mesh->colours = new unsigned char[9]{10, 20, 30, 40, 50, 60, 70, 80, 90};
    o->evaluateMesh(0.0f);
    // Faces: texture 1; a face with a missing corner (texture 1); a null face; texture 0 with
    // normal, texture coordinate and colour on the first corner only.
    o->faces->clearAndDestroy();
    KVFace* f1 = new KVFace;
    f1->vertexA = 0, f1->vertexB = 1, f1->vertexC = 2;
    f1->textureIndex = 1;
    KVFace* missing = new KVFace;
    missing->vertexA = 0, missing->vertexB = -1, missing->vertexC = 2;
    missing->textureIndex = 1;
    KVFace* f0 = new KVFace;
    f0->vertexA = 2, f0->vertexB = 1, f0->vertexC = 0;
    f0->normalA = 0;
    f0->texCoordA = 0;
    f0->colourA = 1;
    o->faces->insert(f1);
    o->faces->insert(missing);
    o->faces->insert(nullptr);
    o->faces->insert(f0);

    gl.clear();
    renderer->boundTexture = 2;  // texture 0 of the object, as the pass would have bound it
    renderer->texturing = 1;     // and texturing on
    renderer->drawObject(o);
    // drawObject opens a batch before it looks at the first face. A texture cannot be bound
    // between glBegin and glEnd, so the change from name 2 to 3 ends that batch while it is still
    // empty, binds, and opens the next; the change back to 2 does the same. The incomplete face
    // and the null face add no vertices, and the last face's corners come in its own order 2, 1,
    // 0.
    EXPECT_EQ(gl.lines(), (Lines{
                              "glBegin(GL_TRIANGLES)",
                              "glEnd()",
                              "glBindTexture(GL_TEXTURE_2D, 3)",
                              "glGetError() -> GL_NO_ERROR",
                              "glBegin(GL_TRIANGLES)",
                              "glVertex3fv({0, 0, 0})",
                              "glVertex3fv({1, 0, 0})",
                              "glVertex3fv({0, 1, 0})",
                              "glEnd()",
                              "glBindTexture(GL_TEXTURE_2D, 2)",
                              "glGetError() -> GL_NO_ERROR",
                              "glBegin(GL_TRIANGLES)",
                              "glNormal3fv({0, 0, 1})",
                              "glTexCoord2fv({0.5, 0.25})",
                              "glColor3ubv({40, 50, 60})",
                              "glVertex3fv({0, 1, 0})",
                              "glVertex3fv({1, 0, 0})",
                              "glVertex3fv({0, 0, 0})",
                              "glEnd()",
                          }))
        << gl.text();
    delete o;
}

// ---- lights and materials -----------------------------------------------------------------------

TEST_F(DrawingTest, LightsArePlacedInTheirNodesFrameEachFrame)
{
    // The kinds differ in what they send: the point light (0) and the spot (2) give a position
    // with w = 1, the directional light (1) a direction with w = 0, and the spot also its axis
    // along -z. OpenGL transforms these by the modelview matrix in force at the call, so they are
    // sent inside the node's matrix push and must be sent again when the view changes.
    KVLight* point = light(0, 1, 0, 0);
    KVLight* directional = light(1, 0, 1, 0);
    KVLight* spot = light(2, 0, 0, 1);
    spot->colour.addKey(Point(0, 0, 1), 0.0f);  // an animated colour is set again every frame
    point->controller = new KVTransformController;
    point->controller->matrix.m[12] = 7;
    renderer->setupGlState();
    gl.clear();
    renderer->placeLights();
    // Only the light with a controller multiplies a matrix in; the others are placed in the frame
    // already current. The fixed colours were sent by setup and are not repeated, while the keyed
    // colour of the third light follows after its matrix is popped, since colours are not
    // transformed.
    EXPECT_EQ(gl.lines(), (Lines{
                              "glPushMatrix()",
                              "glMultMatrixf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1})",
                              "glLightfv(GL_LIGHT0, GL_POSITION, {0, 0, 0, 1})",
                              "glPopMatrix()",
                              "glPushMatrix()",
                              "glLightfv(GL_LIGHT1, GL_POSITION, {0, 0, 1, 0})",
                              "glPopMatrix()",
                              "glPushMatrix()",
                              "glLightfv(GL_LIGHT2, GL_SPOT_DIRECTION, {0, 0, -1})",
                              "glLightfv(GL_LIGHT2, GL_POSITION, {0, 0, 0, 1})",
                              "glPopMatrix()",
                              "glLightfv(GL_LIGHT2, GL_AMBIENT, {0, 0, 1, 1})",
                              "glLightfv(GL_LIGHT2, GL_DIFFUSE, {0, 0, 1, 1})",
                              "glLightfv(GL_LIGHT2, GL_SPECULAR, {0, 0, 1, 1})",
                          }));
    EXPECT_EQ(GL_LIGHT0 + 1, directional->glLight);
}

TEST_F(DrawingTest, MaterialState)
{
    KVMaterial oneSided;
    oneSided.ambient = Point(0.1f, 0.2f, 0.3f);
    oneSided.diffuse = Point(0.4f, 0.5f, 0.6f);
    oneSided.specular = Point(0.7f, 0.8f, 0.9f);
    oneSided.emission = Point(1, 0, 0.5f);
    oneSided.shininess = 12;
    // Apart from twoSided this keeps the material's defaults, which match OpenGL's own: ambient
    // 0.2, diffuse 0.8, and 0 for specular, emission and shininess.
    KVMaterial twoSided;
    twoSided.twoSided = 1;

    KVMaterial twin = twoSided;  // another object of the same values
    KVMaterial oneSidedTwin = twoSided;
    oneSidedTwin.twoSided = 0;   // the same colours for the front faces only

    // The memory compares values as well as addresses. Of the seven calls three send anything,
    // five lines each: the first with oneSided, the first with twoSided and the one with
    // oneSidedTwin. The last differs from twoSided only in the faces it covers, but the face is an
    // argument of each GL call, so the whole material is sent again.
    renderer->applyMaterial(&oneSided);
    renderer->applyMaterial(&oneSided);  // the same object: nothing
    renderer->applyMaterial(nullptr);    // null: nothing
    renderer->applyMaterial(&twoSided);
    renderer->applyMaterial(&twin);      // the same values: nothing
    // The pointer moves on to the twin although nothing was sent, so it names the material most
    // recently asked for and not the one whose values were last passed to GL.
    EXPECT_EQ(&twin, renderer->currentMaterial);
    renderer->applyMaterial(&twoSided);
    renderer->applyMaterial(&oneSidedTwin);
    EXPECT_EQ(gl.lines(), (Lines{
                              "glMaterialfv(GL_FRONT, GL_AMBIENT, {0.1, 0.2, 0.3, 1})",
                              "glMaterialfv(GL_FRONT, GL_DIFFUSE, {0.4, 0.5, 0.6, 1})",
                              "glMaterialfv(GL_FRONT, GL_SPECULAR, {0.7, 0.8, 0.9, 1})",
                              "glMaterialfv(GL_FRONT, GL_EMISSION, {1, 0, 0.5, 1})",
                              "glMaterialf(GL_FRONT, GL_SHININESS, 12)",
                              "glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, {0.2, 0.2, 0.2, 1})",
                              "glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, {0.8, 0.8, 0.8, 1})",
                              "glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, {0, 0, 0, 1})",
                              "glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, {0, 0, 0, 1})",
                              "glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0)",
                              "glMaterialfv(GL_FRONT, GL_AMBIENT, {0.2, 0.2, 0.2, 1})",
                              "glMaterialfv(GL_FRONT, GL_DIFFUSE, {0.8, 0.8, 0.8, 1})",
                              "glMaterialfv(GL_FRONT, GL_SPECULAR, {0, 0, 0, 1})",
                              "glMaterialfv(GL_FRONT, GL_EMISSION, {0, 0, 0, 1})",
                              "glMaterialf(GL_FRONT, GL_SHININESS, 0)",
                          }));
    EXPECT_EQ(&oneSidedTwin, renderer->currentMaterial);
    // Freeing the scene's GL objects forgets the material, so a new one at the same address is
    // applied.
    renderer->freeGlObjects();
    EXPECT_EQ(nullptr, renderer->currentMaterial);
}

// The light makes setup turn lighting on, so an unlit object has something to switch off and put
// back. Each object restores what it changed, so the next one can count on culling and lighting
// being on, and an object that needs neither change sends no switch.
TEST_F(DrawingTest, UnlitAndTwoSidedObjectsSwitchStateAroundTheirFaces)
{
    light(0, 1, 1, 1);
    renderer->setupGlState();
    struct Case {
        int lit, twoSided;
        Lines before, after;
    } cases[] = {
        {1, 0, {}, {}},
        {0, 0, {"glDisable(GL_LIGHTING)"}, {"glEnable(GL_LIGHTING)"}},
        {1, 1, {"glDisable(GL_CULL_FACE)"}, {"glEnable(GL_CULL_FACE)"}},
        {0, 1, {"glDisable(GL_CULL_FACE)", "glDisable(GL_LIGHTING)"}, {"glEnable(GL_CULL_FACE)", "glEnable(GL_LIGHTING)"}},
    };
    for (const Case& c : cases) {
        KVObject* o = triangle(1);
        o->lit = c.lit;
        o->twoSided = c.twoSided;
        gl.clear();
        renderer->drawObject(o);
        // Culling goes off before lighting and also comes back first, so for the unlit two-sided
        // case the lines after the faces are not a mirror image of those before.
        Lines expected = c.before;
        // White is expected in each case, lit or unlit. The object in FaceLoop, whose mesh carries
        // colours, has no such line.
        expected.push_back("glColor3f(1, 1, 1)");
        expected.push_back("glBegin(GL_TRIANGLES)");
        expected.push_back("glVertex3fv({0, 0, 0})");
        expected.push_back("glVertex3fv({1, 0, 0})");
        expected.push_back("glVertex3fv({0, 1, 0})");
        expected.push_back("glEnd()");
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(expected, gl.lines()) << "lit " << c.lit << " twoSided " << c.twoSided;
        delete o;
    }
}

// ---- overlay ------------------------------------------------------------------------------------

TEST_F(DrawingTest, OverlayDrawsTheStatisticsOnOneLine)
{
    // The font comes first, since without one the text calls checked here would be absent; the
    // clear below then drops the calls that built it.
    renderer->buildFont();
    renderer->showStatistics = 1;
    renderer->width = 640;
    renderer->height = 480;
    gl.clear();
    renderer->drawOverlay();
    const Lines lines = gl.lines();
    // 3 lines to save the projection, 1 for glOrtho, 4 to place the text, 4 to draw it and 3 to
    // restore make 15. The size is asserted first because the checks that follow index into the
    // lines.
    ASSERT_EQ(lines.size(), 15u) << gl.text();
    ASSERT_NE(nullptr, gl.last("glOrtho"));
    // One unit is one pixel with the origin at the lower left, so text placed at (20, 60) starts
    // 60 pixels above the bottom edge.
    EXPECT_EQ(gl.last("glOrtho")->numbers, (std::vector<double>{0, 640, 0, 480, -1, 1}));
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3),
              (Lines{"glMatrixMode(GL_PROJECTION)", "glPushMatrix()", "glLoadIdentity()"}));
    EXPECT_EQ(Lines(lines.begin() + 4, lines.begin() + 8), (Lines{
                                                           "glMatrixMode(GL_MODELVIEW)",
                                                           "glLoadIdentity()",
                                                           "glColor3f(1, 1, 1)",
                                                           "glRasterPos2i(20, 60)",
                                                       }));
    // The list base is global GL state, and saving it keeps the text from changing what a later
    // glCallLists would use. The base is added to each character code to find the glyph's list:
    // with base 1, the letter A, code 65, calls list 66, and a newline, code 10, calls list 11.
    EXPECT_EQ(lines[8], "glPushAttrib(GL_LIST_BIT)");
    EXPECT_EQ(lines[9], "glListBase(1)");
    EXPECT_EQ(0u, lines[10].find("glCallLists(")) << lines[10];
    EXPECT_NE(std::string::npos, lines[10].find("triangles\n(ms)")) << "the newline is a glyph like any other";
    EXPECT_EQ(lines[11], "glPopAttrib()");
    // Only the projection was pushed, so only it is popped; the modelview matrix is left at
    // identity. The mode ends on modelview, so matrix calls made afterwards do not alter the
    // projection by accident.
    EXPECT_EQ(Lines(lines.begin() + 12, lines.end()),
              (Lines{"glMatrixMode(GL_PROJECTION)", "glPopMatrix()", "glMatrixMode(GL_MODELVIEW)"}));

    // Nothing when hidden, without a view size, or (text only) without a font.
    struct Case {
        int show, w, h;
    } quiet[] = {{0, 640, 480}, {1, 0, 480}, {1, 640, 0}};
    // The font still exists in these cases, so the silence comes from the flag or the zero side
    // alone, checked before the first matrix call.
    for (const Case& c : quiet) {
        renderer->showStatistics = c.show;
        renderer->width = c.w;
        renderer->height = c.h;
        gl.clear();
        renderer->drawOverlay();
        EXPECT_TRUE(gl.calls.empty());
    }
    // drawText has its own check for the font: with a base of 0 it must not call lists, whose
    // names would then be the bare character codes.
    renderer->freeFont();
    gl.clear();
    renderer->drawText("abc");
    EXPECT_TRUE(gl.calls.empty());
}

// SceneRenderer: the renderer. It owns the current world (an embedded KVScene whose
// KVWorker is the scene content), reads it from a scene file, keeps the scene clock (pause,
// screenshot series, looping), runs the three timed stages of a frame (transform, render,
// collide), cycles cameras, sets the projection and the fog, draws the scene with OpenGL through
// the function table, writes screenshots, and carries the game flags that flocks and rockets
// raise and the scene director consumes. It hosts its scene's content (SceneHost): the game
// objects of the world reach it through their world, never through a global. SceneDirector derives
// from it.
//
// Where the members are defined:
//   SceneRendererCore.cpp  constructor, destructor, what the world's game objects ask
//                          of their host (SceneHost)
//   SceneRenderer.cpp      StageTimer, start, releaseScene, readScene, drawFrame, resize,
//                          currentTime, toggleClock, togglePause, applyFog, previousCamera,
//                          nextCamera, setProjection, updateProjection, drawStatistics
//   SceneDrawing.cpp       setupGlState ... drawOverlay (GL state, textures, display lists, font,
//                          lights, materials, the render stage and its passes, drawObject)
//   Screenshots.cpp        beginSnapshots, endSnapshots, writeSnapshot and the image writers
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/scene/KVScene.h"
#include "engine/scene/SceneHost.h"
#include "kit/KitErrors.h"
#include "kit/KitString.h"

class KVLight;
class KVMaterial;
class KVObject;
class KVOpenGLTexture;
class KVTransformController;
struct jpeg_common_struct;

// A stopwatch on the performance counter. The counter frequency is read once per process, by the
// first timer constructed.
struct StageTimer {
    std::int64_t start = 0;  // counter value of the last start
    float last = 0.0f;       // seconds measured by the last stop

    StageTimer();
    // start = counter now.
    void begin();
    // last = (counter now - start) / frequency, or 0 when the frequency is 0.
    void stop();

    static std::int64_t frequency;  // 0 until read
};

class SceneRenderer : public SceneHost {
public:
    // ---- fields, in declared order ----
    StageTimer clock;  // start: counter value at scene time 0 (less the pause offset)
    StageTimer renderTimer;
    StageTimer transformTimer;
    StageTimer collideTimer;
    KitString scenePath;  // path last given to readScene
    std::int32_t lightingOn = 0;
    KVScene scene;                          // the current world; scene.worker is the content
    std::int32_t boundTexture = -1;         // GL texture bound last; -1 unknown
    KVMaterial* currentMaterial = nullptr;  // material applied last
    // What the material applied last gave GL (valid while currentMaterial is set): a material of
    // the same values is in force already.
    struct MaterialValues {
        std::uint32_t face = 0;
        float values[17] = {};  // ambient, diffuse, specular, emission (each r, g, b, 1), shininess
    };
    MaterialValues appliedMaterial;
    std::int32_t texturing = -1;  // GL_TEXTURE_2D as switched last: 1 on, 0 off, -1 unknown
    // Forgets which texture, material and texturing switch were applied last: GL's state may
    // differ from them.
    void forgetDrawState() {
        boundTexture = -1;
        currentMaterial = nullptr;
        texturing = -1;
    }
    // What calling a display list does to the draw state, noted when it was compiled: the texture
    // it bound last and the texturing switch it left (-1 for each: the list did not touch it).
    struct ListEffect {
        std::int32_t boundTexture = -1;
        std::int32_t texturing = -1;
        std::uint64_t binds = 0;  // textures the list binds (counted in frameTally at every call)
    };
    std::vector<ListEffect> listEffects;  // per display list, from firstDisplayList on
    std::uint32_t firstDisplayList = 0;
    std::int32_t displayListCount = 0;
    float aspect = 1.0f;
    std::int32_t width = 0;
    std::int32_t height = 0;
    unsigned char* snapshotBuffer = nullptr;  // width x height x 3 while screenshots are taken
    KitString snapshotFolder;
    std::int32_t snapshotCounter = 0;
    float sceneTime = 0.0f;
    float pauseOffset = 0.0f;
    std::int32_t paused = 0;
    std::int32_t snapshotFormat = 0;  // 0 JPEG, 1 TGA
    std::int32_t triangles = 0;
    std::int32_t looping = 0;
    std::int32_t won = 0;
    std::int32_t timedOut = 0;
    std::int32_t exploded = 0;
    std::int32_t showStatistics = 0;
    float explosionDistance = 0.0f;
    std::uint32_t fontBase = 0;
    // Why the last world refused was refused: its reason and a line that says what (what()). Set
    // where a world is refused: its read (readScene, SceneDirector::loadSceneFromStream), its start,
    // a frame (SceneDirector::frame, slow frames too); kept until the next refusal.
    std::optional<Refusal> lastRefusal;

    // A frame that has run for longer than this stops drawing and testing hits as soon as input
    // waits (InputSource::inputWaiting): what is left of it is left out, and so is its swap, so
    // that the program answers the input (a key or a click closes the screen saver) without waiting
    // for the end of a slow frame.
    static constexpr float kLateFrameSeconds = 0.25f;
    // True once the frame being drawn (drawFrame) is late while input waits (looked at every
    // kInputCheckInterval calls, so that the clock is read rarely); never outside drawFrame.
    bool frameCut();
    static constexpr std::uint32_t kInputCheckInterval = 8;
    // True when the frame being drawn has been cut (its swap is then left out); never outside
    // drawFrame.
    bool frameWasCut() const { return inFrame_ && frameCut_; }

    // Hosts its scene's content and sets alphaTestCapable to 1.
    SceneRenderer();
    // GL objects must have been released before.
    virtual ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // ---- renderer ----
    // Starts the scene read last: GL state, textures, display lists, font, flocks, clock. 1 when
    // it started. A world whose start fails (an exception of any kind: memory, a world that asks
    // for more than KVWorker's start bounds allow, a camera or fog that cannot show a view) is
    // refused: it is released, the renderer starts on the empty scene instead, and 0 is returned;
    // a Refusal's reason is kept in lastRefusal. Never throws.
    int start(int viewWidth, int viewHeight);
    void releaseScene();
    // 1 when the file could be opened and was read, 0 otherwise; a world refused (loadWorld) leaves
    // its reason in lastRefusal.
    int readScene(const KitString& path);
    void drawFrame(float step, float pitchRate, float yawRate, float rollRate, float lookPitch, float lookYaw);
    void render();
    void resize(int viewWidth, int viewHeight);
    float currentTime();
    void toggleClock();
    void togglePause();
    // SceneHost: the content's setTimerBar (duration, sceneTime); the scene's fog (when index is not
    // the current one) and applyFog; the game flags and the explosion distance.
    void startTimerBar(float duration) override;
    void selectFog(int index) override;
    void raiseWon() override { won = 1; }
    void raiseTimedOut() override { timedOut = 1; }
    void raiseExploded() override { exploded = 1; }
    void setExplosionDistance(float distance) override { explosionDistance = distance; }
    void applyFog();
    void previousCamera();
    void nextCamera();
    int setProjection();
    void updateProjection();
    void drawStatistics();

    // ---- screenshots ----
    void beginSnapshots(const KitString& folder, int format);
    void endSnapshots();
    void writeSnapshot();
    // format 1: name + ".tga"; any other: name + ".jpg" at quality 100. 1 on success, 0 on failure.
    static int writeSnapshotImage(const KitString& name, const unsigned char* pixels, int imageWidth, int imageHeight,
                                  int format);
    // 1 on success, 0 on failure (see Screenshots.h).
    static int writeTga(const KitString& path, const unsigned char* pixels, int imageWidth, int imageHeight);
    static int writeJpegFile(const KitString& path, const unsigned char* pixels, int imageWidth, int imageHeight,
                             int quality);
    // The JPEG writer's error exit: shows the library's message and leaves through the writer's
    // recovery point (never returns into the library).
    [[noreturn]] static void jpegErrorExit(jpeg_common_struct* cinfo);

    // ---- scene drawing ----
    void setupGlState();
    void buildGlObjects();
    void freeGlObjects();
    void uploadTextures();
    void uploadMipChain(KVOpenGLTexture* frame);
    void buildFont();
    void freeFont();
    void drawText(const char* text);
    // The first display-list name, or 0.
    std::uint32_t buildDisplayLists();
    int countDisplayLists();
    int countObjectLists(KVObject* object);
    // next: the next free display-list name, advanced for every list compiled.
    void compileObjectLists(KVObject* object, std::uint32_t& next);
    void compileObject(KVObject* object, std::uint32_t& next);
    // Compiles the display list name with the object's face loop (drawFaces), its calls independent
    // of what was applied before it, and notes its effect on the draw state.
    void compileList(std::uint32_t name, KVObject* object);
    // Calls the object's display list and keeps the draw-state memories true: what the list
    // changed is forgotten.
    void callList(KVObject* object);
    void drawBackground();
    void drawBackgroundObject(KVObject* object);
    // One object in the current frame: its material, its texture 0 (texturing off when it has
    // none), then its display list when one was compiled, else its face loop.
    void drawObjectState(KVObject* object);
    void drawOpaque();
    void drawAlphaTested();
    void drawBlended();
    void setupLights();
    void placeLights();
    void placeLight(std::uint32_t glLight, KVLight* light);
    void applyMaterial(KVMaterial* material);
    // Binds the object's texture index at the scene time; a name of -1 (no such texture, or an
    // animated texture before its first frame) turns texturing off instead.
    void bindObjectTexture(KVObject* object, int index);
    // GL_TEXTURE_2D on or off through the texturing memory; nothing in a scene without textures.
    void setTexturing(bool on);
    // The object's material, then its face loop.
    void drawObject(KVObject* object);
    // The face loop without the material: what a display list holds.
    void drawFaces(KVObject* object);
    void loadCameraMatrix(KVTransformController* controller);
    void drawOverlay();

private:
    std::int64_t frameStart_ = 0;  // counter value at the start of the frame being drawn
    std::uint32_t cutChecks_ = 0;
    bool inFrame_ = false;  // drawFrame runs
    bool frameCut_ = false;
};

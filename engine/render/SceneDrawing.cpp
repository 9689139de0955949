// The OpenGL side of the renderer: GL state for a scene, texture upload with mipmap chains, display
// lists for static meshes, the bitmap font, lights and materials, and the render stage with its
// passes (background, lights, opaque, alpha-tested, blended, overlay, buffer swap).
//
// Every GL call goes through the function table and is skipped when the entry is not resolved, so
// without a GL library nothing is called.
//
// The draw-state memories (boundTexture, currentMaterial with the values it applied, texturing)
// skip redundant binds, material changes (also to another material object of the same values) and
// texturing switches. They describe the GL state only as far as the renderer knows it:
// - They are forgotten at the start of each render stage, when the scene's GL objects are freed (a
//   freed material's address may come back as a new material) and around the compiling of a
//   display list, so that a list's calls never depend on what happened to be applied while it was
//   compiled.
// - A display list holds an object's face loop without its material: the caller applies the
//   material and binds texture 0 before the call, through the memories, so after a list the
//   current material is the object's own. What the list itself changes (the binds and texturing
//   switches of faces with other texture indices) is noted when it is compiled; after the call the
//   memories forget what the list changed, and only that.
// - A texture name of -1 (an object without textures, a texture index beyond the object's list, an
//   animated texture before its first frame) turns texturing off for what follows, so nothing is
//   drawn with a texture that another object bound.
#include <cstring>
#include <vector>

#include "engine/anim/KVTransformController.h"
#include "engine/render/GlBinding.h"
#include "engine/render/SceneRenderer.h"
#include "engine/scene/KVFace.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVMaterial.h"
#include "engine/scene/KVMesh.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVOpenGLTexture.h"
#include "engine/scene/SceneLists.h"

#ifdef _WIN32
// The few GDI and kernel calls of the font set-up, declared here: <windows.h> does not mix with the
// scene headers (it defines `near` and `far` away).
extern "C" {
__declspec(dllimport) void* __stdcall GetStockObject(int object);
__declspec(dllimport) void* __stdcall SelectObject(HDC__* dc, void* object);
__declspec(dllimport) void __stdcall SetLastError(unsigned long error);
}
#endif

namespace {

constexpr int kMaxLights = 8;
constexpr std::uint32_t kMaxFontSearch = 1u << 16;  // display-list names searched for the font

// Calls a GL entry when it is resolved.
template <class Fn, class... Args>
inline void gl(Fn fn, Args... args) {
    if (fn) fn(args...);
}

void multiplyNodeMatrix(const KVNode* node) {
    // A node without a controller is drawn in the current frame unchanged.
    if (node && node->controller) gl(glTable.glMultMatrixf, node->controller->matrix.m);
}

void setLightColour(GLenum light, const KVLight* l) {
    const GLfloat colour[4] = {l->colour.value.x, l->colour.value.y, l->colour.value.z, 1.0f};
    gl(glTable.glLightfv, light, static_cast<GLenum>(GL_AMBIENT), colour);
    gl(glTable.glLightfv, light, static_cast<GLenum>(GL_DIFFUSE), colour);
    gl(glTable.glLightfv, light, static_cast<GLenum>(GL_SPECULAR), colour);
}

void discardGlError() {
    if (glTable.glGetError) glTable.glGetError();
}

// The stock system font selected into dc; returns the font that was selected before.
void* selectSystemFont(GlDc dc) {
#ifdef _WIN32
    return SelectObject(dc, GetStockObject(13 /* SYSTEM_FONT */));
#else
    (void)dc;
    return nullptr;
#endif
}

void restoreFont(GlDc dc, void* previous) {
#ifdef _WIN32
    if (previous) SelectObject(dc, previous);
#else
    (void)dc;
    (void)previous;
#endif
}

void clearLastError() {
#ifdef _WIN32
    SetLastError(0);
#endif
}

}  // namespace

// ---- scene start and release ------------------------------------------------------------------

void SceneRenderer::setupGlState() {
    KVWorker& content = scene.worker;
    // Without alpha-test capability the alpha-tested objects join the blended ones.
    content.mergeAlphaTested(alphaTestCapable);

    discardGlError();
    gl(glTable.glClearDepth, 1.0);
    gl(glTable.glDepthFunc, static_cast<GLenum>(GL_LEQUAL));
    gl(glTable.glShadeModel, static_cast<GLenum>(GL_SMOOTH));

    if (!content.lights.isEmpty()) {
        lightingOn = 1;
        gl(glTable.glEnable, static_cast<GLenum>(GL_LIGHTING));
        gl(glTable.glEnable, static_cast<GLenum>(GL_NORMALIZE));
        const GLfloat ambient[4] = {scene.ambient.x, scene.ambient.y, scene.ambient.z, 1.0f};
        gl(glTable.glLightModelfv, static_cast<GLenum>(GL_LIGHT_MODEL_AMBIENT), ambient);
        setupLights();
    }

    gl(glTable.glEnable, static_cast<GLenum>(GL_DEPTH_TEST));
    discardGlError();
    uploadTextures();
    gl(glTable.glHint, static_cast<GLenum>(GL_PERSPECTIVE_CORRECTION_HINT), static_cast<GLenum>(GL_NICEST));
    gl(glTable.glEnable, static_cast<GLenum>(GL_CULL_FACE));
    gl(glTable.glCullFace, static_cast<GLenum>(GL_BACK));
    updateProjection();
    applyFog();
    discardGlError();
}

void SceneRenderer::buildGlObjects() {
    scene.worker.noteTextures(scene.textures);
    scene.worker.resetAll(0.0f);
    clock.begin();
    buildFont();
    firstDisplayList = buildDisplayLists();
    scene.worker.startFlocks(0.0f);
}

void SceneRenderer::freeGlObjects() {
    if (!scene.textures.isEmpty()) {
        std::vector<GLuint> names;
        for (KVOpenGLTexture* frame : scene.textureFrames())
            names.push_back(frame ? static_cast<GLuint>(frame->glName) : 0u);
        if (!names.empty())
            gl(glTable.glDeleteTextures, static_cast<GLsizei>(names.size()), static_cast<const GLuint*>(names.data()));
    }
    if (firstDisplayList != 0) {
        gl(glTable.glDeleteLists, static_cast<GLuint>(firstDisplayList), static_cast<GLsizei>(displayListCount));
        firstDisplayList = 0;
        displayListCount = 0;
    }
    listEffects.clear();
    freeFont();

    const std::size_t lights = scene.worker.lights.entries();
    for (std::size_t i = 0; i < lights; ++i) gl(glTable.glDisable, static_cast<GLenum>(GL_LIGHT0 + i));
    if (lights > 0) {
        scene.ambient = Point(0.2f, 0.2f, 0.2f);
        const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
        gl(glTable.glLightModelfv, static_cast<GLenum>(GL_LIGHT_MODEL_AMBIENT), ambient);
        gl(glTable.glDisable, static_cast<GLenum>(GL_LIGHTING));
        gl(glTable.glDisable, static_cast<GLenum>(GL_NORMALIZE));
    }
    lightingOn = 0;
    gl(glTable.glDisable, static_cast<GLenum>(GL_FOG));

    forgetDrawState();
}

// ---- textures ---------------------------------------------------------------------------------

void SceneRenderer::uploadTextures() {
    gl(glTable.glPixelStorei, static_cast<GLenum>(GL_UNPACK_ALIGNMENT), 1);
    if (!scene.textures.isEmpty()) {
        const std::vector<KVOpenGLTexture*> frames = scene.textureFrames();
        std::vector<GLuint> names(frames.size(), 0u);
        if (!names.empty()) gl(glTable.glGenTextures, static_cast<GLsizei>(names.size()), names.data());
        for (std::size_t k = 0; k < frames.size(); ++k) {
            KVOpenGLTexture* frame = frames[k];
            if (!frame) continue;
            frame->glName = static_cast<std::int32_t>(names[k]);
            gl(glTable.glBindTexture, static_cast<GLenum>(GL_TEXTURE_2D), names[k]);
            discardGlError();
            gl(glTable.glTexParameterf, static_cast<GLenum>(GL_TEXTURE_2D), static_cast<GLenum>(GL_TEXTURE_WRAP_S),
               static_cast<GLfloat>(GL_REPEAT));
            gl(glTable.glTexParameterf, static_cast<GLenum>(GL_TEXTURE_2D), static_cast<GLenum>(GL_TEXTURE_WRAP_T),
               static_cast<GLfloat>(GL_REPEAT));
            gl(glTable.glTexParameterf, static_cast<GLenum>(GL_TEXTURE_2D), static_cast<GLenum>(GL_TEXTURE_MAG_FILTER),
               static_cast<GLfloat>(GL_LINEAR));
            gl(glTable.glTexParameterf, static_cast<GLenum>(GL_TEXTURE_2D), static_cast<GLenum>(GL_TEXTURE_MIN_FILTER),
               static_cast<GLfloat>(GL_LINEAR_MIPMAP_LINEAR));
            uploadMipChain(frame);
            // The image lives on only in GL.
            frame->freePixels();
        }
        // The bind memory no longer says what is bound.
        boundTexture = -1;
    }
    gl(glTable.glTexEnvf, static_cast<GLenum>(GL_TEXTURE_ENV), static_cast<GLenum>(GL_TEXTURE_ENV_MODE),
       static_cast<GLfloat>(GL_MODULATE));
}

void SceneRenderer::uploadMipChain(KVOpenGLTexture* frame) {
    // A frame without pixels (or with an empty side) is neither uploaded nor resampled.
    if (!frame || !frame->pixels || frame->width < 1 || frame->height < 1) return;
    const GLint internalFormat = colourBits == 32 ? GL_RGBA8 : GL_RGBA;
    frame->buildMipChain([internalFormat](int level, std::int32_t w, std::int32_t h, const unsigned char* pixels) {
        gl(glTable.glTexImage2D, static_cast<GLenum>(GL_TEXTURE_2D), static_cast<GLint>(level), internalFormat,
           static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, static_cast<GLenum>(GL_RGBA),
           static_cast<GLenum>(GL_UNSIGNED_BYTE), static_cast<const GLvoid*>(pixels));
    });
}

// ---- font -------------------------------------------------------------------------------------

void SceneRenderer::buildFont() {
    if (!glTable.wglGetCurrentDC) return;
    GlDc dc = glTable.wglGetCurrentDC();
    if (!dc) return;
    void* previous = selectSystemFont(dc);

    fontBase = 1;
    if (firstDisplayList != 0 && glTable.glIsList) {
        // Past the names in use (a driver that calls every name a list gets no font).
        while (fontBase != 0 && glTable.glIsList(fontBase)) fontBase = fontBase < kMaxFontSearch ? fontBase + 1 : 0;
        if (fontBase == 0) {
            restoreFont(dc, previous);
            return;
        }
    }
    // Glyphs for the character codes 0 to 254. The call's own result tells whether they exist.
    clearLastError();
    const GlBool made = glTable.wglUseFontBitmapsA ? glTable.wglUseFontBitmapsA(dc, 0, 255, fontBase) : 0;
    if (!made) fontBase = 0;

    restoreFont(dc, previous);
}

void SceneRenderer::freeFont() {
    if (fontBase == 0) return;
    gl(glTable.glDeleteLists, static_cast<GLuint>(fontBase), static_cast<GLsizei>(256));
    fontBase = 0;
}

void SceneRenderer::drawText(const char* text) {
    if (fontBase == 0 || !text) return;
    gl(glTable.glPushAttrib, static_cast<GLbitfield>(GL_LIST_BIT));
    gl(glTable.glListBase, static_cast<GLuint>(fontBase));
    gl(glTable.glCallLists, static_cast<GLsizei>(std::strlen(text)), static_cast<GLenum>(GL_UNSIGNED_BYTE),
       static_cast<const GLvoid*>(text));
    gl(glTable.glPopAttrib);
}

// ---- display lists ----------------------------------------------------------------------------

std::uint32_t SceneRenderer::buildDisplayLists() {
    KVWorker& content = scene.worker;
    const int n = countDisplayLists();
    displayListCount = n;
    const std::uint32_t first = glTable.glGenLists ? glTable.glGenLists(n) : 0u;
    std::uint32_t next = first;
    listEffects.clear();
    if (first == 0) return 0;  // every object is drawn with its face loop
    firstDisplayList = first;  // the lists' effects are noted by their place in the range
    listEffects.resize(static_cast<std::size_t>(n));

    RWOrdered* lists[] = {&content.opaqueObjects, &content.alphaTestedObjects, &content.blendedObjects,
                          &content.templates};
    for (RWOrdered* list : lists)
        for (std::size_t i = 0; i < list->entries(); ++i)
            compileObjectLists(sceneio::elementAs<KVObject>(*list, i), next);

    if (KVObject* background = content.background) {
        background->setDisplayList(-1);
        if (background->animations.isEmpty()) {
            // The name reserved for the background by the count; next is not advanced.
            background->setDisplayList(static_cast<std::int32_t>(next));
            compileList(next, background);
        }
    }
    return first;
}

int SceneRenderer::countDisplayLists() {
    KVWorker& content = scene.worker;
    int n = 0;
    RWOrdered* lists[] = {&content.opaqueObjects, &content.alphaTestedObjects, &content.blendedObjects};
    for (RWOrdered* list : lists)
        for (std::size_t i = 0; i < list->entries(); ++i) n += countObjectLists(sceneio::elementAs<KVObject>(*list, i));
    if (content.background) n += 1;
    for (std::size_t i = 0; i < content.templates.entries(); ++i)
        n += countObjectLists(sceneio::elementAs<KVObject>(content.templates, i));
    return n;
}

int SceneRenderer::countObjectLists(KVObject* object) {
    if (!object) return 0;
    if (object->animations.isEmpty()) return 1;
    int n = 0;
    for (std::size_t i = 0; i < object->animations.entries(); ++i) {
        const KVAnimatedMesh* a = sceneio::elementAs<KVAnimatedMesh>(object->animations, i);
        if (a && a->frameCount() == 1) ++n;
    }
    return n;
}

void SceneRenderer::compileObjectLists(KVObject* object, std::uint32_t& next) {
    if (!object) return;
    if (object->animations.isEmpty()) {
        compileObject(object, next);
        return;
    }
    // Each one-frame animation gets its list; the object is left with the last of them selected.
    for (std::size_t i = 0; i < object->animations.entries(); ++i) {
        const KVAnimatedMesh* a = sceneio::elementAs<KVAnimatedMesh>(object->animations, i);
        if (!a || a->frameCount() != 1) continue;
        object->selectAnimation(static_cast<std::int32_t>(i));
        compileObject(object, next);
    }
}

void SceneRenderer::compileList(std::uint32_t name, KVObject* object) {
    // A list never relies on what was applied before it: its first bind or texturing switch is
    // always made. What the memories hold at its end is what calling it changes.
    forgetDrawState();
    const std::uint64_t bindsBefore = frameTally.binds;
    gl(glTable.glNewList, static_cast<GLuint>(name), static_cast<GLenum>(GL_COMPILE));
    drawFaces(object);
    gl(glTable.glEndList);
    const std::size_t k = name - firstDisplayList;
    if (name >= firstDisplayList && k < listEffects.size())
        listEffects[k] = ListEffect{boundTexture, texturing, frameTally.binds - bindsBefore};
    // Compiling executed nothing: GL's state is what it was, which the memories no longer know.
    forgetDrawState();
}

void SceneRenderer::callList(KVObject* object) {
    const auto name = static_cast<std::uint32_t>(object->displayList);
    gl(glTable.glCallList, static_cast<GLuint>(name));
    frameTally.faces += object->faceCount();
    const std::size_t k = name - firstDisplayList;
    if (name < firstDisplayList || k >= listEffects.size()) {
        forgetDrawState();  // not a list of this scene: it may have changed anything
        return;
    }
    const ListEffect& effect = listEffects[k];
    frameTally.binds += effect.binds;
    if (effect.boundTexture != -1 && effect.boundTexture != boundTexture) boundTexture = -1;
    if (effect.texturing != -1 && effect.texturing != texturing) texturing = -1;
}

void SceneRenderer::compileObject(KVObject* object, std::uint32_t& next) {
    if (!object || !object->mesh) return;
    object->evaluateMesh(0.0f);
    std::int32_t id = object->displayList;
    if (id == -1) {
        compileList(next, object);
        id = static_cast<std::int32_t>(next);
        ++next;
    }
    object->setDisplayList(id);
}

// ---- the render stage -------------------------------------------------------------------------

void SceneRenderer::render() {
    triangles = 0;
    forgetDrawState();
    renderTimer.begin();

    gl(glTable.glClear, static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    discardGlError();
    gl(glTable.glPushMatrix);
    loadCameraMatrix(scene.worker.cameraController());

    const bool textured = !scene.textures.isEmpty();
    if (textured) setTexturing(true);

    drawBackground();
    placeLights();
    drawOpaque();

    if (!scene.worker.alphaTestedObjects.isEmpty()) {
        gl(glTable.glEnable, static_cast<GLenum>(GL_ALPHA_TEST));
        gl(glTable.glAlphaFunc, static_cast<GLenum>(GL_GREATER), 0.5f);
        drawAlphaTested();
        gl(glTable.glDisable, static_cast<GLenum>(GL_ALPHA_TEST));
    }
    if (!scene.worker.blendedObjects.isEmpty()) {
        gl(glTable.glEnable, static_cast<GLenum>(GL_BLEND));
        gl(glTable.glBlendFunc, static_cast<GLenum>(GL_SRC_ALPHA), static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
        gl(glTable.glDepthMask, static_cast<GLboolean>(GL_FALSE));
        drawBlended();
        gl(glTable.glDepthMask, static_cast<GLboolean>(GL_TRUE));
        gl(glTable.glDisable, static_cast<GLenum>(GL_BLEND));
    }

    if (textured) {
        gl(glTable.glDisable, static_cast<GLenum>(GL_TEXTURE_2D));
        texturing = 0;
    }
    drawOverlay();
    gl(glTable.glPopMatrix);

    // A frame cut short is not shown: it would flash up a picture with pieces missing.
    if (glTable.wglGetCurrentDC && !frameWasCut()) {
        GlDc dc = glTable.wglGetCurrentDC();
        if (systemGl)
            gl(glTable.SwapBuffers, dc);
        else
            gl(glTable.wglSwapBuffers, dc);
    }
    if (snapshotBuffer) writeSnapshot();
    renderTimer.stop();
}

void SceneRenderer::loadCameraMatrix(KVTransformController* controller) {
    if (!controller) return;
    Matrix inverse;  // identity, filled by the controller
    controller->getInverseMatrix(inverse);
    gl(glTable.glLoadMatrixf, static_cast<const GLfloat*>(inverse.m));
}

namespace {

// One object of a list pass: culled objects skipped, the object's matrix, its texture 0, its list or
// its face loop.
struct PassDraw {
    SceneRenderer& r;

    void operator()(KVObject* object) const {
        if (!object || object->depthKey == 0.0f || r.frameCut())
            return;  // culled, or left out of a late frame that input waits on
        r.triangles += static_cast<std::int32_t>(object->faceCount());
        gl(glTable.glPushMatrix);
        multiplyNodeMatrix(object);
        r.drawObjectState(object);
        gl(glTable.glPopMatrix);
    }
};

// Last to first, the count read again at every step: entries a draw took off the end are skipped.
void drawLastToFirst(SceneRenderer& renderer, RWOrdered& list) {
    const PassDraw draw{renderer};
    for (std::size_t i = list.entries(); i-- > 0;) {
        if (i < list.entries()) draw(sceneio::elementAs<KVObject>(list, i));
    }
}

}  // namespace

void SceneRenderer::drawOpaque() {
    RWOrdered& list = scene.worker.opaqueObjects;
    const PassDraw draw{*this};
    // First to last, the count read again at every step.
    for (std::size_t i = 0; i < list.entries(); ++i) draw(sceneio::elementAs<KVObject>(list, i));
}

void SceneRenderer::drawAlphaTested() { drawLastToFirst(*this, scene.worker.alphaTestedObjects); }

void SceneRenderer::drawBlended() {
    // The content keeps the blended list in ascending depth-key order: the farthest is drawn first.
    drawLastToFirst(*this, scene.worker.blendedObjects);
}

void SceneRenderer::drawBackground() {
    KVObject* background = scene.worker.background;
    if (!background) return;
    // Drawn first and without depth test, so that everything else covers it.
    gl(glTable.glDisable, static_cast<GLenum>(GL_DEPTH_TEST));
    triangles += static_cast<std::int32_t>(background->faceCount());
    gl(glTable.glPushMatrix);
    multiplyNodeMatrix(background);
    drawBackgroundObject(background);
    gl(glTable.glPopMatrix);
    gl(glTable.glEnable, static_cast<GLenum>(GL_DEPTH_TEST));
}

void SceneRenderer::drawBackgroundObject(KVObject* object) {
    if (!object) return;
    if (lightingOn) gl(glTable.glDisable, static_cast<GLenum>(GL_LIGHTING));
    drawObjectState(object);
    if (lightingOn) gl(glTable.glEnable, static_cast<GLenum>(GL_LIGHTING));
}

void SceneRenderer::drawObjectState(KVObject* object) {
    if (!object) return;
    bindObjectTexture(object, 0);
    if (firstDisplayList != 0 && object->displayList != -1) {
        applyMaterial(object->material);
        callList(object);
    } else {
        drawObject(object);
    }
}

// ---- lights and materials ---------------------------------------------------------------------

void SceneRenderer::setupLights() {
    RWOrdered& lights = scene.worker.lights;
    const std::size_t n = lights.entries();
    if (n == 0 || n > kMaxLights) return;
    for (std::size_t i = 0; i < n; ++i) {
        KVLight* light = sceneio::elementAs<KVLight>(lights, i);
        if (!light) continue;
        const GLenum number = static_cast<GLenum>(GL_LIGHT0 + i);
        light->glLight = static_cast<std::int32_t>(number);
        gl(glTable.glEnable, number);
        setLightColour(number, light);
        if (light->kind == KVLight::kSpot)
            gl(glTable.glLightf, number, static_cast<GLenum>(GL_SPOT_CUTOFF), light->spotCutoff);
    }
}

void SceneRenderer::placeLights() {
    RWOrdered& lights = scene.worker.lights;
    const std::size_t n = lights.entries();
    if (n == 0 || n > kMaxLights) return;
    for (std::size_t i = 0; i < n; ++i) {
        KVLight* light = sceneio::elementAs<KVLight>(lights, i);
        if (!light || light->glLight < 0) continue;
        const GLenum number = static_cast<GLenum>(light->glLight);
        placeLight(number, light);
        if (light->colour.hasKeys()) setLightColour(number, light);
    }
}

void SceneRenderer::placeLight(std::uint32_t glLight, KVLight* light) {
    if (!light) return;
    static const GLfloat origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    static const GLfloat down[4] = {0.0f, 0.0f, -1.0f, 0.0f};
    // A directional light shines along its node's -z axis, as a spot light does: its GL position
    // is the direction towards the light, +z, at infinity.
    static const GLfloat fromPlusZ[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    gl(glTable.glPushMatrix);
    multiplyNodeMatrix(light);
    switch (light->kind) {
    case 0:
        gl(glTable.glLightfv, static_cast<GLenum>(glLight), static_cast<GLenum>(GL_POSITION), origin);
        break;
    case 1:
        gl(glTable.glLightfv, static_cast<GLenum>(glLight), static_cast<GLenum>(GL_POSITION), fromPlusZ);
        break;
    case KVLight::kSpot:
        gl(glTable.glLightfv, static_cast<GLenum>(glLight), static_cast<GLenum>(GL_SPOT_DIRECTION), down);
        gl(glTable.glLightfv, static_cast<GLenum>(glLight), static_cast<GLenum>(GL_POSITION), origin);
        break;
    default:
        break;
    }
    gl(glTable.glPopMatrix);
}

static_assert(sizeof(SceneRenderer::MaterialValues) == 18 * 4, "material values are compared byte for byte");

void SceneRenderer::applyMaterial(KVMaterial* material) {
    if (!material || material == currentMaterial) return;
    MaterialValues m;
    m.face = static_cast<std::uint32_t>(material->twoSided ? GL_FRONT_AND_BACK : GL_FRONT);
    const Point* colours[4] = {&material->ambient, &material->diffuse, &material->specular, &material->emission};
    for (int k = 0; k < 4; ++k) {
        m.values[4 * k] = colours[k]->x;
        m.values[4 * k + 1] = colours[k]->y;
        m.values[4 * k + 2] = colours[k]->z;
        m.values[4 * k + 3] = 1.0f;
    }
    m.values[16] = material->shininess;
    // Another material object with the same values (scenes give each object its own copy) changes
    // nothing in GL.
    const bool inForce = currentMaterial && std::memcmp(&m, &appliedMaterial, sizeof m) == 0;
    currentMaterial = material;
    if (inForce) return;
    appliedMaterial = m;
    const GLenum face = static_cast<GLenum>(m.face);
    gl(glTable.glMaterialfv, face, static_cast<GLenum>(GL_AMBIENT), static_cast<const GLfloat*>(m.values));
    gl(glTable.glMaterialfv, face, static_cast<GLenum>(GL_DIFFUSE), static_cast<const GLfloat*>(m.values + 4));
    gl(glTable.glMaterialfv, face, static_cast<GLenum>(GL_SPECULAR), static_cast<const GLfloat*>(m.values + 8));
    gl(glTable.glMaterialfv, face, static_cast<GLenum>(GL_EMISSION), static_cast<const GLfloat*>(m.values + 12));
    gl(glTable.glMaterialf, face, static_cast<GLenum>(GL_SHININESS), m.values[16]);
}

void SceneRenderer::bindObjectTexture(KVObject* object, int index) {
    if (!object) return;
    ++frameTally.binds;
    const std::int32_t name = object->textureNameAt(sceneTime, index);
    if (name == -1) {
        setTexturing(false);  // drawn untextured, never with what another object bound
        return;
    }
    setTexturing(true);
    if (name == boundTexture) return;
    boundTexture = name;
    gl(glTable.glBindTexture, static_cast<GLenum>(GL_TEXTURE_2D), static_cast<GLuint>(name));
    discardGlError();
}

void SceneRenderer::setTexturing(bool on) {
    // A scene without textures never switches texturing on.
    if (scene.textures.isEmpty()) return;
    const std::int32_t wanted = on ? 1 : 0;
    if (texturing == wanted) return;
    texturing = wanted;
    gl(on ? glTable.glEnable : glTable.glDisable, static_cast<GLenum>(GL_TEXTURE_2D));
}

// ---- one object in immediate mode -------------------------------------------------------------

void SceneRenderer::drawObject(KVObject* object) {
    if (!object) return;
    applyMaterial(object->material);
    drawFaces(object);
}

void SceneRenderer::drawFaces(KVObject* object) {
    if (!object) return;
    const bool cullingOff = object->twoSided != 0;
    const bool lightingOff = lightingOn && object->lit == 0;
    if (cullingOff) gl(glTable.glDisable, static_cast<GLenum>(GL_CULL_FACE));
    if (lightingOff) gl(glTable.glDisable, static_cast<GLenum>(GL_LIGHTING));
    if (!object->colours) gl(glTable.glColor3f, 1.0f, 1.0f, 1.0f);

    gl(glTable.glBegin, static_cast<GLenum>(GL_TRIANGLES));
    std::int32_t lastTexture = 0;
    const std::size_t faces = object->faceCount();
    frameTally.faces += faces;
    for (std::size_t i = 0; i < faces; ++i) {
        const KVFace* face = object->faceAt(i);
        if (!face) continue;
        if (face->textureIndex != lastTexture) {
            gl(glTable.glEnd);
            bindObjectTexture(object, face->textureIndex);
            lastTexture = face->textureIndex;
            gl(glTable.glBegin, static_cast<GLenum>(GL_TRIANGLES));
        }
        // A face with a missing corner, or one that reaches outside the vertices, is skipped.
        if (!face->hasVertices() || !object->faceInRange(*face)) continue;
        const std::int32_t corners[3][4] = {
            {face->vertexA, face->normalA, face->texCoordA, face->colourA},
            {face->vertexB, face->normalB, face->texCoordB, face->colourB},
            {face->vertexC, face->normalC, face->texCoordC, face->colourC},
        };
        for (const auto& c : corners) {
            if (object->normalValid(c[1]))
                gl(glTable.glNormal3fv, static_cast<const GLfloat*>(object->normals + 3 * c[1]));
            if (object->texCoordValid(c[2]))
                gl(glTable.glTexCoord2fv, static_cast<const GLfloat*>(object->texCoords + 2 * c[2]));
            if (object->colourValid(c[3]))
                gl(glTable.glColor3ubv, static_cast<const GLubyte*>(object->colours + 3 * c[3]));
            gl(glTable.glVertex3fv, static_cast<const GLfloat*>(object->vertices + 3 * c[0]));
        }
    }
    gl(glTable.glEnd);

    if (cullingOff) gl(glTable.glEnable, static_cast<GLenum>(GL_CULL_FACE));
    if (lightingOff) gl(glTable.glEnable, static_cast<GLenum>(GL_LIGHTING));
}

// ---- overlay ----------------------------------------------------------------------------------

void SceneRenderer::drawOverlay() {
    if (!showStatistics || width == 0 || height == 0) return;
    gl(glTable.glMatrixMode, static_cast<GLenum>(GL_PROJECTION));
    gl(glTable.glPushMatrix);
    gl(glTable.glLoadIdentity);
    gl(glTable.glOrtho, 0.0, static_cast<GLdouble>(width), 0.0, static_cast<GLdouble>(height), -1.0, 1.0);
    gl(glTable.glMatrixMode, static_cast<GLenum>(GL_MODELVIEW));
    gl(glTable.glLoadIdentity);
    gl(glTable.glColor3f, 1.0f, 1.0f, 1.0f);
    gl(glTable.glRasterPos2i, 20, 60);
    drawStatistics();
    gl(glTable.glMatrixMode, static_cast<GLenum>(GL_PROJECTION));
    gl(glTable.glPopMatrix);
    gl(glTable.glMatrixMode, static_cast<GLenum>(GL_MODELVIEW));
}

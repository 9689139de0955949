/*
 * Fills a renderer's scene in one of two ways: buildTestWorld() assembles a camera and two quads
 * in code, loadWorld() reads a file in the encoding its name calls for. Both only prepare the
 * scene; the caller starts the renderer afterwards.
 */
#include "ViewerWorlds.h"

#include <vector>

#include "engine/anim/KVTransformController.h"
#include "engine/game/GameClasses.h"
#include "engine/render/SceneRenderer.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVFace.h"
#include "engine/scene/KVMesh.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVOpenGLTexture.h"
#include "engine/scene/KVScene.h"
#include "engine/scene/SceneClasses.h"
#include "persistence/Persistence.h"
#include "tests/support/WholeFile.h"

namespace {

// Two triangles (counter-clockwise seen from +z) over [x0, x1] x [y0, y1] at z = 0.
KVObject* quad(const char* name, float x0, float y0, float x1, float y1, const unsigned char* rgb)
{
    // A null rgb makes a quad without vertex colours: the mesh is allocated without them and the
    // faces' colour indices are left as constructed.
    KVObject* o = new KVObject(name);
    KVMesh* m = new KVMesh;
    m->allocate(4, rgb != nullptr);
    const float p[12] = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0};
    for (int i = 0; i < 12; ++i)
        m->positions[i] = p[i];
    if (rgb)
        for (int v = 0; v < 4; ++v)
            for (int c = 0; c < 3; ++c)
                m->colours[3 * v + c] = rgb[c];
    o->mesh = m;
    o->vertexCount = 4;
    o->texCoordCount = 4;
    o->texCoords = new float[8]{0, 0, 1, 0, 1, 1, 0, 1};
    o->faces = new RWOrdered;
    // Corners run round the rectangle from (x0, y0), and both triangles share the diagonal 0-2.
    // The red quad becomes (-40, -40), (0, -40), (0, 40) and (-40, -40), (0, 40), (-40, 40). One
    // index serves position, texture coordinate and colour, as each corner has one of each.
    const int corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& c : corners) {
        KVFace* f = new KVFace;
        f->vertexA = c[0], f->vertexB = c[1], f->vertexC = c[2];
        f->texCoordA = c[0], f->texCoordB = c[1], f->texCoordC = c[2];
        if (rgb)
            f->colourA = c[0], f->colourB = c[1], f->colourC = c[2];
        o->faces->insert(f);
    }
    o->visibility.value = 1.0f;
    o->lit = 1;
    o->evaluateMesh(0.0f);
    return o;
}

}  // namespace

void buildTestWorld(SceneRenderer& renderer)
{
    KVWorker& content = renderer.scene.worker;

    KVCamera* camera = new KVCamera("camera");
    camera->fieldOfView = 90.0f;
    camera->nearDistance = 0.5f;
    camera->farDistance = 50.0f;
    camera->controller = new KVTransformController;
    camera->controller->position.value = Point(0.0f, 0.0f, 2.0f);
    content.addNode(camera, nullptr);
    content.setCamera(camera);

    // At distance 2 a 90 degree view reaches 2 units up and down, and about 2.67 sideways at 4:3,
    // so the outer edges at 40 lie far outside the picture. Only the edges at x = 0 and y = 0
    // show.
    static const unsigned char red[3] = {255, 0, 0};
    content.addNode(quad("red", -40.0f, -40.0f, 0.0f, 40.0f, red), nullptr);

    KVOpenGLTexture* green = new KVOpenGLTexture;
    green->name = "green";
    green->allocatePixels(8, 8);
    // Four bytes a pixel, 64 pixels for 8 x 8: bytes 1 and 3 of each are set to full, so pixel 2
    // has bytes 9 and 11 written.
    for (int i = 0; i < 64; ++i) {
        green->pixels[4 * i + 1] = 255;
        green->pixels[4 * i + 3] = 255;
    }
    renderer.scene.textures.insert(green);
    KVObject* textured = quad("textured", 0.0f, 0.0f, 40.0f, 40.0f, nullptr);
    textured->textures.insert(green);
    content.addNode(textured, nullptr);
}

bool loadWorld(SceneRenderer& renderer, const std::string& path, std::string& error)
{
    registerSceneClasses();
    registerGameClasses();
    // The suffix test is case-sensitive and needs at least one character before ".bin"; other
    // names go to readScene().
    const bool stream = path.size() > 4 && path.compare(path.size() - 4, 4, ".bin") == 0;
    if (stream) {
        const std::vector<char> bytes = testsupport::readWholeFile<std::vector<char>>(path);
        // An empty file is reported the same way as an unreadable one.
        if (bytes.empty()) {
            error = "cannot read " + path;
            return false;
        }
        MemoryStreamBuffer buffer(bytes.data(), bytes.size());
        BinaryInStream s(&buffer);
        // Two arguments select the overload that restores from a stream, not this function again.
        if (!::loadWorld(s, renderer.scene)) {
            error = "the built-in world did not restore";
            return false;
        }
    } else if (!renderer.readScene(path.c_str())) {
        error = "cannot read " + path;
        return false;
    }
    if (path.find("demo") != std::string::npos)
        renderer.scene.worker.selectFlock(0);
    return true;
}

// Building blocks for assembling a world: the scene with its textures, fogs and lights, the node
// tree and the content's lists, the sky, terrain, water, vegetation and the camera flights.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Geometry.h"
#include "Textures.h"

class KVScene;
class KVNode;
class KVObject;
class KVCamera;
class KVLight;
class KVOpenGLTexture;
class KVFlightController;
class KVSeaObject;

namespace worldgen {

// A heightfield over the square [-half, half] x [-half, half] of the XZ plane.
struct Terrain {
    float half = 1000.0f;
    int cells = 96;
    std::function<float(float, float)> height;  // y at (x, z)
    float at(float x, float z) const { return height(x, z); }
    Vec normal(float x, float z) const;
    float slope(float x, float z) const { return 1.0f - normal(x, z).y; }
    // The highest ground within radius of (x, z) (a few samples).
    float highestAround(float x, float z, float radius) const;
};

// What colours the ground: given position, height and steepness (0 flat .. 1 vertical).
using GroundPalette = std::function<Colour(float x, float z, float h, float steep)>;

class WorldBuilder {
public:
    explicit WorldBuilder(KVScene& scene);

    KVScene& scene() { return scene_; }
    KVNode& root();

    // Adds to the scene's texture list (the scene owns it) and returns it.
    template <class T>
    T* texture(T* t) {
        addTexture(t);
        return t;
    }
    void addTexture(KVOpenGLTexture* t);
    int addFog(const std::string& name, const Colour& colour, float start, float end, int mode = 0);

    // Puts node under parent (the root when null) and files it in the content's list of its kind.
    template <class T>
    T* add(T* node, KVNode* parent = nullptr) {
        addNode(node, parent);
        return node;
    }

    // An object with a static mesh and one texture.
    KVObject* object(const std::string& name, const MeshData& mesh, const ObjectStyle& style, KVOpenGLTexture* tex,
                     Vec position, const KVQuat& rotation = KVQuat(), Vec scale = Vec(1, 1, 1),
                     KVNode* parent = nullptr);

    // The first camera becomes the content's current camera; the sky and billboards hang below it.
    KVCamera* camera(const std::string& name, KVFlightController* flight, float fov, float nearD, float farD);
    KVCamera* currentCamera() const { return current_; }

    // The sky: a dome drawn first, centred on the viewer (environment controller under the camera).
    KVObject* sky(KVOpenGLTexture* skyTexture, float radius = 60.0f);
    // A point light far away in direction dir (a sun), or nearby at a position.
    KVLight* sun(Vec direction, const Colour& colour, float distance = 20000.0f);
    KVLight* pointLight(const std::string& name, Vec position, const Colour& colour);

    // Terrain with the detail texture repeated every texSize units and the light baked into its
    // vertex colours (sun direction towards the light), with cast shadows.
    KVObject* terrain(const std::string& name, const Terrain& t, const GroundPalette& palette, KVOpenGLTexture* detail,
                      float texSize, Vec sunDir, const Colour& sunColour, const Colour& ambient, float reach = 0.0f);

    // The land beyond the terrain out to `reach`: the same heights and colours on a coarse grid a
    // little lower, so that the horizon shows land fading into the fog instead of an edge.
    KVObject* outerLand(const std::string& name, const Terrain& t, float reach, int cells, const GroundPalette& palette,
                        KVOpenGLTexture* detail, float texSize, Vec sunDir, const Colour& sunColour,
                        const Colour& ambient);

    // A wave-animated, blended water surface that switches fogs when the camera dives through it.
    KVSeaObject* sea(const std::string& name, float level, float halfSize, int cells, KVOpenGLTexture* water,
                     int fogAbove, int fogBelow, const Colour& tint, float waveHeight = 1.5f);
    // An invisible switch far below the world that selects fog index fog on the first frame.
    KVSeaObject* fogSwitch(int fog);

    // A cut-out billboard (alpha-tested) standing at position, turning with the viewer.
    KVObject* billboard(const std::string& name, KVOpenGLTexture* tex, Vec position, float width, float height,
                        int drawKind = 8, const Colour& tint = Colour(1, 1, 1), bool spherical = false);

private:
    // The content's own addNode (the template above cannot see KVScene).
    void addNode(KVNode* node, KVNode* parent);

    KVScene& scene_;
    KVCamera* current_ = nullptr;
    int nameCounter_ = 0;
};

// ---- camera flights ------------------------------------------------------------------------------

struct FlightPlan {
    std::vector<Vec> points;  // closed loop through these points (Catmull-Rom)
    float duration = 60.0f;   // seconds for one loop
    const Terrain* ground = nullptr;
    float clearance = 12.0f;    // kept above the ground
    float minHeight = -1e9f;    // and above this height
    bool lookAtTarget = false;  // look at target instead of along the way
    Vec target;
    float lookDown = 8.0f;  // degrees below the direction of travel
    float bank = 1.0f;      // how much to lean into turns
    float keysPerSecond = 2.0f;
    bool clearAhead = true;  // also climb over the ground ahead (off for flights that dive)
    const char* label = "";  // for the report of views blocked by the ground
};
// A flight controller playing the plan back (autopilot), starting at its first key.
KVFlightController* flight(const FlightPlan& plan);

}  // namespace worldgen

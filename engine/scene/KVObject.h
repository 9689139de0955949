// KVObject: the node that can be seen. A KVNode with a triangle mesh: one or more vertex frames
// (its own single frame, or frames grouped into animations of which one is chosen at a time),
// faces that index into the current frame and into the object's own normals and texture
// coordinates, a material, a list of textures and a visibility track. Every frame it updates its
// transform and current frame and a bounding sphere in world coordinates, which the cull pass
// turns into a depth key; it also answers the game's hit test.
//
// Clones (ownsData 0) share the geometry of their template. Indices from stored data are never
// trusted: drawing and the hit test stay within the arrays (see the *Count and *Valid helpers).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/anim/KVTracks.h"
#include "engine/scene/KVFace.h"
#include "engine/scene/KVMaterial.h"
#include "engine/scene/KVMesh.h"
#include "engine/scene/KVNode.h"
#include "engine/scene/KVOpenGLTexture.h"
#include "kit/RWOrdered.h"

class OwnedParts;
class KVObject : public KVNode {
public:
    static constexpr ClassId kClassId = 0x0467;
    static constexpr std::uint32_t kLayoutVersion = 100;
    // hitFlags bits
    static constexpr std::uint32_t kProjectile = 0x01;
    static constexpr std::uint32_t kTarget = 0x10;
    // drawKind values (any other value: blended)
    static constexpr std::int32_t kOpaque = 0;
    static constexpr std::int32_t kAlphaTested = 8;

    KVMaterial* material = nullptr;  // null keeps the last applied material
    RWOrdered textures{1};           // KVOpenGLTexture*, never destroyed here (the scene's)
    std::int32_t twoSided = 0;       // 1: back-face culling off while drawn
    std::int32_t displayList = -1;   // GL display list of the current mesh, -1 = none
    std::int32_t drawKind = 0;
    float depthKey = 0.0f;             // written by cull: 0 = not drawn, else the sort key
    KVAnimatedFloat visibility;        // drawn only while its value is exactly 1.0
    std::int32_t depthAxis = 0;        // 1, 2, 3: |dx|, |dy|, |dz|; other: the distance
    float* vertices = nullptr;         // current positions (of the current mesh)
    unsigned char* colours = nullptr;  // current colours (of the current mesh), or null
    float* normals = nullptr;          // normalCount x 3
    float* texCoords = nullptr;        // texCoordCount x 2
    std::int32_t vertexCount = 0;
    std::int32_t normalCount = 0;
    std::int32_t texCoordCount = 0;
    std::int32_t animationIndex = -1;
    RWOrdered animations{1};              // KVAnimatedMesh*
    KVAnimatedMesh* animation = nullptr;  // drives mesh each update, or null (static mesh)
    KVMesh* mesh = nullptr;               // the current frame
    RWOrdered* faces = nullptr;           // KVFace*, or null
    std::int32_t ownsData = 1;
    // A clone: its geometry belongs to the object it was made from (and goes with it).
    bool sharesData() const { return ownsData == 0 && !restoredData_; }
    std::int32_t blendFrames = 0;  // 1: mesh is an owned frame the animation is blended into
    Point localCentre;
    float radius = 0.0f;
    Point worldCentre;
    std::uint32_t hitFlags = 0;
    std::int32_t lit = 0;

    explicit KVObject(const KitString& objectName = KitString(), KVNode* parentNode = nullptr, float end = -1.0f);
    // Deep copy (assign); the copy's visibility interpolates linearly.
    KVObject(const KVObject& o);
    ~KVObject() override;

    // RWCollectable
    PERSISTENT_CLASS_DECLS
    // What the object owns and borrows, for the ownership check (persistence/OwnedParts.h).
    void ownedParts(OwnedParts& parts) const;

    // Node family
    KVNode* clone() const override;  // a new object sharing this one's data (shareFrom)
    void rewind() override;
    void clear() override;
    void reset(float t) override;
    void scale(const Point& s) override;
    void translate(const Point& v) override;
    int update(float t, const Matrix& parentMatrix) override;
    int cull(float t, const CullView& view) override;
    void replaceReference(RWCollectable* old, RWCollectable* replacement) override;
    ContentList contentList() const override { return ContentList::Objects; }

    // Object family
    // Forgets all geometry without freeing anything.
    virtual void resetGeometry();
    // KVFace::computeBounds of every face from the current positions.
    virtual void computeFaces();
    // The collide stage's test of this projectile against target; sets the target's start time to
    // t and returns 1 on a hit.
    virtual int hit(KVObject* target, float t);

    // Frees and forgets the geometry.
    void release();
    // Deep copy of other.
    void assign(const KVObject& other);
    // Shallow copy for clones: shares every array, list and the material.
    void shareFrom(const KVObject& other);
    // Brings mesh, vertices, colours and displayList up to time t.
    void evaluateMesh(float t);
    // Chooses animation i (nothing when it is the current one or not below the count).
    void selectAnimation(std::int32_t i);
    void setDisplayList(std::int32_t id);
    // GL name of texture i at time t (local to the node); -1 without that texture.
    std::int32_t textureNameAt(float t, std::int32_t i) const;
    KVOpenGLTexture* textureAt(std::int32_t i) const;
    std::int32_t textureCount() const { return static_cast<std::int32_t>(textures.entries()); }
    KVMaterial* getMaterial() const { return material; }
    // visibility's value = value; recursively through children that are exactly KVObject.
    void setVisibility(std::int32_t value, std::int32_t recursive);
    // 1 when the sphere (p, r) in world coordinates touches one of the faces.
    int hitFaces(const Point& p, float r) const;

    // Safe bounds for drawing and tests: vertices usable at `vertices` (the smaller of vertexCount
    // and the current frame's count; 0 without a mesh), colours usable at `colours`.
    std::int32_t usableVertexCount() const;
    std::int32_t usableColourCount() const;
    std::size_t faceCount() const { return faces ? faces->entries() : 0; }
    KVFace* faceAt(std::size_t i) const;
    // The three vertex indices of f lie within usableVertexCount().
    bool faceInRange(const KVFace& f) const;
    bool normalValid(std::int32_t i) const { return normals && i >= 0 && i < normalCount; }
    bool texCoordValid(std::int32_t i) const { return texCoords && i >= 0 && i < texCoordCount; }
    bool colourValid(std::int32_t i) const { return colours && i >= 0 && i < usableColourCount(); }
    // Position of vertex i (the caller has checked the index).
    Point vertexAt(std::int32_t i) const { return Point(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]); }

private:
    PERSISTENT_CONTENTS_TEMPLATES
    // Whether the object frees its mesh: one it blends into, or its own data's when no animation
    // holds the frames.
    bool ownsMesh() const { return blendFrames || (!sharesData() && animations.isEmpty()); }
    // The counts, flags, bounds, times and visibility track of o, shared by assign and shareFrom.
    void copyPlainFields(const KVObject& o);
    // After a restore: makes sure every frame and animation the object will free is its own.
    // False when a reference could not be taken over (it is then dropped).
    bool settleRestoredGeometry();
    void finishRestore();
    bool meshInAnimations(const KVMesh* m) const;
    void takeMesh(KVMesh* m);
    // With blendFrames and no frame of its own yet: an owned copy of the animation's first frame.
    void ensureBlendTarget();

    std::int32_t vertexArrayCount_ = 0;  // vertices held at `vertices`
    std::int32_t colourArrayCount_ = 0;  // colours held at `colours`
    bool restoredData_ = false;          // what a restore read is freed whatever ownsData says
    KVMesh* strayMesh_ = nullptr;        // a restored frame that belongs to no animation
};

/*
 * Implements a scene node that draws a triangle mesh: ownership of its geometry, frame evaluation,
 * culling, hit testing and its stored form. Data flows from the chosen animation into mesh, and
 * takeMesh then points vertices and colours into that frame, so both are views that the mesh owns.
 * Ownership hangs on ownsData, restoredData_, blendFrames and whether animations is empty;
 * release, ownedParts and the copying methods must agree on it. In each frame update has to run
 * before cull and hit, because both read the world centre it computes. Saving, restoring and
 * storedSize follow one field order and must change together.
 */
#include "engine/scene/KVObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/anim/FrameWork.h"
#include "engine/scene/SceneIo.h"
#include "engine/scene/SceneLists.h"
#include "kit/KitErrors.h"
#include "persistence/OwnedParts.h"

namespace {
// Returns a new array that the caller frees with delete[], or null for a null source or a count of
// zero or less. The count is widened before multiplying, so large counts don't overflow 32 bits.
// Four normals of 3 floats give n = 12 and a copy of 48 bytes.
float* copyFloats(const float* src, std::int32_t count, int perItem) {
    if (!src || count <= 0) return nullptr;
    const std::size_t n = static_cast<std::size_t>(count) * perItem;
    float* out = new float[n];
    std::memcpy(out, src, n * sizeof(float));
    return out;
}
}  // namespace

KVObject::KVObject(const KitString& objectName, KVNode* parentNode, float end) : KVNode(objectName, parentNode, end) {
    visibility.setInterpolate(0);
}

// The base is default-constructed because assign brings over the node part itself. The members
// start from their header initialisers, so the release inside assign finds nothing to free.
KVObject::KVObject(const KVObject& o) : KVNode() {
    assign(o);
    ownsData = 1;
}

KVObject::~KVObject() { release(); }

PERSISTENT_CLASS_DEFS(KVObject)

// ---- sizes and helpers ---------------------------------------------------------------------

std::int32_t KVObject::usableVertexCount() const {
    // The stored vertexCount and the frame's real size can differ, so the smaller wins:
    // vertexCount 10 with a frame of 8 gives 8, and a negative count gives 0. The mesh test
    // matters because vertices may still hold an old pointer after mesh has become null.
    if (!mesh || !vertices) return 0;
    return std::max<std::int32_t>(0, std::min(vertexCount, vertexArrayCount_));
}

std::int32_t KVObject::usableColourCount() const {
    if (!mesh || !colours) return 0;
    return std::max<std::int32_t>(0, std::min(vertexCount, colourArrayCount_));
}

KVFace* KVObject::faceAt(std::size_t i) const { return faces ? sceneio::elementAs<KVFace>(*faces, i) : nullptr; }

bool KVObject::faceInRange(const KVFace& f) const {
    // An empty or missing mesh gives n = 0, which rejects every face. Callers rely on this test
    // before using vertexAt, which checks nothing.
    const std::int32_t n = usableVertexCount();
    return f.vertexA >= 0 && f.vertexA < n && f.vertexB >= 0 && f.vertexB < n && f.vertexC >= 0 && f.vertexC < n;
}

bool KVObject::meshInAnimations(const KVMesh* m) const {
    if (!m) return false;
    for (RWCollectable* e : animations)
        if (const KVAnimatedMesh* a = dynamic_cast<const KVAnimatedMesh*>(e))
            if (a->holdsFrame(m)) return true;
    return false;
}

void KVObject::takeMesh(KVMesh* m) {
    mesh = m;
    // A null mesh leaves the array pointers as they were; the usable counts then report 0 because
    // they test mesh first.
    if (!mesh) return;
    vertices = mesh->positions;
    // The count is 0 whenever the array is null, so pointer and count can't disagree.
    vertexArrayCount_ = mesh->positions ? mesh->vertexCount : 0;
    colours = mesh->colours;
    colourArrayCount_ = mesh->colours ? mesh->vertexCount : 0;
    displayList = mesh->displayList;
}

void KVObject::ensureBlendTarget() {
    if (!blendFrames || mesh || !animation) return;
    // A copy is taken so that blending writes into a frame of this object and not into the
    // animation's own first frame. Without a first frame mesh stays null.
    if (const KVMesh* first = animation->frameAt(0)) mesh = new KVMesh(*first);
}

// ---- lifecycle ------------------------------------------------------------------------------

void KVObject::release() {
    // Ownership is decided up front, while the lists and flags it depends on are still intact:
    // ownsMesh looks at whether animations is empty, and sharesData at restoredData_, and both are
    // reset further down.
    parent = nullptr;
    const bool owns = !sharesData();
    const bool meshFreed = ownsMesh();
    if (meshFreed) delete mesh;
    // The stray frame can be the same object as mesh, for instance when blendFrames is set. It is
    // skipped if the line above has already deleted it, which avoids a double delete.
    if (strayMesh_ && !(meshFreed && strayMesh_ == mesh)) delete strayMesh_;
    strayMesh_ = nullptr;
    mesh = nullptr;
    if (faces && owns) {
        faces->clearAndDestroy();
        delete faces;
    }
    faces = nullptr;
    if (owns) {
        delete[] normals;
        delete[] texCoords;
        delete material;
    }
    normals = nullptr;
    texCoords = nullptr;
    material = nullptr;
    vertices = nullptr;
    colours = nullptr;
    vertexArrayCount_ = 0;
    colourArrayCount_ = 0;
    vertexCount = 0;
    normalCount = 0;
    texCoordCount = 0;
    animationIndex = 0;
    textures.clear();
    // An owner destroys the animations along with the list; a clone only empties its list, since
    // the entries belong to its template.
    if (owns)
        animations.clearAndDestroy();
    else
        animations.clear();
    animation = nullptr;
    lit = 0;
    drawKind = 0;
    restoredData_ = false;
}

// Replaces this object's contents with copies that it owns. Textures are the exception: only their
// pointers are copied, since the scene owns them.
void KVObject::assign(const KVObject& o) {
    if (&o == this) return;
    // Must come before copyPlainFields, which overwrites blendFrames: release needs the old value
    // to know whether the old mesh is owned.
    release();
    o.copyNodePartInto(*this, false);
    copyPlainFields(o);
    twoSided = o.twoSided;
    material = o.material ? static_cast<KVMaterial*>(o.material->copy()) : nullptr;
    if (o.normalCount > 0 && o.normals) normals = copyFloats(o.normals, o.normalCount, 3);
    if (o.texCoordCount > 0 && o.texCoords) texCoords = copyFloats(o.texCoords, o.texCoordCount, 2);
    if (o.faces && !o.faces->isEmpty()) {
        faces = new RWOrdered(o.faces->entries());
        for (RWCollectable* f : *o.faces) faces->insert(f ? f->copy() : nullptr);
    }
    for (RWCollectable* t : o.textures) textures.insert(t);
    for (RWCollectable* a : o.animations) animations.insert(a ? a->copy() : nullptr);
    animation = sceneio::elementAs<KVAnimatedMesh>(animations, 0);
    // The mesh is copied only where ownsMesh will be true afterwards. Otherwise the frame comes
    // from the copied animations through evaluateMesh below, and an extra copy here would never be
    // freed.
    if (o.mesh && (blendFrames || o.animations.isEmpty())) mesh = new KVMesh(*o.mesh);
    ownsData = 1;
    evaluateMesh(0.0f);
}

// Copies counts without their arrays, so the caller has to supply matching arrays or leave the
// pointers null. It also sets blendFrames, which both callers read afterwards to decide how to
// treat the mesh.
void KVObject::copyPlainFields(const KVObject& o) {
    vertexCount = o.vertexCount;
    normalCount = o.normalCount;
    texCoordCount = o.texCoordCount;
    displayList = o.displayList;
    hitFlags = o.hitFlags;
    lit = o.lit;
    drawKind = o.drawKind;
    depthAxis = o.depthAxis;
    localCentre = o.localCentre;
    radius = o.radius;
    worldCentre = o.worldCentre;
    animationIndex = o.animationIndex;
    startTime = o.startTime;
    visibility = o.visibility;
    blendFrames = o.blendFrames;
}

// Takes over the pointers of o without copying what they point to, so o must outlive this object
// or at least any use of its geometry.
void KVObject::shareFrom(const KVObject& o) {
    if (&o == this) return;
    release();
    o.copyNodePartInto(*this, true);
    copyPlainFields(o);
    vertices = o.vertices;
    vertexArrayCount_ = o.vertexArrayCount_;
    colours = o.colours;
    colourArrayCount_ = o.colourArrayCount_;
    texCoords = o.texCoords;
    normals = o.normals;
    for (RWCollectable* a : o.animations) animations.insert(a);
    animation = o.animation;
    faces = o.faces;
    for (RWCollectable* t : o.textures) textures.insert(t);
    material = o.material;
    // A blend target is written to on evaluation, so each clone needs its own; otherwise clones at
    // different times would overwrite each other's frame. A frame that is not blended into can be
    // shared.
    mesh = (blendFrames && o.mesh) ? new KVMesh(*o.mesh) : o.mesh;
    // Set only after release has run, because release needs the previous value to decide whether
    // the old data is to be freed.
    ownsData = 0;
}

KVNode* KVObject::clone() const {
    KVObject* c = new KVObject;
    c->shareFrom(*this);
    return c;
}

void KVObject::rewind() {
    if (faces) faces->resize(faces->entries());
    animations.resize(animations.entries());
    textures.resize(textures.entries());
    for (RWCollectable* e : animations)
        if (KVAnimatedMesh* a = dynamic_cast<KVAnimatedMesh*>(e)) a->rewind();
    visibility.compactKeys();
}

void KVObject::clear() {
    KVNode::clear();
    release();
}

void KVObject::resetGeometry() {
    textures.clear();
    textures.resize(1);
    animations.clear();
    animations.resize(1);
    // Pointers are dropped here without a delete, so data this object still owns must have been
    // released or handed over beforehand.
    vertexCount = normalCount = texCoordCount = 0;
    vertices = nullptr;
    colours = nullptr;
    vertexArrayCount_ = colourArrayCount_ = 0;
    normals = nullptr;
    texCoords = nullptr;
    faces = nullptr;
    animation = nullptr;
    mesh = nullptr;
    material = nullptr;
    strayMesh_ = nullptr;
    radius = 0.0f;
    hitFlags = 0;
    twoSided = lit = drawKind = blendFrames = depthAxis = 0;
    depthKey = 0.0f;
    startTime = 0.0f;
    ownsData = 1;
    restoredData_ = false;
    displayList = -1;
    animationIndex = -1;
}

// ---- animation ------------------------------------------------------------------------------

void KVObject::evaluateMesh(float t) {
    // Without an animation the mesh is static, and only the views into it are refreshed. With one,
    // the blend target is passed in to be filled; when not blending, mesh is replaced by whatever
    // frame evaluate returns, even null.
    if (animation) {
        ensureBlendTarget();
        KVMesh* m = animation->evaluate(t, blendFrames ? mesh : nullptr);
        // An owned blend target is never given up (the animation may have no frames).
        if (!blendFrames || m) mesh = m;
    }
    if (mesh) takeMesh(mesh);
}

// Switches to another animation by index. The vertex pointers and display list follow at the next
// evaluateMesh, so until then they don't describe the new frame.
void KVObject::selectAnimation(std::int32_t i) {
    if (i < 0 || i == animationIndex || static_cast<std::size_t>(i) >= animations.entries()) return;
    displayList = -1;
    animationIndex = i;
    animation = sceneio::elementAs<KVAnimatedMesh>(animations, static_cast<std::size_t>(i));
    // A single frame never changes, so it is taken once and animation is set to null; later
    // updates then skip the evaluation. When blending, the frame goes through the owned target, so
    // mesh never points at a frame the object would wrongly delete.
    if (animation && animation->frameCount() == 1) {
        if (blendFrames) {
            ensureBlendTarget();
            if (KVMesh* m = animation->evaluate(0.0f, mesh)) mesh = m;
        } else {
            mesh = animation->frameAt(0);
        }
        animation = nullptr;
    }
}

void KVObject::setDisplayList(std::int32_t id) {
    displayList = id;
    // The id must be stored in the mesh too, because takeMesh copies the mesh's id back over
    // displayList at each evaluation.
    if (mesh) mesh->displayList = id;
    // The first frame of the chosen animation gets the id as well, since mesh may be a different
    // frame or a blend target.
    if (animationIndex != -1 && !animations.isEmpty() && animationIndex >= 0) {
        if (KVAnimatedMesh* a =
                sceneio::elementAs<KVAnimatedMesh>(animations, static_cast<std::size_t>(animationIndex)))
            if (KVMesh* first = a->frameAt(0)) first->displayList = id;
    }
}

// ---- textures and visibility ---------------------------------------------------------------

KVOpenGLTexture* KVObject::textureAt(std::int32_t i) const {
    if (i < 0) return nullptr;
    return sceneio::elementAs<KVOpenGLTexture>(textures, static_cast<std::size_t>(i));
}

std::int32_t KVObject::textureNameAt(float t, std::int32_t i) const {
    if (textures.isEmpty()) return -1;
    const KVOpenGLTexture* tex = textureAt(i);
    // Texture time runs from startTime, which a hit sets to the moment of impact: with startTime
    // 12 and t 15 the texture is asked for time 3.
    return tex ? tex->glNameAt(t - startTime) : -1;
}

void KVObject::setVisibility(std::int32_t value, std::int32_t recursive) {
    visibility.value = static_cast<float>(value);
    if (!recursive) return;
    for (std::size_t i = 0; i < childCount(); ++i) {
        KVNode* c = childAt(i);
        // The class id must match exactly, so a child of a derived class is skipped together with
        // everything below it.
        if (!c || c->classId() != kClassId) continue;
        if (KVObject* o = dynamic_cast<KVObject*>(c)) o->setVisibility(value, recursive);
    }
}

void KVObject::replaceReference(RWCollectable* old, RWCollectable* replacement) {
    KVNode::replaceReference(old, replacement);
    // Entries are swapped in place, so the indices of the other textures stay valid. Nothing is
    // deleted, as the list only borrows them.
    for (RWOrdered::iterator it = textures.begin(); it != textures.end(); ++it)
        if (*it == old) *it = replacement;
}

// ---- per-frame work ------------------------------------------------------------------------

int KVObject::update(float t, const Matrix& parentMatrix) {
    const int r = KVNode::update(t, parentMatrix);
    evaluateMesh(t);
    visibility.evaluate(t, 1);
    Matrix m;
    getMatrix(m);
    // Done after the node's own update, with the matrix fetched afterwards. The result is what
    // cull and hit use as the sphere's centre.
    worldCentre = m.transformPoint(localCentre);
    return r;
}

// Rebuilds the bounding sphere and the face bounds from the current frame. The sphere is centred
// on the local origin, not on the middle of the mesh, so its radius is the distance to the
// farthest vertex: (3, 4, 0) and (1, 0, 0) give 5 before scaling. Without usable vertices it is 0.
void KVObject::reset(float t) {
    KVNode::reset(t);
    radius = 0.0f;
    localCentre = Point();
    const std::int32_t n = usableVertexCount();
    for (std::int32_t i = 0; i < n; ++i) {
        const float x = vertices[3 * i], y = vertices[3 * i + 1], z = vertices[3 * i + 2];
        const float len = std::sqrt(x * x + y * y + z * z);
        if (len > radius) radius = len;
    }
    Point position, scl(1.0f, 1.0f, 1.0f);
    KVQuat rotation;
    getPositionScaleRotation(position, scl, rotation);
    radius = std::fabs(scl.x * radius);
    computeFaces();
}

void KVObject::computeFaces() {
    if (!faces) return;
    for (RWCollectable* e : *faces) {
        KVFace* f = dynamic_cast<KVFace*>(e);
        // Faces with indices outside the current frame are passed over and keep their earlier
        // bounds.
        if (!f || !faceInRange(*f)) continue;
        f->computeBounds(vertexAt(f->vertexA), vertexAt(f->vertexB), vertexAt(f->vertexC));
    }
}

void KVObject::scale(const Point& s) {
    KVNode::scale(s);
    // The frames are scaled through their animations. Scaling mesh as well would scale a frame
    // twice when mesh points at one of them.
    if (!animations.isEmpty()) {
        for (RWCollectable* e : animations)
            if (KVAnimatedMesh* a = dynamic_cast<KVAnimatedMesh*>(e)) a->scale(s);
    } else if (mesh) {
        mesh->scale(s);
    }
}

void KVObject::translate(const Point& v) {
    KVNode::translate(v);
    const std::int32_t n = usableVertexCount();
    for (std::int32_t i = 0; i < n; ++i) {
        vertices[3 * i] += v.x;
        vertices[3 * i + 1] += v.y;
        vertices[3 * i + 2] += v.z;
    }
}

// Computes the depth key that decides whether and in what order the object is drawn. The key
// starts at 0, meaning not drawn, and each early return leaves it there; the return value is 1
// either way.
int KVObject::cull(float t, const CullView& view) {
    KVNode::cull(t, view);
    depthKey = 0.0f;
    if (visibility.value != 1.0f) return 1;
    const float dx = worldCentre.x - view.eye.x;
    const float dy = worldCentre.y - view.eye.y;
    const float dz = worldCentre.z - view.eye.z;
    const double d2 = double(dx) * dx + double(dy) * dy + double(dz) * dz;
    // Squared distance to the eye minus squared radius. At zero or below, the eye is inside the
    // sphere or on its surface, and the cone test is skipped because some part may be in view.
    const double q = d2 - double(radius) * double(radius);
    if (q > 0.0) {
        const double e = double(view.direction.x) * dx + double(view.direction.y) * dy + double(view.direction.z) * dz;
        // Compares the angle to the view axis with the cone's without a square root. Squaring
        // loses the sign, so e > 0 is needed to reject centres behind the eye.
        const bool centreInCone = e * e >= double(view.cosFovSquared) * d2 && e > 0.0;
        if (!centreInCone) {
            // The centre is outside the cone, but the sphere may still reach in. Here p is the
            // centre's distance from the view axis and s its projection onto the nearest cone
            // edge; the edge cuts the sphere when s * s >= q. With direction +z, cosFov and sinFov
            // 0.7071 and the centre at (5, 0, 4) from the eye, e = 4, p = 5 and s * s = 40.5.
            // Radius 1 gives q = 40 and is kept; radius 0.5 gives 40.75 and is culled.
            const double p = std::sqrt(std::fabs(d2 - e * e));
            const double s = double(view.cosFov) * e + double(view.sinFov) * p;
            if (!(s * s - q >= 0.0 && s >= 0.0)) return 1;
        }
    }
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Drops the object only when the whole sphere lies beyond the far distance: with farDistance
    // 100 and radius 5, a distance of 104 stays and 106 goes.
    if (radius + view.farDistance < dist) return 1;
    float key;
    switch (depthAxis) {
    case 1:
        key = std::fabs(dx);
        break;
    case 2:
        key = std::fabs(dy);
        break;
    case 3:
        key = std::fabs(dz);
        break;
    default:
        key = dist;
        break;
    }
    // A visible object can have a key of exactly 0, for example with depthAxis 1 and the same x as
    // the eye. It becomes 1 because 0 would mean not drawn.
    depthKey = key == 0.0f ? 1.0f : key;
    return 1;
}

int KVObject::hit(KVObject* target, float t) {
    ++frameTally.hitTests;
    if (!(hitFlags & kProjectile) || !target || target == this || target->hitFlags == 0) return 0;
    const float dx = worldCentre.x - target->worldCentre.x;
    const float dy = worldCentre.y - target->worldCentre.y;
    const float dz = worldCentre.z - target->worldCentre.z;
    // Cheap sphere test ahead of the walk over the faces. Radii 1 and 2 pass at a distance of 3,
    // since touching counts, and fail at 3.5.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > radius + target->radius) return 0;
    if (!target->hitFaces(worldCentre, radius)) return 0;
    // Restarts the target's texture time, which textureNameAt measures from startTime.
    target->startTime = t;
    return 1;
}

int KVObject::hitFaces(const Point& p, float r) const {
    Matrix m;
    getMatrix(m);
    Matrix inverse;
    m.invertMatrix(inverse);
    // The point is brought into the object's local space once, so the stored vertices can be used
    // as they are instead of transforming every face.
    const Point local = inverse.transformPoint(p);
    if (!faces) return 0;
    for (RWCollectable* e : *faces) {
        ++frameTally.hitTests;
        const KVFace* f = dynamic_cast<const KVFace*>(e);
        // The range check must precede vertexAt, which would read outside the array for a bad
        // index.
        if (!f || !f->hasVertices() || !faceInRange(*f)) continue;
        if (f->hitTest(local, r, vertexAt(f->vertexA), vertexAt(f->vertexB), vertexAt(f->vertexC))) return 1;
    }
    return 0;
}

// ---- stored form ---------------------------------------------------------------------------

std::uint32_t KVObject::storedSize() const {
    SizeScope scope(this);
    const std::uint32_t n = normalCount > 0 ? static_cast<std::uint32_t>(normalCount) : 0;
    const std::uint32_t m = texCoordCount > 0 ? static_cast<std::uint32_t>(texCoordCount) : 0;
    return 4 + KVNode::storedSize() + 4 + animations.recordSize() + recordSizeOf(animation) + recordSizeOf(mesh) + 4 +
           12 * n + 4 + 8 * m + recordSizeOf(faces) + textures.recordSize() + recordSizeOf(material) + 4 * 7 +
           visibility.recordSize() + 4;
}

// Writes the fields in the order in which restoreFrom reads them; a change here needs the same
// change there and in storedSize.
template <class Out>
void KVObject::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    KVNode::saveContents(out);
    contentsio::writeI32(out, vertexCount);
    animations.saveObject(out);
    savePointer(out, animation);
    savePointer(out, mesh);
    const std::int32_t n = std::max<std::int32_t>(normalCount, 0);
    contentsio::writeI32(out, n);
    // A positive count with no array still writes zeros of the same length, so the record stays as
    // long as its count promises.
    if (normals)
        contentsio::writeF32s(out, normals, 3 * static_cast<std::size_t>(n));
    else
        contentsio::writeZeros(out, 12 * static_cast<std::uint64_t>(n));
    const std::int32_t m = std::max<std::int32_t>(texCoordCount, 0);
    contentsio::writeI32(out, m);
    if (texCoords)
        contentsio::writeF32s(out, texCoords, 2 * static_cast<std::size_t>(m));
    else
        contentsio::writeZeros(out, 8 * static_cast<std::uint64_t>(m));
    savePointer(out, faces);
    textures.saveObject(out);
    savePointer(out, material);
    contentsio::writeI32(out, displayList);
    contentsio::writeI32(out, twoSided);
    contentsio::writeU32(out, hitFlags);
    contentsio::writeI32(out, lit);
    contentsio::writeI32(out, drawKind);
    contentsio::writeI32(out, ownsData);
    contentsio::writeI32(out, blendFrames);
    visibility.saveObject(out);
    contentsio::writeI32(out, depthAxis);
}

// Sorts out who owns the animation and mesh just read, so that release later frees each of them
// once. A reference that can't be taken over is set to null and makes the result false, but the
// remaining checks still run.
bool KVObject::settleRestoredGeometry() {
    bool settled = true;
    // The current animation must be one of the object's own, or one nobody else owns.
    if (animation) {
        bool listed = false;
        for (RWCollectable* e : animations) listed = listed || e == animation;
        if (!listed) {
            if (adoptRestored(animation)) {
                animations.insert(animation);  // the object owns it like its other animations
            } else {
                animation = nullptr;
                settled = false;
            }
        }
    }
    // Evaluated after the animation has been settled, because an animation inserted above adds its
    // frames to those searched here.
    const bool frameOfAnimation = meshInAnimations(mesh);
    if (blendFrames) {
        // The blend target is the object's own: never an animation's frame.
        if (!mesh || frameOfAnimation) {
            // The copy comes from the current animation's first frame if there is an animation,
            // otherwise from the frame that mesh pointed at. With neither, there is no blend
            // target yet.
            const KVMesh* source = animation ? animation->frameAt(0) : mesh;
            mesh = source ? new KVMesh(*source) : nullptr;
        } else if (!adoptRestored(mesh)) {
            mesh = nullptr;
            settled = false;
        }
    } else if (mesh && !frameOfAnimation) {
        if (!adoptRestored(mesh)) {
            mesh = nullptr;
            settled = false;
        } else if (!animations.isEmpty()) {
            strayMesh_ = mesh;  // release frees an own frame only when there are no animations
        }
    }
    return settled;
}

void KVObject::finishRestore() {
    // Settling may have replaced or dropped the mesh, and evaluateMesh sets these views only when
    // there is one, so old pointers have to go first.
    vertices = nullptr;
    colours = nullptr;
    vertexArrayCount_ = colourArrayCount_ = 0;
    evaluateMesh(0.0f);
    // A stored display list id is meaningless without a mesh; with one, takeMesh has already taken
    // the id from it.
    if (!mesh) displayList = -1;
}

template <class In>
void KVObject::restoreFrom(In& in) {
    // The object is cleared before the version is looked at, so a record that is not read leaves
    // it without controller, children and geometry.
    KVObject::clear();
    // Whatever this restore reads belongs to the object from here on, also when it stops early.
    restoredData_ = true;

    // Runs on every early return and on an exception, so a partly read object still ends with
    // settled ownership and consistent pointers. The full path switches it off and makes the same
    // two calls itself, where it can act on the result.
    struct Settle {
        KVObject& o;
        bool active = true;
        ~Settle() {
            if (!active) return;
            o.settleRestoredGeometry();
            o.finishRestore();
        }
    } settle{*this};

    unsigned version = 0;
    if (!contentsio::readVersion(in, version, {kLayoutVersion})) return;
    KVNode::restoreContents(in);
    if (!contentsio::ok(in)) return;
    vertexCount = contentsio::readI32(in);
    if (!contentsio::ok(in)) return;
    // A negative count is treated as a damaged record: it is zeroed before the stream is marked as
    // failed, so the object isn't left holding it.
    if (vertexCount < 0) {
        vertexCount = 0;
        contentsio::fail(in);
        return;
    }
    animations.clearAndDestroy();
    restoreOwnedList<KVAnimatedMesh>(in, animations);
    restoreBorrowedPointer(in, animation);
    restoreBorrowedPointer(in, mesh);
    if (!contentsio::ok(in)) return;

    std::int32_t n = 0;
    if (!contentsio::readCount(in, 12, n)) return;
    if (n > 0) {
        // The array is zero-filled and its count set before reading, so a read that stops short
        // leaves zeros and not undefined values, with pointer and count in step.
        normals = new float[3 * static_cast<std::size_t>(n)]();
        normalCount = n;
        contentsio::readF32s(in, normals, 3 * static_cast<std::size_t>(n));
    }
    std::int32_t m = 0;
    if (!contentsio::readCount(in, 8, m)) return;
    if (m > 0) {
        texCoords = new float[2 * static_cast<std::size_t>(m)]();
        texCoordCount = m;
        contentsio::readF32s(in, texCoords, 2 * static_cast<std::size_t>(m));
    }
    if (!contentsio::ok(in)) return;

    restoreOwnedListPointer<KVFace>(in, faces);
    restoreBorrowedList<KVOpenGLTexture>(in, textures);
    restoreOwnedPointer(in, material);
    if (!contentsio::ok(in)) return;
    displayList = contentsio::readI32(in);
    twoSided = contentsio::readI32(in);
    hitFlags = contentsio::readU32(in);
    lit = contentsio::readI32(in);
    drawKind = contentsio::readI32(in);
    // The stored value may be 0, as for a saved clone. The data read here is still freed, because
    // restoredData_ makes sharesData false.
    ownsData = contentsio::readI32(in);
    blendFrames = contentsio::readI32(in);
    if (!contentsio::ok(in)) return;
    restoreEmbedded(in, visibility);
    depthAxis = contentsio::readI32(in);

    settle.active = false;
    const bool settled = settleRestoredGeometry();
    finishRestore();
    // Thrown only after finishRestore, so the object is already consistent and can be destroyed or
    // cleared by whoever catches it.
    if (!settled) throw Refusal(RefusalReason::Ownership, "a mesh or animation another holder owns");
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVObject)

void KVObject::ownedParts(OwnedParts& parts) const {
    KVNode::ownedParts(parts);
    // The same decisions as release(), which deletes what is owned here.
    const bool owns = !sharesData();
    if (ownsMesh())
        parts.owned(mesh, "mesh");
    else
        parts.borrowed(mesh, "mesh");
    // Listed separately only if it isn't the mesh already reported as owned, so that one frame
    // doesn't appear twice.
    if (strayMesh_ && !(ownsMesh() && strayMesh_ == mesh)) parts.owned(strayMesh_, "stray mesh");
    parts.borrowedList<KVOpenGLTexture>(textures, "textures");
    // Borrowed even for an owner, because the current animation is an entry of animations and is
    // accounted for through that list.
    parts.borrowed(animation, "animation");
    parts.embedded(visibility, "visibility");
    if (owns) {
        parts.ownedListPointer<KVFace>(faces, "faces");
        parts.owned(material, "material");
        parts.ownedList<KVAnimatedMesh>(animations, "animations");
    } else {
        parts.borrowed(faces, "faces");
        parts.borrowed(material, "material");
        parts.borrowedList<KVAnimatedMesh>(animations, "animations");
    }
}

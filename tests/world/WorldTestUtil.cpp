/*
 * Writes scene content and scene files field by field at a chosen stored version, assembles
 * multi-part files from separately saved parts, and restores bytes while freeing whatever ended up
 * without an owner. The two writers run one template for both encodings, so stream and file output
 * keep the same field order. A multi-part file is built by saving each part behind an identical
 * header and shared list, cutting the bytes where the body starts, then joining the bodies and
 * patching their offsets. The remaining functions build small nodes and textures and inspect
 * lists.
 */
#include "WorldTestUtil.h"

#include <cstring>

#include "TriangleObjects.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVRocket.h"
#include "engine/game/KVTimerBarController.h"
#include "kit/Kit.h"
#include "persistence/Persistence.h"

namespace worldtest {

// The order of the calls is the stored layout, and the version only decides which fields are
// present. Version 103, for example, has templates but no root tree, alpha-tested list, extra node
// or timer bar; version 107 has them all.
template <class Out>
void WorkerWriter::write(Out& out) const {
    insertUnsigned(out, version_);
    if (version_ > 103) w_.root.saveObject(out);
    w_.opaqueObjects.saveObject(out);
    if (version_ >= 105) w_.alphaTestedObjects.saveObject(out);
    w_.blendedObjects.saveObject(out);
    w_.cameras.saveObject(out);
    w_.lights.saveObject(out);
    w_.flocks.saveObject(out);
    if (version_ > 102) w_.templates.saveObject(out);
    savePointer(out, cameraRef);
    savePointer(out, w_.playerController);
    w_.boundsMax.savePoint(out);
    w_.boundsMin.savePoint(out);
    savePointer(out, w_.projectile);
    savePointer(out, w_.background);
    if (version_ >= 106) savePointer(out, w_.extraNode);
    if (version_ >= 107) savePointer(out, w_.timerBar);
}

template <class Out>
void SceneWriter::write(Out& out) const {
    insertUnsigned(out, version_);
    // At version 103 a part count precedes the content; a count of 1 is followed directly by the
    // body, with no offsets or shared list.
    if (version_ == 103) out.writeInt(1);
    worker_.saveObject(out);
    s_.textures.saveObject(out);
    s_.fogs.saveObject(out);
    s_.ambient.savePoint(out);
    savePointer(out, s_.extraObject);
    if (version_ >= 101) out.writeFloat(s_.duration);
}

void WorkerWriter::saveContents(VirtualOutStream& s) const { write(s); }
void WorkerWriter::saveContents(BinaryFile& f) const { write(f); }
void SceneWriter::saveContents(VirtualOutStream& s) const { write(s); }
void SceneWriter::saveContents(BinaryFile& f) const { write(f); }

namespace {

// The header and shared list of a multi-part file followed by the body of one part.
class PartWriter : public RWCollectable {
public:
    // The count written and the number of offset slots are separate, so a header can claim more or
    // fewer parts than it has slots for.
    PartWriter(std::int32_t count, std::int32_t offsetCount, const RWOrdered& shared, const KVScene& body)
        : count_(count), offsetCount_(offsetCount), shared_(shared), body_(body) {}
    ClassId classId() const override { return KVScene::kClassId; }
    void saveContents(VirtualOutStream&) const override {}
    void saveContents(BinaryFile& f) const override {
        insertUnsigned(f, 103);
        f.writeInt(count_);
        offsetsAt = f.tell();
        // Zeros hold the place of the offsets, which are known only once all bodies have been
        // saved.
        for (std::int32_t i = 0; i < offsetCount_; ++i) f.writeInt(0);
        // Saved ahead of the body in the same record, so that body pointers to shared textures
        // become back-references into this list.
        shared_.saveObject(f);
        bodyAt = f.tell();
        body_.worker.saveObject(f);
        body_.textures.saveObject(f);
        body_.fogs.saveObject(f);
        body_.ambient.savePoint(f);
        savePointer(f, body_.extraObject);
        f.writeFloat(body_.duration);
    }
    // Positions noted during the const save; they mean something only after it has run.
    mutable long offsetsAt = 0;
    mutable long bodyAt = 0;

private:
    std::int32_t count_;
    std::int32_t offsetCount_;
    const RWOrdered& shared_;
    const KVScene& body_;
};

void freeUnclaimed(const std::vector<RWCollectable*>&, void*) {
    ReadTableGuard table;
    const std::vector<RWCollectable*> objects = table.unclaimedObjects();
    // All collections are emptied before the first delete, so none still lists an object that the
    // second loop has already freed.
    for (RWCollectable* p : objects)
        if (auto* c = dynamic_cast<KitCollection*>(p)) c->clear();
    for (RWCollectable* p : objects) delete p;
}

}  // namespace

std::string multiPartFile(const std::vector<const KVScene*>& parts, const RWOrdered& shared,
                          const std::vector<std::int32_t>& offsetOverride, std::int32_t countOverride) {
    const std::int32_t count = countOverride ? countOverride : static_cast<std::int32_t>(parts.size());
    std::string prefix;
    std::vector<std::string> bodies;
    long offsetsAt = 0;
    for (const KVScene* part : parts) {
        PartWriter w(count, static_cast<std::int32_t>(parts.size()), shared, *part);
        const std::string bytes = scenetest::save(Enc::File, w);
        prefix = bytes.substr(0, static_cast<std::size_t>(w.bodyAt));
        bodies.push_back(bytes.substr(static_cast<std::size_t>(w.bodyAt)));
        offsetsAt = w.offsetsAt;
    }
    std::string file = prefix;
    std::vector<std::int32_t> offsets;
    for (const std::string& b : bodies) {
        // Each offset is the file size before its body is added: a 100-byte prefix and a first
        // body of 40 bytes give offsets 100 and 140.
        offsets.push_back(static_cast<std::int32_t>(file.size()));
        file += b;
    }
    if (!offsetOverride.empty()) offsets = offsetOverride;
    // Bounded by both sizes: surplus override entries are dropped, and slots without an entry stay
    // zero. With the table at byte 14, the second offset lands at byte 18.
    for (std::size_t i = 0; i < offsets.size() && i < parts.size(); ++i)
        std::memcpy(&file[static_cast<std::size_t>(offsetsAt) + 4 * i], &offsets[i], 4);
    return file;
}

bool loadInto(Enc e, const std::string& bytes, RWCollectable& target) {
    setRestoredObjectsSink(freeUnclaimed, nullptr);
    // Removes the sink on every way out, including an exception from the restore, so later
    // restores do not run it.
    struct Reset {
        ~Reset() { setRestoredObjectsSink(nullptr, nullptr); }
    } reset;
    return scenetest::restoreInto(e, bytes, target);
}

KVObject* triangleObject(const char* name, float r, std::int32_t drawKind) {
    KVObject* o = scenetest::triangleOfRadius(name, r);
    o->drawKind = drawKind;
    return o;
}

KVCamera* cameraOf(const char* name, float fov, float farDistance) {
    KVCamera* c = new KVCamera(name);
    c->fieldOfView = fov;
    c->farDistance = farDistance;
    return c;
}

KVOpenGLTexture* textureOf(const char* fileName, std::int32_t w, std::int32_t h, float sortKey) {
    KVOpenGLTexture* t = new KVOpenGLTexture;
    t->fileName = fileName;
    t->name = fileName;
    t->allocatePixels(w, h);
    t->hasAlpha = 1;
    t->sortKey = sortKey;
    return t;
}

std::vector<std::string> namesOf(const RWOrdered& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.entries(); ++i) {
        // An entry that is not a node also fails the cast and is listed as "-".
        const KVNode* n = dynamic_cast<const KVNode*>(list(i));
        out.push_back(n ? n->name.str() : "-");
    }
    return out;
}

bool holds(const RWOrdered& list, const RWCollectable* p) {
    for (std::size_t i = 0; i < list.entries(); ++i)
        if (list(i) == p) return true;
    return false;
}

}  // namespace worldtest

// Fixtures for the scene content and scene file tests: writers of the older stored layouts of
// KVWorker and KVScene (they write with the engine's own record writers, so numbering and
// back-references are those of a real save), small content builders, and a loader-like restore
// that frees what no owner claimed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SceneTestUtil.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVScene.h"
#include "engine/scene/KVWorker.h"

namespace worldtest {

using scenetest::Enc;

// Writes a KVWorker's fields in the layout of a given stored version, under the worker's class id.
class WorkerWriter : public RWCollectable {
public:
    WorkerWriter(const KVWorker& w, unsigned version) : cameraRef(w.camera), w_(w), version_(version) {}
    // What is written as the camera reference (the content's camera unless changed).
    const RWCollectable* cameraRef;
    ClassId classId() const override { return KVWorker::kClassId; }
    void saveContents(VirtualOutStream& s) const override;
    void saveContents(BinaryFile& f) const override;

private:
    template <class Out>
    void write(Out& out) const;
    const KVWorker& w_;
    unsigned version_;
};

// Writes a single-part KVScene in the layout of a given stored version; the content with
// WorkerWriter at workerVersion.
class SceneWriter : public RWCollectable {
public:
    SceneWriter(const KVScene& s, unsigned version, unsigned workerVersion)
        : s_(s), version_(version), worker_(s.worker, workerVersion) {}
    ClassId classId() const override { return KVScene::kClassId; }
    void saveContents(VirtualOutStream& s) const override;
    void saveContents(BinaryFile& f) const override;

private:
    template <class Out>
    void write(Out& out) const;
    const KVScene& s_;
    unsigned version_;
    WorkerWriter worker_;
};

// A multi-part scene file (file encoding): version 103, the part count, the offsets, the shared
// list, then one body per scene in parts (each numbered as if it followed the shared list).
// offsetOverride, when not empty, replaces the offsets written.
std::string multiPartFile(const std::vector<const KVScene*>& parts, const RWOrdered& shared,
                          const std::vector<std::int32_t>& offsetOverride = {}, std::int32_t countOverride = 0);

// Restores bytes into target as a loader does: the objects that no owner claimed are freed before
// the read table goes. True when the result is target and the input is still good. Exceptions of
// the kit pass.
bool loadInto(Enc e, const std::string& bytes, RWCollectable& target);

// A visible object with one triangle of radius r (its reset sets the radius).
KVObject* triangleObject(const char* name, float r = 1.0f, std::int32_t drawKind = KVObject::kOpaque);
// A camera with a field of view and a far distance.
KVCamera* cameraOf(const char* name, float fov = 60.0f, float farDistance = 100.0f);
// A texture of w x h with a file name.
KVOpenGLTexture* textureOf(const char* fileName, std::int32_t w = 2, std::int32_t h = 2, float sortKey = 0.0f);

// Names of the entries of a list (nodes), in order; "-" for null entries.
std::vector<std::string> namesOf(const RWOrdered& list);
// True when list holds p (identity).
bool holds(const RWOrdered& list, const RWCollectable* p);

}  // namespace worldtest

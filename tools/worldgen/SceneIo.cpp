/*
 * Turns scenes into byte images and back, in a file encoding and a stream encoding. The file
 * encoding works through BinaryFile, so in-memory images take a detour over numbered temporary
 * files, while the stream encoding stays in memory. Reading goes through loadWorld in both cases
 * and yields either a whole scene or null with a message. multiPartBytes writes each part as a
 * complete file, checks that the leading sections agree, and joins one copy of that section with
 * the bodies.
 */
#include "SceneIo.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>

#include "engine/scene/KVObject.h"
#include "engine/scene/KVScene.h"
#include "kit/KitErrors.h"
#include "kit/RWOrdered.h"
#include "persistence/Persistence.h"

namespace worldgen {

namespace {

// The system's temporary directory is looked up on the first call. Later calls return the same
// string by reference, which is how setScratchDirectory replaces it.
std::string& scratchDirectory() {
    static std::string dir = std::filesystem::temp_directory_path().string();
    return dir;
}

// The counter keeps names apart within one process only, so processes running side by side need
// different directories.
std::string tempPath() {
    static int counter = 0;
    return (std::filesystem::path(scratchDirectory()) / ("worldgen-scratch-" + std::to_string(counter++) + ".tmp"))
        .string();
}

// A file that cannot be opened gives the same empty result as an empty file; multiPartBytes treats
// that as a failure.
Bytes readAll(const std::string& path) {
    Bytes out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// Writes through the engine's BinaryFile into a temporary file and returns the bytes.
template <class Writer>
Bytes viaFile(Writer write) {
    const std::string path = tempPath();
    {
        // The inner scope ends the BinaryFile before readAll opens the same path, so that the
        // bytes read back are complete.
        BinaryFile f(path.c_str(), "wb");
        if (!f.isValid()) return Bytes();
        write(f);
    }
    Bytes b = readAll(path);
    std::remove(path.c_str());
    return b;
}

// The outermost record of one part of a multi-part file: it stands in for the scene (same class
// id, so the same record header and numbering) and writes the multi-part header, the shared
// objects and one body.
class PartRecord : public RWCollectable {
public:
    // Scene and shared list are held by reference and must outlive the record.
    PartRecord(const KVScene& scene, int partCount, const RWOrdered& shared)
        : scene_(scene), partCount_(partCount), shared_(shared) {}
    ClassId classId() const override { return KVScene::kClassId; }
    std::uint32_t layoutVersion() const override { return KVScene::kLayoutVersion; }
    using RWCollectable::saveContents;
    void saveContents(BinaryFile& f) const override {
        f.writeUInt(KVScene::kLayoutVersion);
        f.writeInt(partCount_);
        // The offsets are unknown until the bodies have been measured, so zeros hold their place
        // and multiPartBytes fills them in later.
        offsetsAt = f.tell();
        for (int i = 0; i < partCount_; ++i) f.writeInt(0);
        // The shared objects must be written before the body, so that the body can refer back to
        // them instead of containing them again.
        shared_.saveObject(f);
        bodyAt = f.tell();
        // The body, as the scene writes it.
        scene_.worker.saveObject(f);
        scene_.textures.saveObject(f);
        scene_.fogs.saveObject(f);
        scene_.ambient.savePoint(f);
        savePointer(f, scene_.extraObject);
        f.writeFloat(scene_.duration);
    }
    // Written by the const saveContents and read by multiPartBytes afterwards; -1 means that
    // nothing has been saved yet.
    mutable long offsetsAt = -1;
    mutable long bodyAt = -1;

private:
    const KVScene& scene_;
    int partCount_;
    const RWOrdered& shared_;
};

// Why a world did not read back, as the loader says it.
std::string refusedRead(const std::optional<Refusal>& why) {
    return "the world did not read back whole" + (why ? std::string(": refused, ") + why->what() : std::string());
}

}  // namespace

void setScratchDirectory(const std::string& dir) { scratchDirectory() = dir; }

Bytes fileBytes(const KVScene& scene) {
    return viaFile([&](BinaryFile& f) { scene.saveObject(f); });
}

Bytes streamBytes(const KVScene& scene) {
    std::stringbuf buf(std::ios_base::out | std::ios_base::binary);
    BinaryOutStream s(&buf);
    scene.saveObject(s);
    const std::string str = buf.str();
    return Bytes(str.begin(), str.end());
}

std::unique_ptr<KVScene> readFile(const std::string& path, int part, std::string& error) {
    auto scene = std::make_unique<KVScene>();
    // The part has to be chosen before loadWorld runs.
    scene->selectedPart = part;
    BinaryFile f(path.c_str(), "rb");
    if (!f.isValid()) {
        error = "cannot open " + path;
        return nullptr;
    }
    std::optional<Refusal> why;
    if (!loadWorld(f, *scene, &why)) {
        error = refusedRead(why);
        return nullptr;
    }
    return scene;
}

std::unique_ptr<KVScene> readFileBytes(const Bytes& bytes, int part, std::string& error) {
    const std::string path = tempPath();
    if (!writeBytes(path, bytes)) {
        error = "cannot write a temporary file";
        return nullptr;
    }
    // readFile has closed the file by the time it returns, so it can be removed whether or not the
    // read succeeded.
    std::unique_ptr<KVScene> scene = readFile(path, part, error);
    std::remove(path.c_str());
    return scene;
}

std::unique_ptr<KVScene> readStreamBytes(const Bytes& bytes, std::string& error) {
    auto scene = std::make_unique<KVScene>();
    MemoryStreamBuffer mb(bytes.data(), bytes.size());
    BinaryInStream in(&mb);
    std::optional<Refusal> why;
    if (!loadWorld(in, *scene, &why)) {
        error = refusedRead(why);
        return nullptr;
    }
    return scene;
}

Bytes multiPartBytes(const std::vector<const KVScene*>& parts, const std::vector<RWCollectable*>& shared,
                     std::string& error) {
    RWOrdered sharedList(shared.size() + 1);
    for (RWCollectable* o : shared) sharedList.insert(o);
    const int n = static_cast<int>(parts.size());
    Bytes prefix;
    long offsetsAt = -1;
    std::vector<Bytes> bodies;
    for (int k = 0; k < n; ++k) {
        PartRecord record(*parts[k], n, sharedList);
        Bytes whole = viaFile([&](BinaryFile& f) { record.saveObject(f); });
        if (whole.empty() || record.bodyAt <= 0 || static_cast<std::size_t>(record.bodyAt) > whole.size()) {
            error = "writing part " + std::to_string(k + 1) + " failed";
            return Bytes();
        }
        // Everything before the body must be identical for all parts, because one copy is kept and
        // the back-references in each body count on it. The offsets are still zero here, so they
        // cannot cause a difference.
        Bytes head(whole.begin(), whole.begin() + record.bodyAt);
        if (k == 0) {
            prefix = head;
            offsetsAt = record.offsetsAt;
        } else if (head != prefix) {
            error = "the shared objects were written differently for part " + std::to_string(k + 1);
            return Bytes();
        }
        bodies.emplace_back(whole.begin() + record.bodyAt, whole.end());
    }
    Bytes out = prefix;
    std::size_t position = prefix.size();
    for (int k = 0; k < n; ++k) {
        // Offsets count from the start of the file and are stored low byte first. A prefix of 100
        // bytes with bodies of 40 and 60 gives offsets 100 and 140.
        const std::uint32_t off = static_cast<std::uint32_t>(position);
        for (int b = 0; b < 4; ++b) out[offsetsAt + 4 * k + b] = static_cast<unsigned char>(off >> (8 * b));
        position += bodies[k].size();
    }
    for (const Bytes& b : bodies) out.insert(out.end(), b.begin(), b.end());
    return out;
}

bool writeBytes(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty image produces an empty file without calling fwrite. The file is closed in either
    // case, and a failed close counts as a failed write.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace worldgen

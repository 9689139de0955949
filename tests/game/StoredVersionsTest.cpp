// Which stored layout versions each engine class reads. A class reads on after a version it knows
// and stops right after one it does not, with the input marked as failed; classes differ in what
// they know (every version, every version up to the newest, a range, a list of exact versions), and
// stored files rely on it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/game/GameClasses.h"
#include "persistence/ClassFactory.h"
#include "persistence/ObjectRecords.h"
#include "tests/persistence/TestSupport.h"

using testsupport::Bytes;

namespace {

enum class Enc { Stream, File };

struct VersionCase {
    const char* className;
    unsigned version;
    bool read;          // the class reads on after the version
    bool stream = true;  // the encodings the case holds for
    bool file = true;
};

// The contents a new object of the class saves, with its stored version replaced by version.
Bytes contentsWithVersion(const RWCollectable& obj, Enc e, unsigned version) {
    Bytes b = e == Enc::Stream ? testsupport::streamBytes([&](VirtualOutStream& s) { obj.saveContents(s); })
                               : testsupport::fileBytes([&](BinaryFile& f) { obj.saveContents(f); });
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<unsigned char>(version >> (8 * i));
    return b;
}

struct Outcome {
    std::size_t consumed = 0;  // bytes the restore took
    bool failed = false;       // the input was marked as failed
};

// Restores the contents into target; whatever the read made that nobody took is freed.
Outcome restoreContents(RWCollectable& target, Enc e, const Bytes& bytes) {
    Outcome o;
    ReadTableGuard table;
    if (e == Enc::Stream) {
        testsupport::In in(bytes);
        try {
            target.restoreContents(in.s);
        } catch (const RWxmsg&) {
        }
        o.consumed = bytes.size() - in.buf.available();
        o.failed = !in.s.good();
    } else {
        testsupport::FileIn in(bytes);
        try {
            target.restoreContents(in.f);
        } catch (const RWxmsg&) {
        }
        o.consumed = static_cast<std::size_t>(in.f.tell());
        o.failed = in.f.hasError();
    }
    for (RWCollectable* p : table.unclaimedObjects()) persistence_detail::discardNewObject(p);
    return o;
}

TEST(StoredVersionsTest, EachClassReadsTheVersionsItKnows) {
    registerGameClasses();
    const VersionCase cases[] = {
        // Read and not compared.
        {"KVPositionKey", 0, true},          {"KVPositionKey", 7, true},        {"KVRotationKey", 99, true},
        {"KVFloatKey", 101, true},           {"KVAnimatedPoint", 0, true},      {"KVAnimatedQuat", 0xFFFFFFFF, true},
        {"KVAnimatedFloat", 250, true},      {"KVTransformController", 1, true}, {"KVFlightController", 0, true},
        {"KVBillboardController", 101, true}, {"KVEnvironController", 5, true}, {"KVTimerBarController", 0, true},
        {"KVCamera", 0, true},               {"KVLight", 1000, true},
        // The boid controller: a file knows version 100 only, a stream reads any.
        {"KVBoidController", 100, true},     {"KVBoidController", 101, false, false, true},
        {"KVBoidController", 101, true, true, false},
        // Every version up to the newest.
        {"KVScene", 103, true},              {"KVScene", 0, true},              {"KVScene", 104, false},
        {"KVWorker", 107, true},             {"KVWorker", 0, true},             {"KVWorker", 108, false},
        {"KVFlock", 103, true},              {"KVFlock", 0, true},              {"KVFlock", 104, false},
        // A range.
        {"KVNode", 99, false},               {"KVNode", 100, true},             {"KVNode", 102, true},
        {"KVNode", 103, false},
        // Exact versions.
        {"KVQuat", 100, true},               {"KVQuat", 99, false},             {"KVQuat", 101, false},
        {"KVFace", 100, true},               {"KVFace", 101, true},             {"KVFace", 102, false},
        {"KVMesh", 101, true},               {"KVMesh", 0, false},              {"KVAnimatedMesh", 100, true},
        {"KVAnimatedMesh", 101, false},      {"KVMaterial", 100, true},         {"KVMaterial", 99, false},
        {"KVOpenGLTexture", 100, true},      {"KVOpenGLTexture", 110, true},    {"KVOpenGLTexture", 111, true},
        {"KVOpenGLTexture", 101, false},     {"KVOpenGLTexture", 112, false},   {"KVOpenGLAnimatedTexture", 100, true},
        {"KVOpenGLAnimatedTexture", 101, false}, {"KVFog", 100, true},          {"KVFog", 0, false},
        {"KVObject", 100, true},             {"KVObject", 101, false},          {"KVSeaObject", 100, true},
        {"KVSeaObject", 101, false},         {"KVRocket", 100, true},           {"KVRocket", 101, true},
        {"KVRocket", 102, true},             {"KVRocket", 103, false},          {"KVRocketController", 100, true},
        {"KVRocketController", 101, false},
    };
    for (const VersionCase& c : cases) {
        for (Enc e : {Enc::Stream, Enc::File}) {
            if (!(e == Enc::Stream ? c.stream : c.file)) continue;
            SCOPED_TRACE(std::string(c.className) + " version " + std::to_string(c.version) +
                         (e == Enc::Stream ? " (stream)" : " (file)"));
            const ClassId id = classIdOf(c.className);
            ASSERT_NE(id, 0x8000u);
            std::unique_ptr<RWCollectable> saved(createObject(id));
            std::unique_ptr<RWCollectable> target(createObject(id));
            ASSERT_NE(saved, nullptr);
            const Outcome o = restoreContents(*target, e, contentsWithVersion(*saved, e, c.version));
            if (c.read) {
                EXPECT_GT(o.consumed, 4u);
            } else {
                EXPECT_EQ(o.consumed, 4u);
                EXPECT_TRUE(o.failed);
            }
        }
    }
}

}  // namespace

// Stored classes used by the persistence tests, the fuzz target and the benchmark. They follow the
// pattern the engine classes use: a u32 layout version, then the fields.
#pragma once

#include <atomic>
#include <cstdint>

#include "kit/KitString.h"
#include "kit/RWOrdered.h"
#include "persistence/Persistence.h"

class OwnedParts;

namespace testclasses {

constexpr ClassId kNodeId = 0x0470;
constexpr ClassId kKeyId = 0x0471;
constexpr ClassId kNamedId = 0x9100;  // identified by name in stored data
constexpr const char* kNamedName = "TestNamed";

// A node: a float, a name, an owned controller, a borrowed parent and owned children.
class TestNode : public RWCollectable {
public:
    static constexpr std::uint32_t kVersion = 101;
    // The fuzz target sets this so that destructors free nothing but the object itself, and frees
    // every restored object through the read table instead.
    static bool ownsNothing;
    static std::atomic<int> liveCount;

    TestNode();
    explicit TestNode(const char* name, float weight = 0);
    ~TestNode() override;

    float weight = 0;
    KitString name;
    TestNode* controller = nullptr;  // owned
    TestNode* parent = nullptr;      // borrowed
    RWOrdered children{3};           // owned elements

    // Appends a child and sets its parent.
    TestNode* add(TestNode* child);

    RWCollectable* newInstance() const override { return new TestNode(); }
    ClassId classId() const override { return kNodeId; }
    std::uint32_t layoutVersion() const override { return kVersion; }
    PERSISTENT_CONTENTS_DECLS
    // Owns its controller and children, of any class (the parent is not told: the fuzz target frees
    // every restored object itself, so a parent may be any of them).
    void ownedParts(OwnedParts& parts) const;

private:
    void release();
};

// A key ordered by time (compare in hundredths of a second), for the sorted vector.
class TestKey : public RWCollectable {
public:
    static constexpr std::uint32_t kVersion = 100;
    TestKey() = default;
    explicit TestKey(float t, float v = 0) : time(t), value(v) {}
    float time = 0;
    float value = 0;

    RWCollectable* newInstance() const override { return new TestKey(); }
    RWCollectable* copy() const override { return new TestKey(*this); }
    ClassId classId() const override { return kKeyId; }
    int compare(const RWCollectable* other) const override;
    bool isEqual(const RWCollectable* other) const override { return compare(other) == 0; }
    std::uint32_t hash() const override;
    std::uint32_t layoutVersion() const override { return kVersion; }
    std::uint32_t storedSize() const override { return 12; }
    void saveContents(VirtualOutStream& s) const override;
    void saveContents(BinaryFile& f) const override;
    void restoreContents(VirtualInStream& s) override;
    void restoreContents(BinaryFile& f) override;
};

// A class identified by its name in stored data; holds one u32.
class TestNamed : public RWCollectable {
public:
    TestNamed() = default;
    explicit TestNamed(std::uint32_t v) : value(v) {}
    std::uint32_t value = 0;

    RWCollectable* newInstance() const override { return new TestNamed(); }
    ClassId classId() const override { return kNamedId; }
    std::uint32_t storedSize() const override { return 4; }
    void saveContents(VirtualOutStream& s) const override { s.writeUInt(value); }
    void saveContents(BinaryFile& f) const override { f.writeUInt(value); }
    void restoreContents(VirtualInStream& s) override { s.readUInt(value); }
    void restoreContents(BinaryFile& f) override { f.readUInt(value); }
};

// Registers the kit classes and the three test classes.
void registerTestClasses();

}  // namespace testclasses

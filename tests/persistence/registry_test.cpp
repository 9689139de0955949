/*
 * Checks the root collectable's default behaviour and the registry that maps class ids and class
 * names to create functions. Objects are made through createObject or createObjectByName, and
 * dynamic_cast or classId then shows which function ran. The registry is shared by the whole
 * process, so tests that need the usual classes register them first, and tests that add entries of
 * their own take them out again. An id and a name are separate entries, each removed by its own
 * call. One test empties the registry completely and has to fill it again before it ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "TestClasses.h"
#include "TestSupport.h"
#include "kit/Kit.h"
#include "persistence/Persistence.h"

using namespace testclasses;

namespace {
// Expected value for RWCollectable::hash. The shift is done in 64 bits, so address bits 32 to 34
// still reach the result before the cut to 32. For 0x1008: 0x1008 >> 3 is 0x201, and 0x201 ^
// 0x1008 is 0x1209.
std::uint32_t addressHash(const void* p) {
    auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
    return static_cast<std::uint32_t>((a >> 3) ^ a);
}

// Returns a TestKey although it gets registered under TestNode's id and name, so the dynamic type
// of a created object tells whether this function or the first registered one was used.
RWCollectable* makeOtherNode() { return new TestKey(); }
}  // namespace

TEST(RWCollectableBase, CompareHashAndEqualityGoByAddress) {
    // Elements of one array have a guaranteed address order, pair[0] below pair[1], which two
    // separate locals would not have.
    RWCollectable pair[2];
    RWCollectable& low = pair[0];
    RWCollectable& high = pair[1];
    EXPECT_EQ(low.compare(&low), 0);
    EXPECT_EQ(low.compare(&high), -1);
    EXPECT_EQ(high.compare(&low), 1);
    EXPECT_TRUE(low.isEqual(&low));
    EXPECT_FALSE(low.isEqual(&high));
    EXPECT_EQ(low.hash(), addressHash(&low));
    // The formula on known addresses: 0x1000 -> 0x1200, 0x1008 -> 0x1209.
    EXPECT_EQ(addressHash(reinterpret_cast<void*>(0x1000)), 0x1200u);
    EXPECT_EQ(addressHash(reinterpret_cast<void*>(0x1008)), 0x1209u);
}

TEST(RWCollectableBase, PlainObjectReadsAndWritesNothing) {
    registerTestClasses();
    std::unique_ptr<RWCollectable> p(createObject(0x8007));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->classId(), 0x8007);
    EXPECT_EQ(p->storedSize(), 0u);
    EXPECT_EQ(p->layoutVersion(), 0u);
    std::unique_ptr<RWCollectable> n(p->newInstance()), c(p->copy());
    EXPECT_EQ(n->classId(), 0x8007);
    EXPECT_EQ(c->classId(), 0x8007);
    // Its contents operations write and read nothing, in both encodings.
    EXPECT_TRUE(testsupport::streamBytes([&](VirtualOutStream& s) { p->saveContents(s); }).empty());
    EXPECT_TRUE(testsupport::fileBytes([&](BinaryFile& f) { p->saveContents(f); }).empty());
    // Three bytes that must stay unread: a restore that consumed any would lower bytesLeft or move
    // the file position from 0.
    const testsupport::Bytes data{1, 2, 3};
    MemoryStreamBuffer buf(data.data(), data.size());
    BinaryInStream in(&buf);
    p->restoreContents(in);
    EXPECT_EQ(in.bytesLeft(), 3u);
    EXPECT_TRUE(in.good());
    testsupport::TempFile tmp(data);
    BinaryFile f(tmp.path(), "rb");
    p->restoreContents(f);
    EXPECT_EQ(f.tell(), 0);
}

TEST(ClassRegistry, NamedIdsAndUnknownClasses) {
    registerTestClasses();
    // Both ends of the range 0x9000 to 0xF000 count as named ids; the neighbours just outside do
    // not.
    EXPECT_TRUE(isNamedClassId(0x9000));
    EXPECT_TRUE(isNamedClassId(0xF000));
    EXPECT_FALSE(isNamedClassId(0x8FFF));
    EXPECT_FALSE(isNamedClassId(0xF001));
    // Nothing else in this program asks for one.
    EXPECT_EQ(nextNamedClassId(), 0x9000);
    EXPECT_EQ(nextNamedClassId(), 0x9001);

    // Each lookup has its own answer for a miss: the name "NoID", the id 0x8000, or a null object.
    EXPECT_EQ(classNameOf(0x046C), "NoID");
    EXPECT_EQ(classIdOf("NoSuchClass"), 0x8000);
    EXPECT_EQ(createObject(0x046C), nullptr);
    EXPECT_EQ(createObjectByName("NoSuchClass"), nullptr);

    EXPECT_EQ(classNameOf(0x8028), "RWOrdered");
    EXPECT_EQ(classIdOf("RWSortedVector"), 0x804A);
    std::unique_ptr<RWCollectable> byName(createObjectByName("RWHashTable"));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->classId(), 0x805E);
}

TEST(ClassRegistry, KitClassesCreateEmptyCollections) {
    registerKitClasses();
    const struct {
        ClassId id;
        const char* name;
    } kit[] = {{0x8007, "RWCollectable"},       {0x8025, "RWIdentitySet"},  {0x8028, "RWOrdered"},
               {0x802B, "RWSet"},               {0x8033, "RWSlistCollectables"},
               {0x804A, "RWSortedVector"},      {0x805E, "RWHashTable"}};
    for (const auto& k : kit) {
        std::unique_ptr<RWCollectable> p(createObject(k.id));
        ASSERT_NE(p, nullptr) << k.name;
        EXPECT_EQ(p->classId(), k.id);
        EXPECT_EQ(classNameOf(k.id), k.name);
        EXPECT_EQ(classIdOf(k.name), k.id);
        // The table also holds the plain RWCollectable, which is no collection, so a null cast
        // here is not a failure.
        if (auto* c = dynamic_cast<KitCollection*>(p.get())) {
            EXPECT_TRUE(c->isEmpty());
        }
    }
}

TEST(ClassRegistry, DuplicateRegistrationKeepsTheFirst) {
    registerTestClasses();
    // Both the id and the name are already taken, so neither entry may change; the two lookups
    // below check them separately.
    registerClass(makeOtherNode, kNodeId, "TestNode");
    std::unique_ptr<RWCollectable> p(createObject(kNodeId));
    EXPECT_NE(dynamic_cast<TestNode*>(p.get()), nullptr);
    std::unique_ptr<RWCollectable> byName(createObjectByName("TestNode"));
    EXPECT_NE(dynamic_cast<TestNode*>(byName.get()), nullptr);
    // A known id with a new name adds only the name entry, with the new function.
    registerClass(makeOtherNode, kNodeId, "TestNodeAlias");
    EXPECT_EQ(classNameOf(kNodeId), "TestNode");
    std::unique_ptr<RWCollectable> q(createObjectByName("TestNodeAlias"));
    EXPECT_NE(dynamic_cast<TestKey*>(q.get()), nullptr);
    unregisterClassName("TestNodeAlias");
    EXPECT_EQ(classIdOf("TestNodeAlias"), 0x8000);
    // Registering everything again changes nothing.
    std::size_t before = ClassFactory::instance()->entries();
    registerTestClasses();
    EXPECT_EQ(ClassFactory::instance()->entries(), before);
}

TEST(ClassRegistry, FormsWithoutAClassName) {
    registerTestClasses();
    const struct {
        const char* what;
        ClassId id;
        std::function<void()> add;
        const char* name;
    } cases[] = {
        {"registerClassId", 0x0472, [] { registerClassId(makeOtherNode, 0x0472); }, "No_RWStringID"},
        {"addClass", 0x0473, [] { ClassFactory::instance()->addClass(makeOtherNode, 0x0473); }, "NoID"},
    };
    // Without a given name the registry stores a placeholder. "NoID" is also the answer for an
    // unknown id, so for addClass it is the reverse lookup, classIdOf, that proves a name entry
    // exists.
    for (const auto& c : cases) {
        c.add();
        std::unique_ptr<RWCollectable> p(createObject(c.id));
        EXPECT_NE(dynamic_cast<TestKey*>(p.get()), nullptr) << c.what;
        EXPECT_EQ(classNameOf(c.id), c.name) << c.what;
        EXPECT_EQ(classIdOf(c.name), c.id) << c.what;
        unregisterClass(c.id);
        unregisterClassName(c.name);
        EXPECT_EQ(createObject(c.id), nullptr) << c.what;
        EXPECT_EQ(classIdOf(c.name), 0x8000) << c.what;
    }
}

TEST(ClassRegistry, RegistrarAddsAndRemovesBothEntries) {
    {
        // The registrar's lifetime is the block: leaving it must remove the id entry and the name
        // entry, as the checks after it show.
        ClassRegistrar r(createInstance<TestKey>, 0x0472, "ScopedKey");
        EXPECT_EQ(classNameOf(0x0472), "ScopedKey");
        EXPECT_EQ(classIdOf("ScopedKey"), 0x0472);
    }
    EXPECT_EQ(classNameOf(0x0472), "NoID");
    EXPECT_EQ(classIdOf("ScopedKey"), 0x8000);
}

TEST(ClassRegistry, RegistryGoesWithTheLastEntryAndComesBackEmpty) {
    registerTestClasses();
    // Has to list each id that registerTestClasses adds, or entries() would not reach 0 below.
    const ClassId ids[] = {0x8007, 0x8025, 0x8028, 0x802B, 0x8033, 0x804A, 0x805E, kNodeId, kKeyId, kNamedId};
    for (ClassId id : ids) {
        // The name must be fetched before the id goes, because afterwards classNameOf would answer
        // "NoID" and the name entry would stay behind.
        KitString name = classNameOf(id);
        unregisterClass(id);
        unregisterClassName(name);
    }
    // Removing what is not there is harmless.
    unregisterClass(0x046C);
    EXPECT_EQ(createObject(0x0465), nullptr);
    EXPECT_EQ(ClassFactory::instance()->entries(), 0u);
    EXPECT_TRUE(ClassFactory::instance()->isEmpty());
    registerTestClasses();  // for the tests that follow
    // Ten classes with one id entry and one name entry each make 20. This also requires
    // registerTestClasses to register again after the registry was emptied, not just on its first
    // call.
    EXPECT_EQ(ClassFactory::instance()->entries(), 20u);
}

TEST(ClassRegistry, NilObjectIsSharedAndPlain) {
    RWCollectable* nil = nilCollectable();
    // Both calls give the same object, so a caller must not delete it.
    EXPECT_EQ(nil, nilCollectable());
    EXPECT_EQ(nil->classId(), 0x8007);
}

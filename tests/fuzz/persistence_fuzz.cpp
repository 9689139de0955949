// libFuzzer target: restores arbitrary bytes in both stored encodings. Every object a restore
// makes is freed through the read table (the test classes own nothing here), so a leak, a double
// free, an out-of-bounds read or a hang is the restore's own fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "TestClasses.h"
#include "kit/Kit.h"
#include "persistence/Persistence.h"
#include "tests/fuzz/OwnershipCheck.h"

using namespace testclasses;

namespace {

// Frees what one outermost restore made.
void freeRestored(const std::vector<RWCollectable*>& objects, void*) {
    for (RWCollectable* p : objects)
        if (auto* c = dynamic_cast<KitCollection*>(p)) c->clear();
    for (RWCollectable* p : objects) delete p;
}

bool setUp() {
    registerTestClasses();
    TestNode::ownsNothing = true;
    return true;
}

void restoreStream(const std::uint8_t* data, std::size_t size, int way) {
    MemoryStreamBuffer buf(data, size);
    BinaryInStream s(&buf);
    TestNode target;
    setRestoredObjectsSink(freeRestored, nullptr);
    {
        // The objects go when this table does, after the typed read has looked at its object.
        ReadTableGuard table;
        try {
            RWCollectable* result = nullptr;
            if (way == 0) {
                result = restoreObject(s);
            } else if (way == 1) {
                result = restoreObject(s, &target);
            } else {
                TestNode* member = nullptr;
                restoreTypedPointer(s, member, Ownership::Owned);
                result = member;
            }
            if (result) checkOwnership(*result, false);
        } catch (const RWxmsg&) {
        }
    }
    setRestoredObjectsSink(nullptr, nullptr);
}

void restoreFile(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    std::FILE* fp = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!fp) return;
    BinaryFile f(fp, "fuzz", "rb");
    setRestoredObjectsSink(freeRestored, nullptr);
    {
        // The objects go when this table does, after the check has looked at them.
        ReadTableGuard table;
        try {
            if (RWCollectable* result = restoreObject(f)) checkOwnership(*result, false);
        } catch (const RWxmsg&) {
        }
    }
    setRestoredObjectsSink(nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = setUp();
    (void)ready;
    for (int way = 0; way < 3; ++way) restoreStream(data, size, way);
    restoreFile(data, size);
    return 0;
}

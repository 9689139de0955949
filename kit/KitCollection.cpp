#include "kit/KitCollection.h"

#include <unordered_set>
#include <vector>

#include "persistence/BinaryFile.h"
#include "persistence/ObjectRecords.h"
#include "persistence/VirtualStream.h"

void KitCollection::clearAndDestroy() {
    std::vector<RWCollectable*> doomed;
    std::unordered_set<RWCollectable*> seen;
    forEach([&](RWCollectable* e) {
        if (e && e != this && seen.insert(e).second) doomed.push_back(e);
    });
    clear();
    for (RWCollectable* e : doomed) delete e;
}

void KitCollection::removeAndDestroy(const RWCollectable* key) { delete remove(key); }

std::uint32_t KitCollection::storedSize() const {
    // One numbering for all elements, also when called on its own: an element met twice counts
    // as a reference the second time, as in the saved data.
    StoreTableGuard numbering;
    std::uint32_t size = 4;
    forEach([&](RWCollectable* e) { size += recordSizeOf(e); });
    return size;
}

void KitCollection::saveContents(VirtualOutStream& s) const {
    s.writeUInt(static_cast<unsigned>(entries()));
    if (!s.good()) return;
    forEach([&](RWCollectable* e) {
        if (s.good()) savePointer(s, e);  // a null element goes out as the nil reference
    });
}

void KitCollection::saveContents(BinaryFile& f) const {
    f.writeUInt(static_cast<unsigned>(entries()));
    forEach([&](RWCollectable* e) {
        if (!f.hasError()) savePointer(f, e);
    });
}

// The element loop ends at the first element that fails, and every element consumes at least one
// byte of the data, so the count from the data drives no more iterations than there are bytes.
void KitCollection::restoreContents(VirtualInStream& s) {
    clear();
    unsigned count = 0;
    s.readUInt(count);
    if (!s.good()) return;
    for (unsigned i = 0; i < count; ++i) {
        RWCollectable* p = nullptr;
        try {
            restorePointer(s, p);
        } catch (...) {
            insert(p);
            throw;
        }
        insert(p);
        if (!s.good()) break;
    }
}

void KitCollection::restoreContents(BinaryFile& f) {
    clear();
    unsigned count = 0;
    if (!f.readUInt(count)) return;
    for (unsigned i = 0; i < count; ++i) {
        RWCollectable* p = nullptr;
        try {
            restorePointer(f, p);
        } catch (...) {
            insert(p);
            throw;
        }
        insert(p);
        if (f.atEnd() || f.hasError()) break;
    }
}

#include "kit/KitCollection.h"

#include <typeinfo>
#include <vector>

#include "persistence/AddressTable.h"
#include "persistence/BinaryFile.h"
#include "persistence/BinaryStream.h"
#include "persistence/ObjectRecords.h"
#include "persistence/VirtualStream.h"

void KitCollection::clearAndDestroy() {
    if (isEmpty()) {  // nothing to destroy (a restore clears every list it reads into)
        clear();
        return;
    }
    std::vector<RWCollectable*> doomed;
    AddressSet seen;
    forEach([&](RWCollectable* e) {
        if (e && e != this && seen.insert(e)) doomed.push_back(e);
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

namespace {
// Calls save(element) for each element in iteration order, one element behind the traversal, so
// that the next element's place in the numbering is fetched while the current one is saved.
template <class Save>
void saveEachAhead(const KitCollection& c, Save save) {
    RWCollectable* pending = nullptr;
    bool any = false;
    c.forEach([&](RWCollectable* e) {
        prefetchRecord(e);
        if (any) save(pending);
        pending = e;
        any = true;
    });
    if (any) save(pending);
}
}  // namespace

void KitCollection::saveContents(VirtualOutStream& s) const {
    s.writeUInt(static_cast<unsigned>(entries()));
    if (!s.good()) return;
    saveEachAhead(*this, [&](RWCollectable* e) {
        if (s.good()) savePointer(s, e);  // a null element goes out as the nil reference
    });
}

void KitCollection::saveContents(BinaryFile& f) const {
    f.writeUInt(static_cast<unsigned>(entries()));
    saveEachAhead(*this, [&](RWCollectable* e) {
        if (!f.hasError()) savePointer(f, e);
    });
}

namespace {
// For any stream S: a BinaryInStream (a final class whose reads are inline) without virtual calls.
template <class S>
bool readFailed(S& s) {
    return !s.good();
}
bool readFailed(BinaryFile& f) { return f.atEnd() || f.hasError(); }
template <class S>
bool readCount(S& s, unsigned& count) {
    s.readUInt(count);
    return s.good() != 0;
}
bool readCount(BinaryFile& f, unsigned& count) { return f.readUInt(count); }
}  // namespace

// The element loop ends at the first element that fails, and every element consumes at least one
// byte of the data, so the count from the data drives no more iterations than there are bytes.
template <class In>
void KitCollection::restoreElements(In& in) {
    clear();
    unsigned count = 0;
    if (!readCount(in, count)) return;
    reserveForRestore(roomForElements(in, count));
    try {
        for (unsigned i = 0; i < count; ++i) {
            RWCollectable* p = nullptr;
            try {
                restorePointer(in, p);
            } catch (...) {
                restoreElement(p);
                throw;
            }
            restoreElement(p);
            if (readFailed(in)) break;
        }
    } catch (...) {
        finishRestore();
        throw;
    }
    finishRestore();
}

void KitCollection::restoreContents(VirtualInStream& s) {
    if (typeid(s) == typeid(BinaryInStream))
        restoreElements(static_cast<BinaryInStream&>(s));
    else
        restoreElements(s);
}
void KitCollection::restoreContents(BinaryFile& f) { restoreElements(f); }

#include "persistence/ObjectRecords.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "kit/KitCollection.h"
#include "kit/KitErrors.h"
#include "persistence/AddressTable.h"
#include "persistence/BinaryStream.h"
#include "persistence/ClassFactory.h"

namespace {

constexpr char kNewTag = ':';
constexpr char kRefTag = '@';
constexpr char kOpenBrace = '{';
constexpr char kCloseBrace = '}';
constexpr unsigned short kNameTag = 0x888F;       // class name follows
constexpr unsigned short kNameIndexTag = 0x888E;  // index of a class name stored before
constexpr unsigned short kFileRefTag = 0xFFFF;
constexpr long kFileMagic = 0x8888;
// Nesting of records inside one restore; deeper data is taken as damaged rather than allowed to
// exhaust the stack (scene graphs nest a few dozen records deep).
constexpr int kMaxNesting = 512;
// A count that cannot be checked against the data left (a source that cannot tell) may still
// claim this many bytes.
constexpr std::uint64_t kUncheckedLimit = 256u << 20;
// The fewest bytes an object record takes: a reference ('@' and an index) or a new object of a
// class with no contents (':', the id and two braces) in the stream; a tag and nothing else in the
// file.
constexpr std::uint64_t kMinStreamRecord = 5;
constexpr std::uint64_t kMinFileRecord = 2;
// Room for elements that the lists of one restore may set aside when the source cannot tell its
// size.
constexpr std::uint64_t kUncheckedRoom = 4096;

std::size_t grown(std::size_t n) { return n < 16 ? 16 : 2 * n; }

}  // namespace

// ---- Store table -----------------------------------------------------------------------------

class StoreTable {
public:
    StoreTable() {
        std::int32_t ignored;
        add(nilCollectable(), ignored);  // index 0
    }

    bool add(const RWCollectable* p, std::int32_t& index) {
        auto r = objects_.insert(p, next_);
        index = *r.first;
        if (!r.second) return false;
        ++next_;
        return true;
    }

    bool add(const KitString& name, std::int32_t& index) {
        auto it = names_.find(name.str());
        if (it != names_.end()) {
            index = it->second;
            return false;
        }
        index = next_;
        names_.emplace(name.str(), index);
        ++next_;
        return true;
    }

    std::size_t count() const { return static_cast<std::size_t>(next_); }
    void prefetch(const RWCollectable* p) const { objects_.prefetch(p ? p : nilCollectable()); }

private:
    std::int32_t next_ = 0;
    AddressMap<std::int32_t> objects_;
    std::unordered_map<std::string, std::int32_t> names_;  // name-identified classes only
};

// ---- Read table ------------------------------------------------------------------------------

// Every per-object operation of a restore costs O(1) and touches memory in the order the restore
// made its objects: slots are appended to blocks of a fixed size indexed by the stored index
// (growing never moves them), and what the restore knows of an object (claimed, given up) is a
// byte beside its slot. An object finds its slot through the slot number it carries
// (RWCollectable::readSlot_), trusted only when that slot of this table holds the object; an
// object that holds no slot here (one a holder made itself) is kept in small address sets. The
// objects whose contents are being read form a stack. The capacity reported follows the growth
// rule of the stored formats' description (30, 60, 120, ...); the storage behind it grows a block
// at a time.
class ReadTable {
public:
    enum class Kind : unsigned char { Object, ClassName, Dead };

    // One word per slot: an object's address with "made by this restore" in bit 0, or a class id
    // shifted left by 2 with tag 2, or an object's address with tag 3 once the object left the
    // restore (its slot no longer resolves).
    class Slot {
    public:
        Slot() = default;
        static Slot object(RWCollectable* p, bool created) {
            return Slot(reinterpret_cast<std::uintptr_t>(p) | (created ? 1u : 0u));
        }
        static Slot className(ClassId id) { return Slot((static_cast<std::uintptr_t>(id) << 2) | 2u); }
        static Slot dead(const RWCollectable* p) { return Slot(reinterpret_cast<std::uintptr_t>(p) | 3u); }
        Kind kind() const {
            return (word_ & 3u) < 2u ? Kind::Object : (word_ & 3u) == 2u ? Kind::ClassName : Kind::Dead;
        }
        RWCollectable* object() const {
            return (word_ & 3u) < 2u ? reinterpret_cast<RWCollectable*>(word_ & ~std::uintptr_t(3)) : nullptr;
        }
        bool created() const { return (word_ & 3u) == 1u; }  // made by this restore, not a target
        ClassId classId() const { return kind() == Kind::ClassName ? static_cast<ClassId>(word_ >> 2) : 0; }
        // True when the slot is p's, live or dead.
        bool holds(const RWCollectable* p) const {
            return (word_ & 3u) != 2u && (word_ & ~std::uintptr_t(3)) == reinterpret_cast<std::uintptr_t>(p);
        }

    private:
        explicit Slot(std::uintptr_t w) : word_(w) {}
        std::uintptr_t word_;
    };
    static_assert(alignof(RWCollectable) >= 4, "slots keep two tag bits in an object's address");

    ReadTable() : nil_(nilCollectable()) {
        appendObject(nil_, false);  // index 0
        reading_.reserve(kShallow);
    }
    RWCollectable* nil() const { return nil_; }

    // A new slot for p. An object that holds a slot already (a target read again) keeps what the
    // restore knows of it; its earlier slot, while live, becomes its slot again when this one dies.
    void appendObject(RWCollectable* p, bool created) {
        const std::uint32_t before = slotOf(p);  // 0 for the nil object
        std::uint8_t flags = before ? flagsAt(before) & ~kHasEarlier : outsideFlags(p);
        if (before && slot(before).kind() == Kind::Object) flags |= kHasEarlier;
        append(Slot::object(p, created), flags);
        if (p == nil_) return;  // shared by every thread: carries no slot
        const auto i = static_cast<std::uint32_t>(count_ - 1);
        if (flags & kHasEarlier) earlier_[i] = before;
        p->readSlot_ = i;
    }
    // appendObject for an object the restore has just made (it holds no slot yet).
    void appendNew(RWCollectable* p) {
        append(Slot::object(p, true), 0);
        p->readSlot_ = static_cast<std::uint32_t>(count_ - 1);
    }
    void appendClassName(ClassId id) { append(Slot::className(id), 0); }
    std::size_t count() const { return count_; }
    std::size_t capacity() const { return capacity_; }
    Slot at(std::size_t i) const { return slot(i); }

    // The latest live slot holding p, or 0.
    std::uint32_t indexOf(const RWCollectable* p) const {
        const std::uint32_t i = slotOf(p);
        return i && slot(i).kind() == Kind::Object ? i : 0;
    }

    // Takes p out of the restore for good (an object the restore gives up, or an owned object
    // replaced): its latest live slot no longer resolves, nobody can claim it any more (the table
    // holds the claim), and it is freed when the outermost restore ends, after everything of the
    // restore is done with it. Whatever still points at it meanwhile (a borrowed list, a handler
    // that settles a holder on the way out) reads a live object. Each object is taken once.
    void abandon(RWCollectable* p) {
        if (!p || p == nil_ || isAbandoned(p)) return;
        forget(p);
        setFlags(p, kClaimed | kAbandoned);
        abandoned_.push_back(p);
    }
    bool isAbandoned(const RWCollectable* p) const { return (flagsOf(p) & kAbandoned) != 0; }
    // The same for slot i, without looking at its object.
    bool isAbandonedAt(std::size_t i) const { return (flagsAt(i) & kAbandoned) != 0; }

    // Frees what the restore gave up, each object once. The table is no longer the thread's then.
    void freeAbandoned() {
        std::vector<RWCollectable*> doomed;
        doomed.swap(abandoned_);
        for (RWCollectable* p : doomed) delete p;
    }

    // Forgets an object that leaves the restore: its latest live slot no longer resolves (the one
    // before it, if any, takes its place), and its claim goes.
    void forget(const RWCollectable* p) {
        const std::uint32_t i = slotOf(p);
        if (i && slot(i).kind() == Kind::Object) {
            slot(i) = Slot::dead(p);
            if (flagsAt(i) & kHasEarlier) {
                flagsAt(i) &= ~kHasEarlier;
                auto e = earlier_.find(i);
                p->readSlot_ = e->second;
                earlier_.erase(e);
            }
        }
        clearFlags(p, kClaimed);
        stopReading(p);
    }

    // The objects whose contents are being read, innermost last: records nest, so they form a
    // stack. Membership is asked by every claim. The outer levels (scene data nests a few dozen
    // records deep) are compared one by one; the levels beyond kShallow are also counted in an
    // address map, so the test stays O(1) at any depth.
    std::size_t depth() const { return reading_.size(); }
    void startReading(const RWCollectable* p) {
        if (reading_.size() >= kShallow) ++*deepReading_.insert(p, 0).first;
        reading_.push_back(p);
    }
    void endReading() {
        const RWCollectable* p = reading_.back();
        reading_.pop_back();
        if (reading_.size() >= kShallow && p) {
            std::uint32_t* n = deepReading_.find(p);
            if (n && --*n == 0) deepReading_.erase(p);
        }
    }
    bool isBeingRead(const RWCollectable* p) const {
        const std::size_t shallow = std::min(reading_.size(), kShallow);
        for (std::size_t i = 0; i < shallow; ++i)
            if (reading_[i] == p) return true;
        return reading_.size() > kShallow && deepReading_.find(p);
    }

    bool isClaimedAt(std::size_t i) const { return (flagsAt(i) & kClaimed) != 0; }
    // Claims p; false when it was claimed already.
    bool claim(const RWCollectable* p) {
        if (const std::uint32_t i = slotOf(p)) {
            std::uint8_t& flags = flagsAt(i);
            if (flags & kClaimed) return false;
            if (!(flags & kHasEarlier)) {  // the common case: an object with one slot
                flags |= kClaimed;
                return true;
            }
        } else if (outsideClaimed_.contains(p)) {
            return false;
        }
        setFlags(p, kClaimed);
        return true;
    }

    // Room for up to `wanted` elements that a list may set aside, where `records` more records
    // can still be in the data. Every element of every list is a record of its own, so all the
    // lists of a restore together never set aside more than the records that were left when the
    // first of them asked: a count from damaged data cannot make nested lists each take room for
    // the rest of the data.
    std::uint64_t takeRoom(std::uint64_t wanted, std::uint64_t records) {
        if (!roomKnown_) {
            roomLeft_ = records;
            roomKnown_ = true;
        }
        const std::uint64_t room = std::min({wanted, records, roomLeft_});
        roomLeft_ -= room;
        return room;
    }

    // The create function of a class id, asked of the registry once per class per restore.
    CreateFunction createFunction(ClassId id) {
        if (id == lastCreator_.id && lastCreator_.create) return lastCreator_.create;
        CreateFunction fn = lookUpCreateFunction(id);
        if (fn) lastCreator_ = Creator{id, fn};
        return fn;
    }

private:
    CreateFunction lookUpCreateFunction(ClassId id) {
        std::size_t i = (id * 40503u) & (kCreators - 1);
        for (std::size_t probes = 0; probes < kCreators; ++probes, i = (i + 1) & (kCreators - 1)) {
            Creator& c = creators_[i];
            if (c.create && c.id == id) return c.create;
            if (!c.create) {
                ClassFactory* f = ClassFactory::instance();
                CreateFunction fn = f ? f->createFunctionOf(id) : nullptr;
                if (fn) c = Creator{id, fn};
                return fn;
            }
        }
        ClassFactory* f = ClassFactory::instance();  // more classes than the cache holds
        return f ? f->createFunctionOf(id) : nullptr;
    }

    // What the restore knows of an object, in the byte beside each of its slots (kept the same in
    // every live slot of an object that holds several).
    static constexpr std::uint8_t kClaimed = 1;
    static constexpr std::uint8_t kAbandoned = 2;
    static constexpr std::uint8_t kHasEarlier = 4;  // this slot's object held a live slot before it (earlier_)

    // Block k holds the slots from kFirstBlock x (2^k - 1) on, kFirstBlock x 2^k of them: a few
    // allocations for any number of objects, and a slot's place by a bit scan.
    static constexpr unsigned kFirstBlockShift = 8;
    static constexpr std::size_t kFirstBlock = std::size_t(1) << kFirstBlockShift;
    static constexpr std::size_t kBlocks = 8 * sizeof(std::size_t) - kFirstBlockShift;

    static unsigned blockOf(std::size_t i) { return highestBit((i >> kFirstBlockShift) + 1); }
    static std::size_t blockStart(unsigned k) { return kFirstBlock * ((std::size_t(1) << k) - 1); }
    Slot& slot(std::size_t i) const {
        const unsigned k = blockOf(i);
        return blocks_[k].slots[i - blockStart(k)];
    }
    std::uint8_t& flagsAt(std::size_t i) const {
        const unsigned k = blockOf(i);
        return blocks_[k].flags[i - blockStart(k)];
    }
    static unsigned highestBit(std::size_t v) {
#if defined(__GNUC__)
        return static_cast<unsigned>(8 * sizeof(unsigned long long) - 1 - __builtin_clzll(v));
#else
        unsigned b = 0;
        while (v >>= 1) ++b;
        return b;
#endif
    }

    void append(Slot s, std::uint8_t flags) {
        if (count_ == capacity_) capacity_ = grown(capacity_);
        const unsigned k = blockOf(count_);
        Block& b = blocks_[k];
        if (!b.slots) {  // one allocation: the slots, then their flag bytes
            const std::size_t n = kFirstBlock << k;
            b.slots.reset(new Slot[n + n / sizeof(Slot)]);
            b.flags = reinterpret_cast<std::uint8_t*>(b.slots.get() + n);
        }
        b.slots[count_ - blockStart(k)] = s;
        b.flags[count_ - blockStart(k)] = flags;
        ++count_;
    }

    // The slot of this table that p carries, when the slot holds p (live or dead); 0 otherwise.
    // Every object that a slot of this table holds carries its latest slot: it is written when the
    // slot is appended, and when that slot dies the earlier live one is written back.
    std::uint32_t slotOf(const RWCollectable* p) const {
        if (!p || p == nil_) return 0;
        const std::uint32_t i = p->readSlot_;
        return i != 0 && i < count_ && slot(i).holds(p) ? i : 0;
    }

    std::uint8_t flagsOf(const RWCollectable* p) const {
        const std::uint32_t i = slotOf(p);
        return i ? flagsAt(i) : outsideFlags(p);
    }
    std::uint8_t outsideFlags(const RWCollectable* p) const {
        if (outsideClaimed_.empty() && outsideAbandoned_.empty()) return 0;
        return static_cast<std::uint8_t>((outsideClaimed_.contains(p) ? kClaimed : 0) |
                                         (outsideAbandoned_.contains(p) ? kAbandoned : 0));
    }

    // Sets (or clears) flags for p: in each live slot it holds, its latest slot even when dead, or
    // in the address sets when it holds none.
    void setFlags(const RWCollectable* p, std::uint8_t f) { changeFlags(p, f, true); }
    void clearFlags(const RWCollectable* p, std::uint8_t f) { changeFlags(p, f, false); }
    void changeFlags(const RWCollectable* p, std::uint8_t f, bool set) {
        std::uint32_t i = slotOf(p);
        if (!i) {
            if (!p || p == nil_) return;
            if (f & kClaimed) set ? (void)outsideClaimed_.insert(p) : (void)outsideClaimed_.erase(p);
            if (f & kAbandoned) set ? (void)outsideAbandoned_.insert(p) : (void)outsideAbandoned_.erase(p);
            return;
        }
        for (;;) {
            std::uint8_t& flags = flagsAt(i);
            flags = set ? flags | f : flags & ~f;
            if (!(flags & kHasEarlier)) return;
            i = earlier_.find(i)->second;
        }
    }

    // A freed object no longer counts as being read (its entries stay, as null, until their
    // readers end).
    void stopReading(const RWCollectable* p) {
        const std::size_t shallow = std::min(reading_.size(), kShallow);
        for (std::size_t i = 0; i < shallow; ++i)
            if (reading_[i] == p) reading_[i] = nullptr;
        if (reading_.size() > kShallow && deepReading_.erase(p))
            for (std::size_t i = kShallow; i < reading_.size(); ++i)
                if (reading_[i] == p) reading_[i] = nullptr;
    }

    struct Creator {
        ClassId id;
        CreateFunction create;
    };
    struct Block {
        std::unique_ptr<Slot[]> slots;
        std::uint8_t* flags = nullptr;  // within the slots' allocation
    };
    static constexpr std::size_t kCreators = 64;
    static constexpr std::size_t kShallow = 16;

    RWCollectable* nil_;
    std::size_t capacity_ = 30;
    std::size_t count_ = 0;
    Creator lastCreator_ = {};  // records of one class tend to come in runs
    Block blocks_[kBlocks];
    std::vector<const RWCollectable*> reading_;
    AddressMap<std::uint32_t> deepReading_;
    // Slot -> the live slot its object held before (a target read more than once; kHasEarlier).
    std::unordered_map<std::uint32_t, std::uint32_t> earlier_;
    std::vector<RWCollectable*> abandoned_;  // in the order they were given up
    AddressSet outsideClaimed_;              // claimed objects that hold no slot
    AddressSet outsideAbandoned_;            // given-up objects that hold no slot
    bool roomKnown_ = false;
    std::uint64_t roomLeft_ = 0;  // elements the lists of this restore may still set room aside for
    Creator creators_[kCreators] = {};
};

namespace {
thread_local StoreTable* t_storeTable = nullptr;
thread_local ReadTable* t_readTable = nullptr;
thread_local RestoredObjectsSink t_sink = nullptr;
thread_local void* t_sinkData = nullptr;
}  // namespace

void setRestoredObjectsSink(RestoredObjectsSink sink, void* data) {
    t_sink = sink;
    t_sinkData = data;
}

StoreTableGuard::StoreTableGuard() : owns_(false), table_(t_storeTable) {
    if (!table_) {
        table_ = new StoreTable();
        t_storeTable = table_;
        owns_ = true;
    }
}

StoreTableGuard::~StoreTableGuard() {
    if (owns_) {
        delete table_;
        t_storeTable = nullptr;
    }
}

bool StoreTableGuard::add(const RWCollectable* p, std::int32_t& index) { return table_->add(p, index); }
bool StoreTableGuard::add(const KitString& className, std::int32_t& index) { return table_->add(className, index); }
std::size_t StoreTableGuard::count() const { return table_->count(); }

// Every record places a guard: the common case (a table in place) stays small enough to inline.
ReadTableGuard::ReadTableGuard() : owns_(false), table_(t_readTable) {
    if (!table_) open();
}

ReadTableGuard::~ReadTableGuard() {
    if (owns_) close();
}

void ReadTableGuard::open() {
    table_ = new ReadTable();
    t_readTable = table_;
    owns_ = true;
}

void ReadTableGuard::close() {
    if (t_sink) {
        std::vector<RWCollectable*> live;
        for (std::size_t i = 1; i < table_->count(); ++i) {
            const ReadTable::Slot s = table_->at(i);
            if (s.created() && !table_->isAbandonedAt(i)) live.push_back(s.object());
        }
        t_sink(live, t_sinkData);
    }
    t_readTable = nullptr;
    table_->freeAbandoned();
    delete table_;
}

void ReadTableGuard::appendObject(RWCollectable* p, bool created) { table_->appendObject(p, created); }
void ReadTableGuard::appendClassName(ClassId id) { table_->appendClassName(id); }
std::size_t ReadTableGuard::count() const { return table_->count(); }
std::size_t ReadTableGuard::capacity() const { return table_->capacity(); }

RWCollectable* ReadTableGuard::objectAt(std::size_t index) const {
    if (index >= table_->count()) return nullptr;
    return table_->at(index).object();
}

bool ReadTableGuard::isObject(std::size_t index) const {
    return index < table_->count() && table_->at(index).kind() == ReadTable::Kind::Object;
}

std::vector<RWCollectable*> ReadTableGuard::unclaimedObjects() const {
    std::vector<RWCollectable*> out;
    for (std::size_t i = 1; i < table_->count(); ++i) {
        const ReadTable::Slot s = table_->at(i);
        if (s.created() && !table_->isClaimedAt(i)) out.push_back(s.object());
    }
    return out;
}

std::size_t ReadTableGuard::indexOf(const RWCollectable* p) const { return p ? table_->indexOf(p) : 0; }

bool ReadTableGuard::isUnclaimedNew(const RWCollectable* p, std::size_t madeFrom) const {
    const std::size_t i = indexOf(p);
    return i != 0 && i >= madeFrom && table_->at(i).created() && !table_->isClaimedAt(i);
}

bool ReadTableGuard::isClassName(std::size_t index) const {
    return index < table_->count() && table_->at(index).kind() == ReadTable::Kind::ClassName;
}

// ---- Writers ---------------------------------------------------------------------------------

namespace {
// The stream form, for any stream S: a BinaryOutStream (a final class whose single-value writes
// are inline) is written without virtual calls.
template <class S>
void writeStreamRecord(const RWCollectable& object, S& s) {
    StoreTableGuard guard;
    std::int32_t index = 0;
    if (!guard.add(&object, index)) {
        s.writeChar(kRefTag);
        s.writeInt(index);
        return;
    }
    const ClassId id = object.classId();
    if (isNamedClassId(id)) {
        const KitString name = classNameOf(id);
        std::int32_t nameIndex = 0;
        if (guard.add(name, nameIndex)) {
            s.writeChar(kNewTag);
            s.writeUShort(kNameTag);
            name.saveContents(s);
        } else {
            s.writeChar(kNewTag);
            s.writeUShort(kNameIndexTag);
            s.writeInt(nameIndex);
        }
    } else {
        s.writeChar(kNewTag);
        s.writeUShort(id);
    }
    s.writeChar(kOpenBrace);
    object.saveContents(static_cast<VirtualOutStream&>(s));
    s.writeChar(kCloseBrace);
}
}  // namespace

void RWCollectable::saveObject(VirtualOutStream& s) const {
    if (typeid(s) == typeid(BinaryOutStream))
        writeStreamRecord(*this, static_cast<BinaryOutStream&>(s));
    else
        writeStreamRecord(*this, s);
}

void RWCollectable::saveObject(BinaryFile& f) const {
    StoreTableGuard guard;
    if (guard.owns()) f.writeLong(kFileMagic);
    std::int32_t index = 0;
    if (!guard.add(this, index)) {
        f.writeUShort(kFileRefTag);
        f.writeInt(index);
        return;
    }
    const ClassId id = classId();
    if (isNamedClassId(id)) {
        const KitString name = classNameOf(id);
        std::int32_t nameIndex = 0;
        if (guard.add(name, nameIndex)) {
            f.writeUShort(kNameTag);
            name.saveContents(f);
        } else {
            f.writeUShort(kNameIndexTag);
            f.writeInt(nameIndex);
        }
    } else {
        f.writeUShort(id);
    }
    saveContents(f);
}

std::uint32_t RWCollectable::recordSize() const {
    StoreTableGuard guard;
    std::uint32_t size = guard.owns() ? 4 : 0;
    std::int32_t index = 0;
    if (!guard.add(this, index)) return size + 6;
    size += 2;
    const ClassId id = classId();
    if (isNamedClassId(id)) {
        // Entered before the contents, as a save does.
        const KitString name = classNameOf(id);
        std::int32_t nameIndex = 0;
        size += guard.add(name, nameIndex) ? 4 + static_cast<std::uint32_t>(name.length()) : 4;
    }
    return size + storedSize();
}

VirtualOutStream& savePointer(VirtualOutStream& s, const RWCollectable* p) {
    (p ? p : nilCollectable())->saveObject(s);
    return s;
}

BinaryFile& savePointer(BinaryFile& f, const RWCollectable* p) {
    (p ? p : nilCollectable())->saveObject(f);
    return f;
}

std::uint32_t recordSizeOf(const RWCollectable* p) { return (p ? p : nilCollectable())->recordSize(); }

void prefetchRecord(const RWCollectable* p) {
    if (const StoreTable* table = t_storeTable) table->prefetch(p);
}

// ---- Readers ---------------------------------------------------------------------------------

namespace {

// How a record reader hands its object over.
struct ReadRequest {
    bool pointerMode;       // restorePointer: always create, compare a reference with *ref
    RWCollectable* target;  // restoreObject: read into it (may be null)
    RWCollectable** ref;    // restorePointer: receives the object
    bool created = false;   // set when a new object was made here
};

[[noreturn]] void throwBadReference(std::uint32_t index, const char* what) {
    throw Refusal(RefusalReason::Reference, "a reference to record " + std::to_string(index) + ", " + what);
}

// Resolves a back-reference: the slot must hold an object, and name the target / ref when given.
inline RWCollectable* resolveReference(ReadTableGuard& guard, std::int32_t index, ReadRequest& req) {
    RWCollectable* expected = req.pointerMode ? *req.ref : req.target;
    if (index == 0 && !expected) return nullptr;  // the nil object, the most common reference
    const auto i = static_cast<std::uint32_t>(index);
    const ReadTable& table = *guard.table();
    if (i >= table.count()) throwBadReference(i, "which was not read before");
    const ReadTable::Slot slot = table.at(i);
    if (slot.kind() != ReadTable::Kind::Object) throwBadReference(i, "which is a class name");
    RWCollectable* entry = slot.object();
    if (expected && entry != expected) throwBadReference(i, "which is not the object read into");
    RWCollectable* result = entry == table.nil() ? nullptr : entry;
    if (req.pointerMode) *req.ref = result;
    return result;
}

ClassId classIdAtNameIndex(ReadTableGuard& guard, std::int32_t index) {
    const auto i = static_cast<std::uint32_t>(index);
    if (i >= guard.count() || !guard.isClassName(i))
        throw Refusal(RefusalReason::Class, "a class name at record " + std::to_string(i) + ", where none was read");
    return guard.table()->at(i).classId();
}

// The line of a record of no registered class: its class by name (cut short) or by id.
std::string unregisteredClass(ClassId id, bool byName, const KitString& name) {
    if (byName) return "a record of class \"" + name.str().substr(0, 64) + "\", which is not registered";
    char line[64];
    std::snprintf(line, sizeof line, "a record of class id 0x%04X, which is not registered", static_cast<unsigned>(id));
    return line;
}

// Creates (or takes the target), numbers it, reads its contents with `readContents`.
template <class ReadContents>
RWCollectable* readNewObject(ReadTableGuard& guard, ReadRequest& req, ClassId id, bool byName, const KitString& name,
                             ReadContents readContents) {
    ReadTable* table = guard.table();
    if (table->depth() >= kMaxNesting)
        throw Refusal(RefusalReason::Depth, "records nested more than " + std::to_string(kMaxNesting) + " deep");
    RWCollectable* obj = req.pointerMode ? nullptr : req.target;
    if (!obj) {
        if (byName) {
            obj = createObjectByName(name);
        } else {
            CreateFunction create = table->createFunction(id);
            obj = create ? create() : nullptr;
        }
        if (!obj) throw Refusal(RefusalReason::Class, unregisteredClass(id, byName, name));
        req.created = true;
    }
    if (req.created)
        table->appendNew(obj);
    else
        table->appendObject(obj, false);
    if (byName) guard.appendClassName(obj->classId());
    if (req.pointerMode) *req.ref = obj;
    table->startReading(obj);
    try {
        readContents(obj);
    } catch (...) {
        table->endReading();
        // restoreObject without a target: nobody will hold the object it made, so it is given up
        // (records read within it may still point at it until the restore ends).
        if (!req.pointerMode && req.created) table->abandon(obj);
        throw;
    }
    table->endReading();
    return obj;
}

// The stream form, for any stream S: a BinaryInStream (a final class whose single-value reads are
// inline) is read without virtual calls.
template <class S>
RWCollectable* readStreamRecord(S& s, ReadRequest& req) {
    if (s.rdstate() != 0) return nullptr;  // not good
    ReadTableGuard guard;
    char tag = 0;
    s.readChar(tag);
    if (const int state = s.rdstate()) {
        if (state & VirtualStreamState::eofbit) return nullptr;
        return setStreamFail(s);
    }
    if (tag == kRefTag) {
        std::int32_t index = 0;
        s.readInt(index);
        if (!s.good()) return setStreamFail(s);
        return resolveReference(guard, index, req);
    }
    if (tag != kNewTag) return setStreamFail(s);

    unsigned short id = 0;
    s.readUShort(id);
    KitString name;
    bool byName = false;
    if (id == kNameTag) {
        name.restoreContents(s);
        if (!s.good()) return setStreamFail(s);
        byName = true;
    } else if (id == kNameIndexTag) {
        std::int32_t nameIndex = 0;
        s.readInt(nameIndex);
        if (!s.good()) return setStreamFail(s);
        id = classIdAtNameIndex(guard, nameIndex);
    }
    char brace = 0;
    s.readChar(brace);
    if (!s.good() || brace != kOpenBrace) return setStreamFail(s);

    RWCollectable* obj = readNewObject(guard, req, id, byName, name,
                                       [&](RWCollectable* o) { o->restoreContents(static_cast<VirtualInStream&>(s)); });
    char close = 0;
    s.readChar(close);
    if (close != kCloseBrace) setStreamFail(s);  // a truncated record must not pass as good
    return obj;
}

RWCollectable* readRecord(VirtualInStream& s, ReadRequest& req) {
    if (typeid(s) == typeid(BinaryInStream)) return readStreamRecord(static_cast<BinaryInStream&>(s), req);
    return readStreamRecord(s, req);
}

RWCollectable* readRecord(BinaryFile& f, ReadRequest& req) {
    ReadTableGuard guard;
    if (guard.count() == 1) {  // the first record of the numbering: the header comes first
        long magic = 0;
        f.readLong(magic);
        if (f.atEnd() || f.hasError()) return nullptr;
        if (magic != kFileMagic) throw RWExternalErr();
    }
    unsigned short tag = 0;
    f.readUShort(tag);
    if (f.atEnd() || f.hasError()) return nullptr;
    if (tag == kFileRefTag) {
        std::int32_t index = 0;
        f.readInt(index);
        if (f.atEnd() || f.hasError()) return nullptr;
        return resolveReference(guard, index, req);
    }
    ClassId id = tag;
    KitString name;
    bool byName = false;
    if (tag == kNameTag) {
        name.restoreContents(f);
        byName = true;
    } else if (tag == kNameIndexTag) {
        std::int32_t nameIndex = 0;
        f.readInt(nameIndex);
        if (f.atEnd() || f.hasError()) return nullptr;
        id = classIdAtNameIndex(guard, nameIndex);
    }
    return readNewObject(guard, req, id, byName, name, [&](RWCollectable* o) { o->restoreContents(f); });
}

template <class In>
RWCollectable* restoreObjectIn(In& in, RWCollectable* target) {
    ReadRequest req{false, target, nullptr};
    return readRecord(in, req);
}

template <class In>
void restorePointerIn(In& in, RWCollectable*& ref, bool& created) {
    ReadRequest req{true, nullptr, &ref};
    try {
        readRecord(in, req);
    } catch (...) {
        created = req.created;
        throw;
    }
    created = req.created;
}

}  // namespace

RWCollectable* restoreObject(VirtualInStream& s, RWCollectable* target) { return restoreObjectIn(s, target); }
RWCollectable* restoreObject(BinaryFile& f, RWCollectable* target) { return restoreObjectIn(f, target); }

void restorePointer(VirtualInStream& s, RWCollectable*& ref) {
    bool created = false;
    restorePointerIn(s, ref, created);
}

void restorePointer(BinaryFile& f, RWCollectable*& ref) {
    bool created = false;
    restorePointerIn(f, ref, created);
}

namespace persistence_detail {

void restorePointerTracked(VirtualInStream& s, RWCollectable*& ref, bool& created) {
    restorePointerIn(s, ref, created);
}
void restorePointerTracked(BinaryFile& f, RWCollectable*& ref, bool& created) { restorePointerIn(f, ref, created); }

void discardNewObject(RWCollectable* p) {
    if (!p) return;
    if (t_readTable)
        t_readTable->abandon(p);
    else
        delete p;
}

void releaseReplaced(RWCollectable* old) {
    if (!old || old == nilCollectable()) return;
    if (t_readTable)
        t_readTable->abandon(old);
    else
        delete old;
}

void throwWrongClass() { throw Refusal(RefusalReason::Class, "a pointer member of another class"); }

}  // namespace persistence_detail

// ---- Ownership -------------------------------------------------------------------------------

namespace {
inline bool claimIn(ReadTable* table, const RWCollectable* p) {
    if (!p || !table || p == table->nil()) return true;
    if (table->isBeingRead(p)) return false;  // an ownership cycle
    return table->claim(p);                   // false: owned twice
}
}  // namespace

bool claimOwnershipIfFree(const RWCollectable* p) { return claimIn(t_readTable, p); }

void claimOwnership(const RWCollectable* p) {
    if (!claimOwnershipIfFree(p))
        throw Refusal(RefusalReason::Ownership, "an object that another holder owns or that holds itself");
}

void claimOwnedElements(KitCollection& c) {
    // One pass: an element that cannot be claimed goes out where it stands (the claims are made in
    // the list's order, so of an object listed twice the first entry stays).
    if (c.isEmpty()) return;
    ReadTable* table = t_readTable;
    const std::size_t refused = c.removeIf([table](RWCollectable* e) { return !claimIn(table, e); });
    if (refused) throw Refusal(RefusalReason::Ownership, "a list element that another holder owns or that holds the list");
}

// ---- Versions and checks ---------------------------------------------------------------------

RWCollectable* setStreamFail(VirtualInStream& s) {
    s.clear(s.rdstate() | VirtualStreamState::failbit);
    return nullptr;
}

void markNewerVersion(VirtualInStream& s) {
    s.noteNewerVersion();
    setStreamFail(s);
}
void markNewerVersion(BinaryFile& f) { f.markNewerVersion(); }

namespace {
bool fits(std::uint64_t count, std::uint64_t elementSize, std::uint64_t left) {
    if (elementSize != 0 && count > ~static_cast<std::uint64_t>(0) / elementSize) return false;
    const std::uint64_t need = count * elementSize;
    if (left == VirtualInStream::unknownBytesLeft) return need <= kUncheckedLimit;
    return need <= left;
}
}  // namespace

bool checkCount(VirtualInStream& s, std::uint64_t count, std::uint64_t elementSize) {
    // Most counts fit within the bytes a binary stream's buffer holds ready: no need to ask it.
    if (typeid(s) == typeid(BinaryInStream) && fits(count, elementSize, static_cast<BinaryInStream&>(s).readyBytes()))
        return true;
    if (fits(count, elementSize, s.bytesLeft())) return true;
    setStreamFail(s);
    return false;
}

bool checkCount(BinaryFile& f, std::uint64_t count, std::uint64_t elementSize) {
    if (fits(count, elementSize, f.readyBytes()) || fits(count, elementSize, f.bytesLeft())) return true;
    f.markFailed();
    return false;
}

namespace {
std::size_t roomFor(std::uint64_t count, std::uint64_t bytesLeft, std::uint64_t minRecord) {
    ReadTable* table = t_readTable;
    if (!table || count == 0) return 0;
    const std::uint64_t records =
        bytesLeft == VirtualInStream::unknownBytesLeft ? kUncheckedRoom : bytesLeft / minRecord;
    return static_cast<std::size_t>(table->takeRoom(count, records));
}
}  // namespace

std::size_t roomForElements(VirtualInStream& s, std::uint64_t count) {
    return count ? roomFor(count, s.bytesLeft(), kMinStreamRecord) : 0;
}

std::size_t roomForElements(BinaryFile& f, std::uint64_t count) {
    return count ? roomFor(count, f.bytesLeft(), kMinFileRecord) : 0;
}

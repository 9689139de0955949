#include "persistence/ObjectRecords.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "kit/KitCollection.h"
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

// Every per-object operation of a restore costs O(1) on average: slots are appended to blocks of a
// fixed size indexed by the stored index (growing never moves them); claims are a flat address
// set; the objects whose contents are being read form a stack; an object's slot is found through
// an address index that is built on first use (a restore of good data never needs it) and then
// kept up to date. The capacity reported follows the growth rule of the stored formats'
// description (30, 60, 120, ...); the storage behind it grows a block at a time.
class ReadTable {
public:
    enum class Kind : unsigned char { Object, ClassName, Dead };
    static constexpr std::uint32_t kNone = 0;  // no slot (index 0 is the nil object, never searched for)

    // One word per slot: an object's address with "made by this restore" in bit 0, or a class id
    // shifted left by 2 with tag 2, or the tag 3 of a freed object.
    class Slot {
    public:
        Slot() = default;
        static Slot object(RWCollectable* p, bool created) {
            return Slot(reinterpret_cast<std::uintptr_t>(p) | (created ? 1u : 0u));
        }
        static Slot className(ClassId id) { return Slot((static_cast<std::uintptr_t>(id) << 2) | 2u); }
        static Slot dead() { return Slot(3u); }
        Kind kind() const {
            return (word_ & 3u) < 2u ? Kind::Object : (word_ & 3u) == 2u ? Kind::ClassName : Kind::Dead;
        }
        RWCollectable* object() const {
            return (word_ & 3u) < 2u ? reinterpret_cast<RWCollectable*>(word_ & ~std::uintptr_t(3)) : nullptr;
        }
        bool created() const { return (word_ & 3u) == 1u; }  // made by this restore, not a target
        ClassId classId() const { return kind() == Kind::ClassName ? static_cast<ClassId>(word_ >> 2) : 0; }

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

    void appendObject(RWCollectable* p, bool created) {
        append(Slot::object(p, created));
        if (indexed_ && count_ > 1) link(static_cast<std::uint32_t>(count_ - 1));
    }
    void appendClassName(ClassId id) { append(Slot::className(id)); }
    std::size_t count() const { return count_; }
    std::size_t capacity() const { return capacity_; }
    Slot at(std::size_t i) const { return slot(i); }

    // The latest live slot holding p, or kNone.
    std::uint32_t indexOf(const RWCollectable* p) {
        buildIndex();
        const std::uint32_t* i = index_.find(p);
        return i ? *i : kNone;
    }

    // Takes p out of the restore for good (an object the restore gives up, or an owned object
    // replaced): its latest live slot no longer resolves, nobody can claim it any more (the table
    // holds the claim), and it is freed when the outermost restore ends, after everything of the
    // restore is done with it. Whatever still points at it meanwhile (a borrowed list, a handler
    // that settles a holder on the way out) reads a live object. Each object is taken once.
    void abandon(RWCollectable* p) {
        if (!p || p == nilCollectable() || !abandonedSet_.insert(p)) return;
        forget(p);
        claimed_.insert(p);
        abandoned_.push_back(p);
    }
    bool isAbandoned(const RWCollectable* p) const { return abandonedSet_.contains(p); }

    // Frees what the restore gave up, each object once. The table is no longer the thread's then.
    void freeAbandoned() {
        std::vector<RWCollectable*> doomed;
        doomed.swap(abandoned_);
        for (RWCollectable* p : doomed) delete p;
    }

    // Forgets an object that leaves the restore: its latest live slot no longer resolves, and its
    // claim goes.
    void forget(const RWCollectable* p) {
        buildIndex();
        if (std::uint32_t* i = index_.find(p)) {
            slot(*i) = Slot::dead();
            if (previous_[*i] != kNone)
                *i = previous_[*i];  // every slot further down the chain is live
            else
                index_.erase(p);
        }
        claimed_.erase(p);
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

    bool isClaimed(const RWCollectable* p) const { return claimed_.contains(p); }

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

    AddressSet claimed_;

private:
    // Block k holds the slots from kFirstBlock x (2^k - 1) on, kFirstBlock x 2^k of them: a few
    // allocations for any number of objects, and a slot's place by a bit scan.
    static constexpr unsigned kFirstBlockShift = 8;
    static constexpr std::size_t kFirstBlock = std::size_t(1) << kFirstBlockShift;
    static constexpr std::size_t kBlocks = 8 * sizeof(std::size_t) - kFirstBlockShift;

    static unsigned blockOf(std::size_t i) { return highestBit((i >> kFirstBlockShift) + 1); }
    static std::size_t blockStart(unsigned k) { return kFirstBlock * ((std::size_t(1) << k) - 1); }
    Slot& slot(std::size_t i) const {
        const unsigned k = blockOf(i);
        return blocks_[k][i - blockStart(k)];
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

    void append(Slot s) {
        if (count_ == capacity_) capacity_ = grown(capacity_);
        const unsigned k = blockOf(count_);
        if (!blocks_[k]) blocks_[k].reset(new Slot[kFirstBlock << k]);
        blocks_[k][count_ - blockStart(k)] = s;
        ++count_;
        if (indexed_) previous_.push_back(kNone);
    }

    // Makes index the latest slot of its object, after the one that held it before.
    void link(std::uint32_t index) {
        auto r = index_.insert(slot(index).object(), index);
        if (!r.second) {
            previous_[index] = *r.first;
            *r.first = index;
        }
    }

    void buildIndex() {
        if (indexed_) return;
        indexed_ = true;
        previous_.assign(count_, kNone);
        for (std::size_t i = 1; i < count_; ++i)
            if (slot(i).kind() == Kind::Object) link(static_cast<std::uint32_t>(i));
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
    static constexpr std::size_t kCreators = 64;
    static constexpr std::size_t kShallow = 16;

    RWCollectable* nil_;
    std::size_t capacity_ = 30;
    std::size_t count_ = 0;
    std::unique_ptr<Slot[]> blocks_[kBlocks];
    std::vector<const RWCollectable*> reading_;
    AddressMap<std::uint32_t> deepReading_;
    bool indexed_ = false;
    AddressMap<std::uint32_t> index_;
    std::vector<std::uint32_t> previous_;    // with the index: the live slot that held the same object before
    std::vector<RWCollectable*> abandoned_;  // in the order they were given up
    AddressSet abandonedSet_;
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
            if (s.created() && !table_->isAbandoned(s.object())) live.push_back(s.object());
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
        if (s.created() && !table_->isClaimed(s.object())) out.push_back(s.object());
    }
    return out;
}

std::size_t ReadTableGuard::indexOf(const RWCollectable* p) const { return p ? table_->indexOf(p) : 0; }

bool ReadTableGuard::isUnclaimedNew(const RWCollectable* p, std::size_t madeFrom) const {
    const std::size_t i = indexOf(p);
    return i != 0 && i >= madeFrom && table_->at(i).created() && !table_->isClaimed(p);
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

void prefetchClaim(const RWCollectable* p) {
    if (const ReadTable* table = t_readTable) table->claimed_.prefetch(p);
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

// Resolves a back-reference: the slot must hold an object, and name the target / ref when given.
RWCollectable* resolveReference(ReadTableGuard& guard, std::int32_t index, ReadRequest& req) {
    const auto i = static_cast<std::uint32_t>(index);
    const ReadTable& table = *guard.table();
    if (i >= table.count()) throw RWInternalErr();
    const ReadTable::Slot slot = table.at(i);
    if (slot.kind() != ReadTable::Kind::Object) throw RWInternalErr();
    RWCollectable* entry = slot.object();
    RWCollectable* expected = req.pointerMode ? *req.ref : req.target;
    if (expected && entry != expected) throw RWInternalErr();
    RWCollectable* result = entry == table.nil() ? nullptr : entry;
    if (req.pointerMode) *req.ref = result;
    return result;
}

ClassId classIdAtNameIndex(ReadTableGuard& guard, std::int32_t index) {
    const auto i = static_cast<std::uint32_t>(index);
    if (i >= guard.count() || !guard.isClassName(i)) throw RWInternalErr();
    return guard.table()->at(i).classId();
}

// Creates (or takes the target), numbers it, reads its contents with `readContents`.
template <class ReadContents>
RWCollectable* readNewObject(ReadTableGuard& guard, ReadRequest& req, ClassId id, bool byName, const KitString& name,
                             ReadContents readContents) {
    ReadTable* table = guard.table();
    if (table->depth() >= kMaxNesting) throw RWInternalErr();
    RWCollectable* obj = req.pointerMode ? nullptr : req.target;
    if (!obj) {
        if (byName) {
            obj = createObjectByName(name);
        } else {
            CreateFunction create = table->createFunction(id);
            obj = create ? create() : nullptr;
        }
        if (!obj) throw RWInternalErr();
        req.created = true;
    }
    guard.appendObject(obj, req.created);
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

void throwWrongClass() { throw RWInternalErr(); }

}  // namespace persistence_detail

// ---- Ownership -------------------------------------------------------------------------------

bool claimOwnershipIfFree(const RWCollectable* p) {
    ReadTable* table = t_readTable;
    if (!p || !table || p == table->nil()) return true;
    if (table->isBeingRead(p)) return false;  // an ownership cycle
    return table->claimed_.insert(p);         // false: owned twice
}

void claimOwnership(const RWCollectable* p) {
    if (!claimOwnershipIfFree(p)) throw RWInternalErr();
}

void claimOwnedElements(KitCollection& c) {
    // One pass: an element that cannot be claimed goes out where it stands (the claims are made in
    // the list's order, so of an object listed twice the first entry stays).
    const std::size_t refused = c.removeIf([](RWCollectable* e) { return !claimOwnershipIfFree(e); });
    if (refused) throw RWInternalErr();
}

// ---- Versions and checks ---------------------------------------------------------------------

BinaryFile& insertUnsigned(BinaryFile& f, unsigned v) {
    f.writeUInt(v);
    return f;
}

VirtualOutStream& insertUnsigned(VirtualOutStream& s, unsigned v) { return s.writeUInt(v); }

BinaryFile& extractUnsigned(BinaryFile& f, unsigned& v) {
    f.readUInt(v);
    return f;
}

VirtualInStream& extractUnsigned(VirtualInStream& s, unsigned& v) { return s.readUInt(v); }

RWCollectable* setStreamFail(VirtualInStream& s) {
    s.clear(s.rdstate() | VirtualStreamState::failbit);
    return nullptr;
}

void markNewerVersion(VirtualInStream& s) { setStreamFail(s); }
void markNewerVersion(BinaryFile& f) { f.markFailed(); }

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

#include "persistence/ObjectRecords.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kit/KitCollection.h"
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

std::size_t grown(std::size_t n) { return n < 16 ? 16 : 2 * n; }

}  // namespace

// ---- Store table -----------------------------------------------------------------------------

class StoreTable {
public:
    StoreTable() {
        objects_.reserve(buckets_);
        std::int32_t ignored;
        add(nilCollectable(), ignored);  // index 0
    }

    bool add(const RWCollectable* p, std::int32_t& index) {
        auto it = objects_.find(p);
        if (it != objects_.end()) {
            index = it->second;
            return false;
        }
        index = next_++;
        grow(index);
        objects_.emplace(p, index);
        return true;
    }

    bool add(const KitString& name, std::int32_t& index) {
        auto it = names_.find(name.str());
        if (it != names_.end()) {
            index = it->second;
            return false;
        }
        index = next_++;
        grow(index);
        names_.emplace(name.str(), index);
        return true;
    }

    std::size_t count() const { return static_cast<std::size_t>(next_); }

private:
    // index: the number of entries before the one being added.
    void grow(std::int32_t index) {
        if (2 * buckets_ < static_cast<std::size_t>(index)) {
            buckets_ = grown(buckets_);
            objects_.reserve(buckets_);
        }
    }

    std::size_t buckets_ = 1024;
    std::int32_t next_ = 0;
    std::unordered_map<const RWCollectable*, std::int32_t> objects_;
    std::unordered_map<std::string, std::int32_t> names_;
};

// ---- Read table ------------------------------------------------------------------------------

class ReadTable {
public:
    enum class Kind : unsigned char { Object, ClassName, Dead };
    struct Slot {
        RWCollectable* object;
        ClassId classId;
        Kind kind;
        bool created;  // made by this restore (not a target the caller gave)
    };

    ReadTable() {
        slots_.reserve(capacity_);
        appendObject(nilCollectable(), false);  // index 0
    }

    void appendObject(RWCollectable* p, bool created) { append(Slot{p, 0, Kind::Object, created}); }
    void appendClassName(ClassId id) { append(Slot{nullptr, id, Kind::ClassName, false}); }
    std::size_t count() const { return slots_.size(); }
    std::size_t capacity() const { return capacity_; }
    const Slot& at(std::size_t i) const { return slots_[i]; }

    // Forgets an object that is being freed: its slot no longer resolves, and its claim goes.
    void forget(const RWCollectable* p) {
        for (std::size_t i = slots_.size(); i-- > 1;) {
            if (slots_[i].kind == Kind::Object && slots_[i].object == p) {
                slots_[i].kind = Kind::Dead;
                slots_[i].object = nullptr;
                break;
            }
        }
        claimed_.erase(p);
        inProgress_.erase(p);
    }

    std::unordered_set<const RWCollectable*> claimed_;
    std::unordered_set<const RWCollectable*> inProgress_;
    int depth_ = 0;

private:
    void append(const Slot& s) {
        if (slots_.size() == capacity_) {
            capacity_ = grown(capacity_);
            slots_.reserve(capacity_);
        }
        slots_.push_back(s);
    }

    std::size_t capacity_ = 30;
    std::vector<Slot> slots_;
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

ReadTableGuard::ReadTableGuard() : owns_(false), table_(t_readTable) {
    if (!table_) {
        table_ = new ReadTable();
        t_readTable = table_;
        owns_ = true;
    }
}

ReadTableGuard::~ReadTableGuard() {
    if (owns_) {
        if (t_sink) {
            std::vector<RWCollectable*> live;
            for (std::size_t i = 1; i < table_->count(); ++i)
                if (table_->at(i).kind == ReadTable::Kind::Object && table_->at(i).created)
                    live.push_back(table_->at(i).object);
            t_sink(live, t_sinkData);
        }
        delete table_;
        t_readTable = nullptr;
    }
}

void ReadTableGuard::appendObject(RWCollectable* p, bool created) { table_->appendObject(p, created); }
void ReadTableGuard::appendClassName(ClassId id) { table_->appendClassName(id); }
std::size_t ReadTableGuard::count() const { return table_->count(); }
std::size_t ReadTableGuard::capacity() const { return table_->capacity(); }

RWCollectable* ReadTableGuard::objectAt(std::size_t index) const {
    if (index >= table_->count()) return nullptr;
    const auto& s = table_->at(index);
    return s.kind == ReadTable::Kind::Object ? s.object : nullptr;
}

bool ReadTableGuard::isObject(std::size_t index) const {
    return index < table_->count() && table_->at(index).kind == ReadTable::Kind::Object;
}

std::vector<RWCollectable*> ReadTableGuard::unclaimedObjects() const {
    std::vector<RWCollectable*> out;
    for (std::size_t i = 1; i < table_->count(); ++i) {
        const auto& s = table_->at(i);
        if (s.kind == ReadTable::Kind::Object && s.created && !table_->claimed_.count(s.object)) out.push_back(s.object);
    }
    return out;
}

bool ReadTableGuard::isClassName(std::size_t index) const {
    return index < table_->count() && table_->at(index).kind == ReadTable::Kind::ClassName;
}

// ---- Writers ---------------------------------------------------------------------------------

void RWCollectable::saveObject(VirtualOutStream& s) const {
    StoreTableGuard guard;
    std::int32_t index = 0;
    if (!guard.add(this, index)) {
        s.writeChar(kRefTag);
        s.writeInt(index);
        return;
    }
    const ClassId id = classId();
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
    saveContents(s);
    s.writeChar(kCloseBrace);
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
    if (i >= guard.count() || !guard.isObject(i)) throw RWInternalErr();
    RWCollectable* entry = guard.objectAt(i);
    RWCollectable* expected = req.pointerMode ? *req.ref : req.target;
    if (expected && entry != expected) throw RWInternalErr();
    RWCollectable* result = entry == nilCollectable() ? nullptr : entry;
    if (req.pointerMode) *req.ref = result;
    return result;
}

ClassId classIdAtNameIndex(ReadTableGuard& guard, std::int32_t index) {
    const auto i = static_cast<std::uint32_t>(index);
    if (i >= guard.count() || !guard.isClassName(i)) throw RWInternalErr();
    return t_readTable->at(i).classId;
}

// Creates (or takes the target), numbers it, reads its contents with `readContents`.
template <class ReadContents>
RWCollectable* readNewObject(ReadTableGuard& guard, ReadRequest& req, ClassId id, bool byName, const KitString& name,
                             ReadContents readContents) {
    ReadTable* table = t_readTable;
    if (table->depth_ >= kMaxNesting) throw RWInternalErr();
    RWCollectable* obj = req.pointerMode ? nullptr : req.target;
    if (!obj) {
        obj = byName ? createObjectByName(name) : createObject(id);
        if (!obj) throw RWInternalErr();
        req.created = true;
    }
    guard.appendObject(obj, req.created);
    if (byName) guard.appendClassName(obj->classId());
    if (req.pointerMode) *req.ref = obj;
    table->inProgress_.insert(obj);
    ++table->depth_;
    try {
        readContents(obj);
    } catch (...) {
        --table->depth_;
        table->inProgress_.erase(obj);
        // restoreObject without a target: nobody holds the object it made, so it goes here.
        if (!req.pointerMode && req.created) {
            table->forget(obj);
            delete obj;
        }
        throw;
    }
    --table->depth_;
    table->inProgress_.erase(obj);
    return obj;
}

RWCollectable* readRecord(VirtualInStream& s, ReadRequest& req) {
    if (!s.good()) return nullptr;
    ReadTableGuard guard;
    char tag = 0;
    s.readChar(tag);
    if (s.eof()) return nullptr;
    if (!s.good()) return setStreamFail(s);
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

    RWCollectable* obj = readNewObject(guard, req, id, byName, name, [&](RWCollectable* o) { o->restoreContents(s); });
    char close = 0;
    s.readChar(close);
    if (close != kCloseBrace) setStreamFail(s);  // a truncated record must not pass as good
    return obj;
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

void restorePointerTracked(VirtualInStream& s, RWCollectable*& ref, bool& created) { restorePointerIn(s, ref, created); }
void restorePointerTracked(BinaryFile& f, RWCollectable*& ref, bool& created) { restorePointerIn(f, ref, created); }

void discardNewObject(RWCollectable* p) {
    if (!p) return;
    if (t_readTable) t_readTable->forget(p);
    delete p;
}

void releaseReplaced(RWCollectable* old) {
    if (!old || old == nilCollectable()) return;
    if (t_readTable) t_readTable->forget(old);
    delete old;
}

void throwWrongClass() { throw RWInternalErr(); }

}  // namespace persistence_detail

// ---- Ownership -------------------------------------------------------------------------------

void claimOwnership(const RWCollectable* p) {
    ReadTable* table = t_readTable;
    if (!p || !table || p == nilCollectable()) return;
    if (table->inProgress_.count(p)) throw RWInternalErr();  // an ownership cycle
    if (!table->claimed_.insert(p).second) throw RWInternalErr();  // owned twice
}

void claimOwnedElements(KitCollection& c) {
    std::vector<RWCollectable*> refused;
    c.forEach([&](RWCollectable* e) {
        try {
            claimOwnership(e);
        } catch (const RWInternalErr&) {
            refused.push_back(e);
        }
    });
    if (refused.empty()) return;
    for (RWCollectable* e : refused) c.removeReference(e);
    throw RWInternalErr();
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
    if (fits(count, elementSize, s.bytesLeft())) return true;
    setStreamFail(s);
    return false;
}

bool checkCount(BinaryFile& f, std::uint64_t count, std::uint64_t elementSize) {
    if (fits(count, elementSize, f.bytesLeft())) return true;
    f.markFailed();
    return false;
}

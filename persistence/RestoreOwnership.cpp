// The claim log of the restore helpers (RestoreOwnership.h): what was claimed within the open
// record scopes, and from it which objects a record made may be given up.
#include "persistence/RestoreOwnership.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "persistence/AddressTable.h"
#include "persistence/BinaryFile.h"
#include "persistence/ContentsIo.h"
#include "persistence/VirtualStream.h"

namespace restore_detail {

namespace {

// What the helpers claimed while at least one RecordScope is open. Each open scope keeps the
// lowest read-table index among the objects claimed within it (a closing scope hands its own to
// the enclosing one), and every object claimed within an open scope keeps the number of its latest
// claim: both answer the questions of RecordScope::freeable in O(1) per object.
struct ClaimLog {
    struct Scope {
        std::size_t start;          // the read table's count when the scope opened
        std::uint64_t firstClaim;   // the number the first claim within the scope gets
        std::size_t lowestClaimed;  // lowest index claimed within the scope (SIZE_MAX: none)
    };
    std::vector<Scope> scopes;              // the open scopes, innermost last
    AddressMap<std::uint64_t> latestClaim;  // object -> number of its latest claim
    std::uint64_t claims = 0;
};

// The thread's log, there while a RecordScope is open: the outermost scope makes and frees it. A
// thread-local pointer rather than a thread-local object, whose destructor would need a runtime
// function that Windows 2000 lacks.
ClaimLog*& claimLog() {
    thread_local ClaimLog* log = nullptr;
    return log;
}

}  // namespace

void noteClaim(const RWCollectable* p) {
    ClaimLog* log = claimLog();
    if (!p || !log || log->scopes.empty()) return;
    const std::uint64_t n = ++log->claims;
    *log->latestClaim.insert(p, n).first = n;
    ReadTableGuard table;
    const std::size_t i = table.indexOf(p);
    std::size_t& lowest = log->scopes.back().lowestClaimed;
    if (i != 0 && i < lowest) lowest = i;
}

RecordScope::RecordScope() {
    ClaimLog*& log = claimLog();
    if (!log) log = new ClaimLog;
    ReadTableGuard table;
    level_ = log->scopes.size();
    log->scopes.push_back(ClaimLog::Scope{table.count(), log->claims + 1, SIZE_MAX});
}

RecordScope::~RecordScope() {
    ClaimLog*& log = claimLog();
    const std::size_t lowest = lowestClaimed();
    log->scopes.resize(level_);
    if (log->scopes.empty()) {
        delete log;
        log = nullptr;
    } else if (lowest < log->scopes.back().lowestClaimed) {
        log->scopes.back().lowestClaimed = lowest;
    }
}

std::vector<RWCollectable*> RecordScope::freeable(const std::vector<RWCollectable*>& candidates,
                                                  const KitSequence* keptIn) const {
    std::vector<RWCollectable*> result;
    if (candidates.empty()) return result;
    const ClaimLog& log = *claimLog();
    const ClaimLog::Scope& self = log.scopes[level_];
    if (lowestClaimed() < self.start) return result;
    if (keptIn) {
        for (RWCollectable* k : *keptIn) {
            const std::uint64_t* n = k ? log.latestClaim.find(k) : nullptr;
            if (n && *n >= self.firstClaim) return result;
        }
    }
    ReadTableGuard table;
    for (RWCollectable* e : candidates)
        if (table.isUnclaimedNew(e, self.start)) result.push_back(e);
    return result;
}

std::size_t RecordScope::lowestClaimed() const {
    const ClaimLog& log = *claimLog();
    std::size_t lowest = SIZE_MAX;
    for (std::size_t i = level_; i < log.scopes.size(); ++i) lowest = std::min(lowest, log.scopes[i].lowestClaimed);
    return lowest;
}

void freeTakenOut(const RecordScope& scope, const KitSequence& list, const std::vector<RWCollectable*>& taken,
                  bool listOwnsElements) {
    std::vector<RWCollectable*> candidates;
    for (RWCollectable* e : taken)
        if (e != &list) candidates.push_back(e);
    for (RWCollectable* e : scope.freeable(candidates, listOwnsElements ? nullptr : &list))
        persistence_detail::discardNewObject(e);
}

bool claimElements(KitSequence& list) {
    bool refused = false;
    try {
        claimOwnedElements(list);
    } catch (const RWxmsg&) {
        refused = true;  // the offenders are out of the list
    }
    return refused;
}

std::size_t objectsRead() {
    ReadTableGuard table;
    return table.count();
}

bool readSince(const RWCollectable* p, std::size_t count) {
    ReadTableGuard table;
    return table.indexOf(p) >= count;
}

}  // namespace restore_detail

void refuseUnsettled(Settled settled) {
    if (settled == Settled::ForeignClass) throw Refusal(RefusalReason::Class, "a list element of another class");
    if (settled == Settled::Claimed) throw Refusal(RefusalReason::Ownership, "a list element another holder owns");
}

void refuseNestedRoot() {
    // The root record takes index 1 (its class name, when stored by name, index 2).
    ReadTableGuard table;
    if (table.count() > 2) throw Refusal(RefusalReason::Class, "a world's root record inside another record");
}

std::vector<RWCollectable*> unclaimedAmong(const std::vector<RWCollectable*>& candidates) {
    ReadTableGuard table;
    const std::vector<RWCollectable*> unclaimed = table.unclaimedObjects();
    const std::unordered_set<const RWCollectable*> free(unclaimed.begin(), unclaimed.end());
    std::vector<RWCollectable*> result;
    for (RWCollectable* p : candidates)
        if (free.count(p)) result.push_back(p);
    return result;
}

void giveUpRestored(const std::vector<RWCollectable*>& objects) {
    for (RWCollectable* p : objects) persistence_detail::discardNewObject(p);
}

namespace {

bool newerVersion(const VirtualInStream& in) { return in.newerVersionNoted(); }
bool newerVersion(const BinaryFile& in) { return in.newerVersion(); }
bool emptyInput(const VirtualInStream&) { return false; }  // a stream cannot tell
bool emptyInput(const BinaryFile& in) { return in.isEmpty(); }

// Why a read that threw nothing refused the target: by the input's state, or the objects left.
template <class In>
Refusal failedRead(const In& in, bool readWhole, std::size_t unclaimed) {
    if (readWhole)
        return Refusal(RefusalReason::Ownership, std::to_string(unclaimed) + " objects that no holder claims");
    if (newerVersion(in)) return Refusal(RefusalReason::Version, "a layout version newer than its class reads");
    if (emptyInput(in)) return Refusal(RefusalReason::NotAScene, "an empty file");
    return Refusal(RefusalReason::CutRecord, "the data ends or fails to read inside a record");
}

template <class In>
bool restoreWholeFrom(In& in, RWCollectable& target, void (*emptyTarget)(RWCollectable&),
                      std::optional<Refusal>* why) {
    // Held around the restore so that the objects nobody claimed can be found after it.
    ReadTableGuard table;
    bool ok = false;
    bool outOfMemory = false;
    std::optional<Refusal> refusal;
    try {
        ok = restoreObject(in, &target) == &target && contentsio::ok(in);
    } catch (const Refusal& r) {
        refusal = r;
    } catch (const RWExternalErr&) {
        refusal.emplace(RefusalReason::NotAScene, "no scene file's mark at its start");
    } catch (const RWxmsg& e) {
        // A check of the restore that names no reason of its own: a record its place does not take.
        refusal.emplace(RefusalReason::Class, *e.why() ? e.why() : "a record its place does not take");
    } catch (...) {
        outOfMemory = true;  // no fault of the data: no reason
    }
    const std::vector<RWCollectable*> unclaimed = table.unclaimedObjects();
    if (ok && unclaimed.empty()) return true;
    if (why && !outOfMemory) *why = refusal ? *refusal : failedRead(in, ok, unclaimed.size());
    emptyTarget(target);
    // Unclaimed lists hold their elements borrowed: emptied first, so no element goes twice.
    for (RWCollectable* p : unclaimed)
        if (auto* c = dynamic_cast<KitCollection*>(p)) c->clear();
    giveUpRestored(unclaimed);
    return false;
}

}  // namespace

bool restoreWhole(VirtualInStream& in, RWCollectable& target, void (*emptyTarget)(RWCollectable&),
                  std::optional<Refusal>* why) {
    return restoreWholeFrom(in, target, emptyTarget, why);
}

bool restoreWhole(BinaryFile& in, RWCollectable& target, void (*emptyTarget)(RWCollectable&),
                  std::optional<Refusal>* why) {
    return restoreWholeFrom(in, target, emptyTarget, why);
}

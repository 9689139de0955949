/*
 * Walks an object graph breadth first from a top object and collects a message for each broken
 * ownership rule it meets, up to a limit. A registry maps class ids to the functions that report
 * an object's parts, and the walk is itself the receiver of those reports. Owned and embedded
 * parts are entered in a map and queued at once. Borrowed pointers are only noted, and are judged
 * after the queue has run out, because only then is the set of reached objects complete.
 */
#include "persistence/OwnedParts.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "persistence/ClassFactory.h"

namespace {

// The function-local static is built on the first call, so a registration made during static
// initialisation in another source file finds the map ready.
std::unordered_map<ClassId, PartsFunction>& partsRegistry() {
    static std::unordered_map<ClassId, PartsFunction> registry;
    return registry;
}

// Looks up the exact class id only, with no search through base classes; null means the class
// registered nothing, and callers then treat the object as having no parts.
PartsFunction partsOf(const RWCollectable& object) {
    const auto& registry = partsRegistry();
    const auto it = registry.find(object.classId());
    return it == registry.end() ? nullptr : it->second;
}

// Takes only the name an object gives itself.
class NameProbe final : public OwnedParts {
public:
    KitString found;
    void name(const KitString& objectName) override { found = objectName; }
    void owned(const RWCollectable*, const char*) override {}
    void borrowed(const RWCollectable*, const char*) override {}
    void embedded(const RWCollectable&, const char*) override {}

protected:
    void borrowedAs(const RWCollectable*, const char*, ClassTest) override {}
    void wrongClass(const RWCollectable*, const char*) override {}
    void nullElement(const KitSequence&, const char*) override {}
};

// How a live object of the graph appears in messages: its class and name.
std::string describe(const RWCollectable* p) {
    if (!p) return "(none)";
    std::string text = classNameOf(p->classId()).c_str();
    // Runs the object's own parts function a second time with a probe that ignores everything but
    // the name, so the walk's state is untouched.
    if (PartsFunction parts = partsOf(*p)) {
        NameProbe probe;
        parts(*p, probe);
        if (!probe.found.isNull()) text += " '" + std::string(probe.found.c_str()) + "'";
    }
    return text;
}

// Formats the pointer value without reading the object, so it also serves for a borrowed pointer
// whose object may be gone.
std::string address(const RWCollectable* p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", static_cast<const void*>(p));
    return buffer;
}

class Walk final : public OwnedParts {
public:
    Walk(const RWCollectable& top, OwnedGraphRules rules, std::size_t maxFaults)
        : checkBorrowed_(rules == OwnedGraphRules::All), maxFaults_(maxFaults) {
        // The top is entered before the walk, with no holder, so an owner further down that leads
        // back to it is reported as a second owner.
        reached_.emplace(&top, Reach{nullptr, "top"});
        queue_.push_back(&top);
    }

    std::vector<std::string> run() {
        // Goes by index because the parts function appends to queue_ while the loop runs, which
        // could invalidate iterators.
        for (std::size_t i = 0; i < queue_.size() && faults_.size() < maxFaults_; ++i) {
            holder_ = queue_[i];
            if (PartsFunction parts = partsOf(*holder_)) parts(*holder_, *this);
        }
        for (const Borrow& b : borrows_) {
            if (faults_.size() >= maxFaults_) break;
            // This test must come first: the class test and describe both read the part, which is
            // known to be alive only if the walk reached it.
            if (!reached_.count(b.part))
                fault("the borrowed " + std::string(b.role) + " of " + placed(b.holder) + " (" + address(b.part) +
                      ") is no object of the graph");
            else if (b.isClass && !b.isClass(b.part))
                fault("the " + std::string(b.role) + " of " + describe(b.holder) + " holds " + describe(b.part) +
                      ", an object of the wrong class");
        }
        return faults_;
    }

    void name(const KitString&) override {}
    void owned(const RWCollectable* part, const char* role) override {
        if (part) reach(part, role);
    }
    void embedded(const RWCollectable& member, const char* role) override { reach(&member, role); }
    void borrowed(const RWCollectable* part, const char* role) override { borrowedAs(part, role, nullptr); }

protected:
    void borrowedAs(const RWCollectable* part, const char* role, ClassTest isClass) override {
        // The holder is stored along with the part because holder_ has moved on by the time
        // borrows are checked.
        if (part && checkBorrowed_) borrows_.push_back(Borrow{holder_, part, role, isClass});
    }
    void wrongClass(const RWCollectable* element, const char* role) override {
        fault("the " + std::string(role) + " of " + describe(holder_) + " holds " + describe(element) +
              ", an object of the wrong class");
    }
    void nullElement(const KitSequence&, const char* role) override {
        fault("the " + std::string(role) + " of " + describe(holder_) + " holds a null element");
    }

private:
    struct Reach {
        const RWCollectable* holder;
        const char* role;
    };
    struct Borrow {
        const RWCollectable* holder;
        const RWCollectable* part;
        // Held as a pointer and read after the parts function has returned, so a role must outlive
        // the walk, as a string literal does.
        const char* role;
        ClassTest isClass;
    };

    void reach(const RWCollectable* part, const char* role) {
        // emplace leaves an existing entry alone, so the first holder stays for the message and
        // the object is not queued again, which also ends cycles. If top A owns B and B owns A, B
        // is queued once and A is then reported as owned by both the top and B.
        const auto [it, added] = reached_.emplace(part, Reach{holder_, role});
        if (added) {
            queue_.push_back(part);
            return;
        }
        const Reach& first = it->second;
        std::string firstHolder =
            first.holder ? "as the " + std::string(first.role) + " of " + describe(first.holder) : "as the top";
        fault(describe(part) + " is owned twice: " + firstHolder + " and as the " + role + " of " + describe(holder_));
    }

    // An object of the graph with the holder and role by which the walk reached it.
    std::string placed(const RWCollectable* p) const {
        const auto it = reached_.find(p);
        if (it == reached_.end() || !it->second.holder) return describe(p);
        return describe(p) + ", the " + it->second.role + " of " + describe(it->second.holder);
    }

    void fault(const std::string& message) {
        // One parts function can raise several faults before the loop in run tests the limit
        // again, so the limit is also kept here.
        if (faults_.size() < maxFaults_) faults_.push_back(message);
    }

    bool checkBorrowed_;
    std::size_t maxFaults_;
    const RWCollectable* holder_ = nullptr;
    std::unordered_map<const RWCollectable*, Reach> reached_;
    std::vector<const RWCollectable*> queue_;
    std::vector<Borrow> borrows_;
    std::vector<std::string> faults_;
};

}  // namespace

// Registering an id again replaces its earlier function.
void registerParts(ClassId id, PartsFunction function) { partsRegistry()[id] = function; }

std::vector<std::string> checkOwnedGraph(const RWCollectable& top, OwnedGraphRules rules, std::size_t maxFaults) {
    return Walk(top, rules, maxFaults).run();
}

void requireOwnedGraph(const RWCollectable& top, OwnedGraphRules rules) {
    const std::vector<std::string> faults = checkOwnedGraph(top, rules);
    if (faults.empty()) return;
    for (const std::string& f : faults) std::fprintf(stderr, "ownership: %s\n", f.c_str());
    std::abort();
}

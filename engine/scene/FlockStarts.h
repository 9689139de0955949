// What the content keeps while its flocks start: an index of its objects by name, through which each
// flock finds its template, and the templates taken out of the tree whose entries leave the lists
// together once every flock has its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/scene/KVObject.h"
#include "engine/scene/KVWorker.h"

// Every entry of the three object lists under its object's name, ordered as findObject walks them:
// by list (opaque, alpha-tested, blended), then by place. Entries added later come later in their
// list (registering appends), so a counter gives them their places.
class KVWorker::ObjectNames {
public:
    explicit ObjectNames(const KVWorker& w) {
        const RWOrdered* lists[] = {&w.opaqueObjects, &w.alphaTestedObjects, &w.blendedObjects};
        for (int rank = 0; rank < 3; ++rank)
            for (RWCollectable* e : *lists[rank]) add(static_cast<KVObject*>(e), rank);
    }
    void add(KVObject* o, int rank) {
        if (!o) return;
        const Place place{rank, next_++};
        Entries& entries = entries_[o];
        if (entries.places.empty()) entries.name = o->name.str();
        entries.places.push_back(place);
        byName_[entries.name].emplace(place, o);
    }
    // Every entry of o goes.
    void remove(const KVObject* o) {
        const auto it = entries_.find(o);
        if (it == entries_.end()) return;
        const auto named = byName_.find(it->second.name);
        for (const Place& p : it->second.places) named->second.erase(p);
        if (named->second.empty()) byName_.erase(named);
        entries_.erase(it);
    }
    KVObject* first(const KitString& name) const {
        const auto named = byName_.find(name.str());
        return named == byName_.end() ? nullptr : named->second.begin()->second;
    }
    // The entries o has in the lists.
    std::size_t entries(const KVObject* o) const {
        const auto it = entries_.find(o);
        return it == entries_.end() ? 0 : it->second.places.size();
    }

private:
    using Place = std::pair<int, std::uint64_t>;  // list, then place in it
    struct Entries {
        std::string name;
        std::vector<Place> places;
    };
    std::unordered_map<std::string, std::map<Place, KVObject*>> byName_;
    std::unordered_map<const KVObject*, Entries> entries_;
    std::uint64_t next_ = 0;
};

struct KVWorker::Taking {
    std::unordered_set<const KVNode*> leaving;             // every node of the taken subtrees
    std::vector<std::pair<KVNode*, KVNode*>> fromParents;  // (parent, taken template)
    std::uint64_t projectiles = 0;                         // projectile entries of the object lists among them
};

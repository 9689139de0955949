// Who owns what among stored objects, stated once per class and checked over a whole graph.
//
// Each class that holds other stored objects says what it holds in one member function,
// `void ownedParts(OwnedParts& parts) const`, registered for its class id (registerPartsOf<T>): the
// objects it deletes with itself (owned), the objects it only refers to (borrowed), the stored
// objects that are members of it (embedded), and the class every element of its lists must have.
// A class that holds nothing registers nothing.
//
// The rules that checkOwnedGraph checks from a top object (a scene, a restored object):
// 1. One owner: walking what each object owns and embeds from the top reaches no object twice (an
//    object reached twice has two owners, or its owners form a cycle back to it).
// 2. Borrowed pointers: every borrowed pointer and every element of a borrowed list is null or an
//    object the walk reached (one owned or embedded within the graph).
// 3. Classes: every element of a typed list (owned or borrowed) is of its class or null; a null
//    element only where the list allows it (not among a node's children).
// The walk meets each object once and each part once: linear in the size of the graph.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kit/KitSequence.h"
#include "kit/KitString.h"
#include "persistence/RWCollectable.h"

// What a class tells the check about one of its objects (see above).
class OwnedParts {
public:
    // Names the object in messages (a node's name).
    virtual void name(const KitString& objectName) = 0;
    // part (null: nothing) is deleted with the holder.
    virtual void owned(const RWCollectable* part, const char* role) = 0;
    // part (null: nothing) is owned elsewhere in the graph.
    virtual void borrowed(const RWCollectable* part, const char* role) = 0;
    // A stored object that is a member of the holder.
    virtual void embedded(const RWCollectable& member, const char* role) = 0;

    // A list member whose elements the holder deletes, each a T or null (unless nullsAllowed is
    // false: a node's children).
    template <class T>
    void ownedList(const KitSequence& list, const char* role, bool nullsAllowed = true) {
        embedded(list, role);
        for (RWCollectable* e : list) {
            owned(e, role);
            if (!e && !nullsAllowed) nullElement(list, role);
            if (e && !isA<T>(e)) wrongClass(e, role);
        }
    }
    // An owned pointer to a list whose elements the holder deletes, each a T or null.
    template <class T>
    void ownedListPointer(const KitSequence* list, const char* role) {
        owned(list, role);
        if (!list) return;
        for (RWCollectable* e : *list) {
            owned(e, role);
            if (e && !isA<T>(e)) wrongClass(e, role);
        }
    }
    // A list member of borrowed T (its elements are looked at only once the walk has reached them).
    template <class T>
    void borrowedList(const KitSequence& list, const char* role) {
        embedded(list, role);
        for (RWCollectable* e : list) borrowedAs(e, role, &isA<T>);
    }

protected:
    ~OwnedParts() = default;
    using ClassTest = bool (*)(const RWCollectable*);
    template <class T>
    static bool isA(const RWCollectable* p) {
        return dynamic_cast<const T*>(p) != nullptr;
    }
    // A borrowed element that must be of the class isClass tests, once it is known to be alive.
    virtual void borrowedAs(const RWCollectable* part, const char* role, ClassTest isClass) = 0;
    virtual void wrongClass(const RWCollectable* element, const char* role) = 0;
    virtual void nullElement(const KitSequence& list, const char* role) = 0;
};

// Tells the parts of one object to parts; registered per class id.
using PartsFunction = void (*)(const RWCollectable& object, OwnedParts& parts);
void registerParts(ClassId id, PartsFunction function);

// Registers T::ownedParts for T's class id (a class without its own takes its base class's).
template <class T>
void registerPartsOf() {
    registerParts(T::kClassId, [](const RWCollectable& object, OwnedParts& parts) {
        if (const T* t = dynamic_cast<const T*>(&object)) t->ownedParts(parts);
    });
}

// Which rules a check applies.
enum class OwnedGraphRules {
    All,        // a whole world: every rule
    OwnersOnly  // an object restored on its own, whose borrowed pointers may lead to objects its
                // restore made outside it: rules 1 and 3 (borrowed elements are not looked at)
};

// The broken rules of the graph below top, one message each (naming the object and the rule), at
// most maxFaults of them; empty when every rule holds.
std::vector<std::string> checkOwnedGraph(const RWCollectable& top, OwnedGraphRules rules = OwnedGraphRules::All,
                                         std::size_t maxFaults = 8);

// checkOwnedGraph, a broken rule being a fault of the program: prints the messages to stderr and
// aborts. Called after whole restores and world starts in the checking builds (native, fuzz).
void requireOwnedGraph(const RWCollectable& top, OwnedGraphRules rules = OwnedGraphRules::All);

// The checking builds define VANTREL_CHECK_OWNERSHIP (cmake/Platform.cmake); the shipped builds
// leave the check out.
#ifdef VANTREL_CHECK_OWNERSHIP
#define VANTREL_REQUIRE_OWNED_GRAPH(top) requireOwnedGraph(top)
#else
#define VANTREL_REQUIRE_OWNED_GRAPH(top) ((void)0)
#endif

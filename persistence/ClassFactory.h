// The class registry: class id (and class name) to a create function, plus the shared nil object.
//
// Every persistent class is registered before the first restore. Static registrar objects in a
// static library can be dropped by the linker, so each module offers an explicit entry point that
// the program calls at start-up (registerKitClasses() for the kit, registerXxxClasses() for the
// engine modules). Registration is idempotent: a second registration of an id or a name is ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "kit/KitMutex.h"
#include "kit/KitString.h"
#include "persistence/RWCollectable.h"

// Makes a new empty object; the caller owns it.
using CreateFunction = RWCollectable* (*)();

// A create function for any default-constructible persistent class: registerClass(createInstance<T>, ...).
template <class T>
RWCollectable* createInstance() {
    return new T();
}

class ClassFactory {
public:
    // The registry, created on first call (under the creation lock).
    static ClassFactory* instance();
    // Deletes the registry (under the creation lock); the next instance() makes a new, empty one.
    static void destroyInstance();

    // Adds a by-id entry and a by-name entry; an id or a name already present keeps its first
    // registration (separately per key).
    void addClass(CreateFunction create, ClassId id, const KitString& name);
    // The same with the class name "NoID" (nothing in the program registers this way).
    void addClass(CreateFunction create, ClassId id);
    void removeClass(ClassId id);
    void removeClassName(const KitString& name);
    CreateFunction createFunctionOf(ClassId id) const;
    CreateFunction createFunctionOfName(const KitString& name) const;
    // Calls the create function outside the registry lock; null when not registered.
    RWCollectable* create(ClassId id) const;
    RWCollectable* createByName(const KitString& name) const;
    KitString nameOf(ClassId id) const;         // "NoID" when not registered
    ClassId idOf(const KitString& name) const;  // 0x8000 when not registered
    bool isEmpty() const;
    std::size_t entries() const;  // by-id plus by-name entries

    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

private:
    ClassFactory() = default;
    ~ClassFactory() = default;
    struct ById {
        CreateFunction create;
        KitString name;
    };
    struct ByName {
        CreateFunction create;
        ClassId id;
    };
    mutable KitMutex lock_;
    std::unordered_map<ClassId, ById> byId_;
    std::unordered_map<std::string, ByName> byName_;
};

// Registry functions (all go through ClassFactory::instance()).
void registerClass(CreateFunction create, ClassId id, const KitString& name);
void registerClassId(CreateFunction create, ClassId id);  // name "No_RWStringID"
// Removes the by-id (by-name) entry; when the registry is then empty it is destroyed.
void unregisterClass(ClassId id);
void unregisterClassName(const KitString& name);
RWCollectable* createObject(ClassId id);                   // null when not registered
RWCollectable* createObjectByName(const KitString& name);  // null when not registered
KitString classNameOf(ClassId id);                         // "NoID" when not registered
ClassId classIdOf(const KitString& name);                  // 0x8000 when not registered
bool isNamedClassId(ClassId id);                           // 0x9000 <= id <= 0xF000
ClassId nextNamedClassId();                                // 0x9000, 0x9001, ...
// The shared nil object: stands for a null pointer in stored data; never freed.
RWCollectable* nilCollectable();

// Registers a class on construction and unregisters it (id, then name) on destruction.
class ClassRegistrar {
public:
    ClassRegistrar(CreateFunction create, ClassId id, const char* name);
    ~ClassRegistrar();
    ClassRegistrar(const ClassRegistrar&) = delete;
    ClassRegistrar& operator=(const ClassRegistrar&) = delete;

private:
    ClassId id_;
    KitString name_;
};

// Registers RWCollectable and the kit's collection classes (idempotent).
void registerKitClasses();

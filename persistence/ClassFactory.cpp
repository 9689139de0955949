/*
 * Maps class ids and class names to create functions in one process-wide registry, made on first
 * use and destroyed by the unregister functions once both maps are empty. The free functions that
 * register, create or look up fetch the registry, then call its matching member, which holds lock_
 * while it touches the maps. The creation lock guards the registry pointer and is taken before
 * lock_, not after it.
 */
#include "persistence/ClassFactory.h"

#include <atomic>
#include <new>

namespace {
// The locks are made on first use and never freed, so they work whatever the order of static
// initialisation and destruction.
KitMutex& creationLock() {
    static KitMutex* m = new KitMutex();
    return *m;
}
KitMutex& namedIdLock() {
    static KitMutex* m = new KitMutex();
    return *m;
}
ClassFactory* g_registry = nullptr;
std::uint16_t g_namedCounter = 0;
const char* const kNoId = "NoID";
}  // namespace

ClassFactory* ClassFactory::instance() {
    KitMutexLock guard(creationLock());
    // A failed allocation gives null instead of an exception, so the free functions test the
    // pointer before use.
    if (!g_registry) g_registry = new (std::nothrow) ClassFactory();
    return g_registry;
}

void ClassFactory::destroyInstance() {
    KitMutexLock guard(creationLock());
    if (g_registry) {
        {
            // lock_ is a member of the registry, so this scope must end and release it before the
            // delete below.
            KitMutexLock inner(g_registry->lock_);
            g_registry->byId_.clear();
            g_registry->byName_.clear();
        }
        delete g_registry;
        g_registry = nullptr;
    }
}

void ClassFactory::addClass(CreateFunction create, ClassId id, const KitString& name) {
    KitMutexLock guard(lock_);
    // The first registration of an id, and separately of a name, stays.
    byId_.emplace(id, ById{create, name});
    // Adding id 7 as "A" and then as "B" leaves id 7 named "A", while both names lead to id 7.
    byName_.emplace(name.str(), ByName{create, id});
}

void ClassFactory::addClass(CreateFunction create, ClassId id) { addClass(create, id, kNoId); }

// The by-name entry stays, so createByName still finds the class until removeClassName is called
// too.
void ClassFactory::removeClass(ClassId id) {
    KitMutexLock guard(lock_);
    byId_.erase(id);
}

void ClassFactory::removeClassName(const KitString& name) {
    KitMutexLock guard(lock_);
    byName_.erase(name.str());
}

CreateFunction ClassFactory::createFunctionOf(ClassId id) const {
    KitMutexLock guard(lock_);
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second.create;
}

CreateFunction ClassFactory::createFunctionOfName(const KitString& name) const {
    KitMutexLock guard(lock_);
    auto it = byName_.find(name.str());
    return it == byName_.end() ? nullptr : it->second.create;
}

RWCollectable* ClassFactory::create(ClassId id) const {
    CreateFunction f = createFunctionOf(id);  // called outside the lock
    return f ? f() : nullptr;
}

RWCollectable* ClassFactory::createByName(const KitString& name) const {
    CreateFunction f = createFunctionOfName(name);
    return f ? f() : nullptr;
}

KitString ClassFactory::nameOf(ClassId id) const {
    KitMutexLock guard(lock_);
    auto it = byId_.find(id);
    return it == byId_.end() ? KitString(kNoId) : it->second.name;
}

ClassId ClassFactory::idOf(const KitString& name) const {
    KitMutexLock guard(lock_);
    auto it = byName_.find(name.str());
    return it == byName_.end() ? ClassIds::NotRegistered : it->second.id;
}

bool ClassFactory::isEmpty() const {
    KitMutexLock guard(lock_);
    return byId_.empty() && byName_.empty();
}

std::size_t ClassFactory::entries() const {
    KitMutexLock guard(lock_);
    return byId_.size() + byName_.size();
}

// ---- Free functions ------------------------------------------------------------------------

void registerClass(CreateFunction create, ClassId id, const KitString& name) {
    if (ClassFactory* f = ClassFactory::instance()) f->addClass(create, id, name);
}

// Ids registered here share one by-name entry, held by the first; removing the ids leaves it, so
// the registry is not empty until that name is removed as well.
void registerClassId(CreateFunction create, ClassId id) { registerClass(create, id, "No_RWStringID"); }

void unregisterClass(ClassId id) {
    ClassFactory* f = ClassFactory::instance();
    if (!f) return;
    f->removeClass(id);
    // Must come last, as f may point to a deleted registry afterwards. If there was no registry,
    // instance() has just made one, which is found empty and destroyed here.
    if (f->isEmpty()) ClassFactory::destroyInstance();
}

void unregisterClassName(const KitString& name) {
    ClassFactory* f = ClassFactory::instance();
    if (!f) return;
    f->removeClassName(name);
    if (f->isEmpty()) ClassFactory::destroyInstance();
}

RWCollectable* createObject(ClassId id) {
    ClassFactory* f = ClassFactory::instance();
    return f ? f->create(id) : nullptr;
}

RWCollectable* createObjectByName(const KitString& name) {
    ClassFactory* f = ClassFactory::instance();
    return f ? f->createByName(name) : nullptr;
}

KitString classNameOf(ClassId id) {
    ClassFactory* f = ClassFactory::instance();
    return f ? f->nameOf(id) : KitString(kNoId);
}

ClassId classIdOf(const KitString& name) {
    ClassFactory* f = ClassFactory::instance();
    return f ? f->idOf(name) : ClassId(0);
}

bool isNamedClassId(ClassId id) { return id >= ClassIds::NamedFirst && id <= ClassIds::NamedLast; }

ClassId nextNamedClassId() {
    KitMutexLock guard(namedIdLock());
    ClassId id = static_cast<ClassId>(ClassIds::NamedFirst + g_namedCounter);
    // The counter lives outside the registry, so destroying the registry does not restart the
    // numbering.
    g_namedCounter = static_cast<std::uint16_t>(g_namedCounter + 1);
    return id;
}

// Writers store this object for a null pointer and readers turn its address back into null, so
// there must be exactly one.
RWCollectable* nilCollectable() {
    // Made on first request and never freed (a function-local static is also safe between threads).
    static RWCollectable* nil = new RWCollectable();
    return nil;
}

ClassRegistrar::ClassRegistrar(CreateFunction create, ClassId id, const char* name) : id_(id), name_(name) {
    registerClass(create, id, name_);
}

ClassRegistrar::~ClassRegistrar() {
    // The by-name entry is still there after this call, so a registry holding only this class is
    // destroyed by the next one.
    unregisterClass(id_);
    unregisterClassName(name_);
}

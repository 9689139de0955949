// Registration of the persistent base and the kit's collections.
#include "kit/RWHashTable.h"
#include "kit/RWOrdered.h"
#include "kit/RWSlistCollectables.h"
#include "kit/RWSortedVector.h"
#include "persistence/ClassFactory.h"

// Must run before data holding these classes is restored, since a record of an unregistered class
// is refused. Each line ties a stored class id to the function that creates an empty object of
// that type, so the two must match.
void registerKitClasses() {
    registerClass(createInstance<RWCollectable>, ClassIds::Collectable, "RWCollectable");
    registerClass(createInstance<RWIdentitySet>, ClassIds::IdentitySet, "RWIdentitySet");
    registerClass(createInstance<RWOrdered>, ClassIds::Ordered, "RWOrdered");
    registerClass(createInstance<RWSet>, ClassIds::Set, "RWSet");
    registerClass(createInstance<RWSlistCollectables>, ClassIds::SlistCollectables, "RWSlistCollectables");
    registerClass(createInstance<RWSortedVector>, ClassIds::SortedVector, "RWSortedVector");
    registerClass(createInstance<RWHashTable>, ClassIds::HashTable, "RWHashTable");
}

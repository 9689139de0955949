/*
 * Turns the caller's wholeWorld flag into the rule set that requireOwnedGraph enforces.
 */
#include "tests/fuzz/OwnershipCheck.h"

#include "persistence/OwnedParts.h"

void checkOwnership(const RWCollectable& top, bool wholeWorld) {
    requireOwnedGraph(top, wholeWorld ? OwnedGraphRules::All : OwnedGraphRules::OwnersOnly);
}

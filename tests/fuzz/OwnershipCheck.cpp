#include "tests/fuzz/OwnershipCheck.h"

void checkOwnership(const RWCollectable&) {}

// The place where the fuzz targets check who owns what (persistence/OwnedParts.h): after every
// restore that gave an object whole (with that object) and after a world has started (with the
// scene). A broken rule is a finding: the check prints it and aborts.
#pragma once

class RWCollectable;

// wholeWorld: top is a scene or a scene content, whose borrowed pointers must stay within it; any
// other object is checked for its owners and list classes only.
void checkOwnership(const RWCollectable& top, bool wholeWorld);

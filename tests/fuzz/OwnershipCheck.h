// The place where the fuzz targets check who owns what: after every restore that gave an object
// whole (with that object) and after a world has started (with the scene). An invariant such as
// "every object reachable from top has exactly one owner, and nothing it owns is also held by
// another owner" is to be checked here; a broken one is a finding (abort with a message naming the
// object). Nothing is checked yet.
#pragma once

class RWCollectable;

void checkOwnership(const RWCollectable& top);

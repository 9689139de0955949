// The launcher's plain decisions, apart from its windows so that they build and are tested
// everywhere.
#pragma once

#include <cstdint>

#include "kit/KitString.h"

// Whether "Resume Game" is offered for the level reached: levels come in groups of six, and a level
// at the start of a group (0, 6, 12, ...) has nothing to resume. The remainder keeps the sign of the
// level, so -1 counts as inside a group.
bool resumeGameEnabled(std::int32_t level);

// The help page of the game settings dialog, beside the main one: the main page's path with its
// last "index.htm" (in any letter case) replaced by "gindex.htm"; what follows it stays. A path
// without it, the empty one among them, is returned as it is.
KitString gameSettingsHelpPath(const KitString& help);

// The size the launcher shows its picture at: its own size where its place in the dialog holds
// it, else scaled evenly (the same factor across and down, rounded) to the largest size the place
// holds. The picture is never shown larger than it is.
struct PictureSize {
    int width = 0;
    int height = 0;
};
PictureSize shownPictureSize(PictureSize picture, PictureSize place);

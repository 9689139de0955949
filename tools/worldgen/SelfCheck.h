// The checks every written world must pass before the build goes on: it reads back to the same
// bytes, its faces index inside their arrays, its vertex counts agree, every node is filed in the
// list its kind chooses (and only there), and it starts within the start budget. A world the
// loader or the start refuses fails with the reason and its line.
#pragma once

#include <string>
#include <vector>

#include "SceneIo.h"

class KVScene;

namespace worldgen {

struct CheckReport {
    std::vector<std::string> problems;
    bool ok() const { return problems.empty(); }
    void fail(const std::string& what) { problems.push_back(what); }
};

// Structure of a scene in memory (as built or as read back).
void checkStructure(const KVScene& scene, const std::string& label, CheckReport& report);
// What the game needs of a game level: the "Bouncer" template, the game camera with the player's
// controller, three flocks whose templates resolve, the countdown bar.
void checkGameLevel(const KVScene& scene, const std::string& label, CheckReport& report);

// What the renderer's start checks of a scene (its cameras and fogs can draw, its flocks start
// within the start budget), without GL; the reason of a refusal goes into the report. The scene is
// started: its flocks spawn.
void checkStart(KVScene& scene, const std::string& label, CheckReport& report);

// A scene file image: read back, saved again to the same bytes, structure of what was read, and
// its start.
void checkFileImage(const Bytes& bytes, const std::string& label, CheckReport& report);
// The same for the stream encoding.
void checkStreamImage(const Bytes& bytes, const std::string& label, CheckReport& report);
// A multi-part file: part k read back saves to the single-part bytes of parts[k]; a part number
// beyond the parts reads no body. With gameLevel, every part must also be a game level.
void checkMultiPartImage(const Bytes& bytes, const std::vector<Bytes>& singleParts, const std::string& label,
                         CheckReport& report, bool gameLevel = true);

}  // namespace worldgen

// The worlds the programs ship: the built-in world of the screen saver, the sample scenes it
// cycles through, and the game level with its two parts.
#pragma once

#include <memory>
#include <vector>

class KVScene;
class RWCollectable;

namespace worldgen {

// The built-in world (small: it travels inside the screen saver).
std::unique_ptr<KVScene> buildMeadow();
// The sample scenes.
std::unique_ptr<KVScene> buildIsles();
std::unique_ptr<KVScene> buildPineRidge();
std::unique_ptr<KVScene> buildMesa();

// The game level: part 1 (levels 1 to 3) and part 2 (levels 4 to 6). The parts share the objects
// listed in `shared` (textures); each part's scene lists them among its own textures.
struct GameLevel {
    std::unique_ptr<KVScene> day;
    std::unique_ptr<KVScene> storm;
    std::vector<RWCollectable*> shared;
    GameLevel();
    GameLevel(GameLevel&&) noexcept;
    ~GameLevel();  // leaves the shared textures to exactly one part
};
GameLevel buildGameLevel();

}  // namespace worldgen

// The programs' sounds, synthesised in code: the game's "swarm" (a buzzing swarm, a loop whose end
// joins its start without a seam), "gun" (a laser shot), "fail" (a sad falling phrase, the lost
// level), "winner" (a rising fanfare, the won level) and "explosion" (a rumbling blast); the
// launcher's "start" (a rising chord as it comes up, 3 s) and "click" (a button's tick). Each is the
// same on every run: the noise comes from a seeded generator.
#pragma once

#include <string>
#include <vector>

#include "WaveFile.h"

namespace resgen {

// The names makeSound knows.
std::vector<std::string> soundDesigns();
// Makes the named design; false for an unknown name.
bool makeSound(const std::string& design, Sound& out);

}  // namespace resgen

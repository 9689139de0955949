// Builds without a registry: no key can be opened or created, so loads leave every field as it is
// (apart from the resets that precede a load) and saves write nothing.
#include "saver/SaverSettings.h"

namespace {
constexpr long keyNotFound = 2;  // the system's "file not found" code
}

long SaverSettings::loadSaverKey() {
    switchMode = 1;
    return keyNotFound;
}

long SaverSettings::loadGameKey() {
    level = 0;
    return keyNotFound;
}

long SaverSettings::loadDisplayKey(SettingsKey) {
    return keyNotFound;
}

long SaverSettings::saveSaverKey() {
    return keyNotFound;
}

long SaverSettings::saveGameKey() {
    return keyNotFound;
}

long SaverSettings::saveDisplayKey(SettingsKey) {
    return keyNotFound;
}

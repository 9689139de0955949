/*
 * Picks the registry key by flavour, checks numbers against the accepted ranges and tracks strings
 * that were cut on loading. The notes about cut strings live in the record itself, so copying a
 * record copies them too. noteStringRead writes them and keepsStoredString compares them with the
 * fields' present text.
 */
#include "settings/SaverSettings.h"

#include "settings/DisplayMode.h"

const char* const saverSettingsKeyPath = "Software\\Korvane\\Saver";
const char* const gameSettingsKeyPath = "Software\\Korvane\\ZibwingDemo";
const char* const displaySettingsSubkey = "Display";
const char* const defaultUpdateServer = "updates.korvane.example";

SettingsRecord::~SettingsRecord() = default;

long SettingsRecord::load() { return flavour != 0 ? loadSaverKey() : loadGameKey(); }

long SettingsRecord::save() { return flavour != 0 ? saveSaverKey() : saveGameKey(); }

SaverSettings::SaverSettings(std::int32_t flavourValue) { flavour = flavourValue; }

SaverSettings::~SaverSettings() = default;

int SaverSettings::isFullScreen() const {
    if (fullScreen != 0) return 1;
    return (width == desktopWidth && height == desktopHeight) ? 1 : 0;
}

void SettingsRecord::noteStringRead(KitString SettingsRecord::*field, bool cut) {
    // Dropping the earlier note first leaves at most one per field; the loop must stop after
    // erase, which invalidates the iterator.
    for (auto it = cutStrings_.begin(); it != cutStrings_.end(); ++it) {
        if (it->field == field) {
            cutStrings_.erase(it);
            break;
        }
    }
    // Copies the field's present text, so the field must be assigned before this call.
    if (cut) cutStrings_.push_back({field, this->*field});
}

bool SettingsRecord::keepsStoredString(KitString SettingsRecord::*field) const {
    // Compares text, so a value edited and then changed back still counts as untouched.
    for (const CutString& cut : cutStrings_)
        if (cut.field == field) return this->*field == cut.loaded;
    return false;
}

bool isSwitchMinutes(std::int32_t minutes) { return minutes >= minSwitchMinutes && minutes <= maxSwitchMinutes; }

bool isDisplayWidth(std::int32_t width) { return width >= minDisplayWidth && width <= maxDisplayWidth; }

bool isDisplayHeight(std::int32_t height) { return height >= minDisplayHeight && height <= maxDisplayHeight; }

bool isColourDepth(std::int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 8:
    case 15:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

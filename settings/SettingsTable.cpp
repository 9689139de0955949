/*
 * Builds the list that registry loads and saves walk, pairing each stored name with a destination,
 * a size limit and, for some DWORDs, a check on the number. The small helpers each set one pointer
 * of SettingField and leave the other two null; the reader and writer choose string, process-wide
 * or record handling by which one is set.
 */
#include "settings/SettingsTable.h"

#include "settings/DriverChoice.h"

namespace {

// Read buffers of the DWORD values: four bytes in the two main keys, 200 in their "Display" subkeys.
constexpr std::uint32_t mainDwordBuffer = 4;
// The reader uses at most four bytes whatever this limit is: an eight-byte DWORD under "Display"
// yields its first four, while in a main key it exceeds 4 and the field keeps its value.
constexpr std::uint32_t displayDwordBuffer = 200;

SettingField number(std::int32_t SettingsRecord::*field) { return {field, nullptr, nullptr}; }
SettingField text(KitString SettingsRecord::*field) { return {nullptr, field, nullptr}; }
// Holds a plain address, not a member of the record, so loading such a line changes the setting at
// once for the whole process.
SettingField processWide(int* value) { return {nullptr, nullptr, value}; }

using R = SettingsRecord;
constexpr StoredIn saverKey = StoredIn::SaverKey;
constexpr StoredIn gameKey = StoredIn::GameKey;
constexpr StoredIn display = StoredIn::Display;
constexpr StoredUse kept = StoredUse::Kept;
constexpr StoredUse readOnly = StoredUse::ReadOnly;
// From the game's key the saver's load takes just level and useLevel, so the game's "help" does
// not replace the saver's in the field they share.
constexpr StoredUse saverReadsToo = StoredUse::SaverReadsToo;

}  // namespace

const std::vector<SettingValue>& settingValues() {
    // Built once, on the first call, and constant afterwards, so callers can hold the reference.
    static const std::vector<SettingValue> values = {
        // key     value                  fills                              read buffer          takes            use
        {saverKey, "scene", text(&R::scene), saverStringBuffer, nullptr, kept},
        {saverKey, "waveFile", text(&R::waveFile), saverStringBuffer, nullptr, kept},
        {saverKey, "help", text(&R::help), saverStringBuffer, nullptr, kept},
        {saverKey, "cdrom", text(&R::cdrom), saverStringBuffer, nullptr, kept},
        {saverKey, "updateServer", text(&R::updateServer), saverStringBuffer, nullptr, readOnly},
        {saverKey, "switch", number(&R::switchMode), mainDwordBuffer, nullptr, kept},
        {saverKey, "playWave", number(&R::playWave), mainDwordBuffer, nullptr, kept},
        {saverKey, "autoSwitchScenes", number(&R::autoSwitchScenes), mainDwordBuffer, nullptr, kept},
        {saverKey, "switchScenesMinutes", number(&R::switchScenesMinutes), mainDwordBuffer, isSwitchMinutes, kept},
        {gameKey, "runApp", text(&R::runApp), gameStringBuffer, nullptr, readOnly},
        {gameKey, "level", number(&R::level), mainDwordBuffer, nullptr, saverReadsToo},
        {gameKey, "useLevel", number(&R::useLevel), mainDwordBuffer, nullptr, saverReadsToo},
        {gameKey, "playMusic", number(&R::playMusic), mainDwordBuffer, nullptr, kept},
        {gameKey, "playEffects", number(&R::playEffects), mainDwordBuffer, nullptr, kept},
        {gameKey, "joyStick", number(&R::joyStick), mainDwordBuffer, nullptr, kept},
        {gameKey, "help", text(&R::help), gameStringBuffer, nullptr, kept},
        {display, "fullScreen", number(&R::fullScreen), displayDwordBuffer, nullptr, kept},
        {display, "bitsPerPixel", number(&R::bitsPerPixel), displayDwordBuffer, isColourDepth, kept},
        {display, "width", number(&R::width), displayDwordBuffer, isDisplayWidth, kept},
        {display, "height", number(&R::height), displayDwordBuffer, isDisplayHeight, kept},
        {display, "useGL", processWide(&useGL), displayDwordBuffer, isDriverChoice, kept},
        {display, "snapshotDir", text(&R::snapshotDir), displayStringBuffer, nullptr, kept},
        {display, "flipY", number(&R::flipY), displayDwordBuffer, nullptr, kept},
    };
    return values;
}

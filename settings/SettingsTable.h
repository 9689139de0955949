// The one table of the values the registry keeps for the settings record: each stored value on one
// line, with the key it lies in, its name, what it fills, its read buffer, the values a load takes
// and whether saving writes it. The record's load and save (SettingsRegistry.cpp) walk the lines of
// a key in table order, which is the order of its reads and writes.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/KitString.h"
#include "settings/SaverSettings.h"

// The key a value lies in: the screen saver's key, the game's key, or the "Display" subkey of
// whichever of the two a load or save opens.
enum class StoredIn { SaverKey, GameKey, Display };

// Which loads and saves touch a value. Loads read the values of every key they open and saves
// write them, except as said here.
enum class StoredUse {
    Kept,          // read and written
    ReadOnly,      // read, never written (the programs never change it)
    SaverReadsToo  // a value of the game's key that the screen saver's load reads as well
};

// What a value fills: a DWORD field of the record, a string field, or the process-wide useGL.
struct SettingField {
    std::int32_t SettingsRecord::*number = nullptr;
    KitString SettingsRecord::*text = nullptr;
    int* processWide = nullptr;
};

struct SettingValue {
    StoredIn key;
    const char* name;  // case-exact
    SettingField field;
    std::uint32_t readBuffer;  // bytes: a longer string is cut there, a longer DWORD not read
    // DWORDs: a load takes only values this accepts (the ones the settings dialogs can show); a
    // value outside keeps the field. Null: any value.
    bool (*accepted)(std::int32_t);
    StoredUse use;

    bool isString() const { return field.text != nullptr; }
};

// Every value, the keys' lines in the order of their reads and writes.
const std::vector<SettingValue>& settingValues();

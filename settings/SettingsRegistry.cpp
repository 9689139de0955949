// Registry load and save of the settings record (HKEY_CURRENT_USER, through the registry seam), line
// by line of the table of values (SettingsTable.h). Every value is read whole and then fitted to
// its field: a string is cut to its read buffer's bytes and ends at its first NUL or there; a DWORD
// is its first four bytes over a zeroed buffer, and one longer than its read buffer is not read at
// all; a value of another type leaves its field as it was, and so does a value that the settings
// dialogs cannot show. A string that had to be cut is written back only once its field has changed.
#include "settings/SaverSettings.h"

#include "platform/seams/RegistrySeam.h"
#include "settings/SettingsTable.h"

#include <cstring>
#include <vector>

namespace {

bool readWhole(SettingsKey key, const char* name, std::uint32_t expectedType, std::vector<unsigned char>& data) {
    std::uint32_t type = 0;
    return registry().readValue(key, name, type, data) && type == expectedType;
}

void readString(SettingsRecord& record, SettingsKey key, const SettingValue& value) {
    std::vector<unsigned char> data;
    if (!readWhole(key, value.name, Registry::kString, data)) return;
    std::size_t length = 0;
    while (length < data.size() && data[length] != 0) ++length;
    const bool cut = length > value.readBuffer;
    record.*value.field.text = KitString(reinterpret_cast<const char*>(data.data()), cut ? value.readBuffer : length);
    record.noteStringRead(value.field.text, cut);
}

// The DWORD into number, when it can be read and is one of the values the line accepts.
void readDword(SettingsKey key, const SettingValue& value, std::int32_t& number) {
    std::vector<unsigned char> data;
    if (!readWhole(key, value.name, Registry::kDword, data)) return;
    if (data.size() > value.readBuffer) return;  // does not fit the read buffer: the read fails
    unsigned char bytes[4] = {0, 0, 0, 0};
    std::memcpy(bytes, data.data(), data.size() < 4 ? data.size() : 4);
    const std::uint32_t stored = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                 static_cast<std::uint32_t>(bytes[2]) << 16 |
                                 static_cast<std::uint32_t>(bytes[3]) << 24;
    const std::int32_t read = static_cast<std::int32_t>(stored);
    if (!value.accepted || value.accepted(read)) number = read;
}

void readValue(SettingsRecord& record, SettingsKey key, const SettingValue& value) {
    if (value.isString()) {
        readString(record, key, value);
    } else if (value.field.processWide) {
        std::int32_t number = *value.field.processWide;
        readDword(key, value, number);
        *value.field.processWide = number;
    } else {
        readDword(key, value, record.*value.field.number);
    }
}

void writeString(const SettingsRecord& record, SettingsKey key, const SettingValue& value) {
    if (record.keepsStoredString(value.field.text)) return;
    // The characters up to the first NUL, and the NUL, counted in the stored length.
    const char* text = (record.*value.field.text).c_str();
    registry().writeValue(key, value.name, Registry::kString, text, static_cast<std::uint32_t>(std::strlen(text) + 1));
}

void writeDword(SettingsKey key, const char* name, std::int32_t number) {
    const std::uint32_t stored = static_cast<std::uint32_t>(number);
    const unsigned char bytes[4] = {static_cast<unsigned char>(stored), static_cast<unsigned char>(stored >> 8),
                                    static_cast<unsigned char>(stored >> 16), static_cast<unsigned char>(stored >> 24)};
    registry().writeValue(key, name, Registry::kDword, bytes, sizeof bytes);
}

void writeValue(const SettingsRecord& record, SettingsKey key, const SettingValue& value) {
    if (value.isString())
        writeString(record, key, value);
    else
        writeDword(key, value.name, value.field.processWide ? *value.field.processWide : record.*value.field.number);
}

// Reads the values of one key in table order; onlySaverReadsToo: only those the screen saver's
// load takes from the game's key.
void readKey(SettingsRecord& record, SettingsKey key, StoredIn which, bool onlySaverReadsToo = false) {
    for (const SettingValue& value : settingValues())
        if (value.key == which && (!onlySaverReadsToo || value.use == StoredUse::SaverReadsToo))
            readValue(record, key, value);
}

// Writes the values of one key in table order, except those that are only read.
void writeKey(const SettingsRecord& record, SettingsKey key, StoredIn which) {
    for (const SettingValue& value : settingValues())
        if (value.key == which && value.use != StoredUse::ReadOnly) writeValue(record, key, value);
}

long openKey(SettingsKey parent, const char* path, SettingsKey& key) {
    key = nullptr;
    return registry().openKey(parent, path, key);
}

long createKey(SettingsKey parent, const char* path, const char* keyClass, SettingsKey& key) {
    key = nullptr;
    return registry().createKey(parent, path, keyClass, key);
}

}  // namespace

long SaverSettings::loadSaverKey() {
    switchMode = 1;
    SettingsKey key;
    long rc = openKey(registry().userRoot(), saverSettingsKeyPath, key);
    if (rc != Registry::kSuccess) return rc;
    readKey(*this, key, StoredIn::SaverKey);
    loadDisplayKey(key);
    registry().closeKey(key);

    level = 0;
    rc = openKey(registry().userRoot(), gameSettingsKeyPath, key);
    if (rc != Registry::kSuccess) return rc;
    readKey(*this, key, StoredIn::GameKey, true);
    return registry().closeKey(key);
}

long SaverSettings::loadGameKey() {
    level = 0;
    SettingsKey key;
    long rc = openKey(registry().userRoot(), gameSettingsKeyPath, key);
    if (rc != Registry::kSuccess) return rc;
    readKey(*this, key, StoredIn::GameKey);
    loadDisplayKey(key);
    return registry().closeKey(key);
}

long SaverSettings::loadDisplayKey(SettingsKey parent) {
    SettingsKey key;
    long rc = openKey(parent, displaySettingsSubkey, key);
    if (rc != Registry::kSuccess) return rc;
    readKey(*this, key, StoredIn::Display);
    return registry().closeKey(key);
}

long SaverSettings::saveSaverKey() {
    SettingsKey key;
    long rc = createKey(registry().userRoot(), saverSettingsKeyPath, nullptr, key);
    if (rc != Registry::kSuccess) return rc;
    writeKey(*this, key, StoredIn::SaverKey);
    saveDisplayKey(key);
    return registry().closeKey(key);
}

long SaverSettings::saveGameKey() {
    SettingsKey key;
    long rc = createKey(registry().userRoot(), gameSettingsKeyPath, nullptr, key);
    if (rc != Registry::kSuccess) return rc;
    writeKey(*this, key, StoredIn::GameKey);
    saveDisplayKey(key);
    return registry().closeKey(key);
}

long SaverSettings::saveDisplayKey(SettingsKey parent) {
    SettingsKey key;
    long rc = createKey(parent, displaySettingsSubkey, "REG_DWORD", key);
    if (rc != Registry::kSuccess) return rc;
    writeKey(*this, key, StoredIn::Display);
    return registry().closeKey(key);
}

// Registry load and save of the settings record (HKEY_CURRENT_USER, through the registry seam).
// Every value is read whole and then fitted to its field: a string is cut to its read buffer's
// bytes and ends at its first NUL or there; a DWORD is its first four bytes over a zeroed buffer,
// and one longer than its read buffer is not read at all; a value of another type leaves its field
// as it was, and so does a value that the settings dialogs cannot show (SaverSettings.h). A string
// that had to be cut is written back only once its field has changed.
#include "saver/SaverSettings.h"

#include "engine/render/GlBinding.h"
#include "platform/seams/RegistrySeam.h"

#include <cstring>
#include <vector>

namespace {

// Read buffers of the DWORD values: four bytes in the two main keys, 200 in their "Display" subkeys.
constexpr std::uint32_t mainDwordBuffer = 4;
constexpr std::uint32_t displayDwordBuffer = 200;

using StringField = KitString SettingsRecord::*;

bool readWhole(SettingsKey key, const char* name, std::uint32_t expectedType, std::vector<unsigned char>& data) {
    std::uint32_t type = 0;
    return registry().readValue(key, name, type, data) && type == expectedType;
}

void readString(SettingsRecord& record, SettingsKey key, const char* name, std::uint32_t bufferSize,
                StringField field) {
    std::vector<unsigned char> data;
    if (!readWhole(key, name, Registry::kString, data)) return;
    std::size_t length = 0;
    while (length < data.size() && data[length] != 0) ++length;
    const bool cut = length > bufferSize;
    record.*field = KitString(reinterpret_cast<const char*>(data.data()), cut ? bufferSize : length);
    record.noteStringRead(field, cut);
}

void readDword(SettingsKey key, const char* name, std::uint32_t bufferSize, std::int32_t& field) {
    std::vector<unsigned char> data;
    if (!readWhole(key, name, Registry::kDword, data)) return;
    if (data.size() > bufferSize) return;  // does not fit the read buffer: the read fails
    unsigned char bytes[4] = {0, 0, 0, 0};
    std::memcpy(bytes, data.data(), data.size() < 4 ? data.size() : 4);
    std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                          static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    field = static_cast<std::int32_t>(value);
}

// A DWORD that the field takes only when it is one of the values `accepted` allows.
void readCheckedDword(SettingsKey key, const char* name, std::uint32_t bufferSize, std::int32_t& field,
                      bool (*accepted)(std::int32_t)) {
    std::int32_t value = field;
    readDword(key, name, bufferSize, value);
    if (accepted(value)) field = value;
}

void writeString(const SettingsRecord& record, SettingsKey key, const char* name, StringField field) {
    if (record.keepsStoredString(field)) return;
    // The characters up to the first NUL, and the NUL, counted in the stored length.
    const char* text = (record.*field).c_str();
    registry().writeValue(key, name, Registry::kString, text, static_cast<std::uint32_t>(std::strlen(text) + 1));
}

void writeDword(SettingsKey key, const char* name, std::int32_t value) {
    const std::uint32_t stored = static_cast<std::uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(stored), static_cast<unsigned char>(stored >> 8),
                                    static_cast<unsigned char>(stored >> 16), static_cast<unsigned char>(stored >> 24)};
    registry().writeValue(key, name, Registry::kDword, bytes, sizeof bytes);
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
    readString(*this, key, "scene", saverStringBuffer, &SettingsRecord::scene);
    readString(*this, key, "waveFile", saverStringBuffer, &SettingsRecord::waveFile);
    readString(*this, key, "help", saverStringBuffer, &SettingsRecord::help);
    readString(*this, key, "cdrom", saverStringBuffer, &SettingsRecord::cdrom);
    readString(*this, key, "updateServer", saverStringBuffer, &SettingsRecord::updateServer);
    readDword(key, "switch", mainDwordBuffer, switchMode);
    readDword(key, "playWave", mainDwordBuffer, playWave);
    readDword(key, "autoSwitchScenes", mainDwordBuffer, autoSwitchScenes);
    readCheckedDword(key, "switchScenesMinutes", mainDwordBuffer, switchScenesMinutes, isSwitchMinutes);
    loadDisplayKey(key);
    registry().closeKey(key);

    level = 0;
    rc = openKey(registry().userRoot(), gameSettingsKeyPath, key);
    if (rc != Registry::kSuccess) return rc;
    readDword(key, "level", mainDwordBuffer, level);
    readDword(key, "useLevel", mainDwordBuffer, useLevel);
    return registry().closeKey(key);
}

long SaverSettings::loadGameKey() {
    level = 0;
    SettingsKey key;
    long rc = openKey(registry().userRoot(), gameSettingsKeyPath, key);
    if (rc != Registry::kSuccess) return rc;
    readString(*this, key, "runApp", gameStringBuffer, &SettingsRecord::runApp);
    readDword(key, "level", mainDwordBuffer, level);
    readDword(key, "useLevel", mainDwordBuffer, useLevel);
    readDword(key, "playMusic", mainDwordBuffer, playMusic);
    readDword(key, "playEffects", mainDwordBuffer, playEffects);
    readDword(key, "joyStick", mainDwordBuffer, joyStick);
    readString(*this, key, "help", gameStringBuffer, &SettingsRecord::help);
    loadDisplayKey(key);
    return registry().closeKey(key);
}

long SaverSettings::loadDisplayKey(SettingsKey parent) {
    SettingsKey key;
    long rc = openKey(parent, displaySettingsSubkey, key);
    if (rc != Registry::kSuccess) return rc;
    readDword(key, "fullScreen", displayDwordBuffer, fullScreen);
    readCheckedDword(key, "bitsPerPixel", displayDwordBuffer, bitsPerPixel, isColourDepth);
    readCheckedDword(key, "width", displayDwordBuffer, width, isDisplayWidth);
    readCheckedDword(key, "height", displayDwordBuffer, height, isDisplayHeight);
    std::int32_t driver = useGL;
    readCheckedDword(key, "useGL", displayDwordBuffer, driver, isDriverChoice);
    useGL = driver;
    readString(*this, key, "snapshotDir", displayStringBuffer, &SettingsRecord::snapshotDir);
    readDword(key, "flipY", displayDwordBuffer, flipY);
    return registry().closeKey(key);
}

long SaverSettings::saveSaverKey() {
    SettingsKey key;
    long rc = createKey(registry().userRoot(), saverSettingsKeyPath, nullptr, key);
    if (rc != Registry::kSuccess) return rc;
    writeString(*this, key, "scene", &SettingsRecord::scene);
    writeString(*this, key, "waveFile", &SettingsRecord::waveFile);
    writeString(*this, key, "help", &SettingsRecord::help);
    writeString(*this, key, "cdrom", &SettingsRecord::cdrom);
    writeDword(key, "switch", switchMode);
    writeDword(key, "playWave", playWave);
    writeDword(key, "autoSwitchScenes", autoSwitchScenes);
    writeDword(key, "switchScenesMinutes", switchScenesMinutes);
    saveDisplayKey(key);
    return registry().closeKey(key);
}

long SaverSettings::saveGameKey() {
    SettingsKey key;
    long rc = createKey(registry().userRoot(), gameSettingsKeyPath, nullptr, key);
    if (rc != Registry::kSuccess) return rc;
    writeDword(key, "level", level);
    writeDword(key, "useLevel", useLevel);
    writeDword(key, "playMusic", playMusic);
    writeDword(key, "playEffects", playEffects);
    writeDword(key, "joyStick", joyStick);
    writeString(*this, key, "help", &SettingsRecord::help);
    saveDisplayKey(key);
    return registry().closeKey(key);
}

long SaverSettings::saveDisplayKey(SettingsKey parent) {
    SettingsKey key;
    long rc = createKey(parent, displaySettingsSubkey, "REG_DWORD", key);
    if (rc != Registry::kSuccess) return rc;
    writeDword(key, "fullScreen", fullScreen);
    writeDword(key, "bitsPerPixel", bitsPerPixel);
    writeDword(key, "width", width);
    writeDword(key, "height", height);
    writeDword(key, "useGL", useGL);
    writeString(*this, key, "snapshotDir", &SettingsRecord::snapshotDir);
    writeDword(key, "flipY", flipY);
    return registry().closeKey(key);
}

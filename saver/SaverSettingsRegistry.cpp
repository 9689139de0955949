// Registry load and save of the settings record (HKEY_CURRENT_USER). Every value is read whole and
// then fitted to its field: a string is cut to its read buffer's bytes and ends at its first NUL or
// there; a DWORD is its first four bytes over a zeroed buffer, and one longer than its read buffer
// is not read at all; a value of another type leaves its field as it was, and so does a display
// size or colour depth that no screen has.
#include "saver/SaverSettings.h"

#include "engine/render/GlBinding.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// Read buffers of the DWORD values: four bytes in the two main keys, 200 in their "Display" subkeys.
constexpr std::uint32_t mainDwordBuffer = 4;
constexpr std::uint32_t displayDwordBuffer = 200;

HKEY asKey(SettingsKey key) {
    return static_cast<HKEY>(key);
}

// The whole value with its type; false when it does not exist or cannot be read.
bool queryWhole(HKEY key, const char* name, DWORD expectedType, std::vector<unsigned char>& data) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
        if (type != expectedType) return false;
        data.assign(static_cast<std::size_t>(size) + 1, 0);
        DWORD got = size;
        LONG rc = RegQueryValueExA(key, name, nullptr, &type, data.data(), &got);
        if (rc == ERROR_MORE_DATA) continue;  // the value grew between the two queries
        if (rc != ERROR_SUCCESS || type != expectedType) return false;
        data.resize(got);
        return true;
    }
    return false;
}

void readString(HKEY key, const char* name, std::uint32_t bufferSize, KitString& field) {
    std::vector<unsigned char> data;
    if (!queryWhole(key, name, REG_SZ, data)) return;
    std::size_t length = 0;
    const std::size_t kept = data.size() < bufferSize ? data.size() : bufferSize;
    while (length < kept && data[length] != 0) ++length;
    field = KitString(reinterpret_cast<const char*>(data.data()), length);
}

void readDword(HKEY key, const char* name, std::uint32_t bufferSize, std::int32_t& field) {
    std::vector<unsigned char> data;
    if (!queryWhole(key, name, REG_DWORD, data)) return;
    if (data.size() > bufferSize) return;  // does not fit the read buffer: the read fails
    unsigned char bytes[4] = {0, 0, 0, 0};
    std::memcpy(bytes, data.data(), data.size() < 4 ? data.size() : 4);
    std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                          static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    field = static_cast<std::int32_t>(value);
}

// A DWORD that the field takes only when it is one of the values `accepted` allows.
void readCheckedDword(HKEY key, const char* name, std::uint32_t bufferSize, std::int32_t& field,
                      bool (*accepted)(std::int32_t)) {
    std::int32_t value = field;
    readDword(key, name, bufferSize, value);
    if (accepted(value)) field = value;
}

void writeString(HKEY key, const char* name, const KitString& value) {
    // The characters up to the first NUL, and the NUL, counted in the stored length.
    const char* text = value.c_str();
    DWORD size = static_cast<DWORD>(std::strlen(text) + 1);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size);
}

void writeDword(HKEY key, const char* name, std::int32_t value) {
    DWORD stored = static_cast<DWORD>(value);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof stored);
}

LONG openKey(HKEY parent, const char* path, HKEY& key) {
    key = nullptr;
    return RegOpenKeyExA(parent, path, 0, KEY_ALL_ACCESS, &key);
}

LONG createKey(HKEY parent, const char* path, const char* keyClass, HKEY& key) {
    key = nullptr;
    return RegCreateKeyExA(parent, path, 0, const_cast<char*>(keyClass), REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &key, nullptr);
}

}  // namespace

long SaverSettings::loadSaverKey() {
    switchMode = 1;
    HKEY key;
    LONG rc = openKey(HKEY_CURRENT_USER, saverSettingsKeyPath, key);
    if (rc != ERROR_SUCCESS) return rc;
    readString(key, "scene", saverStringBuffer, scene);
    readString(key, "waveFile", saverStringBuffer, waveFile);
    readString(key, "help", saverStringBuffer, help);
    readString(key, "cdrom", saverStringBuffer, cdrom);
    readString(key, "updateServer", saverStringBuffer, updateServer);
    readDword(key, "switch", mainDwordBuffer, switchMode);
    readDword(key, "playWave", mainDwordBuffer, playWave);
    readDword(key, "autoSwitchScenes", mainDwordBuffer, autoSwitchScenes);
    readDword(key, "switchScenesMinutes", mainDwordBuffer, switchScenesMinutes);
    loadDisplayKey(key);
    RegCloseKey(key);

    level = 0;
    rc = openKey(HKEY_CURRENT_USER, gameSettingsKeyPath, key);
    if (rc != ERROR_SUCCESS) return rc;
    readDword(key, "level", mainDwordBuffer, level);
    readDword(key, "useLevel", mainDwordBuffer, useLevel);
    return RegCloseKey(key);
}

long SaverSettings::loadGameKey() {
    level = 0;
    HKEY key;
    LONG rc = openKey(HKEY_CURRENT_USER, gameSettingsKeyPath, key);
    if (rc != ERROR_SUCCESS) return rc;
    readString(key, "runApp", gameStringBuffer, runApp);
    readDword(key, "level", mainDwordBuffer, level);
    readDword(key, "useLevel", mainDwordBuffer, useLevel);
    readDword(key, "playMusic", mainDwordBuffer, playMusic);
    readDword(key, "playEffects", mainDwordBuffer, playEffects);
    readDword(key, "joyStick", mainDwordBuffer, joyStick);
    readString(key, "help", gameStringBuffer, help);
    loadDisplayKey(key);
    return RegCloseKey(key);
}

long SaverSettings::loadDisplayKey(SettingsKey parent) {
    HKEY key;
    LONG rc = openKey(asKey(parent), displaySettingsSubkey, key);
    if (rc != ERROR_SUCCESS) return rc;
    readDword(key, "fullScreen", displayDwordBuffer, fullScreen);
    readCheckedDword(key, "bitsPerPixel", displayDwordBuffer, bitsPerPixel, isColourDepth);
    readCheckedDword(key, "width", displayDwordBuffer, width, isDisplayWidth);
    readCheckedDword(key, "height", displayDwordBuffer, height, isDisplayHeight);
    std::int32_t storedUseGL = useGL;
    readDword(key, "useGL", displayDwordBuffer, storedUseGL);
    useGL = storedUseGL;  // as stored, without the mapping of setUseGL
    readString(key, "snapshotDir", displayStringBuffer, snapshotDir);
    readDword(key, "flipY", displayDwordBuffer, flipY);
    return RegCloseKey(key);
}

long SaverSettings::saveSaverKey() {
    HKEY key;
    LONG rc = createKey(HKEY_CURRENT_USER, saverSettingsKeyPath, nullptr, key);
    if (rc != ERROR_SUCCESS) return rc;
    writeString(key, "scene", scene);
    writeString(key, "waveFile", waveFile);
    writeString(key, "help", help);
    writeString(key, "cdrom", cdrom);
    writeDword(key, "switch", switchMode);
    writeDword(key, "playWave", playWave);
    writeDword(key, "autoSwitchScenes", autoSwitchScenes);
    writeDword(key, "switchScenesMinutes", switchScenesMinutes);
    saveDisplayKey(key);
    return RegCloseKey(key);
}

long SaverSettings::saveGameKey() {
    HKEY key;
    LONG rc = createKey(HKEY_CURRENT_USER, gameSettingsKeyPath, nullptr, key);
    if (rc != ERROR_SUCCESS) return rc;
    writeDword(key, "level", level);
    writeDword(key, "useLevel", useLevel);
    writeDword(key, "playMusic", playMusic);
    writeDword(key, "playEffects", playEffects);
    writeDword(key, "joyStick", joyStick);
    writeString(key, "help", help);
    saveDisplayKey(key);
    return RegCloseKey(key);
}

long SaverSettings::saveDisplayKey(SettingsKey parent) {
    HKEY key;
    LONG rc = createKey(asKey(parent), displaySettingsSubkey, "REG_DWORD", key);
    if (rc != ERROR_SUCCESS) return rc;
    writeDword(key, "fullScreen", fullScreen);
    writeDword(key, "bitsPerPixel", bitsPerPixel);
    writeDword(key, "width", width);
    writeDword(key, "height", height);
    writeDword(key, "useGL", useGL);
    writeString(key, "snapshotDir", snapshotDir);
    writeDword(key, "flipY", flipY);
    return RegCloseKey(key);
}

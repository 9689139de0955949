// The settings record shared by the screen saver, the game and the launcher: every registry-backed
// option with its default, loaded from and saved to HKEY_CURRENT_USER in one of two flavours (the
// screen saver's key or the game's key, each with its own "Display" subkey). Which value of which
// key fills which field is the table of SettingsTable.h.
//
// The record is plain data and builds everywhere; it reaches the registry through its seam
// (RegistrySeam.h). Without a registry (native builds) every load and save reports that its key
// could not be opened, and the fields keep their values.
#pragma once

#include "kit/KitString.h"

#include <cstdint>
#include <vector>

// An open registry key as the record hands it between its key functions (an HKEY on Windows).
using SettingsKey = void*;

// Registry key names, relative to HKEY_CURRENT_USER.
extern const char* const saverSettingsKeyPath;   // "Software\Korvane\Saver"
extern const char* const gameSettingsKeyPath;    // "Software\Korvane\ZibwingDemo"
extern const char* const displaySettingsSubkey;  // "Display"
// The update server that new scenes are fetched from when the registry names none: a reserved name
// that reaches nothing.
extern const char* const defaultUpdateServer;  // "updates.korvane.example"

// Read sizes of the stored strings in bytes, by the key they lie in: a longer value is cut to that
// many bytes, and the string ends at its first NUL within them or at their end.
constexpr std::uint32_t saverStringBuffer = 299;
constexpr std::uint32_t gameStringBuffer = 300;
constexpr std::uint32_t displayStringBuffer = 199;

class SettingsRecord {
public:
    virtual ~SettingsRecord();

    virtual int isFullScreen() const = 0;
    // The key of the flavour: loadSaverKey when flavour is non-zero, else loadGameKey. 0 on success,
    // else the error code of the key that could not be opened.
    virtual long load();
    // The key of the flavour: saveSaverKey when flavour is non-zero, else saveGameKey.
    virtual long save();
    virtual long loadGameKey() = 0;
    virtual long loadSaverKey() = 0;
    virtual long saveGameKey() = 0;
    virtual long saveSaverKey() = 0;

    std::int32_t flavour = 1;  // non-zero: the screen saver's key; 0: the game's key
    KitString scene;           // scene file shown in saver mode
    KitString snapshotDir;     // screenshot folder
    KitString help;            // main help page ("index.htm" of the installation)
    std::int32_t level = 0;    // level reached in the game
    std::int32_t width = 800;  // display mode
    std::int32_t height = 600;
    std::int32_t bitsPerPixel = 16;
    std::int32_t flipY = 0;       // 1: up and down steering swapped
    std::int32_t switchMode = 1;  // 1: switch the display mode in saver mode
    std::int32_t autoSwitchScenes = 1;
    std::int32_t switchScenesMinutes = 1;
    KitString cdrom;               // CD drive, "E:"
    std::int32_t playWave = 0;     // 0 none, 1 wave file, 2 associated program, 3 audio CD
    KitString waveFile;            // sound file for choices 1 and 2
    std::int32_t fullScreen = 0;   // game: 1 full screen
    std::int32_t useLevel = 0;     // game: resume at the stored level
    std::int32_t playMusic = 1;    // game: looping swarm sound
    std::int32_t playEffects = 1;  // game: effect sounds
    KitString runApp;              // the launcher's command line for the game (never written)
    std::int32_t joyStick = 0;     // game steering: 0 keyboard, 1 joystick, 2 mouse
    // The screen saver's update server for new scenes, "host" or "host:port" (read, never written).
    KitString updateServer = defaultUpdateServer;

    // Every field of another record, the flavour with them; this record's own load and save stay.
    void copyFrom(const SettingsRecord& other) { *this = other; }

    // A stored string longer than its read buffer reaches its field cut, and such a value stays
    // as it is stored: saving writes the field only once it holds something else than the load
    // gave it. A load notes for each string it reads whether it had to cut it.
    void noteStringRead(KitString SettingsRecord::*field, bool cut);
    // Whether saving leaves the stored value of the field alone (it still holds the cut text).
    bool keepsStoredString(KitString SettingsRecord::*field) const;

protected:
    SettingsRecord() = default;
    SettingsRecord(const SettingsRecord&) = default;
    SettingsRecord& operator=(const SettingsRecord&) = default;

private:
    struct CutString {
        KitString SettingsRecord::*field;
        KitString loaded;  // what the field held after the load
    };
    std::vector<CutString> cutStrings_;
};

class SaverSettings : public SettingsRecord {
public:
    // 1: the screen saver's flavour; 0: the game's (the game and the launcher).
    explicit SaverSettings(std::int32_t flavour);
    SaverSettings(const SaverSettings&) = default;
    SaverSettings& operator=(const SaverSettings&) = default;
    ~SaverSettings() override;

    // 1 when fullScreen is set, or when width and height both equal the captured desktop size.
    int isFullScreen() const override;
    long loadGameKey() override;
    long loadSaverKey() override;
    long saveGameKey() override;
    long saveSaverKey() override;
    // The "Display" subkey of an open key.
    virtual long loadDisplayKey(SettingsKey parent);
    virtual long saveDisplayKey(SettingsKey parent);
};

// The scene switch periods the Scenes page offers, in minutes.
constexpr std::int32_t minSwitchMinutes = 1;
constexpr std::int32_t maxSwitchMinutes = 100;
bool isSwitchMinutes(std::int32_t minutes);

// The values a load takes from the registry are the ones the settings dialogs can show: a stored
// display size, colour depth, switch period (above) or driver choice (useGL, DriverChoice.h) outside
// them keeps the field as it was (the default on a first load), as a value of the wrong type does.
constexpr std::int32_t minDisplayWidth = 320;
constexpr std::int32_t maxDisplayWidth = 16384;
constexpr std::int32_t minDisplayHeight = 200;
constexpr std::int32_t maxDisplayHeight = 16384;
bool isDisplayWidth(std::int32_t width);
bool isDisplayHeight(std::int32_t height);
bool isColourDepth(std::int32_t bitsPerPixel);  // 8, 15, 16, 24 or 32

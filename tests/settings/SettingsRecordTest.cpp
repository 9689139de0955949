// The settings record: defaults, the full-screen rule, useGL and the driver names, the values a
// load takes from a registry in memory and what saving writes back, and a dialog's edit of a copy.
#include "platform/seams/FakeSeams.h"
#include "settings/DisplayMode.h"
#include "settings/DriverChoice.h"
#include "settings/SaverSettings.h"
#include "settings/SettingsEdit.h"
#include "settings/SettingsTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct UseGLGuard {
    int saved = useGL;
    ~UseGLGuard() { useGL = saved; }
};

struct DesktopGuard {
    int bits = desktopBits, w = desktopWidth, h = desktopHeight, refresh = desktopRefresh;
    ~DesktopGuard() {
        desktopBits = bits;
        desktopWidth = w;
        desktopHeight = h;
        desktopRefresh = refresh;
    }
};

TEST(SaverSettings, ConstructsWithTheDefaultsOfEveryField) {
    for (int flavour : {1, 0}) {
        SaverSettings s(flavour);
        EXPECT_EQ(s.flavour, flavour);
        EXPECT_TRUE(s.scene.isEmpty());
        EXPECT_TRUE(s.snapshotDir.isEmpty());
        EXPECT_TRUE(s.help.isEmpty());
        EXPECT_EQ(s.level, 0);
        EXPECT_EQ(s.width, 800);
        EXPECT_EQ(s.height, 600);
        EXPECT_EQ(s.bitsPerPixel, 16);
        EXPECT_EQ(s.flipY, 0);
        EXPECT_EQ(s.switchMode, 1);
        EXPECT_EQ(s.autoSwitchScenes, 1);
        EXPECT_EQ(s.switchScenesMinutes, 1);
        EXPECT_TRUE(s.cdrom.isEmpty());
        EXPECT_EQ(s.playWave, 0);
        EXPECT_TRUE(s.waveFile.isEmpty());
        EXPECT_EQ(s.fullScreen, 0);
        EXPECT_EQ(s.useLevel, 0);
        EXPECT_EQ(s.playMusic, 1);
        EXPECT_EQ(s.playEffects, 1);
        EXPECT_TRUE(s.runApp.isEmpty());
        EXPECT_EQ(s.joyStick, 0);
        EXPECT_EQ(s.updateServer, "updates.korvane.example");
    }
}

TEST(SaverSettings, IsFullScreenWhenFlaggedOrSizedLikeTheDesktop) {
    DesktopGuard guard;
    desktopWidth = 1024;
    desktopHeight = 768;
    struct Case {
        int fullScreen, width, height, expected;
    } cases[] = {
        {1, 640, 480, 1},   // the flag alone
        {0, 1024, 768, 1},  // the desktop's size
        {0, 1024, 600, 0},  // only the width matches
        {0, 800, 768, 0},   // only the height matches
        {0, 800, 600, 0},
        {7, 800, 600, 1},   // any non-zero flag
    };
    for (const Case& c : cases) {
        SaverSettings s(1);
        s.fullScreen = c.fullScreen;
        s.width = c.width;
        s.height = c.height;
        EXPECT_EQ(s.isFullScreen(), c.expected) << c.fullScreen << " " << c.width << "x" << c.height;
    }
}

TEST(SaverSettings, SetUseGLKeepsOnlyTheKnownAlternatives) {
    UseGLGuard guard;
    struct Case {
        int given, stored;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 1}, {4, 1}, {7, 1}, {-1, 1}};
    for (const Case& c : cases) {
        useGL = 99;
        setUseGL(c.given);
        EXPECT_EQ(useGL, c.stored) << c.given;
    }
}

// The display values a load takes: sizes a screen can have and the usual colour depths. Stored
// sizes such as 0xFFFFFFFF, 0 or 100000 once made a full-screen saver window of no size.
TEST(SaverSettings, DisplayValuesALoadTakes) {
    struct Case {
        std::int32_t value;
        bool width, height, depth;
    } cases[] = {
        {-1, false, false, false},     {0, false, false, false},       {8, false, false, true},
        {12, false, false, false},     {15, false, false, true},       {16, false, false, true},
        {24, false, false, true},      {32, false, false, true},       {64, false, false, false},
        {199, false, false, false},    {200, false, true, false},      {319, false, true, false},
        {320, true, true, false},      {16384, true, true, false},     {16385, false, false, false},
        {100000, false, false, false}, {INT32_MIN, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isDisplayWidth(c.value), c.width) << c.value;
        EXPECT_EQ(isDisplayHeight(c.value), c.height) << c.value;
        EXPECT_EQ(isColourDepth(c.value), c.depth) << c.value;
    }
}

TEST(DriverChoice, NamesAndLibrariesByUseGL) {
    UseGLGuard guard;
    struct Case {
        int id;
        const char* name;
        const char* library;
    } cases[] = {
        {1, "System OpenGL", "opengl32.dll"},   {2, "Voodoo OpenGL", "3dfxvgl.dll"},
        {3, "OpenGL via DirectX", "vexogl.dll"}, {0, "System OpenGL", "opengl32.dll"},
        {7, "System OpenGL", "opengl32.dll"},   {-2, "System OpenGL", "opengl32.dll"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(getDriverName(c.id), c.name) << c.id;
        EXPECT_STREQ(getDriverLibrary(c.id), c.library) << c.id;
    }
    // -1 means the current useGL, even a stored value outside the table.
    for (const Case& c : cases) {
        useGL = c.id;
        EXPECT_STREQ(getDriverName(), c.name) << c.id;
        EXPECT_STREQ(getDriverName(-1), c.name) << c.id;
        EXPECT_STREQ(getDriverLibrary(), c.library) << c.id;
    }
}

// load and save follow the flavour; a load resets only switchMode (saver) and level (both).
class CountingSettings : public SaverSettings {
public:
    explicit CountingSettings(int flavour) : SaverSettings(flavour) {}
    long loadGameKey() override { ++gameLoads; return 11; }
    long loadSaverKey() override { ++saverLoads; return 12; }
    long saveGameKey() override { ++gameSaves; return 13; }
    long saveSaverKey() override { ++saverSaves; return 14; }
    int gameLoads = 0, saverLoads = 0, gameSaves = 0, saverSaves = 0;
};

TEST(SettingsRecord, LoadAndSaveFollowTheFlavourAtTheTimeOfTheCall) {
    CountingSettings s(1);
    EXPECT_EQ(s.load(), 12);
    EXPECT_EQ(s.save(), 14);
    s.flavour = 0;
    EXPECT_EQ(s.load(), 11);
    EXPECT_EQ(s.save(), 13);
    s.flavour = -5;  // any non-zero value is the screen saver's
    s.load();
    EXPECT_EQ(s.saverLoads, 2);
    EXPECT_EQ(s.gameLoads, 1);
    EXPECT_EQ(s.saverSaves, 1);
    EXPECT_EQ(s.gameSaves, 1);
}

const std::string saverKey = "Software\\Korvane\\Saver";
const std::string gameKey = "Software\\Korvane\\ZibwingDemo";

// Values the settings dialogs cannot show are not taken: the field keeps what it held (here the
// default), and saving writes that back. The up-down control offers 1 to 100 minutes; the driver
// chooser offers 1, 2 and 3.
TEST(SettingsLoad, ValuesTheDialogsCannotShowKeepTheDefault) {
    UseGLGuard guard;
    struct Case {
        std::string key;
        const char* name;
        int flavour;
        std::uint32_t stored;
        std::int32_t expected;
    } cases[] = {
        {saverKey, "switchScenesMinutes", 1, static_cast<std::uint32_t>(-5), 1},
        {saverKey, "switchScenesMinutes", 1, 0, 1},
        {saverKey, "switchScenesMinutes", 1, 1, 1},
        {saverKey, "switchScenesMinutes", 1, 42, 42},
        {saverKey, "switchScenesMinutes", 1, 100, 100},
        {saverKey, "switchScenesMinutes", 1, 101, 1},
        {saverKey, "switchScenesMinutes", 1, 0x80000000u, 1},
        {saverKey + "\\Display", "useGL", 1, 7, 1},
        {saverKey + "\\Display", "useGL", 1, 0, 1},
        {saverKey + "\\Display", "useGL", 1, 3, 3},
        {gameKey + "\\Display", "useGL", 0, 4, 1},
        {gameKey + "\\Display", "useGL", 0, static_cast<std::uint32_t>(-1), 1},
        {gameKey + "\\Display", "useGL", 0, 2, 2},
    };
    for (const Case& c : cases) {
        const std::string label = c.key + " " + c.name + " " + std::to_string(c.stored);
        FakeRegistry registry;
        SeamOverride<Registry> use(registry);
        registry.put(c.key, c.name, FakeRegistry::dword(c.stored));
        useGL = 1;
        SaverSettings s(c.flavour);
        s.load();
        EXPECT_EQ(std::string(c.name) == "useGL" ? useGL : s.switchScenesMinutes, c.expected) << label;
        s.save();
        EXPECT_EQ(registry.get(c.key, c.name), FakeRegistry::dword(static_cast<std::uint32_t>(c.expected))) << label;
    }
}

// A string longer than its read buffer reaches its field cut; saving leaves the stored value as it
// is until the field holds something else. One that fits (a NUL ends it within the buffer) is
// written back as the field holds it.
TEST(SettingsLoad, StringsLongerThanTheirFieldStayAsStoredUntilChanged) {
    struct Field {
        std::string key;
        const char* name;
        int flavour;
        KitString SettingsRecord::*field;
        std::size_t buffer;
    } fields[] = {
        {saverKey, "scene", 1, &SettingsRecord::scene, 299},
        {saverKey, "waveFile", 1, &SettingsRecord::waveFile, 299},
        {saverKey, "help", 1, &SettingsRecord::help, 299},
        {saverKey, "cdrom", 1, &SettingsRecord::cdrom, 299},
        {gameKey, "help", 0, &SettingsRecord::help, 300},
        {saverKey + "\\Display", "snapshotDir", 1, &SettingsRecord::snapshotDir, 199},
        {gameKey + "\\Display", "snapshotDir", 0, &SettingsRecord::snapshotDir, 199},
    };
    struct Stored {
        std::size_t overBuffer;  // characters beyond the buffer
        std::string after;       // stored after them (a NUL and more, or nothing)
        bool cut;
    } stored[] = {
        {101, "", true},
        {1, "", true},
        {0, "", false},
        {0, std::string(1, '\0') + "tail", false},  // the string ends at the NUL: nothing is cut
    };
    for (const Field& f : fields) {
        for (const Stored& v : stored) {
            const std::string characters = "C:\\" + std::string(f.buffer + v.overBuffer - 3, 'x');
            const std::string label = f.key + " " + f.name + " " + std::to_string(characters.size()) + v.after;
            FakeRegistry registry;
            SeamOverride<Registry> use(registry);
            FakeRegistry::Value value = FakeRegistry::text(characters);
            value.bytes.insert(value.bytes.end() - 1, v.after.begin(), v.after.end());
            registry.put(f.key, f.name, value);
            SaverSettings s(f.flavour);
            s.load();
            EXPECT_EQ((s.*f.field).str(), characters.substr(0, f.buffer)) << label;
            s.save();
            EXPECT_EQ(registry.get(f.key, f.name), v.cut ? value : FakeRegistry::text(characters)) << label;
            s.*f.field = "D:\\changed";
            s.save();
            EXPECT_EQ(registry.get(f.key, f.name), FakeRegistry::text("D:\\changed")) << label;
        }
    }
}

// Each flavour's load and save, key by key: the values it reads or writes and their order. The screen
// saver's load also reads the game's level; neither save writes what is only read ("updateServer",
// "runApp").
TEST(SettingsLoad, EachFlavourReadsAndWritesItsValuesInOrder) {
    using Names = std::initializer_list<const char*>;
    const Names display = {"fullScreen", "bitsPerPixel", "width", "height", "useGL", "snapshotDir", "flipY"};
    const Names saverValues = {"scene", "waveFile", "help", "cdrom", "switch", "playWave", "autoSwitchScenes",
                               "switchScenesMinutes"};
    const Names gameValues = {"level", "useLevel", "playMusic", "playEffects", "joyStick", "help"};
    // "open KEY" and a read of each value, or "create KEY" and a write of each.
    auto touch = [](std::vector<std::string>& log, bool write, const std::string& key, Names names) {
        log.push_back((write ? "create " : "open ") + key);
        for (const char* name : names) log.push_back((write ? "write " : "read ") + key + "\\" + name);
    };
    std::vector<std::string> saverLoad, gameLoad, saverSave, gameSave;
    touch(saverLoad, false, saverKey,
          {"scene", "waveFile", "help", "cdrom", "updateServer", "switch", "playWave", "autoSwitchScenes",
           "switchScenesMinutes"});
    touch(saverLoad, false, saverKey + "\\Display", display);
    touch(saverLoad, false, gameKey, {"level", "useLevel"});
    touch(gameLoad, false, gameKey, {"runApp", "level", "useLevel", "playMusic", "playEffects", "joyStick", "help"});
    touch(gameLoad, false, gameKey + "\\Display", display);
    touch(saverSave, true, saverKey, saverValues);
    touch(saverSave, true, saverKey + "\\Display", display);
    touch(gameSave, true, gameKey, gameValues);
    touch(gameSave, true, gameKey + "\\Display", display);

    UseGLGuard guard;
    for (int flavour : {1, 0}) {
        FakeRegistry registry;
        SeamOverride<Registry> use(registry);
        registry.put(saverKey + "\\Display", "flipY", FakeRegistry::dword(0));
        registry.put(gameKey + "\\Display", "flipY", FakeRegistry::dword(0));
        SaverSettings s(flavour);
        s.load();
        EXPECT_EQ(registry.log, flavour ? saverLoad : gameLoad) << "load, flavour " << flavour;
        registry.log.clear();
        s.save();
        EXPECT_EQ(registry.log, flavour ? saverSave : gameSave) << "save, flavour " << flavour;
    }
}

// Each line of the table through a registry in memory, in both flavours: a value stored where the
// line says reaches its field when the flavour's load opens that key (the screen saver's load opens
// the game's key only for the values it reads too), a value of the other type leaves the field as
// it was, and a save writes the value back as loaded unless the line is only read or the key is the
// other flavour's.
TEST(SettingsTable, EachValueIsReadAndWrittenAsItsLineSays) {
    UseGLGuard guard;
    for (const SettingValue& line : settingValues()) {
        // A value the line takes that no field holds by default.
        std::int32_t number = 2;
        for (std::int32_t candidate : {2, 24, 1024})
            if (!line.accepted || line.accepted(candidate)) {
                number = candidate;
                break;
            }
        const std::string text = "C:\\stored";
        for (int flavour : {1, 0}) {
            const std::string own = flavour ? saverKey : gameKey;
            const std::string key = line.key == StoredIn::Display    ? own + "\\Display"
                                    : line.key == StoredIn::SaverKey ? saverKey
                                                                     : gameKey;
            const bool ownKey = line.key == StoredIn::Display || key == own;
            const bool read = ownKey || (flavour && line.use == StoredUse::SaverReadsToo);
            const bool written = ownKey && line.use != StoredUse::ReadOnly;
            for (bool rightType : {true, false}) {
                const std::string label = key + " " + line.name + (rightType ? "" : " of the other type") +
                                          ", flavour " + std::to_string(flavour);
                FakeRegistry registry;
                SeamOverride<Registry> use(registry);
                for (const std::string& k : {saverKey, gameKey}) registry.put(k + "\\Display", "-", FakeRegistry::dword(0));
                const bool storeText = line.isString() == rightType;
                const FakeRegistry::Value stored = storeText ? FakeRegistry::text(text) : FakeRegistry::dword(number);
                registry.put(key, line.name, stored);
                useGL = 1;
                SaverSettings s(flavour);
                auto field = [&] {
                    if (line.isString()) return (s.*line.field.text).str();
                    return std::to_string(line.field.processWide ? *line.field.processWide : s.*line.field.number);
                };
                const std::string before = field();
                s.load();
                EXPECT_EQ(field(), read && rightType ? (storeText ? text : std::to_string(number)) : before) << label;
                registry.log.clear();
                s.save();
                const auto wrote = std::count(registry.log.begin(), registry.log.end(), "write " + key + "\\" + line.name);
                EXPECT_EQ(wrote, written ? 1 : 0) << label;
                if (read && rightType) {
                    EXPECT_EQ(registry.get(key, line.name), stored) << label;
                }
            }
        }
    }
}

// A dialog edits a copy: ending the edit without keeping it leaves the record, useGL and the
// registry as they were; keeping it makes the copy the record and saves it, a string that the load
// had to cut still as stored.
TEST(SettingsEdit, OnlyAKeptEditReachesTheRecordAndTheRegistry) {
    UseGLGuard guard;
    FakeRegistry registry;
    SeamOverride<Registry> use(registry);
    const FakeRegistry::Value longHelp = FakeRegistry::text("C:\\" + std::string(400, 'h'));
    registry.put(gameKey, "runApp", FakeRegistry::text("zibwing.exe"));
    registry.put(gameKey, "help", longHelp);
    useGL = 1;
    SaverSettings record(0);
    record.load();
    const auto before = registry.keys;
    for (bool keep : {false, true}) {
        SettingsEdit edit(record);
        edit.begin();
        SettingsRecord& copy = edit.edited();
        EXPECT_EQ(copy.help, record.help);
        copy.fullScreen = 1;
        copy.playMusic = 0;
        setUseGL(2);
        if (keep) {
            EXPECT_EQ(edit.keep(), Registry::kSuccess);
        }
        EXPECT_EQ(edit.end(), keep);
        EXPECT_EQ(record.fullScreen, keep ? 1 : 0);
        EXPECT_EQ(record.playMusic, keep ? 0 : 1);
        EXPECT_EQ(useGL, keep ? 2 : 1);
        if (!keep) {
            EXPECT_TRUE(registry.keys == before) << "an edit that was not kept wrote the registry";
        }
    }
    EXPECT_EQ(registry.get(gameKey + "\\Display", "fullScreen"), FakeRegistry::dword(1));
    EXPECT_EQ(registry.get(gameKey, "playMusic"), FakeRegistry::dword(0));
    EXPECT_EQ(registry.get(gameKey + "\\Display", "useGL"), FakeRegistry::dword(2));
    EXPECT_EQ(registry.get(gameKey, "help"), longHelp);
    EXPECT_EQ(registry.openKeys, 0);
}

#ifndef _WIN32
TEST(SaverSettings, WithoutARegistryLoadsKeepTheFieldsAndReportTheMissingKey) {
    SaverSettings s(1);
    s.switchMode = 0;
    s.level = 9;
    s.width = 1280;
    s.scene = "C:\\worlds\\a.tnt";
    EXPECT_NE(s.load(), 0);
    EXPECT_EQ(s.switchMode, 1);  // reset before the key is opened
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.scene, "C:\\worlds\\a.tnt");
    s.flavour = 0;
    EXPECT_NE(s.load(), 0);
    EXPECT_EQ(s.level, 0);
    EXPECT_NE(s.save(), 0);
}
#endif

}  // namespace

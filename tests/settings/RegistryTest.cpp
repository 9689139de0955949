// The settings record against the real registry. Each test redirects HKEY_CURRENT_USER to a private
// key of its own, so the record sees an empty registry and nothing of the user's is touched.
#include "tests/support/WineTestUtil.h"

#include "settings/DisplayMode.h"
#include "settings/DriverChoice.h"
#include "settings/SaverSettings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Checks how the settings record loads from and saves to the registry, down to value types, sizes
// and raw bytes. The fixture points HKEY_CURRENT_USER at a private key, so the record's own
// registry calls and the fixture's helpers work on the same tree. Tests plant values with the put
// helpers, load a record of flavour 1 (saver) or 0 (game), and check its fields, or save and read
// the keys back. The driver choice is the global useGL rather than a field, so the fixture saves
// and restores it around each test. The last test stands outside the fixture and uses the real
// screen.
struct StoredValue {
    DWORD type = 0;
    std::vector<unsigned char> bytes;
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedUseGL = useGL;
        // Loading can change this global, so each test starts from the known choice 1.
        useGL = 1;
        // The process id keeps test processes running at the same time apart. A tree left under
        // the same id by an aborted run is deleted before the key is created.
        root = "Software\\VantrelTests\\Settings-" + std::to_string(GetCurrentProcessId());
        wintest::deleteRegistryTree(HKEY_CURRENT_USER, root);
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, root.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user,
                                  nullptr),
                  ERROR_SUCCESS);
        // From here on HKEY_CURRENT_USER resolves to the private key. The helpers go through the
        // user handle, which names that same key directly.
        ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, user), ERROR_SUCCESS);
    }
    void TearDown() override {
        // The redirection has to end before the tree is deleted, because root is a path below the
        // real HKEY_CURRENT_USER and would not be found under the private key.
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(user);
        wintest::deleteRegistryTree(HKEY_CURRENT_USER, root);
        useGL = savedUseGL;
    }

    // Writes a value as raw bytes of any type under the redirected user key.
    void put(const std::string& key, const char* name, DWORD type, const void* data, DWORD size) {
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExA(user, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        // Type and size go in exactly as given, with no check that they fit together, which lets
        // tests store short, oversized or unterminated values.
        ASSERT_EQ(RegSetValueExA(handle, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(handle);
    }
    void putDword(const std::string& key, const char* name, DWORD value) {
        put(key, name, REG_DWORD, &value, sizeof value);
    }
    void putString(const std::string& key, const char* name, const std::string& value) {
        // The extra byte stores the terminating NUL.
        put(key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
    }
    bool keyExists(const std::string& key) {
        HKEY handle = nullptr;
        if (RegOpenKeyExA(user, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
        RegCloseKey(handle);
        return true;
    }
    // Every value of a key, by name.
    std::map<std::string, StoredValue> values(const std::string& key) {
        std::map<std::string, StoredValue> result;
        HKEY handle = nullptr;
        // A missing key gives an empty map, the same as a key without values; use keyExists to
        // tell them apart.
        if (RegOpenKeyExA(user, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return result;
        for (DWORD i = 0;; ++i) {
            char name[256];
            // Both sizes are in-out arguments: the call replaces the capacity with the length it
            // wrote, so they must be set again for each value. The name's length comes back
            // without its NUL.
            DWORD nameSize = sizeof name;
            unsigned char data[2048];
            DWORD dataSize = sizeof data;
            DWORD type = 0;
            // Any error ends the listing, normally the one for no more items. A value of more than
            // 2048 bytes would also stop it, so keep test data below that.
            if (RegEnumValueA(handle, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
            result[std::string(name, nameSize)] = StoredValue{type, std::vector<unsigned char>(data, data + dataSize)};
        }
        RegCloseKey(handle);
        return result;
    }
    std::string keyClass(const std::string& key) {
        HKEY handle = nullptr;
        // The marker differs from the empty string that a key without a class gives.
        if (RegOpenKeyExA(user, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "<missing>";
        char name[64] = {};
        DWORD size = sizeof name;
        RegQueryInfoKeyA(handle, name, &size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
        RegCloseKey(handle);
        return std::string(name, size);
    }

    static StoredValue dword(DWORD v) {
        StoredValue s{REG_DWORD, std::vector<unsigned char>(4)};
        // Lowest byte first, as the registry holds a REG_DWORD: 800 is 0x320 and becomes 20 03 00
        // 00.
        for (int i = 0; i < 4; ++i) s.bytes[i] = static_cast<unsigned char>(v >> (8 * i));
        return s;
    }
    static StoredValue text(const std::string& v) {
        StoredValue s{REG_SZ, std::vector<unsigned char>(v.begin(), v.end())};
        // Even an empty text is expected as one zero byte, not as a value without data.
        s.bytes.push_back(0);
        return s;
    }
    // Compares in both directions, so a value that is missing and one that should not be there are
    // each reported by name. Type and bytes must match exactly.
    static void expectValues(const std::map<std::string, StoredValue>& actual,
                             const std::map<std::string, StoredValue>& expected) {
        EXPECT_EQ(actual.size(), expected.size());
        for (const auto& [name, value] : expected) {
            auto it = actual.find(name);
            if (it == actual.end()) {
                ADD_FAILURE() << "missing value " << name;
                continue;
            }
            EXPECT_EQ(it->second.type, value.type) << name;
            EXPECT_EQ(it->second.bytes, value.bytes) << name;
        }
        for (const auto& [name, value] : actual)
            if (!expected.count(name)) ADD_FAILURE() << "unexpected value " << name;
    }

    const std::string saverKey = "Software\\Korvane\\Saver";
    const std::string gameKey = "Software\\Korvane\\ZibwingDemo";
    std::string root;
    HKEY user = nullptr;
    int savedUseGL = 1;
};

void expectDefaults(const SaverSettings& s) {
    // The scene, snapshot folder and help are compared with a fresh record of the same flavour.
    // The other defaults are spelled out, so changing one of them in the constructor makes this
    // fail.
    SaverSettings d(s.flavour);
    EXPECT_EQ(s.scene, d.scene);
    EXPECT_EQ(s.snapshotDir, d.snapshotDir);
    EXPECT_EQ(s.help, d.help);
    EXPECT_EQ(s.level, 0);
    EXPECT_EQ(s.width, 800);
    EXPECT_EQ(s.height, 600);
    EXPECT_EQ(s.bitsPerPixel, 16);
    EXPECT_EQ(s.flipY, 0);
    EXPECT_EQ(s.switchMode, 1);
    EXPECT_EQ(s.autoSwitchScenes, 1);
    EXPECT_EQ(s.switchScenesMinutes, 1);
    EXPECT_EQ(s.cdrom, "");
    EXPECT_EQ(s.playWave, 0);
    EXPECT_EQ(s.waveFile, "");
    EXPECT_EQ(s.fullScreen, 0);
    EXPECT_EQ(s.useLevel, 0);
    EXPECT_EQ(s.playMusic, 1);
    EXPECT_EQ(s.playEffects, 1);
    EXPECT_EQ(s.runApp, "");
    EXPECT_EQ(s.joyStick, 0);
    EXPECT_EQ(s.updateServer, "updates.korvane.example");
}

TEST_F(RegistryTest, AnEmptyRegistryGivesEveryDefault) {
    for (int flavour : {1, 0}) {
        SaverSettings s(flavour);
        // The error code only reports that the flavour's key is missing; the record is still
        // usable with its defaults.
        EXPECT_EQ(s.load(), ERROR_FILE_NOT_FOUND) << flavour;
        expectDefaults(s);
        EXPECT_EQ(useGL, 1);
    }
    EXPECT_FALSE(keyExists("Software\\Korvane"));  // loading creates nothing
}

TEST_F(RegistryTest, OnlyTheGameKeyPresent) {
    putString(gameKey, "runApp", "C:\\Games\\zibwing.exe world.tnt");
    putDword(gameKey, "level", 13);
    putDword(gameKey, "useLevel", 1);
    putDword(gameKey, "playMusic", 0);
    putDword(gameKey + "\\Display", "width", 1024);
    putDword(gameKey + "\\Display", "useGL", 2);

    // The screen saver's flavour stops at its own missing key: not even level is read or reset.
    SaverSettings saver(1);
    // These two fields start away from their defaults to show what a load does before it finds the
    // key missing: switchMode returns to 1, while level keeps its 4.
    saver.level = 4;
    saver.switchMode = 0;
    EXPECT_EQ(saver.load(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(saver.level, 4);
    EXPECT_EQ(saver.useLevel, 0);
    EXPECT_EQ(saver.switchMode, 1);
    EXPECT_EQ(saver.width, 800);
    EXPECT_EQ(useGL, 1);

    SaverSettings game(0);
    EXPECT_EQ(game.load(), ERROR_SUCCESS);
    EXPECT_EQ(game.runApp, "C:\\Games\\zibwing.exe world.tnt");
    EXPECT_EQ(game.level, 13);
    EXPECT_EQ(game.useLevel, 1);
    EXPECT_EQ(game.playMusic, 0);
    EXPECT_EQ(game.playEffects, 1);
    EXPECT_EQ(game.width, 1024);
    // No height was stored, so the default stays beside the stored width; values are taken one by
    // one, not as a set.
    EXPECT_EQ(game.height, 600);
    EXPECT_EQ(useGL, 2);
}

TEST_F(RegistryTest, TheSaverFlavourReadsLevelFromTheGameKeyAndResetsItFirst) {
    putDword(saverKey, "switch", 0);
    putDword(saverKey, "switchScenesMinutes", 15);
    SaverSettings s(1);
    // A level left from before must not survive when the saver's key exists but the game's does
    // not: 9 becomes 0.
    s.level = 9;
    // The result is that of the game key, although the saver's own values have been loaded by
    // then, as the next two checks show.
    EXPECT_EQ(s.load(), ERROR_FILE_NOT_FOUND);  // the game key is missing
    EXPECT_EQ(s.switchMode, 0);
    EXPECT_EQ(s.switchScenesMinutes, 15);
    EXPECT_EQ(s.level, 0);

    putDword(gameKey, "level", 7);
    putDword(gameKey, "useLevel", 1);
    putDword(gameKey, "playMusic", 0);  // not part of the saver flavour
    EXPECT_EQ(s.load(), ERROR_SUCCESS);
    EXPECT_EQ(s.level, 7);
    EXPECT_EQ(s.useLevel, 1);
    EXPECT_EQ(s.playMusic, 1);
}

TEST_F(RegistryTest, ValuesOfTheWrongTypeKeepTheFields) {
    const std::string display = saverKey + "\\Display";
    // The texts "0" here and "3" for useGL below would be usable numbers if they were converted,
    // so unchanged results show that the type decides.
    putString(saverKey, "switch", "0");
    putDword(saverKey, "scene", 5);
    const char bytes[] = {1, 2, 3, 4};
    put(saverKey, "playWave", REG_BINARY, bytes, 4);
    put(saverKey, "waveFile", REG_BINARY, "C:\\a.wav", 9);
    put(saverKey, "help", REG_MULTI_SZ, "C:\\h.htm\0\0", 10);
    putString(display, "useGL", "3");
    // The eight bytes are 1024 with the lowest byte first. Taking the first four regardless of
    // type would give a width of 1024 instead of 800.
    put(display, "width", REG_QWORD, "\x00\x04\x00\x00\x00\x00\x00\x00", 8);
    putDword(display, "snapshotDir", 1);
    putDword(saverKey, "cdrom", 0x3A45);  // "E:" as bytes, but not a string
    SaverSettings s(1);
    s.scene = "kept.tnt";
    s.switchMode = 1;
    s.load();
    EXPECT_EQ(s.switchMode, 1);
    EXPECT_EQ(s.scene, "kept.tnt");
    EXPECT_EQ(s.playWave, 0);
    EXPECT_EQ(s.waveFile, "");
    EXPECT_EQ(s.help, "");
    EXPECT_EQ(s.cdrom, "");
    EXPECT_EQ(useGL, 1);
    EXPECT_EQ(s.width, 800);
    EXPECT_EQ(s.snapshotDir, "");
}

TEST_F(RegistryTest, DwordsOfOddSizesTakeTheirFirstFourBytesOverZeros) {
    const std::string display = gameKey + "\\Display";
    // Two bytes fill the low half over zeros: 34 12 reads as 0x1234.
    const unsigned char two[] = {0x34, 0x12};
    // The first four bytes give 0x400, or 1024; the FF bytes behind them must not reach the
    // result.
    const unsigned char eight[] = {0x00, 0x04, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    const unsigned char one[] = {0x07};
    put(display, "width", REG_DWORD, two, sizeof two);
    put(display, "height", REG_DWORD, eight, sizeof eight);
    put(display, "flipY", REG_DWORD, one, sizeof one);
    put(display, "fullScreen", REG_DWORD, nullptr, 0);
    put(display, "bitsPerPixel", REG_DWORD, nullptr, 0);
    putDword(gameKey, "level", 0xFFFFFFFF);
    SaverSettings s(0);
    // Set away from 0 so that the empty value can be seen to overwrite it. The depth of 32
    // likewise differs from the default 16, so keeping it is distinct from resetting it.
    s.fullScreen = 1;
    s.bitsPerPixel = 32;
    s.load();
    EXPECT_EQ(s.width, 0x1234);
    EXPECT_EQ(s.height, 1024);
    EXPECT_EQ(s.flipY, 7);
    EXPECT_EQ(s.fullScreen, 0);    // an empty DWORD reads as zero
    EXPECT_EQ(s.bitsPerPixel, 32); // ... which is no colour depth
    EXPECT_EQ(s.level, -1);        // stored as it is; its users guard the range
}

// A DWORD longer than its read buffer (four bytes in the main keys, 200 in "Display") is not read.
TEST_F(RegistryTest, DwordsLongerThanTheirReadBufferKeepTheField) {
    const std::string display = gameKey + "\\Display";
    std::vector<unsigned char> bytes(300, 0);
    bytes[0] = 0x20;  // 32 in the first four bytes
    // Every row stores the same leading bytes, so 32 means the value was read and anything else is
    // the default that stayed. For example, 5 bytes are too many for the main key's 4-byte buffer,
    // while 200 bytes just fit in "Display".
    struct Case {
        std::string key;
        const char* name;
        int flavour;
        std::int32_t SettingsRecord::*field;
        DWORD size;
        std::int32_t expected;
    } cases[] = {
        {saverKey, "switchScenesMinutes", 1, &SettingsRecord::switchScenesMinutes, 5, 1},
        {saverKey, "playWave", 1, &SettingsRecord::playWave, 8, 0},
        {gameKey, "playMusic", 0, &SettingsRecord::playMusic, 8, 1},
        {gameKey, "joyStick", 0, &SettingsRecord::joyStick, 4, 32},
        {display, "bitsPerPixel", 0, &SettingsRecord::bitsPerPixel, 200, 32},
        {display, "width", 0, &SettingsRecord::width, 201, 800},
        {display, "flipY", 0, &SettingsRecord::flipY, 300, 0},
    };
    for (const Case& c : cases) {
        put(c.key, c.name, REG_DWORD, bytes.data(), c.size);
        SaverSettings s(c.flavour);
        s.load();
        EXPECT_EQ(s.*c.field, c.expected) << c.name << " of " << c.size << " bytes";
    }
    // The game key's "useGL" in its Display subkey: 200 bytes are read, 201 are not.
    put(display, "useGL", REG_DWORD, bytes.data(), 201);
    SaverSettings game(0);
    game.load();
    EXPECT_EQ(useGL, 1);
    // 3 is a driver choice that loading accepts, so the change from 1 to 3 proves the 200 bytes
    // were read.
    bytes[0] = 3;
    put(display, "useGL", REG_DWORD, bytes.data(), 200);
    game.load();
    EXPECT_EQ(useGL, 3);
}

// A display size or depth that no screen has keeps what the record held (the default on a first
// load), in both flavours, as a value of the wrong type does; a usable one is taken.
TEST_F(RegistryTest, DisplayValuesOutOfRangeKeepTheFields) {
    // Each field is tried with 0xFFFFFFFF, which is -1 as a signed number, then with 0, with a
    // value far too large and with a usable one. The usable value comes last and stays stored
    // while the next field's rows run, which does not matter because a row checks only its own
    // field.
    struct Case {
        const char* name;
        DWORD stored;
        std::int32_t SettingsRecord::*field;
        std::int32_t expected;
    } cases[] = {
        {"width", 0xFFFFFFFF, &SettingsRecord::width, 800},
        {"width", 0, &SettingsRecord::width, 800},
        {"width", 100000, &SettingsRecord::width, 800},
        {"width", 1280, &SettingsRecord::width, 1280},
        {"height", 0xFFFFFFFF, &SettingsRecord::height, 600},
        {"height", 0, &SettingsRecord::height, 600},
        {"height", 100000, &SettingsRecord::height, 600},
        {"height", 1024, &SettingsRecord::height, 1024},
        {"bitsPerPixel", 0xFFFFFFFF, &SettingsRecord::bitsPerPixel, 16},
        {"bitsPerPixel", 0, &SettingsRecord::bitsPerPixel, 16},
        {"bitsPerPixel", 100000, &SettingsRecord::bitsPerPixel, 16},
        {"bitsPerPixel", 32, &SettingsRecord::bitsPerPixel, 32},
    };
    for (int flavour : {1, 0}) {
        const std::string display = (flavour ? saverKey : gameKey) + "\\Display";
        for (const Case& c : cases) {
            putDword(display, c.name, c.stored);
            // A new record for each row makes the kept value the constructor's default, not the
            // result of the row before.
            SaverSettings s(flavour);
            s.load();
            EXPECT_EQ(s.*c.field, c.expected) << c.name << " stored as " << c.stored << ", flavour " << flavour;
        }
    }
}

// A stored useGL that names no driver choice keeps the driver the process had, and saving writes
// that back.
TEST_F(RegistryTest, AStoredUseGLOfSevenKeepsTheDriver) {
    putDword(saverKey + "\\Display", "useGL", 7);
    SaverSettings s(1);
    s.load();
    EXPECT_EQ(useGL, 1);
    // Saving takes the driver from the global, so the stored 7 is replaced by the 1 that is really
    // in use.
    s.save();
    EXPECT_EQ(values(saverKey + "\\Display")["useGL"].bytes, dword(1).bytes);
}

TEST_F(RegistryTest, LongStringsAreCutToTheirBuffers) {
    const std::string longText(400, 'x');
    // The limit depends on where a string is stored: 299 characters in the saver's main key, 300
    // in the game's main key and 199 in either "Display" subkey. The 400 characters of the long
    // text exceed them all.
    struct Case {
        std::string key;
        const char* name;
        int flavour;
        KitString SettingsRecord::*field;
        std::size_t kept;
    } cases[] = {
        {saverKey, "scene", 1, &SettingsRecord::scene, 299},
        {saverKey, "waveFile", 1, &SettingsRecord::waveFile, 299},
        {saverKey, "help", 1, &SettingsRecord::help, 299},
        {saverKey, "cdrom", 1, &SettingsRecord::cdrom, 299},
        {saverKey, "updateServer", 1, &SettingsRecord::updateServer, 299},
        {gameKey, "runApp", 0, &SettingsRecord::runApp, 300},
        {gameKey, "help", 0, &SettingsRecord::help, 300},
        {saverKey + "\\Display", "snapshotDir", 1, &SettingsRecord::snapshotDir, 199},
        {gameKey + "\\Display", "snapshotDir", 0, &SettingsRecord::snapshotDir, 199},
    };
    for (const Case& c : cases) {
        putString(c.key, c.name, longText);
        // The other flavour's key must exist for the saver flavour to read its Display subkey.
        SaverSettings s(c.flavour);
        s.load();
        EXPECT_EQ((s.*c.field).str(), longText.substr(0, c.kept)) << c.key << " " << c.name;
        // Exactly the buffer's worth of characters fits as well, with or without a stored NUL.
        putString(c.key, c.name, longText.substr(0, c.kept));
        s.load();
        EXPECT_EQ((s.*c.field).length(), c.kept) << c.name;
        put(c.key, c.name, REG_SZ, longText.data(), static_cast<DWORD>(c.kept));
        s.load();
        EXPECT_EQ((s.*c.field).length(), c.kept) << c.name << " without a NUL";
        // A NUL just past the buffer does not count: the value is cut before it.
        std::string withLateNul = longText.substr(0, c.kept) + '\0' + "tail";
        // With a limit of 299 this stores 304 bytes: the text, a NUL and four more characters. The
        // NUL lies beyond what is kept, so the length is still 299.
        put(c.key, c.name, REG_SZ, withLateNul.data(), static_cast<DWORD>(withLateNul.size()));
        s.load();
        EXPECT_EQ((s.*c.field).length(), c.kept) << c.name << " with a late NUL";
    }
}

TEST_F(RegistryTest, StringsStoredWithoutANulOrWithAnEarlyNul) {
    put(saverKey, "scene", REG_SZ, "C:\\w\\a.tnt", 10);   // no terminating NUL stored
    put(saverKey, "cdrom", REG_SZ, "E:\0junk", 8);         // the value ends at its first NUL
    put(saverKey, "help", REG_SZ, "", 0);                  // empty, no bytes at all
    SaverSettings s(1);
    // An empty stored value counts as present and replaces the old text, unlike a missing value,
    // which leaves the field alone.
    s.help = "old";
    s.load();
    EXPECT_EQ(s.scene, "C:\\w\\a.tnt");
    EXPECT_EQ(s.cdrom, "E:");
    EXPECT_EQ(s.help, "");
}

TEST_F(RegistryTest, SavedStringsRoundTripByteForByte) {
    SaverSettings s(1);
    // Blanks inside a path, and the doubled and leading ones in the next string, must survive
    // unchanged, so nothing may trim or split the text.
    s.scene = "C:\\Program Files\\Korvane\\worlds\\Deep Sea.tnt";
    s.waveFile = "D:\\my sounds\\  two  blanks .wav";
    s.help = "C:\\Program Files\\Korvane\\index.htm";
    s.cdrom = "E:";
    s.snapshotDir = "C:\\shots\\with blank\\";
    s.width = 1024;
    s.height = 768;
    s.bitsPerPixel = 32;
    s.flipY = 1;
    s.switchMode = 0;
    s.autoSwitchScenes = 0;
    s.switchScenesMinutes = 100;
    s.playWave = 2;
    s.fullScreen = 1;
    // The driver is not a field of the record; save picks it up from the global set here.
    setUseGL(3);
    ASSERT_EQ(s.save(), ERROR_SUCCESS);

    auto saved = values(saverKey);
    // The raw bytes are compared too, including the final NUL, because a load that stops at the
    // NUL would not reveal extra bytes behind it.
    EXPECT_EQ(saved["scene"].bytes, text(s.scene.str()).bytes);
    EXPECT_EQ(saved["waveFile"].bytes, text(s.waveFile.str()).bytes);
    EXPECT_EQ(values(saverKey + "\\Display")["snapshotDir"].bytes, text(s.snapshotDir.str()).bytes);

    // Put back to 1 so that the 3 checked at the end can only have come from the registry.
    useGL = 1;
    SaverSettings back(1);
    back.load();
    EXPECT_EQ(back.scene, s.scene);
    EXPECT_EQ(back.waveFile, s.waveFile);
    EXPECT_EQ(back.help, s.help);
    EXPECT_EQ(back.cdrom, s.cdrom);
    EXPECT_EQ(back.snapshotDir, s.snapshotDir);
    EXPECT_EQ(back.width, 1024);
    EXPECT_EQ(back.height, 768);
    EXPECT_EQ(back.bitsPerPixel, 32);
    EXPECT_EQ(back.flipY, 1);
    EXPECT_EQ(back.switchMode, 0);
    EXPECT_EQ(back.autoSwitchScenes, 0);
    EXPECT_EQ(back.switchScenesMinutes, 100);
    EXPECT_EQ(back.playWave, 2);
    EXPECT_EQ(back.fullScreen, 1);
    EXPECT_EQ(useGL, 3);
}

TEST_F(RegistryTest, SavingTheSaverFlavourWritesExactlyItsValues) {
    // Planted so that the check of the game key at the end can show that a saver save neither
    // changes nor adds anything there.
    putString(gameKey, "runApp", "zibwing.exe");
    SaverSettings s(1);
    s.load();
    s.scene = "a b.tnt";
    s.level = 5;      // the saver flavour does not write the game's values
    s.updateServer = "mirror.example:8080";  // read from the registry, never written
    s.playMusic = 0;
    ASSERT_EQ(s.save(), ERROR_SUCCESS);
    expectValues(values(saverKey), {{"scene", text("a b.tnt")},
                                    {"waveFile", text("")},
                                    {"help", text("")},
                                    {"cdrom", text("")},
                                    {"switch", dword(1)},
                                    {"playWave", dword(0)},
                                    {"autoSwitchScenes", dword(1)},
                                    {"switchScenesMinutes", dword(1)}});
    // The whole display group is written even though nothing was stored before, so the defaults
    // become stored values on the first save.
    expectValues(values(saverKey + "\\Display"), {{"fullScreen", dword(0)},
                                                  {"bitsPerPixel", dword(16)},
                                                  {"width", dword(800)},
                                                  {"height", dword(600)},
                                                  {"useGL", dword(1)},
                                                  {"snapshotDir", text("")},
                                                  {"flipY", dword(0)}});
    // The class name is a property of the key itself, set when it is created. The subkey gets this
    // text and the main key gets none.
    EXPECT_EQ(keyClass(saverKey + "\\Display"), "REG_DWORD");
    EXPECT_EQ(keyClass(saverKey), "");
    expectValues(values(gameKey), {{"runApp", text("zibwing.exe")}});
    EXPECT_FALSE(keyExists(gameKey + "\\Display"));
}

TEST_F(RegistryTest, SavingTheGameFlavourWritesExactlyItsValuesAndLeavesRunApp) {
    putString(gameKey, "runApp", "C:\\Games\\zibwing.exe \"world one.tnt\"");
    SaverSettings s(0);
    s.load();
    s.level = 12;
    s.useLevel = 1;
    s.playEffects = 0;
    s.joyStick = 2;
    s.help = "C:\\K\\index.htm";
    // Changed after the load, so writing it back would show up as a difference from the stored
    // command line, quotes included.
    s.runApp = "changed in memory";
    s.scene = "not written by the game";
    setUseGL(2);
    ASSERT_EQ(s.save(), ERROR_SUCCESS);
    expectValues(values(gameKey), {{"runApp", text("C:\\Games\\zibwing.exe \"world one.tnt\"")},
                                   {"level", dword(12)},
                                   {"useLevel", dword(1)},
                                   {"playMusic", dword(1)},
                                   {"playEffects", dword(0)},
                                   {"joyStick", dword(2)},
                                   {"help", text("C:\\K\\index.htm")}});
    expectValues(values(gameKey + "\\Display"), {{"fullScreen", dword(0)},
                                                 {"bitsPerPixel", dword(16)},
                                                 {"width", dword(800)},
                                                 {"height", dword(600)},
                                                 {"useGL", dword(2)},
                                                 {"snapshotDir", text("")},
                                                 {"flipY", dword(0)}});
    // The scene set above belongs to the saver flavour, and saving the game's record must not even
    // create that key.
    EXPECT_FALSE(keyExists(saverKey));
}

TEST_F(RegistryTest, MissingValuesKeepWhatTheRecordHeld) {
    putDword(saverKey, "playWave", 3);
    putDword(gameKey, "level", 2);
    SaverSettings s(1);
    s.width = 1600;           // held from before; not in the registry
    s.scene = "held.tnt";
    // Both main keys exist here, which is enough for success: neither has a "Display" subkey, and
    // the width is simply kept.
    EXPECT_EQ(s.load(), ERROR_SUCCESS);
    EXPECT_EQ(s.playWave, 3);
    EXPECT_EQ(s.width, 1600);
    EXPECT_EQ(s.scene, "held.tnt");
}

// Has no fixture and installs no fake, so it needs a real screen. The capture must come first,
// since the later checks use the globals it fills.
TEST(DesktopMode, CaptureReadsTheRealScreen) {
    ASSERT_EQ(captureDesktopMode(), 1);
    EXPECT_EQ(desktopWidth, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(desktopHeight, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_GT(desktopBits, 0);
    EXPECT_TRUE(desktopRefresh == -1 || desktopRefresh > 1);
    // The desktop's own mode is no change.
    EXPECT_EQ(changeDisplayMode(1, desktopBits, desktopWidth, desktopHeight), 0);
    EXPECT_EQ(restoreDisplayMode(), 1);
}

}  // namespace

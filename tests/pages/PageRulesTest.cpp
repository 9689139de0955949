// What the settings pages show and offer, decided from the record's values: the display modes, the
// names shown for files, the open-file requests and their starting folders, the sound choices'
// enable rules, the CD drive list and the steering radios.
#include "pages/DisplayModes.h"
#include "pages/JoystickProbe.h"
#include "pages/PageRules.h"
#include "platform/seams/Seam.h"
#include "settings/DriverChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The order is part of the contract: the index cases of the next test point into the same list, 0
// to 2 for 16 bits and 3 to 5 for 32. The text is compared character for character, padding
// included: three blanks follow "640 x 480" and two follow "1024 x 768", so the depth starts at
// the same column in each entry.
TEST(DisplayModes, SixModesInListOrder) {
    const struct {
        const char* text;
        int width, height, bits;
    } expected[] = {
        {"640 x 480   16bit", 640, 480, 16},  {"800 x 600   16bit", 800, 600, 16},
        {"1024 x 768  16bit", 1024, 768, 16}, {"640 x 480   32bit", 640, 480, 32},
        {"800 x 600   32bit", 800, 600, 32},  {"1024 x 768  32bit", 1024, 768, 32},
    };
    // A fatal check, because the loop below runs to displayModeCount while expected has six rows;
    // a larger count would read past its end.
    ASSERT_EQ(displayModeCount, 6);
    for (int i = 0; i < displayModeCount; ++i) {
        EXPECT_STREQ(displayModes[i].text, expected[i].text) << i;
        EXPECT_EQ(displayModes[i].width, expected[i].width) << i;
        EXPECT_EQ(displayModes[i].height, expected[i].height) << i;
        EXPECT_EQ(displayModes[i].bitsPerPixel, expected[i].bits) << i;
    }
}

// A stored mode selects an entry by width and depth alone; storing the entry back gives its mode.
TEST(DisplayModes, StoredModeSelectsAnEntryAndStoresBackAsIt) {
    struct Case {
        int width, height, bits;
        int index;
        int storedWidth, storedHeight, storedBits;
    } cases[] = {
        {640, 480, 16, 0, 640, 480, 16},
        {800, 600, 16, 1, 800, 600, 16},
        {1024, 768, 16, 2, 1024, 768, 16},
        {640, 480, 32, 3, 640, 480, 32},
        {800, 600, 32, 4, 800, 600, 32},
        {1024, 768, 32, 5, 1024, 768, 32},
        {1280, 1024, 16, 0, 640, 480, 16},  // an unknown width: the first entry
        {1280, 1024, 32, 0, 640, 480, 16},
        {800, 600, 24, 0, 640, 480, 16},    // an unknown depth: the first entry
        {800, 480, 16, 1, 800, 600, 16},    // the height is never compared
        {1024, 1, 32, 5, 1024, 768, 32},
        {0, 0, 0, 0, 640, 480, 16},
    };
    for (const Case& c : cases) {
        // The height is not passed on and serves the failure labels alone. For 800 x 480 x 16 the
        // index is 1, and entry 1 then gives 800 x 600 x 16, so the entry's own height replaces
        // the stored one.
        const int index = displayModeIndex(c.width, c.bits);
        EXPECT_EQ(index, c.index) << c.width << " x " << c.height << " x " << c.bits;
        const DisplayModeChoice stored = displayModeAt(index);
        EXPECT_EQ(stored.width, c.storedWidth) << c.width << " x " << c.height << " x " << c.bits;
        EXPECT_EQ(stored.height, c.storedHeight) << c.width << " x " << c.height << " x " << c.bits;
        EXPECT_EQ(stored.bitsPerPixel, c.storedBits) << c.width << " x " << c.height << " x " << c.bits;
    }
}

// Covers indices on both sides of the valid range 0 to 5, with 6 as the first one past the end.
// This fallback differs from the one in displayModeIndex: an unknown stored mode selects entry 0
// (640 x 480), while an index outside the list stores the values of entry 1.
TEST(DisplayModes, NoSelectionStoresEightHundredBySixHundredAtSixteenBits) {
    for (int index : {-1, 6, 100}) {
        const DisplayModeChoice stored = displayModeAt(index);
        EXPECT_EQ(stored.width, 800) << index;
        EXPECT_EQ(stored.height, 600) << index;
        EXPECT_EQ(stored.bitsPerPixel, 16) << index;
    }
}

// The name is made in two steps: take what follows the last backslash, then cut that at its first
// dot. When the first step finds nothing, because there is no backslash or nothing behind it, the
// second is skipped and the path is shown whole, extension included.
TEST(ScenesPage, SceneNameShownForAPath) {
    struct Case {
        const char* scene;
        const char* shown;
    } cases[] = {
        {"C:\\worlds\\isles.tnt", "isles"},
        {"C:\\worlds\\my.big.world.tnt", "my"},     // cut at the first '.'
        {"C:\\my.worlds\\isles", "isles"},          // only the name part is cut
        {"C:\\worlds\\", "C:\\worlds\\"},           // a backslash at the end: the whole path
        {"isles.tnt", "isles.tnt"},                 // no backslash: the whole path
        {"", ""},
        {"\\a", "a"},
        {"C:/worlds/isles.tnt", "C:/worlds/isles.tnt"},  // only backslashes separate
    };
    for (const Case& c : cases) EXPECT_EQ(sceneNameShown(c.scene).str(), c.shown) << c.scene;
    // On its own, withoutExtension has no backslash rule, so "mesa.tnt" loses its extension here
    // although sceneNameShown leaves "isles.tnt" as it is.
    EXPECT_EQ(withoutExtension("mesa.tnt").str(), "mesa");
    EXPECT_EQ(withoutExtension("a.b.c").str(), "a");
    EXPECT_EQ(withoutExtension("plain").str(), "plain");
}

// The backslash stays on the folder. A path without one comes back unchanged rather than empty, so
// a caller can't take the result to be a folder in every case.
TEST(ScenesPage, HelpFolderIsThePathUpToItsLastBackslash) {
    struct Case {
        const char* help;
        const char* folder;
    } cases[] = {
        {"C:\\Program Files\\Korvane\\index.htm", "C:\\Program Files\\Korvane\\"},
        {"C:\\help\\", "C:\\help\\"},
        {"index.htm", "index.htm"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(helpFolderOf(c.help).str(), c.folder) << c.help;
}

// The initial folders of both Browse buttons, and what else each dialog asks for.
TEST(OpenFileRequests, InitialFoldersOfBothBrowseButtons) {
    // The two folders follow different rules. The scene rule removes the file name only when the
    // path ends in .tnt, in either case, and otherwise returns the path whole; for a bare
    // "isles.tnt" that leaves an empty folder. The sound rule cuts after the last backslash
    // whatever the extension, so "C:\worlds" becomes "C:\", and a bare name stays as it is.
    struct Case {
        const char* path;
        const char* sceneFolder;
        const char* soundFolder;
    } cases[] = {
        {"C:\\worlds\\isles.tnt", "C:\\worlds\\", "C:\\worlds\\"},
        {"C:\\worlds\\ISLES.TNT", "C:\\worlds\\", "C:\\worlds\\"},
        {"C:\\worlds\\song.mp3", "C:\\worlds\\song.mp3", "C:\\worlds\\"},  // a scene path must name a .tnt file
        {"C:\\worlds", "C:\\worlds", "C:\\"},
        {"isles.tnt", "", "isles.tnt"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sceneOpenRequest(c.path).initialFolder.str(), c.sceneFolder) << c.path;
        EXPECT_EQ(soundOpenRequest(c.path, true).initialFolder.str(), c.soundFolder) << c.path;
        // The second argument changes the filter, title pattern and extension choice checked in
        // the next test, but must leave the starting folder alone.
        EXPECT_EQ(soundOpenRequest(c.path, false).initialFolder.str(), c.soundFolder) << c.path;
    }
}

TEST(OpenFileRequests, FiltersTitlesAndDefaultExtensions) {
    struct Case {
        OpenFileRequest request;
        const char *name, *pattern, *title, *extension;
    } cases[] = {
        {sceneOpenRequest("C:\\worlds\\isles.tnt"), "Korvane", "*.tnt", "Choose your World...", "tnt"},
        {soundOpenRequest("C:\\a.wav", true), "Wave Files", "*.wav", "Choose your Sounds...", "wav"},
        {soundOpenRequest("C:\\a.wav", false), "All Files", "*.*", "Choose your Sounds...", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.request.filterName, c.name);
        EXPECT_STREQ(c.request.filterPattern, c.pattern);
        EXPECT_STREQ(c.request.title, c.title);
        // With "All Files" there is no extension to add, and the pointer itself must be null; an
        // empty string would fail here.
        if (c.extension) {
            EXPECT_STREQ(c.request.defaultExtension, c.extension);
        } else {
            EXPECT_EQ(c.request.defaultExtension, nullptr);
        }
    }
    // These are read from the type and not from a request, so the scene and sound dialogs share
    // the same values.
    EXPECT_EQ(OpenFileRequest::flags, 0x11800u);
    EXPECT_EQ(OpenFileRequest::fileBufferChars, 300u);
    EXPECT_EQ(OpenFileRequest::titleBufferChars, 99u);
    EXPECT_EQ(OpenFileRequest::filterIndex, 1u);
}

// Unlike sceneNameShown, this keeps the extension, and a path without a backslash gives empty text
// instead of the whole path.
TEST(SoundsPage, SoundFileShownIsTheNameAfterTheLastBackslash) {
    struct Case {
        const char* file;
        const char* shown;
    } cases[] = {
        {"C:\\sounds\\surf.wav", "surf.wav"},
        {"C:\\sounds\\", ""},
        {"surf.wav", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(soundFileShown(c.file).str(), c.shown) << c.file;
}

// Values 1 and 2 enable the file, 3 enables the drives, and any other value tried, negative or too
// large, enables neither. A stored choice must not ask for the file to be cleared; that is left to
// a click, tested next.
TEST(SoundsPage, StoredChoiceEnablesTheFileOrTheDrives) {
    struct Case {
        int playWave;
        bool file, drives;
    } cases[] = {
        {0, false, false}, {1, true, false}, {2, true, false}, {3, false, true}, {7, false, false}, {-1, false, false},
    };
    for (const Case& c : cases) {
        const SoundControls controls = soundControlsFor(c.playWave);
        EXPECT_EQ(controls.fileEnabled, c.file) << c.playWave;
        EXPECT_EQ(controls.drivesEnabled, c.drives) << c.playWave;
        EXPECT_FALSE(controls.clearFile) << c.playWave;
    }
}

// Unchecking is not simply the reverse of checking: unchecking AudioCd enables the file but leaves
// the drives enabled as well. Clearing needs WaveFile to be checked with a file that does not end
// in .wav, in either case, and an empty name counts as such. Unchecking WaveFile, or checking
// Helper, keeps the MP3.
TEST(SoundsPage, ClickedChoiceEnablesAndClearsAsItSays) {
    struct Case {
        SoundChoice choice;
        bool checked;
        const char* waveFile;
        bool file, drives, clear;
    } cases[] = {
        {SoundChoice::None, true, "C:\\a.wav", false, false, false},
        {SoundChoice::None, false, "C:\\a.wav", true, false, false},
        {SoundChoice::WaveFile, true, "C:\\a.wav", true, false, false},
        {SoundChoice::WaveFile, true, "C:\\A.WAV", true, false, false},
        {SoundChoice::WaveFile, true, "C:\\song.mp3", true, false, true},  // an MP3 is dropped
        {SoundChoice::WaveFile, true, "", true, false, true},
        {SoundChoice::WaveFile, false, "C:\\song.mp3", false, false, false},
        {SoundChoice::Helper, true, "C:\\song.mp3", true, false, false},
        {SoundChoice::Helper, false, "C:\\song.mp3", false, false, false},
        {SoundChoice::AudioCd, true, "C:\\song.mp3", false, true, false},
        {SoundChoice::AudioCd, false, "C:\\song.mp3", true, true, false},
    };
    for (const Case& c : cases) {
        const SoundControls controls = soundChoiceClicked(c.choice, c.checked, c.waveFile);
        const std::string label = std::to_string(static_cast<int>(c.choice)) + (c.checked ? " checked " : " unchecked ") +
                                  c.waveFile;
        EXPECT_EQ(controls.fileEnabled, c.file) << label;
        EXPECT_EQ(controls.drivesEnabled, c.drives) << label;
        EXPECT_EQ(controls.clearFile, c.clear) << label;
    }
}

TEST(SoundsPage, CdDrivesFromZDownToC) {
    // The caller supplies the drive test, so no real drives are needed, and each root asked about
    // is recorded to check the order as well as the result.
    std::vector<std::string> asked;
    const std::vector<KitString> drives = cdDriveNames([&](const char* root) {
        asked.push_back(root);
        return std::string(root) == "E:\\" || std::string(root) == "R:\\" || std::string(root) == "C:\\";
    });
    // Z down to C is 24 letters; A and B are not asked about. The check is fatal because front()
    // and back() need a vector that is not empty.
    ASSERT_EQ(asked.size(), 24u);
    EXPECT_EQ(asked.front(), "Z:\\");
    EXPECT_EQ(asked.back(), "C:\\");
    std::vector<std::string> names;
    for (const KitString& d : drives) names.push_back(d.str());
    // The question is put with a root such as "E:\", but the name returned is "E:". The names keep
    // the order of asking, so R comes before E and C.
    EXPECT_EQ(names, (std::vector<std::string>{"R:", "E:", "C:"}));
    EXPECT_TRUE(cdDriveNames([](const char*) { return false; }).empty());
}

// The two functions work as a pair: one takes the final backslash off for the folder browser, the
// other puts it back on the chosen folder. A root keeps its backslash because "C:" alone means the
// current folder of that drive, and "D:\" must not gain a second one on the way back.
TEST(ControlsPage, FolderBrowserStartsInTheSnapshotFolderWithoutItsBackslash) {
    struct Case {
        const char* snapshotDir;
        const char* start;
    } cases[] = {
        {"C:\\shots\\", "C:\\shots"},
        {"C:\\shots", "C:\\shots"},
        {"C:\\", "C:\\"},  // a drive's root keeps it
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(snapshotBrowseStart(c.snapshotDir).str(), c.start) << c.snapshotDir;
    EXPECT_EQ(snapshotDirFromChoice("C:\\shots").str(), "C:\\shots\\");
    EXPECT_EQ(snapshotDirFromChoice("D:\\").str(), "D:\\");
}

class FakeJoystick : public JoystickProbe {
public:
    unsigned devices = 0;
    bool answers = false;
    // Counts the position queries, so that a test can show that none was made.
    int positionAsked = 0;
    unsigned deviceCount() override { return devices; }
    bool firstJoystickAnswers() override {
        ++positionAsked;
        return answers;
    }
};

// The screen saver steers by keyboard; the game by mouse too, and by joystick when one answers.
TEST(ControlsPage, SteeringRadiosByFlavourAndJoystick) {
    // With the game, uncheck is the opposite of joystick, so a joystick choice that can't work is
    // taken back. With the other flavours tried, 1 and 7, it stays false even though the joystick
    // radio is disabled.
    struct Case {
        int flavour;
        unsigned devices;
        bool answers;
        bool mouse, joystick, uncheck;
    } cases[] = {
        {1, 16, true, false, false, false},  // the screen saver: never, whatever answers
        {1, 0, false, false, false, false},
        {7, 16, true, false, false, false},
        {0, 16, true, true, true, false},    // the game with a joystick
        {0, 16, false, true, false, true},   // devices supported, none answering
        {0, 0, true, true, false, true},     // no devices
    };
    for (const Case& c : cases) {
        FakeJoystick joystick;
        joystick.devices = c.devices;
        joystick.answers = c.answers;
        // Declared after joystick and so destroyed before it at the end of each pass, which means
        // the override can't outlive the fake it refers to.
        SeamOverride<JoystickProbe> probe(joystick);
        const SteeringRadios radios = steeringRadios(c.flavour);
        const std::string label = std::to_string(c.flavour) + " " + std::to_string(c.devices) + (c.answers ? " y" : " n");
        EXPECT_EQ(radios.mouseEnabled, c.mouse) << label;
        EXPECT_EQ(radios.joystickEnabled, c.joystick) << label;
        EXPECT_EQ(radios.uncheckJoystick, c.uncheck) << label;
        // With a device count of zero the position must not be queried at all. The last row sets
        // answers to true, so a rule that skipped the count would also enable the joystick there.
        if (c.devices == 0) {
            EXPECT_EQ(joystick.positionAsked, 0) << label;
        }
    }
    // Natively there is never a joystick.
    EXPECT_FALSE(joystickPresent());
}

TEST(DisplayPage, DriverButtonCaptionNamesTheCurrentDriver) {
    // useGL is shared by the whole program, so its value is put back at the end. The loop uses
    // EXPECT, which carries on after a failure; an ASSERT would return early and leave the changed
    // value for later tests.
    const int saved = useGL;
    struct Case {
        int useGL;
        const char* caption;
    } cases[] = {
        {1, "3D Configuration - System OpenGL"},
        {2, "3D Configuration - Voodoo OpenGL"},
        {3, "3D Configuration - OpenGL via DirectX"},
        {7, "3D Configuration - System OpenGL"},
    };
    for (const Case& c : cases) {
        useGL = c.useGL;
        EXPECT_EQ(driverButtonCaption().str(), c.caption) << c.useGL;
    }
    useGL = saved;
}

}  // namespace

// The launchers against a recorder program: it is made the associated program of ".htm" and of a
// sound type for the length of the tests (in the user's classes, removed afterwards), and a copy of
// it named cdplayer.exe lies beside this test program. Every start is checked by the exact command
// line and working folder the recorder received. The CD tests need drive E: mapped as a CD drive
// (done by the test set-up of the Wine prefix).
#include "tests/support/WineTestUtil.h"

#include "desktop/Launchers.h"
#include "pages/DriverDialog.h"
#include "resources/SharedDialogIds.h"
#include "tests/support/RunningPrograms.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

using wintest::programFolder;

const char* const soundExtension = ".kvsnd";
const char* const selfExtension = ".kvself";  // a type whose "program" is the file itself

// One file type's association under one classes root, with the extension's earlier default value
// kept to put back.
struct Association {
    Association(HKEY r, const std::string& p, const std::string& e, const std::string& id)
        : root(r), prefix(p), extension(e), progId(id) {}
    HKEY root;
    std::string prefix;  // "Software\\Classes\\" under the user's key, "" under the classes root
    std::string extension;
    std::string progId;
    bool existed = false;
    std::string previous;

    void install(const std::string& command) {
        HKEY key = nullptr;
        std::string extensionKey = prefix + extension;
        if (RegOpenKeyExA(root, extensionKey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            existed = true;
            char value[512] = {};
            DWORD size = sizeof value;
            if (RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS)
                previous = value;
            RegCloseKey(key);
        }
        wintest::setRegistryString(root, extensionKey, nullptr, progId);
        wintest::setRegistryString(root, prefix + progId + "\\shell\\open\\command", nullptr, command);
    }
    void remove() {
        wintest::deleteRegistryTree(root, prefix + progId);
        if (existed)
            wintest::setRegistryString(root, prefix + extension, nullptr, previous);
        else
            wintest::deleteRegistryTree(root, prefix + extension);
    }
};

bool findsRecorder(const std::string& file) {
    char program[MAX_PATH] = {};
    return reinterpret_cast<INT_PTR>(FindExecutableA(file.c_str(), nullptr, program)) > 32;
}

class LaunchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        recorder = programFolder() + "launch_recorder.exe";
        const std::string command = "\"" + recorder + "\" \"%1\"";
        // The user's own classes, as an installer without rights would register them.
        install(HKEY_CURRENT_USER, "Software\\Classes\\", command);
        // Wine (8) does not merge the user's classes into the classes root: there the types go into
        // the prefix's machine classes as well.
        wintest::TempFolder probe("vantrel-assoc");
        if (!findsRecorder(probe.file(std::string("probe") + soundExtension))) install(HKEY_CLASSES_ROOT, "", command);
    }
    static void install(HKEY root, const std::string& prefix, const std::string& command) {
        associations.emplace_back(root, prefix, ".htm", "VantrelTest.Page");
        associations.back().install(command);
        associations.emplace_back(root, prefix, ".html", "VantrelTest.Page");
        associations.back().install(command);
        associations.emplace_back(root, prefix, soundExtension, "VantrelTest.Sound");
        associations.back().install(command);
        associations.emplace_back(root, prefix, selfExtension, "VantrelTest.Self");
        associations.back().install("\"%1\"");
    }
    static void TearDownTestSuite() {
        for (Association& a : associations) a.remove();
        associations.clear();
    }

    void SetUp() override {
        record = folder.path() + "record.txt";
        wintest::removeFile(record);
        SetEnvironmentVariableA("VANTREL_RECORD_FILE", record.c_str());
        char here[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, here);
        current = here;
    }
    void TearDown() override {
        SetEnvironmentVariableA("VANTREL_RECORD_FILE", nullptr);
        wintest::removeFile(record);
    }

    // The command line and folder of the one start recorded. A launcher has started its program
    // when it returns, and a recorder writes its record before it ends: once none runs, every start
    // made so far is in the record.
    void expectStart(const std::string& cmd, const std::string& dir) {
        wintest::waitForRecord(record, 2);
        auto recorderRuns = [] {
            return testsupport::programRuns(recorder) || testsupport::programRuns(programFolder() + "cdplayer.exe");
        };
        for (int waited = 0; waited < 15000 && recorderRuns(); waited += 20) Sleep(20);
        EXPECT_FALSE(recorderRuns()) << "a recorder still runs";
        EXPECT_EQ(wintest::readFile(record), "cmd=" + cmd + "\ndir=" + dir + "\n");
    }
    // Nothing was started before: a start made now is the only one recorded.
    void expectNoStart() {
        const std::string marker = folder.file(std::string("marker") + soundExtension);
        ASSERT_EQ(runHelperProgram(marker.c_str()), 1);
        expectStart("\"" + recorder + "\" \"" + marker + "\"", current);
    }

    static std::string recorder;
    static std::vector<Association> associations;
    wintest::TempFolder folder{"vantrel-launch"};
    std::string record;
    std::string current;
};

std::string LaunchTest::recorder;
std::vector<Association> LaunchTest::associations;

TEST_F(LaunchTest, ASoundFileGoesToItsProgramAsOneQuotedArgument) {
    std::string sound = folder.file(std::string("two  blanks & more") + soundExtension);
    ASSERT_EQ(runHelperProgram(sound.c_str()), 1);
    expectStart("\"" + recorder + "\" \"" + sound + "\"", current);
}

TEST_F(LaunchTest, SoundFilesThatAreProgramsOrHaveNoProgramStartNothing) {
    const std::vector<std::string> names = {
        "tune.kvnone",             // no associated program
        std::string("tune") + selfExtension,  // the associated program is the file itself
        "tune.exe", "tune.BAT", "tune.cmd", "tune.com", "tune.scr", "tune.pif", "tune.exe. ",
    };
    for (const std::string& name : names) {
        std::string path = folder.file(name);
        EXPECT_EQ(runHelperProgram(path.c_str()), 0) << name;
    }
    EXPECT_EQ(runHelperProgram(""), 0);
    EXPECT_EQ(runHelperProgram((folder.path() + "missing" + soundExtension).c_str()), 0);
    expectNoStart();
}

TEST_F(LaunchTest, ExecutableExtensions) {
    struct Case {
        const char* name;
        bool executable;
    } cases[] = {
        {"a.exe", true},       {"A.EXE", true},          {"b.bat", true},       {"c.Cmd", true},
        {"d.lnk", true},       {"e.exe. .", true},       {"song.wav", false},   {"song.mid", false},
        {"dir.exe\\song", false}, {"noext", false},     {"x.exe.wav", false},  {"song.exed", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hasExecutableExtension(c.name), c.executable) << c.name;
}

TEST_F(LaunchTest, HelpPagesOpenWithTheirAnchor) {
    struct Case {
        const char* name;
        const char* anchor;
    } cases[] = {
        {"index.htm", "#zbconfig"},
        {"help pages.HTML", ""},
        {"NWINDEX.HTM", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wintest::removeFile(record);
        std::string page = folder.file(c.name, "<html></html>");
        ASSERT_EQ(openHelpPage(page.c_str(), c.anchor), 0);
        expectStart("\"" + recorder + "\" \"" + page + c.anchor + "\"", current);
    }
}

TEST_F(LaunchTest, HelpPagesThatAreMissingOrNotPagesOrHaveNoProgram) {
    std::string text = folder.file("readme.txt");
    std::string unknown = folder.file("page.htmx");  // passes the page test; no program for it
    EXPECT_EQ(openHelpPage((folder.path() + "missing.htm").c_str(), "#a"), -1);
    EXPECT_EQ(openHelpPage(text.c_str(), ""), -1);
    EXPECT_EQ(openHelpPage("", ""), -1);
    EXPECT_EQ(openHelpPage(unknown.c_str(), ""), 1);
    expectNoStart();
}

TEST_F(LaunchTest, TheDriverDialogsHelpButtonOpensItsPage) {
    std::string page = folder.file("index.htm", "<html></html>");
    DriverDialog dialog(page.c_str(), nullptr, nullptr);
    bool pressed = false;
    wintest::runWithTimer([&] { dialog.run(); },
                          [&] {
                              HWND window = FindWindowA("#32770", "Korva 3D Configuration");
                              if (!window) return false;
                              if (!pressed) {
                                  pressed = true;
                                  SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_DRIVER_HELP, BN_CLICKED),
                                               reinterpret_cast<LPARAM>(GetDlgItem(window, IDC_DRIVER_HELP)));
                                  return false;  // the dialog stays open after Help
                              }
                              PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                              return true;
                          });
    EXPECT_TRUE(pressed);
    expectStart("\"" + recorder + "\" \"" + page + "\"", current);
}

TEST_F(LaunchTest, TheCdPlayerIsStartedByFullPathInTheDriveRoot) {
    ASSERT_EQ(playCdAudio("E:"), 1);
    expectStart("\"" + programFolder() + "cdplayer.exe\" /play E:", "E:\\");
}

TEST_F(LaunchTest, ADriveThatIsNotADriveStartsNothing) {
    for (const char* drive : {"", "E", "E:\\", "1:", "E: /x", "EE:"}) EXPECT_EQ(playCdAudio(drive), 1) << drive;
    expectNoStart();
}

// The About menu under a button: dismissed it gives 0, the home-page entry gives 101.
TEST(AboutMenu, ReturnsTheChosenCommand) {
    HWND owner = CreateWindowA("STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    HWND button = CreateWindowA("BUTTON", "About", WS_CHILD | WS_VISIBLE, 20, 40, 80, 24, owner,
                                reinterpret_cast<HMENU>(1005), GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(showAboutMenu(owner, 1234), 0);  // no such control: no menu

    struct Case {
        bool choose;
        int expected;
    } cases[] = {{false, 0}, {true, homePageCommand}};
    for (const Case& c : cases) {
        int result = -1;
        std::string label;
        wintest::runWithTimer([&] { result = showAboutMenu(owner, 1005); },
                              [&] {
                                  HWND menu = FindWindowA("#32768", nullptr);
                                  if (!menu || !IsWindowVisible(menu)) return false;
                                  if (!c.choose) {
                                      EndMenu();
                                      return true;
                                  }
                                  PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
                                  PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
                                  return true;
                              });
        EXPECT_EQ(result, c.expected) << c.choose;
    }
    DestroyWindow(owner);
}

// Our CD player stand-in ends quietly without a disc, without a CD drive and on a bad command line.
TEST(CdPlayer, EndsQuietlyWhenThereIsNothingToPlay) {
    char binary[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableA("VANTREL_CDPLAYER", binary, MAX_PATH), 0u) << "VANTREL_CDPLAYER not set";
    ASSERT_TRUE(wintest::fileExists(binary)) << binary;
    ASSERT_EQ(GetDriveTypeA("E:\\"), static_cast<UINT>(DRIVE_CDROM)) << "drive E: is not mapped as a CD drive";
    struct Case {
        const char* arguments;
        const char* folder;
        DWORD exitCode;
    } cases[] = {
        // The drive's folder reads as a data disc: no audio track.
        {"/play E:", "E:\\", 4},
        {"/play e:", nullptr, 4},
        {"/play C:", nullptr, 2},  // not a CD drive
        {"/play Q:", nullptr, 2},  // no such drive
        {"", nullptr, 1},
        {"/play", nullptr, 1},
        {"/play EE:", nullptr, 1},
        {"/stop E:", nullptr, 1},
        {"/play E: extra", nullptr, 1},
    };
    for (const Case& c : cases) {
        std::string line = std::string("\"") + binary + "\" " + c.arguments;
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back(0);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        ASSERT_TRUE(CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, c.folder, &startup,
                                   &process))
            << c.arguments;
        DWORD waited = WaitForSingleObject(process.hProcess, 30000);
        if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
        EXPECT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << c.arguments;
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        EXPECT_EQ(code, c.exitCode) << c.arguments;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

}  // namespace

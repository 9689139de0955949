// The driver probes and dialog 107: which libraries count as installed, what the list offers, and
// what OK and Cancel store.
#include "tests/support/WineTestUtil.h"

#include "desktop/DriverProbes.h"
#include "pages/DriverDialog.h"
#include "resources/SharedDialogIds.h"
#include "settings/DriverChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wintest::programFolder;

// A file with a driver library's name, beside the test program for the length of a test.
class PlantedLibrary {
public:
    // The content is plain text, so a probe that counts this file goes by its presence and name
    // rather than by loading it.
    explicit PlantedLibrary(const std::string& path) : path_(path) { wintest::writeFile(path_, "not a real library"); }
    // Removal in the destructor also covers a test that leaves early through a failed ASSERT; a
    // file left behind would count as an installed driver in the tests that follow.
    ~PlantedLibrary() { wintest::removeFile(path_); }

private:
    std::string path_;
};

// What the dialog showed, copied while its window still exists so that the checks can run after it
// has closed.
struct DialogView {
    bool found = false;
    std::string caption;
    std::string text;
    std::vector<std::string> entries;
    std::vector<LRESULT> data;
    // Starts at -2 because CB_GETCURSEL answers -1 (CB_ERR) when nothing is selected; -2 therefore
    // means the dialog was never read.
    LRESULT selected = -2;
};

// Runs the dialog; the first time it shows, records what it shows, selects `choose` (when >= 0)
// and presses `button`.
DialogView runDialog(int choose, int button, const KitString& help = KitString()) {
    DialogView view;
    DriverDialog dialog(help, nullptr, nullptr);
    // The second callback answers false until the dialog's window can be found, and true once it
    // has read the controls and posted the button press.
    wintest::runWithTimer([&] { dialog.run(); },
                          [&] {
                              // "#32770" is the system's window class for dialogs. The caption
                              // must match in full, so a changed caption leaves `found` false.
                              HWND window = FindWindowA("#32770", "Korva 3D Configuration");
                              if (!window) return false;
                              view.found = true;
                              // EXPECT rather than ASSERT: a failed ASSERT returns without a
                              // value, which does not compile in a callback that returns bool.
                              EXPECT_EQ(dialog.window, window);
                              char buffer[512] = {};
                              GetWindowTextA(window, buffer, sizeof buffer);
                              view.caption = buffer;
                              GetDlgItemTextA(window, IDC_DRIVER_TEXT, buffer, sizeof buffer);
                              view.text = buffer;
                              HWND list = GetDlgItem(window, IDC_DRIVER_LIST);
                              LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
                              for (LRESULT i = 0; i < count; ++i) {
                                  // CB_GETLBTEXT is given no buffer size, so each entry must fit
                                  // the 512 bytes of `buffer`, terminator included.
                                  SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buffer));
                                  view.entries.push_back(buffer);
                                  view.data.push_back(SendMessageA(list, CB_GETITEMDATA, i, 0));
                              }
                              // Read before CB_SETCURSEL below, so it holds the entry the dialog
                              // selected by itself and not the test's choice.
                              view.selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
                              // CB_SETCURSEL sends the dialog no CBN_SELCHANGE, so the new choice
                              // can reach useGL only if the dialog asks the list for its
                              // selection.
                              if (choose >= 0) SendMessageA(list, CB_SETCURSEL, choose, 0);
                              // Posted, not sent, so this callback finishes before the dialog
                              // handles the button and closes.
                              PostMessageA(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                                           reinterpret_cast<LPARAM>(GetDlgItem(window, button)));
                              return true;
                          });
    return view;
}

// useGL outlives a single test, so each test's value is put back afterwards. TearDown runs after a
// failed ASSERT too.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override { saved = useGL; }
    void TearDown() override { useGL = saved; }
    int saved = 1;
};

TEST(DriverProbes, NT40IsMajorFourMinorZeroOnTheNTPlatform) {
    struct Case {
        unsigned long major, minor, platform;
        bool nt40;
    } cases[] = {
        {4, 0, VER_PLATFORM_WIN32_NT, true},       {4, 0, VER_PLATFORM_WIN32_WINDOWS, false},
        {4, 10, VER_PLATFORM_WIN32_WINDOWS, false}, {5, 0, VER_PLATFORM_WIN32_NT, false},
        {4, 1, VER_PLATFORM_WIN32_NT, false},      {3, 51, VER_PLATFORM_WIN32_NT, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isNT40Version(c.major, c.minor, c.platform), c.nt40) << c.major << "." << c.minor;
    // Takes no version, so it concerns the system running the tests, which must not be NT 4.0.
    EXPECT_FALSE(isWindowsNT40());
}

TEST(DriverProbes, OnlyTheProgramFolderAndTheSystemFolderCount) {
    // A driver library already installed would make the zeros expected below meaningless, so the
    // test stops here if it finds one.
    ASSERT_EQ(hasVoodooDriver(), 0);
    ASSERT_EQ(hasDirectXDriver(), 0);
    ASSERT_EQ(hasReplacementDriver(), 0);

    // Libraries planted in the current folder and in a folder on PATH are not found.
    wintest::TempFolder current("vantrel-cwd");
    wintest::TempFolder onPath("vantrel-path");
    for (const char* name : {"3dfxvgl.dll", "vexogl.dll", "vexoglr9.dll"}) {
        current.file(name);
        onPath.file(name);
    }
    char oldFolder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, oldFolder);
    // An environment variable holds at most 32767 characters, plus the terminator. The old value
    // is kept whole because it is both extended and restored below.
    std::vector<char> oldPath(32768);
    GetEnvironmentVariableA("PATH", oldPath.data(), static_cast<DWORD>(oldPath.size()));
    ASSERT_TRUE(SetCurrentDirectoryA(current.path().c_str()));
    // The planted folder goes in front, so a search along PATH would meet its files first.
    SetEnvironmentVariableA("PATH", (onPath.path() + ";" + oldPath.data()).c_str());
    EXPECT_EQ(hasVoodooDriver(), 0);
    EXPECT_EQ(hasDirectXDriver(), 0);
    EXPECT_EQ(hasReplacementDriver(), 0);
    EXPECT_EQ(getDriverLibraryPath(2), "");
    EXPECT_EQ(getDriverLibraryPath(3), "");

    // Beside the program they are, by their full path.
    {
        PlantedLibrary voodoo(programFolder() + "3dfxvgl.dll");
        PlantedLibrary replacement(programFolder() + "vexoglr9.dll");
        EXPECT_EQ(hasVoodooDriver(), 1);
        // Only vexoglr9.dll is planted here, which must not pass for vexogl.dll.
        EXPECT_EQ(hasDirectXDriver(), 0);
        EXPECT_EQ(hasReplacementDriver(), 1);
        EXPECT_EQ(findDriverLibrary("3dfxvgl.dll").str(), programFolder() + "3dfxvgl.dll");
        EXPECT_EQ(getDriverLibraryPath(2).str(), programFolder() + "3dfxvgl.dll");
    }
    // Windows does not remove a folder that is a process's current one, so the test leaves it
    // before `current` goes out of scope.
    SetCurrentDirectoryA(oldFolder);
    SetEnvironmentVariableA("PATH", oldPath.data());
}

TEST(DriverProbes, TheSystemLibraryIsTheSystemFolders) {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    // 1 is the system library's own value; 0 and 7 belong to no driver and must lead to the same
    // path.
    for (int id : {1, 0, 7}) {
        KitString path = getDriverLibraryPath(id);
        EXPECT_EQ(toLower(path).str(), toLower(KitString(system)).str() + "\\opengl32.dll") << id;
    }
    // Wine's own library is in the system folder.
    EXPECT_FALSE(findDriverLibrary("opengl32.dll").isEmpty());
}

TEST_F(DriverTest, WithNoAlternativeTheDialogSaysTheSystemIsOptimal) {
    useGL = 1;
    DialogView view = runDialog(-1, IDOK);
    ASSERT_TRUE(view.found);
    EXPECT_EQ(view.caption, "Korva 3D Configuration");
    EXPECT_EQ(view.text, "Your system is already using the optimal version of OpenGL");
    EXPECT_EQ(view.entries, std::vector<std::string>{"System OpenGL"});
    EXPECT_EQ(view.data, std::vector<LRESULT>{1});
    EXPECT_EQ(view.selected, 0);
    EXPECT_EQ(useGL, 1);
}

TEST_F(DriverTest, AStoredChoiceThatIsNotInstalledSelectsTheFirstEntryAndOkStoresIt) {
    // 3 is the DirectX entry's value without its library, 7 a value no entry carries. Both fall
    // back to index 0, whose data is 1, so OK without a new choice overwrites the stored value
    // with 1.
    for (int stored : {3, 7}) {
        useGL = stored;
        DialogView view = runDialog(-1, IDOK);
        ASSERT_TRUE(view.found);
        EXPECT_EQ(view.selected, 0);
        EXPECT_EQ(useGL, 1) << stored;
    }
}

TEST_F(DriverTest, WithTheVoodooLibraryBesideTheProgramBothAreOffered) {
    PlantedLibrary voodoo(programFolder() + "3dfxvgl.dll");
    // `selected` and `choose` are list positions, -1 meaning leave the selection alone; `stored`
    // and `after` are useGL values. Choosing position 1 with OK thus gives 2, the data of that
    // entry.
    struct Case {
        int stored, selected, choose, button, after;
    } cases[] = {
        {2, 1, -1, IDOK, 2},     // the current choice is selected
        {1, 0, 1, IDOK, 2},      // choosing Voodoo stores 2
        {2, 1, 0, IDOK, 1},      // back to the system library
        {1, 0, 1, IDCANCEL, 1},  // Cancel keeps useGL
        {3, 0, 1, IDCANCEL, 3},  // even a value the list lacks
    };
    for (const Case& c : cases) {
        useGL = c.stored;
        DialogView view = runDialog(c.choose, c.button);
        ASSERT_TRUE(view.found);
        EXPECT_EQ(view.entries, (std::vector<std::string>{"System OpenGL", "Voodoo OpenGL"}));
        EXPECT_EQ(view.data, (std::vector<LRESULT>{1, 2}));
        // rfind from position 0 can match only at the start, so this tests the prefix and leaves
        // the rest of the text free.
        EXPECT_EQ(view.text.rfind("If more than one way", 0), 0u) << view.text;
        EXPECT_EQ(view.selected, c.selected) << c.stored;
        EXPECT_EQ(useGL, c.after) << c.stored << " " << c.button;
    }
}

TEST_F(DriverTest, TheDirectXLibraryIsOfferedAsTheThirdEntry) {
    PlantedLibrary voodoo(programFolder() + "3dfxvgl.dll");
    PlantedLibrary directX(programFolder() + "vexogl.dll");
    // Value 3 sits at position 2, so OK must store the entry's data: storing the position would
    // leave useGL at 2.
    useGL = 3;
    DialogView view = runDialog(-1, IDOK);
    EXPECT_EQ(view.entries, (std::vector<std::string>{"System OpenGL", "Voodoo OpenGL", "OpenGL via DirectX"}));
    EXPECT_EQ(view.data, (std::vector<LRESULT>{1, 2, 3}));
    EXPECT_EQ(view.selected, 2);
    EXPECT_EQ(useGL, 3);
}

}  // namespace

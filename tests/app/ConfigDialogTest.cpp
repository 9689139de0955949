// The configuration dialog end to end: Vantrel.scr started in configuration mode, its dialog found
// by caption and worked with window messages as a user's clicks would, the registry read back with
// the registry API, and a screenshot of every page saved for a look at its layout.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "SaverFixture.h"
#include "tests/fetch/FetchTestUtil.h"

using namespace apptest;

namespace {

const char* const kCaption = "Vantrel v2.20 Configuration - DEMO";
const char* const kDriverCaption = "Korva 3D Configuration";
constexpr int kTabs = 1045;

// Memory inside another process, for messages whose parameter points at memory (the system does
// not carry those across processes).
class RemoteMemory {
public:
    RemoteMemory(DWORD processId, std::size_t size) {
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
        if (process_) address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteMemory() {
        if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        if (process_) CloseHandle(process_);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    void* address() const { return address_; }
    char* at(std::size_t offset) const { return static_cast<char*>(address_) + offset; }
    bool write(std::size_t offset, const void* data, std::size_t size) {
        SIZE_T done = 0;
        return address_ && WriteProcessMemory(process_, at(offset), data, size, &done) && done == size;
    }
    bool read(std::size_t offset, void* data, std::size_t size) {
        SIZE_T done = 0;
        return address_ && ReadProcessMemory(process_, at(offset), data, size, &done) && done == size;
    }

private:
    HANDLE process_ = nullptr;
    void* address_ = nullptr;
};

DWORD processOf(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    return id;
}

std::string text(HWND window) {
    char buffer[512] = {};
    SendMessageA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The current folder of another process, read from its process parameters (the layout of the 64-bit
// process environment block); empty when it cannot be read.
std::string currentFolderOf(HANDLE process) {
    using QueryProcess = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<QueryProcess>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    struct BasicInformation {
        LONG_PTR exitStatus;
        void* environmentBlock;
        ULONG_PTR affinity;
        LONG_PTR priority;
        ULONG_PTR processId;
        ULONG_PTR parentId;
    } basic = {};
    if (!query || query(process, 0 /* basic information */, &basic, sizeof basic, nullptr) != 0) return std::string();
    auto readAt = [process](const void* address, void* into, std::size_t size) {
        SIZE_T done = 0;
        return ReadProcessMemory(process, address, into, size, &done) && done == size;
    };
    const char* parameters = nullptr;
    if (!readAt(static_cast<const char*>(basic.environmentBlock) + 0x20, &parameters, sizeof parameters)) return {};
    struct {
        USHORT length;
        USHORT capacity;
        ULONG padding;
        const wchar_t* buffer;
    } folder = {};
    if (!readAt(parameters + 0x38, &folder, sizeof folder)) return {};
    std::wstring wide(folder.length / sizeof(wchar_t), L'\0');
    if (!wide.empty() && !readAt(folder.buffer, &wide[0], folder.length)) return {};
    std::string narrow;
    for (wchar_t c : wide) narrow += static_cast<char>(c < 128 ? c : '?');
    return narrow;
}

// A visible top-level dialog of the process with this caption; waits up to ms.
HWND waitForDialog(DWORD processId, const char* caption, int ms) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    for (;;) {
        HWND found = nullptr;
        while ((found = FindWindowExA(nullptr, found, "#32770", caption)) != nullptr)
            if (processOf(found) == processId && IsWindowVisible(found)) return found;
        if (GetTickCount64() >= end) return nullptr;
        pumpFor(50);
    }
}

// Waits until the window's text is the expected one; returns the last text seen.
std::string waitForText(HWND window, const std::string& expected, int ms = 10000) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    std::string seen = text(window);
    while (seen != expected && GetTickCount64() < end) {
        pumpFor(50);
        seen = text(window);
    }
    return seen;
}

// ---- the registry ----

// Every value of a key as "sz:text" or "dword:n" (anything else: its type number); empty when the
// key is missing.
std::map<std::string, std::string> readKey(const std::string& path) {
    std::map<std::string, std::string> values;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    for (DWORD i = 0;; ++i) {
        char name[256] = {};
        DWORD nameSize = sizeof name;
        unsigned char data[1024] = {};
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        if (type == REG_SZ) {
            const std::string body(reinterpret_cast<const char*>(data), dataSize);
            // Stored with its terminating NUL counted.
            values[name] = (dataSize > 0 && body.back() == '\0' ? "sz:" : "sz-unterminated:") +
                           std::string(body.c_str());
        } else if (type == REG_DWORD && dataSize == 4) {
            DWORD number = 0;
            memcpy(&number, data, 4);
            values[name] = "dword:" + std::to_string(number);
        } else {
            values[name] = "type " + std::to_string(type);
        }
    }
    RegCloseKey(key);
    return values;
}

const char* const kSaverKey = "Software\\Korvane\\Saver";
const char* const kDisplayKey = "Software\\Korvane\\Saver\\Display";
const char* const kGameKey = "Software\\Korvane\\ZibwingDemo";

void setRegistryString(const char* path, const char* name, const std::string& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

std::string sz(const std::string& value) { return "sz:" + value; }
std::string dword(unsigned value) { return "dword:" + std::to_string(value); }

// ---- the pages' controls ----

struct ControlSpec {
    int id;
    const char* windowClass;
    const char* text;  // null: not compared here
    DWORD styleMask;
    DWORD style;
};

constexpr DWORD kButtonType = 0x0F;
constexpr DWORD kComboType = 0x03;

const std::vector<ControlSpec> kScenesControls = {
    {-1, "Static", "Scene to display:", 0, 0},
    {1009, "Static", "isles", SS_SUNKEN, SS_SUNKEN},
    {1004, "Button", "Browse", kButtonType, BS_PUSHBUTTON},
    {1016, "Button", " Switch to next scene after this           number of minutes -", kButtonType | BS_MULTILINE,
     BS_AUTOCHECKBOX | BS_MULTILINE},
    {1019, "Edit", "1", ES_READONLY, ES_READONLY},
    {1020, "msctls_updown32", nullptr, UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_WRAP,
     UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_WRAP},
    {1046, "Button", "Check Korvane for new 3D scenes...", kButtonType, BS_PUSHBUTTON},
};
const std::vector<ControlSpec> kDisplayControls = {
    {1007, "Button", "Use current size and color depth", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON | WS_GROUP},
    {1008, "Button", "Switch to mode ", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON},
    // 800 x 600 at the stored 24 bits is no listed mode: the first one is shown.
    {1006, "ComboBox", "640 x 480   16bit", kComboType | CBS_SORT, CBS_DROPDOWNLIST},
    {1022, "Button", "3D Configuration - System OpenGL", kButtonType, BS_PUSHBUTTON},
};
const std::vector<ControlSpec> kSoundsControls = {
    {1014, "Button", "No sounds", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON | WS_GROUP},
    {1013, "Button", "Play wave file", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON},
    {1015, "Button", "Launch helper to play file [mp3, midi]", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON},
    {1017, "Button", "Play Audio CD", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON},
    {1018, "ComboBox", nullptr, kComboType | CBS_SORT, CBS_DROPDOWNLIST | CBS_SORT},
    {1011, "Static", "", SS_SUNKEN, SS_SUNKEN},
    {1005, "Button", "Browse", kButtonType, BS_PUSHBUTTON},
};
const std::vector<ControlSpec> kControlsControls = {
    {1100, "Button", "Keyboard", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON | WS_GROUP},
    {1102, "Button", "Mouse", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON},
    {1101, "Button", "Joystick", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON},
    {1103, "Button", "swap UP and DOWN", kButtonType, BS_AUTOCHECKBOX},
    {-1, "Static", "Screen shots will end up in this folder:", 0, 0},
    {1104, "Static", nullptr, SS_SUNKEN, SS_SUNKEN},
    {1105, "Button", "Browse...", kButtonType, BS_PUSHBUTTON},
};

std::vector<HWND> children(HWND parent) {
    std::vector<HWND> found;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) found.push_back(child);
    return found;
}

bool inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

bool overlap(const RECT& a, const RECT& b) {
    RECT both;
    return IntersectRect(&both, &a, &b) != FALSE;
}

std::string describe(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

std::string outputFolder() { return APP_TEST_OUTPUT_DIR; }

class ConfigDialogTest : public SaverTest {
protected:
    void SetUp() override {
        SaverTest::SetUp();
        setup_.scene = "C:\\worlds\\isles.tnt";
        setup_.switchMode = 0;
        setup_.autoSwitch = 0;
        RegDeleteTreeA(HKEY_CURRENT_USER, kGameKey);
    }

    // Starts the program with the arguments and waits for its dialog (null with a failure when
    // none appears).
    HWND startDialog(Process& process, const std::string& arguments) {
        if (!startSaver(process, arguments)) {
            ADD_FAILURE() << "the saver did not start";
            return nullptr;
        }
        HWND dialog = waitForDialog(process.id(), kCaption, kWindowWaitMs);
        if (!dialog) ADD_FAILURE() << "no dialog captioned \"" << kCaption << "\" appeared";
        return dialog;
    }

    // Selects the tab with a click on it, as a user would: the tab control tells the dialog, which
    // shows the tab's page. (The tab control's notice itself cannot be sent from another process.)
    // Returns the page then shown.
    HWND selectTab(HWND dialog, int index) {
        HWND tabs = GetDlgItem(dialog, kTabs);
        RemoteMemory memory(processOf(dialog), sizeof(RECT));
        RECT item = {};
        EXPECT_TRUE(SendMessageA(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(memory.address())));
        memory.read(0, &item, sizeof item);
        const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        HWND before = shownPage(dialog);
        PostMessageA(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(tabs, WM_LBUTTONUP, 0, at);
        for (int i = 0; i < 200; ++i) {
            pumpFor(20);
            const std::vector<HWND> pages = pagesOf(dialog);
            if (pages.size() == 1 && pages.front() != before && SendMessageA(tabs, TCM_GETCURSEL, 0, 0) == index)
                return shownPage(dialog);
        }
        ADD_FAILURE() << "tab " << index << " shows no new page";
        return shownPage(dialog);
    }

    // The page windows of the dialog (one while no tab is switching).
    static std::vector<HWND> pagesOf(HWND dialog) {
        std::vector<HWND> pages;
        for (HWND child : children(dialog))
            if (windowClass(child) == "#32770") pages.push_back(child);
        return pages;
    }
    // The one page window of the dialog.
    static HWND shownPage(HWND dialog) {
        const std::vector<HWND> pages = pagesOf(dialog);
        EXPECT_EQ(pages.size(), 1u) << "one page window at a time";
        return pages.empty() ? nullptr : pages.front();
    }

    std::string tabText(HWND dialog, int index) {
        RemoteMemory memory(processOf(dialog), sizeof(TCITEMA) + 64);
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = memory.at(sizeof(TCITEMA));
        item.cchTextMax = 64;
        memory.write(0, &item, sizeof item);
        if (!SendMessageA(GetDlgItem(dialog, kTabs), TCM_GETITEMA, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(memory.address())))
            return "(none)";
        char buffer[64] = {};
        memory.read(sizeof(TCITEMA), buffer, sizeof buffer - 1);
        return buffer;
    }

    // The tab control's display area in screen coordinates.
    RECT displayArea(HWND dialog) {
        HWND tabs = GetDlgItem(dialog, kTabs);
        RECT area = {};
        GetWindowRect(tabs, &area);
        RemoteMemory memory(processOf(dialog), sizeof area);
        memory.write(0, &area, sizeof area);
        SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(memory.address()));
        memory.read(0, &area, sizeof area);
        return area;
    }

    // Clicks a control that does its work at once; press() for one that opens a window of its own.
    static void click(HWND page, int id) { SendMessageA(GetDlgItem(page, id), BM_CLICK, 0, 0); }
    static void press(HWND window, int id) { PostMessageA(GetDlgItem(window, id), BM_CLICK, 0, 0); }
    static bool checked(HWND page, int id) { return SendMessageA(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    static bool enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

    // OK or Cancel, then the program ends with 0.
    void close(Process& process, HWND dialog, int button) {
        press(dialog, button);
        EXPECT_EQ(0u, process.waitExit(kExitWaitMs)) << "the dialog did not end the program";
    }

    // Every listed control with its class, text and style; the page's controls inside the tab's
    // display area and clear of each other.
    void expectControls(HWND dialog, HWND page, const std::vector<ControlSpec>& specs, const char* name) {
        SCOPED_TRACE(name);
        std::vector<HWND> statics;
        for (HWND child : children(page))
            if (GetDlgCtrlID(child) == 0xFFFF || GetDlgCtrlID(child) == -1) statics.push_back(child);
        for (const ControlSpec& spec : specs) {
            HWND control = nullptr;
            if (spec.id == -1) {
                for (HWND s : statics)
                    if (text(s) == spec.text) control = s;
            } else {
                control = GetDlgItem(page, spec.id);
            }
            ASSERT_NE(control, nullptr) << "control " << spec.id << " " << (spec.text ? spec.text : "");
            EXPECT_EQ(lower(windowClass(control)), lower(spec.windowClass)) << spec.id;
            if (spec.text) {
                EXPECT_EQ(text(control), spec.text) << spec.id;
            }
            EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE)) & spec.styleMask, spec.style) << spec.id;
            EXPECT_TRUE(IsWindowVisible(control)) << spec.id;
        }
        const RECT area = displayArea(dialog);
        const std::vector<HWND> controls = children(page);
        // A spin control sits on its buddy's edge, as the system places it.
        auto attached = [](HWND a, HWND b) {
            return (lower(windowClass(a)) == "msctls_updown32" && reinterpret_cast<HWND>(SendMessageA(a, UDM_GETBUDDY, 0, 0)) == b) ||
                   (lower(windowClass(b)) == "msctls_updown32" && reinterpret_cast<HWND>(SendMessageA(b, UDM_GETBUDDY, 0, 0)) == a);
        };
        for (std::size_t i = 0; i < controls.size(); ++i) {
            RECT a = {};
            GetWindowRect(controls[i], &a);
            EXPECT_TRUE(inside(a, area)) << GetDlgCtrlID(controls[i]) << " at " << describe(a) << " outside the page area "
                                         << describe(area);
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                RECT b = {};
                GetWindowRect(controls[j], &b);
                if (attached(controls[i], controls[j])) continue;
                EXPECT_FALSE(overlap(a, b)) << GetDlgCtrlID(controls[i]) << " " << describe(a) << " overlaps "
                                            << GetDlgCtrlID(controls[j]) << " " << describe(b);
            }
        }
        Picture picture;
        ASSERT_TRUE(captureWindow(dialog, picture));
        makeFolders(outputFolder());
        EXPECT_TRUE(writePng(outputFolder() + "config-" + name + ".png", picture));
    }
};

TEST_F(ConfigDialogTest, ShowsItsTabsPagesAndControlsLaidOut) {
    Process saver;
    HWND dialog = startDialog(saver, "/c");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(windowTitle(dialog), kCaption);
    HWND tabs = GetDlgItem(dialog, kTabs);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(lower(windowClass(tabs)), "systabcontrol32");
    ASSERT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 4);
    const char* const names[] = {"Scenes", "Display", "Sounds", "Controls"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tabText(dialog, i), names[i]);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
    const struct {
        int id;
        const char* text;
    } buttons[] = {{1024, "About..."}, {IDOK, "OK"}, {IDCANCEL, "Cancel"}, {9, "Help"}};
    RECT tabRect = {};
    GetWindowRect(tabs, &tabRect);
    for (const auto& b : buttons) {
        HWND button = GetDlgItem(dialog, b.id);
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(text(button), b.text);
        RECT r = {};
        GetWindowRect(button, &r);
        EXPECT_FALSE(overlap(r, tabRect)) << b.text;
    }
    EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, IDOK), GWL_STYLE) & kButtonType, BS_DEFPUSHBUTTON);
    // The dialog's small icon is the program's icon 140. (Another process cannot ask a window for
    // its icon under Wine, so the program's resource is checked.)
    HMODULE module = LoadLibraryExA(program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HANDLE icon = LoadImageA(module, MAKEINTRESOURCEA(140), IMAGE_ICON, 16, 16, 0);
    EXPECT_NE(icon, nullptr) << "no icon 140 with a small image";
    if (icon) DestroyIcon(static_cast<HICON>(icon));
    FreeLibrary(module);

    // The Scenes page is shown first; each tab then shows its own page.
    expectControls(dialog, shownPage(dialog), kScenesControls, "scenes");
    expectControls(dialog, selectTab(dialog, 1), kDisplayControls, "display");
    expectControls(dialog, selectTab(dialog, 2), kSoundsControls, "sounds");
    HWND controls = selectTab(dialog, 3);
    expectControls(dialog, controls, kControlsControls, "controls");
    // The screen saver steers by keyboard only.
    EXPECT_TRUE(enabled(controls, 1100));
    EXPECT_FALSE(enabled(controls, 1102));
    EXPECT_FALSE(enabled(controls, 1101));
    EXPECT_EQ(lower(text(GetDlgItem(controls, 1104))), lower(shots().substr(0, shots().size() - 1)));

    // About... opens the menu with the home-page entry; Escape dismisses it.
    press(dialog, 1024);
    HWND menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        pumpFor(50);
        HWND candidate = FindWindowA("#32768", nullptr);
        if (candidate && IsWindowVisible(candidate) && processOf(candidate) == saver.id()) menu = candidate;
    }
    ASSERT_NE(menu, nullptr) << "no menu under About...";
    PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    for (int i = 0; i < 100 && IsWindowVisible(menu); ++i) pumpFor(50);
    EXPECT_FALSE(IsWindowVisible(menu));

    close(saver, dialog, IDCANCEL);
}

// No argument: no owner. "/c": the foreground window. "/c N" and "/c:N": window N (0: none).
TEST_F(ConfigDialogTest, OwnerComesFromTheCommandLine) {
    HWND mine = CreateWindowExA(0, "STATIC", "settings of the system", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(mine, nullptr);
    const std::string handle = std::to_string(reinterpret_cast<std::uintptr_t>(mine));
    SetForegroundWindow(mine);
    pumpFor(200);
    const HWND foreground = GetForegroundWindow();
    EXPECT_EQ(foreground, mine) << "the test's window is not in the foreground: \"/c\" cannot be told from no argument";
    struct Case {
        std::string arguments;
        HWND owner;
    } cases[] = {
        {"", nullptr},
        {"/c " + handle, mine},
        {"/c:" + handle, mine},
        {"-C   " + handle, mine},
        {"-C:0", nullptr},
        {"/c", foreground},
    };
    for (const Case& c : cases) {
        Process saver;
        HWND dialog = startDialog(saver, c.arguments);
        ASSERT_NE(dialog, nullptr) << c.arguments;
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), c.owner) << "\"" << c.arguments << "\"";
        close(saver, dialog, IDCANCEL);
    }
    DestroyWindow(mine);
}

// The same edits on every page, then Cancel or OK.
TEST_F(ConfigDialogTest, OkSavesExactlyTheRecordAndCancelSavesNothing) {
    for (int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
        Process saver;
        HWND dialog = startDialog(saver, "/c");
        ASSERT_NE(dialog, nullptr);
        const auto saverBefore = readKey(kSaverKey);
        const auto displayBefore = readKey(kDisplayKey);

        HWND scenes = shownPage(dialog);
        click(scenes, 1016);
        SendMessageA(GetDlgItem(scenes, 1019), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("42"));

        HWND display = selectTab(dialog, 1);
        EXPECT_TRUE(checked(display, 1007));
        EXPECT_FALSE(enabled(display, 1006));
        click(display, 1008);
        EXPECT_FALSE(checked(display, 1007));
        EXPECT_TRUE(enabled(display, 1006));
        SendMessageA(GetDlgItem(display, 1006), CB_SETCURSEL, 4, 0);

        HWND sounds = selectTab(dialog, 2);
        EXPECT_FALSE(enabled(sounds, 1005));
        click(sounds, 1015);
        EXPECT_TRUE(enabled(sounds, 1005));
        EXPECT_TRUE(enabled(sounds, 1011));

        // Back on the Display page the chosen mode is still chosen.
        display = selectTab(dialog, 1);
        EXPECT_TRUE(checked(display, 1008));
        EXPECT_EQ(SendMessageA(GetDlgItem(display, 1006), CB_GETCURSEL, 0, 0), 4);
        EXPECT_EQ(text(GetDlgItem(display, 1006)), "800 x 600   32bit");

        HWND controls = selectTab(dialog, 3);
        click(controls, 1103);

        close(saver, dialog, button);
        if (button == IDCANCEL) {
            EXPECT_EQ(readKey(kSaverKey), saverBefore);
            EXPECT_EQ(readKey(kDisplayKey), displayBefore);
        } else {
            const std::map<std::string, std::string> saverKey = {
                {"scene", sz("C:\\worlds\\isles.tnt")},
                {"waveFile", sz("")},
                {"help", sz("")},
                {"cdrom", sz("")},
                {"switch", dword(1)},
                {"playWave", dword(2)},
                {"autoSwitchScenes", dword(1)},
                {"switchScenesMinutes", dword(42)},
            };
            const std::map<std::string, std::string> displayKey = {
                {"fullScreen", dword(0)}, {"bitsPerPixel", dword(32)}, {"width", dword(800)}, {"height", dword(600)},
                {"useGL", dword(1)},      {"snapshotDir", sz(shots())}, {"flipY", dword(1)},
            };
            EXPECT_EQ(readKey(kSaverKey), saverKey);
            EXPECT_EQ(readKey(kDisplayKey), displayKey);
        }
        EXPECT_TRUE(readKey(kGameKey).empty()) << "the game's key is never written";
    }
}

// Stored values the pages cannot show as they are, the spin control's range, and the sound
// choices' rules.
TEST_F(ConfigDialogTest, PagesShowAndStoreOddStoredValues) {
    setup_.switchMode = 1;
    setup_.width = 1280;
    setup_.height = 1024;
    setup_.bitsPerPixel = 16;
    setup_.switchMinutes = 0;
    setup_.playWave = 2;
    setup_.waveFile = "C:\\music\\song.mp3";
    writeSettings(setup_);
    setRegistryString(kSaverKey, "cdrom", "E:");
    Process saver;
    ASSERT_TRUE(saver.start("\"" + program() + "\" /c", work()));
    HWND dialog = waitForDialog(saver.id(), kCaption, kWindowWaitMs);
    ASSERT_NE(dialog, nullptr);

    // Minutes: a stored 0 shows as 0; the spin control offers 1 to 100 and wraps at both ends.
    HWND scenes = shownPage(dialog);
    HWND minutes = GetDlgItem(scenes, 1019);
    EXPECT_EQ(text(minutes), "0");
    const LRESULT range = SendMessageA(GetDlgItem(scenes, 1020), UDM_GETRANGE, 0, 0);
    EXPECT_EQ(LOWORD(range), 100);  // maximum
    EXPECT_EQ(HIWORD(range), 1);    // minimum
    SendMessageA(minutes, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("100"));
    PostMessageA(minutes, WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(waitForText(minutes, "1"), "1");
    PostMessageA(minutes, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(waitForText(minutes, "100"), "100");

    // 1280 x 1024 x 16 shows as the first mode.
    HWND display = selectTab(dialog, 1);
    EXPECT_TRUE(checked(display, 1008));
    EXPECT_EQ(SendMessageA(GetDlgItem(display, 1006), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(text(GetDlgItem(display, 1006)), "640 x 480   16bit");
    EXPECT_EQ(SendMessageA(GetDlgItem(display, 1006), CB_GETCOUNT, 0, 0), 6);

    // The helper plays the MP3; "Play wave file" drops it; the CD has no drive to offer here.
    HWND sounds = selectTab(dialog, 2);
    EXPECT_TRUE(checked(sounds, 1015));
    EXPECT_EQ(text(GetDlgItem(sounds, 1011)), "song.mp3");
    EXPECT_TRUE(enabled(sounds, 1011));
    EXPECT_FALSE(enabled(sounds, 1018));
    click(sounds, 1013);
    EXPECT_EQ(text(GetDlgItem(sounds, 1011)), "");
    EXPECT_TRUE(enabled(sounds, 1005));
    click(sounds, 1017);
    EXPECT_EQ(SendMessageA(GetDlgItem(sounds, 1018), CB_GETCOUNT, 0, 0), 0);
    EXPECT_TRUE(enabled(sounds, 1018));
    EXPECT_FALSE(enabled(sounds, 1005));
    EXPECT_FALSE(enabled(sounds, 1011));

    close(saver, dialog, IDOK);
    const auto saverKey = readKey(kSaverKey);
    const auto displayKey = readKey(kDisplayKey);
    EXPECT_EQ(saverKey.at("switchScenesMinutes"), dword(100));
    EXPECT_EQ(saverKey.at("waveFile"), sz(""));
    EXPECT_EQ(saverKey.at("playWave"), dword(3));
    EXPECT_EQ(saverKey.at("cdrom"), sz("E:")) << "no drive chosen: the stored one stays";
    EXPECT_EQ(displayKey.at("width"), dword(640));
    EXPECT_EQ(displayKey.at("height"), dword(480));
    EXPECT_EQ(displayKey.at("bitsPerPixel"), dword(16));
}

TEST_F(ConfigDialogTest, DriverChoiceRenamesTheDriverButtonAndOkSavesIt) {
    // The Voodoo library counts as installed beside the program.
    ASSERT_TRUE(writeWholeFile(work() + "3dfxvgl.dll", std::string("not a real library")));
    Process saver;
    HWND dialog = startDialog(saver, "/c");
    ASSERT_NE(dialog, nullptr);
    HWND display = selectTab(dialog, 1);
    HWND button = GetDlgItem(display, 1022);
    EXPECT_EQ(text(button), "3D Configuration - System OpenGL");

    press(display, 1022);
    HWND driver = waitForDialog(saver.id(), kDriverCaption, kWindowWaitMs);
    ASSERT_NE(driver, nullptr);
    HWND list = GetDlgItem(driver, 1029);
    ASSERT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 2);
    SendMessageA(list, CB_SETCURSEL, 1, 0);
    press(driver, IDOK);
    EXPECT_EQ(waitForText(button, "3D Configuration - Voodoo OpenGL"), "3D Configuration - Voodoo OpenGL");

    close(saver, dialog, IDOK);
    EXPECT_EQ(readKey(kDisplayKey).at("useGL"), dword(2));
}

// The Controls page lists the snapshot folder and leaves the program's current folder where it was.
// Browse on the Scenes page then opens the open-file dialog (the system refuses a record of the
// wrong size) and takes the scene chosen there.
TEST_F(ConfigDialogTest, ControlsPageKeepsTheCurrentFolderAndBrowseChoosesAScene) {
    setup_.scene = "";
    ASSERT_TRUE(copyFile(binFolder() + "isles.tnt", work() + "picked.tnt"));
    Process saver;
    HWND dialog = startDialog(saver, "/c");
    ASSERT_NE(dialog, nullptr);
    const std::string started = currentFolderOf(saver.handle());
    EXPECT_EQ(lower(started), lower(work())) << "the program's current folder cannot be read";
    HWND controls = selectTab(dialog, 3);
    EXPECT_EQ(lower(text(GetDlgItem(controls, 1104))), lower(shots().substr(0, shots().size() - 1)));
    EXPECT_EQ(currentFolderOf(saver.handle()), started);

    HWND scenes = selectTab(dialog, 0);
    EXPECT_EQ(text(GetDlgItem(scenes, 1009)), "");
    press(scenes, 1004);
    HWND chooser = waitForDialog(saver.id(), "Choose your World...", kWindowWaitMs);
    ASSERT_NE(chooser, nullptr) << "no open-file dialog";
    HWND name = GetDlgItem(chooser, 0x480);  // the file name field
    if (!name) name = GetDlgItem(chooser, 0x47C);
    ASSERT_NE(name, nullptr);
    const std::string picked = work() + "picked.tnt";
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(picked.c_str()));
    press(chooser, IDOK);
    EXPECT_EQ(waitForText(GetDlgItem(scenes, 1009), "picked"), "picked");

    close(saver, dialog, IDOK);
    EXPECT_EQ(lower(readKey(kSaverKey).at("scene")), lower(sz(picked)));
}

// The items of a list box in another process (the system carries the text of LB_GETTEXT across, in
// the wide form that every list box answers in).
std::vector<std::string> listItems(HWND list) {
    std::vector<std::string> items;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0) break;
        std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&wide[0]));
        std::string item;
        for (std::size_t c = 0; c < static_cast<std::size_t>(length); ++c)
            item += static_cast<char>(wide[c] < 128 ? wide[c] : '?');
        items.push_back(item);
    }
    return items;
}

// Waits until the list box holds the expected items; returns the last items seen.
std::vector<std::string> waitForItems(HWND list, const std::vector<std::string>& expected, int ms = 20000) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    std::vector<std::string> seen = listItems(list);
    while (seen != expected && GetTickCount64() < end) {
        pumpFor(50);
        seen = listItems(list);
    }
    return seen;
}

// The client area of a window's picture. Without a window manager on the display the frame of a
// dialog is not drawn, and the strip of its caption shows whatever lies behind it.
Picture clientPart(HWND window, const Picture& picture) {
    RECT frame = {};
    RECT client = {};
    POINT origin = {0, 0};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    ClientToScreen(window, &origin);
    const int left = std::max(0, static_cast<int>(origin.x - frame.left));
    const int top = std::max(0, static_cast<int>(origin.y - frame.top));
    Picture part;
    part.width = std::min(static_cast<int>(client.right), picture.width - left);
    part.height = std::min(static_cast<int>(client.bottom), picture.height - top);
    if (part.width <= 0 || part.height <= 0) return picture;
    for (int y = 0; y < part.height; ++y) {
        const auto row = picture.rgb.begin() + (static_cast<std::ptrdiff_t>(top + y) * picture.width + left) * 3;
        part.rgb.insert(part.rgb.end(), row, row + part.width * 3);
    }
    return part;
}

// The Scenes page's button asks the update server (a scripted server of the test) for new scenes:
// the dialog offers what the server lists minus the installed scenes, "Get Scene!" downloads and
// unpacks the chosen one into the scenes' folder and the list shrinks; the saver then shows the new
// scene from that folder.
TEST_F(ConfigDialogTest, NewScenesButtonOffersAndFetchesScenesTheSaverThenShows) {
    fetchtest::ScriptedServer server;
    ASSERT_TRUE(server.available()) << "run under script_server.py";
    const std::string scenes = work() + "scenes\\";
    makeFolders(scenes);
    ASSERT_TRUE(copyFile(binFolder() + "isles.tnt", scenes + "isles.tnt"));
    const std::string desert = readWholeFile(binFolder() + "mesa.tnt");
    ASSERT_FALSE(desert.empty());
    const std::string packed = fetchtest::gzipBytes(desert);
    const std::string offered = "Korvane new scenes\r\nisles.tnt\t\tThe islands\r\nDesert.tnt.gz\t\tThe red desert\r\n"
                                "Forest.tnt\t\tPine ridge\r\n";
    const auto ok = [](const std::string& body) {
        return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    server.script({{"/updates/saver2/KorvaList.txt", {ok(offered)}}, {"/updates/saver2/Desert.tnt.gz", {ok(packed)}}});
    server.takeRequests();
    setup_.scene = scenes + "isles.tnt";
    setup_.updateServer = server.address();

    Process saver;
    HWND dialog = startDialog(saver, "/c");
    ASSERT_NE(dialog, nullptr);
    press(shownPage(dialog), 1046);
    HWND newScenes = waitForDialog(saver.id(), "New 3D Content from 127.0.0.1...!", kWindowWaitMs);
    ASSERT_NE(newScenes, nullptr) << "button 1046 opened no new-scenes dialog";
    HWND list = GetDlgItem(newScenes, 1040);
    EXPECT_EQ(waitForItems(list, {"Desert\t\tThe red desert", "Forest\t\tPine ridge"}),
              (std::vector<std::string>{"Desert\t\tThe red desert", "Forest\t\tPine ridge"}));
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
    Picture picture;
    ASSERT_TRUE(captureWindow(newScenes, picture));
    makeFolders(outputFolder());
    EXPECT_TRUE(writePng(outputFolder() + "new-scenes.png", clientPart(newScenes, picture)));

    press(newScenes, 1043);  // Get Scene! on the first line
    EXPECT_EQ(waitForItems(list, {"Forest\t\tPine ridge"}), std::vector<std::string>{"Forest\t\tPine ridge"});
    std::vector<std::string> targets;
    for (const fetchtest::Request& r : server.takeRequests()) targets.push_back(r.bytes.substr(0, r.bytes.find("\r\n")));
    EXPECT_EQ(targets, (std::vector<std::string>{"GET /updates/saver2/KorvaList.txt HTTP/1.0",
                                                 "GET /updates/saver2/Desert.tnt.gz HTTP/1.0"}));
    EXPECT_EQ(fetchtest::filesIn(scenes), (std::set<std::string>{"isles.tnt", "Desert.tnt"}));
    const std::string fetched = readWholeFile(scenes + "Desert.tnt");
    EXPECT_TRUE(fetched == desert) << fetched.size() << " bytes fetched, " << desert.size() << " served";

    press(newScenes, IDOK);  // Close
    for (int i = 0; i < 200 && IsWindow(newScenes); ++i) pumpFor(20);
    EXPECT_FALSE(IsWindow(newScenes));
    close(saver, dialog, IDCANCEL);

    // The saver finds the new scene beside the installed one and shows it: the red desert.
    setup_.scene = scenes + "Desert.tnt";
    Process shown;
    HWND window = startSaverWindow(shown);
    ASSERT_NE(window, nullptr);
    pumpFor(3000);
    const Picture frame = snapshot(window, shots(), "desert.jpg");
    expectShowsAWorld(frame, "the fetched world");
    EXPECT_LT(coolShare(frame), 0.05) << "the saver does not show the fetched desert world";
    expectEscapeEnds(shown, window);
}

}  // namespace

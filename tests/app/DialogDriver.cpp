/*
 * Inspects and operates windows of another process through window messages, memory allocated
 * inside that process, and the registry. Where a message takes a pointer the system does not carry
 * across, as the tab control's do, a structure is written through RemoteMemory, the message is
 * sent with the remote address and the answer is read back. Buttons that open a window are pressed
 * with a posted message, and the caller then polls with pumpFor until the window or text appears
 * or the time runs out. Failed gtest checks are recorded here directly, and a fatal one leaves
 * just the function it stands in.
 */
#include "DialogDriver.h"

#include <commctrl.h>

#include <cctype>
#include <cstring>

#include "AppTestUtil.h"

namespace apptest {

// Throws nothing on failure: address_ stays null, and write and read then return false. The three
// rights are the ones that allocating, reading and writing in another process require.
RemoteMemory::RemoteMemory(DWORD processId, std::size_t size) {
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process_) address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

RemoteMemory::~RemoteMemory() {
    // MEM_RELEASE requires a size of 0 and frees the whole reservation. It needs the process
    // handle, so the handle is closed afterwards.
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
}

bool RemoteMemory::write(std::size_t offset, const void* data, std::size_t size) {
    SIZE_T done = 0;
    // The address is tested first, so no offset is added to a null base. A partial transfer counts
    // as a failure.
    return address_ && WriteProcessMemory(process_, at(offset), data, size, &done) && done == size;
}

bool RemoteMemory::read(std::size_t offset, void* data, std::size_t size) {
    SIZE_T done = 0;
    return address_ && ReadProcessMemory(process_, at(offset), data, size, &done) && done == size;
}

DWORD processOf(HWND window) {
    DWORD id = 0;
    // For an invalid window the call leaves id untouched, so the result is 0.
    GetWindowThreadProcessId(window, &id);
    return id;
}

std::string text(HWND window) {
    char buffer[512] = {};
    // The system carries WM_GETTEXT between processes, so a local buffer serves here. Longer texts
    // are cut to 511 characters, and the zeroed buffer yields an empty string if nothing is
    // written.
    SendMessageA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char above 127 can be; hence the
    // detour through unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<HWND> children(HWND parent) {
    std::vector<HWND> found;
    // Walks the direct children in Z order, topmost first; grandchildren are not visited and
    // hidden windows are included.
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) found.push_back(child);
    return found;
}

bool inside(const RECT& inner, const RECT& outer) {
    // Shared edges count as inside.
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

bool overlap(const RECT& a, const RECT& b) {
    RECT both;
    // Rectangles that only touch do not overlap: (0, 0)-(10, 10) and (10, 0)-(20, 10) give false,
    // as right and bottom lie outside the rectangle.
    return IntersectRect(&both, &a, &b) != FALSE;
}

std::string describe(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

std::string currentFolderOf(HANDLE process) {
    using QueryProcess = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    // Looked up at run time in ntdll.dll, which every Windows process has loaded. A missing
    // function ends in an empty result.
    auto query = reinterpret_cast<QueryProcess>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    // The system fills this in by position, so the order and size of the fields must stay as they
    // are; the query also fails if the total size does not match.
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
    // Both this offset and the one below hold for a 64-bit target only. Each read follows a
    // pointer that is valid in the other process, so it must never be dereferenced here.
    if (!readAt(static_cast<const char*>(basic.environmentBlock) + 0x20, &parameters, sizeof parameters)) return {};
    struct {
        USHORT length;
        USHORT capacity;
        ULONG padding;
        const wchar_t* buffer;
    } folder = {};
    if (!readAt(parameters + 0x38, &folder, sizeof folder)) return {};
    // The length counts bytes and no terminator: "C:\Tests\" has length 18, which makes 9
    // characters.
    std::wstring wide(folder.length / sizeof(wchar_t), L'\0');
    if (!wide.empty() && !readAt(folder.buffer, &wide[0], folder.length)) return {};
    std::string narrow;
    // Anything beyond ASCII becomes '?', one for each UTF-16 unit, so "Zoë" comes out as "Zo?".
    for (wchar_t c : wide) narrow += static_cast<char>(c < 128 ? c : '?');
    return narrow;
}

HWND waitForDialog(DWORD processId, const char* caption, int ms) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    for (;;) {
        HWND found = nullptr;
        // Passing the last hit back in continues the search behind it, so a dialog with the same
        // caption in another process, or a hidden one, is stepped over. "#32770" is the system's
        // class for dialogs.
        while ((found = FindWindowExA(nullptr, found, "#32770", caption)) != nullptr)
            if (processOf(found) == processId && IsWindowVisible(found)) return found;
        // Tested after the search, so even a wait of 0 ms looks once.
        if (GetTickCount64() >= end) return nullptr;
        pumpFor(50);
    }
}

std::string waitForText(HWND window, const std::string& expected, int ms) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    std::string seen = text(window);
    while (seen != expected && GetTickCount64() < end) {
        pumpFor(50);
        seen = text(window);
    }
    // After a timeout this is the differing text, which lets the caller's comparison report what
    // the window really showed.
    return seen;
}

void expectAboutMenu(HWND dialog, int buttonId) {
    // Posted, because a popup menu runs its own message loop and a sent click would not return
    // until the menu closed.
    press(dialog, buttonId);
    HWND menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        pumpFor(50);
        HWND candidate = FindWindowA("#32768", nullptr);
        // "#32768" is the system's menu class, shared by all programs, so the owner is compared. A
        // menu of another process counts as not found and the next round looks again.
        if (candidate && IsWindowVisible(candidate) && processOf(candidate) == processOf(dialog)) menu = candidate;
    }
    ASSERT_NE(menu, nullptr) << "no menu under About...";
    PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    // The key was only posted, so the menu may stay up for a while; the loop ends as soon as it is
    // gone.
    for (int i = 0; i < 100 && IsWindowVisible(menu); ++i) pumpFor(50);
    EXPECT_FALSE(IsWindowVisible(menu));
}

void chooseVoodooDriver(HWND page, int buttonId) {
    HWND button = GetDlgItem(page, buttonId);
    EXPECT_EQ(text(button), "3D Configuration - System OpenGL");
    press(page, buttonId);
    HWND driver = waitForDialog(processOf(page), "Korva 3D Configuration", 30000);
    ASSERT_NE(driver, nullptr) << "no driver chooser";
    HWND list = GetDlgItem(driver, 1029);
    // Fatal, because the selection below needs an entry at index 1. These combo box messages carry
    // plain numbers and need no remote memory.
    ASSERT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 2);
    // CB_SETCURSEL raises no CBN_SELCHANGE, so the program has to read the selection itself once
    // OK is pressed.
    SendMessageA(list, CB_SETCURSEL, 1, 0);
    press(driver, IDOK);
    EXPECT_EQ(waitForText(button, "3D Configuration - Voodoo OpenGL"), "3D Configuration - Voodoo OpenGL");
}

void click(HWND page, int id) { SendMessageA(GetDlgItem(page, id), BM_CLICK, 0, 0); }
// Returns before the click is handled, so callers must wait for the effect. A sent click would
// block for as long as a modal window opened by it stays up.
void press(HWND window, int id) { PostMessageA(GetDlgItem(window, id), BM_CLICK, 0, 0); }
bool checked(HWND page, int id) { return SendMessageA(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

std::map<std::string, StoredValue> readValues(const std::string& path) {
    std::map<std::string, StoredValue> values;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    for (DWORD i = 0;; ++i) {
        char name[256] = {};
        // Both sizes are set anew in each round because the call replaces them with the sizes of
        // the value it found.
        DWORD nameSize = sizeof name;
        unsigned char data[1024] = {};
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        values[name] = StoredValue{type, std::vector<unsigned char>(data, data + dataSize)};
    }
    RegCloseKey(key);
    return values;
}

// gtest uses this to print values in failed comparisons. A DWORD of 5 prints as: type 4
// \x05\x00\x00\x00.
std::ostream& operator<<(std::ostream& out, const StoredValue& value) {
    // A string as its characters (others as \xNN), anything else as its bytes.
    out << "type " << value.type << ' ';
    if (value.type == REG_SZ) out << '"';
    for (unsigned char byte : value.bytes) {
        if (value.type == REG_SZ && byte >= 32 && byte < 127) {
            out << static_cast<char>(byte);
        } else {
            const char* digits = "0123456789abcdef";
            out << "\\x" << digits[byte >> 4] << digits[byte & 15];
        }
    }
    if (value.type == REG_SZ) out << '"';
    return out;
}

std::map<std::string, std::string> readKey(const std::string& path) {
    std::map<std::string, std::string> values;
    for (const auto& [name, value] : readValues(path)) {
        const std::size_t size = value.bytes.size();
        if (value.type == REG_SZ) {
            // Bytes "ab\0" become "sz:ab", bytes "ab" become "sz-unterminated:ab", and an empty
            // value becomes "sz-unterminated:". Text behind an embedded NUL is dropped by c_str;
            // readValues keeps it.
            const std::string body(value.bytes.begin(), value.bytes.end());
            // Stored with its terminating NUL counted.
            values[name] = (size > 0 && body.back() == '\0' ? "sz:" : "sz-unterminated:") + std::string(body.c_str());
        } else if (value.type == REG_DWORD && size == 4) {
            DWORD number = 0;
            std::memcpy(&number, value.bytes.data(), 4);
            values[name] = "dword:" + std::to_string(number);
        } else {
            values[name] = "type " + std::to_string(value.type);
        }
    }
    return values;
}

namespace {

// Creates the key if it is missing. Errors are not reported; they show when the value is read
// back.
void setRegistryValue(const char* path, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

}  // namespace

void setRegistryString(const char* path, const char* name, const std::string& value) {
    // The extra byte stores the terminating NUL, without which readKey would answer
    // "sz-unterminated:".
    setRegistryValue(path, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void setRegistryNumber(const char* path, const char* name, DWORD value) {
    setRegistryValue(path, name, REG_DWORD, &value, sizeof value);
}

// These two build expected values in exactly the form readKey returns, so the formats must change
// together.
std::string sz(const std::string& value) { return "sz:" + value; }
std::string dword(unsigned value) { return "dword:" + std::to_string(value); }

// Only style bits inside the mask are compared. WS_GROUP is set on 1100 and must be absent on 1102
// and 1101, which keeps the three radio buttons in one group. The row with id -1 is found by its
// text, and its zero mask checks no style.
const std::vector<ControlSpec> kControlsControls = {
    {1100, "Button", "Keyboard", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON | WS_GROUP},
    {1102, "Button", "Mouse", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON},
    {1101, "Button", "Joystick", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON},
    {1103, "Button", "swap UP and DOWN", kButtonType, BS_AUTOCHECKBOX},
    {-1, "Static", "Screen shots will end up in this folder:", 0, 0},
    {1104, "Static", nullptr, SS_SUNKEN, SS_SUNKEN},
    {1105, "Button", "Browse...", kButtonType, BS_PUSHBUTTON},
};

std::vector<HWND> pagesOf(HWND dialog) {
    std::vector<HWND> pages;
    for (HWND child : children(dialog))
        if (windowClass(child) == "#32770") pages.push_back(child);
    return pages;
}

HWND shownPage(HWND dialog) {
    const std::vector<HWND> pages = pagesOf(dialog);
    // Not fatal, so the caller still gets the topmost page, or null if there is none.
    EXPECT_EQ(pages.size(), 1u) << "one page window at a time";
    return pages.empty() ? nullptr : pages.front();
}

std::string tabText(HWND dialog, int tabsId, int index) {
    // One block holds the item structure and, right behind it, the 64-byte text buffer. The
    // control writes through pszText in its own process, so that must be a remote address. The
    // structure's layout fits only if both processes have the same bitness.
    RemoteMemory memory(processOf(dialog), sizeof(TCITEMA) + 64);
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = memory.at(sizeof(TCITEMA));
    item.cchTextMax = 64;
    memory.write(0, &item, sizeof item);
    if (!SendMessageA(GetDlgItem(dialog, tabsId), TCM_GETITEMA, static_cast<WPARAM>(index),
                      reinterpret_cast<LPARAM>(memory.address())))
        return "(none)";
    char buffer[64] = {};
    // Reads 63 bytes, so the last byte of the zeroed buffer always ends the string.
    memory.read(sizeof(TCITEMA), buffer, sizeof buffer - 1);
    return buffer;
}

RECT displayArea(HWND dialog, int tabsId) {
    HWND tabs = GetDlgItem(dialog, tabsId);
    RECT area = {};
    GetWindowRect(tabs, &area);
    RemoteMemory memory(processOf(dialog), sizeof area);
    memory.write(0, &area, sizeof area);
    // FALSE asks for the display area that belongs to a given window rectangle. The rectangle went
    // in with screen coordinates, so the result has them too.
    SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(memory.address()));
    memory.read(0, &area, sizeof area);
    return area;
}

HWND selectTab(HWND dialog, int tabsId, int index) {
    HWND tabs = GetDlgItem(dialog, tabsId);
    RemoteMemory memory(processOf(dialog), sizeof(RECT));
    RECT item = {};
    EXPECT_TRUE(SendMessageA(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(memory.address())));
    memory.read(0, &item, sizeof item);
    // The middle of the tab in the control's client coordinates, which mouse messages expect: a
    // tab at (2, 2)-(62, 20) is clicked at (32, 11).
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    // Must be taken before the click. The loop waits for a different page window, so choosing the
    // tab that is already shown ends in a failure.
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

void expectControls(HWND dialog, int tabsId, HWND page, const std::vector<ControlSpec>& specs, const char* name,
                    const std::string& pngPath) {
    SCOPED_TRACE(name);
    std::vector<HWND> statics;
    // A control id of -1 may come back as 0xFFFF, since dialog templates can store it in 16 bits.
    for (HWND child : children(page))
        if (GetDlgCtrlID(child) == 0xFFFF || GetDlgCtrlID(child) == -1) statics.push_back(child);
    for (const ControlSpec& spec : specs) {
        HWND control = nullptr;
        if (spec.id == -1) {
            // Such specs need a text, as a null pointer cannot be compared with a string. If
            // several labels share the text, the last one is taken.
            for (HWND s : statics)
                if (text(s) == spec.text) control = s;
        } else {
            control = GetDlgItem(page, spec.id);
        }
        // A missing control ends the function here, before the layout check and the screenshot.
        ASSERT_NE(control, nullptr) << "control " << spec.id << " " << (spec.text ? spec.text : "");
        EXPECT_EQ(lower(windowClass(control)), lower(spec.windowClass)) << spec.id;
        if (spec.text) {
            EXPECT_EQ(text(control), spec.text) << spec.id;
        }
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE)) & spec.styleMask, spec.style) << spec.id;
        EXPECT_TRUE(IsWindowVisible(control)) << spec.id;
    }
    const RECT area = displayArea(dialog, tabsId);
    const std::vector<HWND> controls = children(page);
    // A spin control sits on its buddy's edge, as the system places it.
    auto attached = [](HWND a, HWND b) {
        // The class is tested first because UDM_GETBUDDY lies in the range of message numbers that
        // each window class defines for itself.
        return (lower(windowClass(a)) == "msctls_updown32" && reinterpret_cast<HWND>(SendMessageA(a, UDM_GETBUDDY, 0, 0)) == b) ||
               (lower(windowClass(b)) == "msctls_updown32" && reinterpret_cast<HWND>(SendMessageA(b, UDM_GETBUDDY, 0, 0)) == a);
    };
    for (std::size_t i = 0; i < controls.size(); ++i) {
        RECT a = {};
        GetWindowRect(controls[i], &a);
        EXPECT_TRUE(inside(a, area)) << GetDlgCtrlID(controls[i]) << " at " << describe(a) << " outside the page area "
                                     << describe(area);
        // Starting at i + 1 compares each pair once: three controls give 0-1, 0-2 and 1-2.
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
    const std::size_t slash = pngPath.find_last_of('\\');
    // For "C:\shots\a.png" this makes "C:\shots"; a bare file name needs no folder.
    if (slash != std::string::npos) makeFolders(pngPath.substr(0, slash));
    EXPECT_TRUE(writePng(pngPath, picture));
}

}  // namespace apptest

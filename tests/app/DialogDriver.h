// Working another program's dialogs from a test as a user would: memory inside its process for the
// messages whose parameter points at memory (the system does not carry those across processes),
// windows found by caption and their texts, tabbed dialogs switched by a click on the tab, the
// registry read back, and a check of a page's controls and layout with a screenshot.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace apptest {

class RemoteMemory {
public:
    RemoteMemory(DWORD processId, std::size_t size);
    ~RemoteMemory();
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    void* address() const { return address_; }
    char* at(std::size_t offset) const { return static_cast<char*>(address_) + offset; }
    bool write(std::size_t offset, const void* data, std::size_t size);
    bool read(std::size_t offset, void* data, std::size_t size);

private:
    HANDLE process_ = nullptr;
    void* address_ = nullptr;
};

DWORD processOf(HWND window);
std::string text(HWND window);
std::string lower(std::string s);
std::vector<HWND> children(HWND parent);
bool inside(const RECT& inner, const RECT& outer);
bool overlap(const RECT& a, const RECT& b);
std::string describe(const RECT& r);

// The current folder of another process, read from its process parameters (the layout of the 64-bit
// process environment block); empty when it cannot be read.
std::string currentFolderOf(HANDLE process);
// A visible top-level dialog of the process with this caption; waits up to ms.
HWND waitForDialog(DWORD processId, const char* caption, int ms);
// Waits until the window's text is the expected one; returns the last text seen.
std::string waitForText(HWND window, const std::string& expected, int ms = 10000);

// About... (control buttonId of the dialog) opens the popup menu with the home-page entry; Escape
// dismisses it.
void expectAboutMenu(HWND dialog, int buttonId);

// The page's driver button (buttonId) opens the OpenGL driver chooser, which offers the system's
// library and the Voodoo library (a file of that name lies beside the program); choosing Voodoo
// there renames the button.
void chooseVoodooDriver(HWND page, int buttonId);

// Clicks a control that does its work at once; press() for one that opens a window of its own.
void click(HWND page, int id);
void press(HWND window, int id);
bool checked(HWND page, int id);
bool enabled(HWND page, int id);

// ---- the registry ----

// A stored value: its type and bytes.
struct StoredValue {
    DWORD type = 0;
    std::vector<unsigned char> bytes;
    bool operator==(const StoredValue& other) const { return type == other.type && bytes == other.bytes; }
};
std::ostream& operator<<(std::ostream& out, const StoredValue& value);
// Every value of a key under HKEY_CURRENT_USER as stored; empty when the key is missing.
std::map<std::string, StoredValue> readValues(const std::string& path);
// The same as "sz:text" or "dword:n" (anything else: its type number).
std::map<std::string, std::string> readKey(const std::string& path);
void setRegistryString(const char* path, const char* name, const std::string& value);
void setRegistryNumber(const char* path, const char* name, DWORD value);
std::string sz(const std::string& value);
std::string dword(unsigned value);

// ---- tabbed settings dialogs ----

struct ControlSpec {
    int id;
    const char* windowClass;
    const char* text;  // null: not compared here
    DWORD styleMask;
    DWORD style;
};

constexpr DWORD kButtonType = 0x0F;
constexpr DWORD kComboType = 0x03;

// The Controls page that the screen saver and the launcher both show.
extern const std::vector<ControlSpec> kControlsControls;

// The page windows of the dialog (one while no tab is switching), and the one it shows.
std::vector<HWND> pagesOf(HWND dialog);
HWND shownPage(HWND dialog);
// The text of a tab of tab control tabsId.
std::string tabText(HWND dialog, int tabsId, int index);
// The tab control's display area in screen coordinates.
RECT displayArea(HWND dialog, int tabsId);
// Selects the tab with a click on it: the tab control tells the dialog, which shows the tab's page.
// (The tab control's notice itself cannot be sent from another process.) Returns the page then
// shown.
HWND selectTab(HWND dialog, int tabsId, int index);
// Every listed control with its class, text and style; the page's controls inside the tab's display
// area and clear of each other; then a screenshot of the dialog written to pngPath.
void expectControls(HWND dialog, int tabsId, HWND page, const std::vector<ControlSpec>& specs, const char* name,
                    const std::string& pngPath);

}  // namespace apptest

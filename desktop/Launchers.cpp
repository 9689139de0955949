/*
 * Starts other programs and returns without waiting for them. Sound files and help pages are
 * checked by name first, then paired with their associated program; the CD player is searched for
 * in fixed folders. All three end in startProgram with a quoted program path, while the home page
 * is left to the shell and the popup menu only reports the command chosen.
 */
#include "desktop/Launchers.h"

#include "desktop/ProgramFolders.h"
#include "persistence/BinaryFile.h"

#include <shellapi.h>

#include <vector>

const char* const homePageAddress = "http://www.korvane.com/";
const char* const homePageMenuLabel = "Korvane on the Web...";

bool startProgram(const KitString& commandLine, const char* folder) {
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    char emptyDesktop[1] = {0};
    startup.lpDesktop = emptyDesktop;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    // CreateProcessA takes a writable command line, so the text is copied, with its terminating
    // null (the + 1).
    std::vector<char> line(commandLine.c_str(), commandLine.c_str() + commandLine.length() + 1);
    // With no separate program name, Windows takes the program from the start of the line.
    // Unquoted, a path such as C:\Program Files\x.exe would first be tried as C:\Program.exe.
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, folder, &startup,
                        &process))
        return false;
    // Closing the handles leaves the program running; kept open, they would leak two per start.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

namespace {

KitString quoted(const KitString& text) { return KitString("\"") + text + "\""; }

// Full path of a helper program beside this program, else in the Windows or the system folder.
KitString findHelperProgram(const char* name) {
    return findFileIn({programFolder(), windowsFolder(), systemFolder()}, name);
}

// The long full form of a path, for comparing two names of one file.
KitString canonicalPath(const KitString& path) {
    char full[MAX_PATH + 1] = {};
    DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    // A result of MAX_PATH or more is the size needed, not a length written, so the buffer can't
    // be used.
    if (n == 0 || n >= MAX_PATH) return toLower(path);
    char longer[MAX_PATH + 1] = {};
    DWORD m = GetLongPathNameA(full, longer, MAX_PATH);
    // The long form can be had only for a path that exists; otherwise the full form is compared.
    if (m == 0 || m >= MAX_PATH) return toLower(KitString(full, n));
    return toLower(KitString(longer, m));
}

// The program associated with the file, or empty.
KitString associatedProgram(const KitString& file) {
    char program[MAX_PATH + 1] = {};
    HINSTANCE found = FindExecutableA(file.c_str(), nullptr, program);
    // FindExecutableA reports success by a value above 32; lower ones are error codes.
    if (reinterpret_cast<INT_PTR>(found) <= 32) return KitString();
    return KitString(program);
}

}  // namespace

bool hasExecutableExtension(const KitString& file) {
    static const char* const extensions[] = {".exe", ".com", ".bat", ".cmd", ".pif", ".scr", ".cpl", ".msi",
                                             ".lnk", ".vbs", ".vbe", ".js",  ".jse", ".wsf", ".wsh", ".hta",
                                             ".ps1", ".url", ".reg", ".inf", ".msc", ".jar"};
    // Trailing dots and blanks are dropped by the system when it opens the file.
    KitString name = file;
    // "setup.exe. ." is cut back to "setup.exe" before its extension is read.
    while (!name.isEmpty() && (name[name.length() - 1] == ' ' || name[name.length() - 1] == '.'))
        name.resize(name.length() - 1);
    std::size_t dot = name.last('.');
    std::size_t slash = name.last('\\');
    // A dot before the last backslash belongs to a folder: "C:\a.exe\tune" has no extension.
    if (dot == KitString::npos || (slash != KitString::npos && dot < slash)) return false;
    KitString extension = toLower(name.subString(dot));
    for (const char* known : extensions)
        if (extension == known) return true;
    return false;
}

int playCdAudio(const KitString& drive) {
    // A drive letter and a colon; anything else names no drive.
    bool isDrive = drive.length() == 2 && drive[1] == ':' &&
                   ((drive[0] >= 'A' && drive[0] <= 'Z') || (drive[0] >= 'a' && drive[0] <= 'z'));
    if (!isDrive) return 1;
    KitString player = findHelperProgram("cdplayer.exe");
    if (player.isEmpty()) return 1;
    // "E:" alone would mean the current folder on that drive; "E:\" is its root.
    KitString folder = drive + "\\";
    startProgram(quoted(player) + " /play " + drive, folder.c_str());
    return 1;
}

int runHelperProgram(const KitString& file) {
    // A quote inside the name would end the quoted argument early and turn the rest into further
    // arguments.
    if (file.isEmpty() || file.contains("\"") || hasExecutableExtension(file)) return 0;
    KitString program = associatedProgram(file);
    if (program.isEmpty()) return 0;
    // Catches a program under an unlisted extension. Both paths are normalized first, so a short
    // name or different case can't hide the match.
    if (canonicalPath(program) == canonicalPath(file)) return 0;
    return startProgram(quoted(program) + " " + quoted(file), nullptr) ? 1 : 0;
}

int openHelpPage(const KitString& file, const KitString& anchor) {
    if (!BinaryFile::exists(file.c_str())) return -1;
    if (!file.contains(".htm", KitString::ignoreCase)) return -1;
    if (file.contains("\"") || anchor.contains("\"")) return -1;
    KitString program = associatedProgram(file);
    if (program.isEmpty()) return 1;
    // The anchor goes inside the same quotes, "page.htm#keys", but was left out of the existence
    // check, since it is no part of the file name.
    return startProgram(quoted(program) + " " + quoted(file + anchor), nullptr) ? 0 : 1;
}

void openHomePage() { ShellExecuteA(nullptr, "open", homePageAddress, nullptr, nullptr, SW_SHOW); }

int showAboutMenu(HWND dialog, int controlId) {
    HWND control = GetDlgItem(dialog, controlId);
    if (!control) return 0;
    RECT rect;
    if (!GetWindowRect(control, &rect)) return 0;
    HMENU menu = CreatePopupMenu();
    if (!menu) return 0;
    AppendMenuA(menu, MF_STRING, homePageCommand, homePageMenuLabel);
    // TPM_RETURNCMD makes the call return the chosen identifier, or 0 when the menu is dismissed.
    // A button from 100 to 180 puts the menu at x = 140.
    BOOL command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, (rect.left + rect.right) / 2, rect.top, 0,
                                  dialog, nullptr);
    DestroyMenu(menu);
    return static_cast<int>(command);
}

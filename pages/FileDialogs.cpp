/*
 * Wraps the system's file dialog and folder browser so that callers deal in KitString and a bool.
 * Both functions fill a zeroed record, run the dialog modally and assign their results only after
 * success, so a cancelled dialog leaves the caller's strings as they were. The buffers and strings
 * the records point to are locals or the caller's arguments, which outlive the call.
 */
#include "pages/FileDialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cstddef>
#include <string>
#include <vector>

const DWORD openFileRecordSize = OPENFILENAME_SIZE_VERSION_400A;
#if !defined(_WIN64)
// The same size as the macro gives, as a constant: the record up to and including lpTemplateName.
static_assert(offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR) == 76,
              "the 32-bit open-file record is 76 bytes");
#endif

bool chooseFile(HWND owner, const OpenFileRequest& request, KitString& path, KitString& title) {
    // "name\0pattern\0\0"
    std::string filter = std::string(request.filterName) + '\0' + request.filterPattern + '\0' + '\0';
    // The dialog reads this buffer as the initial file name as well as writing the result to it;
    // the zeros mean that no name is proposed.
    std::vector<char> file(OpenFileRequest::fileBufferChars, 0);
    std::vector<char> fileTitle(OpenFileRequest::titleBufferChars, 0);

    OPENFILENAMEA record;
    ZeroMemory(&record, sizeof record);
    record.lStructSize = openFileRecordSize;
    record.hwndOwner = owner;
    record.lpstrFilter = filter.c_str();
    record.nFilterIndex = OpenFileRequest::filterIndex;
    record.lpstrFile = file.data();
    record.nMaxFile = static_cast<DWORD>(file.size());
    record.lpstrFileTitle = fileTitle.data();
    record.nMaxFileTitle = static_cast<DWORD>(fileTitle.size());
    // A null folder leaves the choice of the starting place to the system.
    record.lpstrInitialDir = request.initialFolder.isEmpty() ? nullptr : request.initialFolder.c_str();
    record.lpstrTitle = request.title;
    record.Flags = OpenFileRequest::flags;
    record.lpstrDefExt = request.defaultExtension;
    if (!GetOpenFileNameA(&record)) return false;
    path = KitString(file.data());
    title = KitString(fileTitle.data());
    return true;
}

namespace {

int CALLBACK selectStartFolder(HWND browser, UINT message, LPARAM, LPARAM data) {
    // The selection can be set only once the browser window exists, hence the callback. TRUE says
    // that data is a path string and not an item list.
    if (message == BFFM_INITIALIZED && data) SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

}  // namespace

bool chooseFolder(HWND owner, const char* title, const KitString& startFolder, KitString& chosen) {
    char displayName[MAX_PATH] = {};
    BROWSEINFOA info;
    ZeroMemory(&info, sizeof info);
    info.hwndOwner = owner;
    info.pszDisplayName = displayName;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = &selectStartFolder;
    info.lParam = startFolder.isEmpty() ? 0 : reinterpret_cast<LPARAM>(startFolder.c_str());
    PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info);
    if (!item) return false;
    char path[MAX_PATH] = {};
    const bool found = SHGetPathFromIDListA(item, path) != FALSE;
    // Freed before the result is tested, so the failing path releases it too.
    CoTaskMemFree(item);
    if (!found) return false;
    chosen = KitString(path);
    return true;
}

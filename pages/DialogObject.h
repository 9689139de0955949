// The object behind a dialog or page procedure. It arrives as the creation parameter with
// WM_INITDIALOG and is kept in the window's user data from then on; before that there is none.
#pragma once

#include <windows.h>

// The owner of a dialog: the given window, the active window when none is given, and none for a
// handle that names no window (a stale one on a command line), where the system would show nothing.
inline HWND dialogOwner(HWND owner) {
    if (!owner) return GetActiveWindow();
    return IsWindow(owner) ? owner : nullptr;
}

// Runs a modal dialog from template templateId of the module (null: the program itself), owned by
// dialogOwner(owner), with the object as its creation parameter.
inline INT_PTR runDialog(HINSTANCE module, int templateId, HWND owner, DLGPROC procedure, void* object) {
    return DialogBoxParamA(module ? module : GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId),
                           dialogOwner(owner), procedure, reinterpret_cast<LPARAM>(object));
}

template <class Object>
Object* dialogObject(HWND dialog, UINT message, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
    return reinterpret_cast<Object*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

// The object behind a dialog or page procedure. It arrives as the creation parameter with
// WM_INITDIALOG and is kept in the window's user data from then on; before that there is none.
#pragma once

#include <windows.h>

// Runs a modal dialog from template templateId of the module (null: the program itself), owned by
// owner or, when that is null, by the active window, with the object as its creation parameter.
inline INT_PTR runDialog(HINSTANCE module, int templateId, HWND owner, DLGPROC procedure, void* object) {
    return DialogBoxParamA(module ? module : GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId),
                           owner ? owner : GetActiveWindow(), procedure, reinterpret_cast<LPARAM>(object));
}

template <class Object>
Object* dialogObject(HWND dialog, UINT message, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
    return reinterpret_cast<Object*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

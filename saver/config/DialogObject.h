// The object behind a dialog or page procedure. It arrives as the creation parameter with
// WM_INITDIALOG and is kept in the window's user data from then on; before that there is none.
#pragma once

#include <windows.h>

template <class Object>
Object* dialogObject(HWND dialog, UINT message, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
    return reinterpret_cast<Object*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

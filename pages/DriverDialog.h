// Dialog 107 "Korva 3D Configuration": the choice of OpenGL library among those installed. OK
// stores the choice in the process-wide useGL at once; it reaches the registry when the owner saves
// its settings record.
#pragma once

#include "kit/KitString.h"

#include <windows.h>

class DriverDialog {
public:
    // instance null: the program itself holds the dialog template. owner null: the active window.
    DriverDialog(const KitString& helpPath, HINSTANCE instance, HWND owner);
    ~DriverDialog();
    DriverDialog(const DriverDialog&) = delete;
    DriverDialog& operator=(const DriverDialog&) = delete;

    void run();  // modal

    HWND window = nullptr;
    HWND owner = nullptr;
    HINSTANCE instance = nullptr;
    KitString helpPath;

private:
    static INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void onInitDialog(HWND dialog);
    void exchange(bool store);
    void onOk();
    void onHelp();
};

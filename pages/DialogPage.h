// A page of a tabbed settings dialog: a modeless child dialog made from the program's dialog
// resource, editing a settings record in place. The template is located, loaded and locked once and
// kept; the page object rides in the page window's user data from WM_INITDIALOG on. A new page moves
// to its position in the dialog and loads its controls from the record; a page being destroyed
// stores its controls into the record, so switching tabs keeps every edit.
#pragma once

#include <windows.h>

class SettingsRecord;

class DialogPage {
public:
    // instance null: the program itself holds the template. parent null: the active window.
    DialogPage(int templateId, SettingsRecord* settings, HINSTANCE instance, HWND parent);
    virtual ~DialogPage();
    DialogPage(const DialogPage&) = delete;
    DialogPage& operator=(const DialogPage&) = delete;

    // Creates and shows the page; null when the template is missing or the page cannot be made.
    HWND create();
    // Locates, loads and locks the template once; false when the program has none of that id.
    bool loadTemplate();
    // store true: the controls into the record; false: the record into the controls.
    virtual void exchange(bool store) = 0;

    HINSTANCE instance = nullptr;
    HWND window = nullptr;  // the page while it exists
    HWND parent = nullptr;  // the dialog
    SettingsRecord* settings = nullptr;
    const DLGTEMPLATE* dialogTemplate = nullptr;
    int templateId = 0;
    int x = 0;  // the page's position in the dialog's client area, set by the dialog
    int y = 0;

protected:
    // After the page has moved into place. By default: load the controls.
    virtual void onInitDialog();
    // A command from one of the page's controls.
    virtual void onCommand(int controlId, int notification);
    HWND item(int controlId) const { return GetDlgItem(window, controlId); }
    bool isChecked(int controlId) const;
    void setChecked(int controlId, bool checked);
    void enable(int controlId, bool enabled);

private:
    static INT_PTR CALLBACK dialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    HINSTANCE module() const;
};

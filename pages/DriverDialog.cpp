/*
 * Lists the available OpenGL drivers and turns the selected one into the process-wide useGL. run
 * blocks while the dialog is open, and dialogProc finds the object through the window's user data;
 * messages arriving before WM_INITDIALOG find none and get 0. exchange fills the list at the start
 * and reads it back on OK, while Cancel closes the dialog without reading it.
 */
#include "pages/DriverDialog.h"

#include "desktop/DriverProbes.h"
#include "desktop/Launchers.h"
#include "pages/DialogObject.h"
#include "resources/SharedDialogIds.h"
#include "settings/DriverChoice.h"

DriverDialog::DriverDialog(const KitString& helpPathValue, HINSTANCE instanceValue, HWND ownerValue)
    : owner(ownerValue), instance(instanceValue), helpPath(helpPathValue) {}

DriverDialog::~DriverDialog() = default;

void DriverDialog::run() {
    runDialog(instance, IDD_DRIVER_DIALOG, owner, &DriverDialog::dialogProc, this);
    window = nullptr;
}

INT_PTR CALLBACK DriverDialog::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = dialogObject<DriverDialog>(dialog, message, lParam);
    if (!self) return 0;
    if (message == WM_INITDIALOG) {
        self->onInitDialog(dialog);
        // TRUE lets the system give the focus to the first control.
        return TRUE;
    }
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case IDOK:
            self->onOk();
            EndDialog(dialog, 0);
            break;
        case IDCANCEL:
            EndDialog(dialog, 0);
            break;
        case IDC_DRIVER_HELP:
            self->onHelp();
            break;
        default:
            break;
        }
    }
    return 0;
}

void DriverDialog::onInitDialog(HWND dialog) {
    window = dialog;
    exchange(false);
    // Driver 1 is added without a probe, so a single entry means that neither of the other two was
    // found.
    if (SendDlgItemMessageA(window, IDC_DRIVER_LIST, CB_GETCOUNT, 0, 0) == 1)
        SetDlgItemTextA(window, IDC_DRIVER_TEXT, "Your system is already using the optimal version of OpenGL");
}

void DriverDialog::exchange(bool store) {
    HWND list = GetDlgItem(window, IDC_DRIVER_LIST);
    if (!list) return;
    if (store) {
        LRESULT selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
        // With nothing selected, useGL keeps its value.
        if (selected == CB_ERR) return;
        LRESULT data = SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
        if (data == CB_ERR) return;
        setUseGL(static_cast<int>(data));
        return;
    }
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    auto add = [list](int id) {
        LRESULT index = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(getDriverName(id)));
        // The id travels with the entry because positions shift: without driver 2, driver 3 is the
        // second one added.
        if (index >= 0) SendMessageA(list, CB_SETITEMDATA, static_cast<WPARAM>(index), id);
    };
    add(1);
    if (hasVoodooDriver()) add(2);
    if (hasDirectXDriver()) add(3);
    LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
    // If useGL names a driver that is not in the list, the first entry is selected, and OK would
    // then store that entry's id.
    LRESULT choice = 0;
    for (LRESULT i = 0; i < count; ++i) {
        if (SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == useGL) {
            choice = i;
            break;
        }
    }
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(choice), 0);
}

void DriverDialog::onOk() { exchange(true); }

void DriverDialog::onHelp() { openHelpPage(helpPath, KitString()); }

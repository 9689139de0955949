#include "pages/DialogPage.h"

#include "pages/DialogObject.h"

DialogPage::DialogPage(int id, SettingsRecord* record, HINSTANCE programInstance, HWND parentWindow)
    : instance(programInstance), parent(parentWindow), settings(record), templateId(id) {}

DialogPage::~DialogPage() = default;

HINSTANCE DialogPage::module() const { return instance ? instance : GetModuleHandleA(nullptr); }

bool DialogPage::loadTemplate() {
    if (dialogTemplate) return true;
    HRSRC found = FindResourceA(module(), MAKEINTRESOURCEA(templateId), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    if (!found) return false;
    HGLOBAL loaded = LoadResource(module(), found);
    if (!loaded) return false;
    dialogTemplate = static_cast<const DLGTEMPLATE*>(LockResource(loaded));
    return dialogTemplate != nullptr;
}

namespace {

// Where the common controls draw themed (the theme library is already in the process), the tab
// control's body is the theme's: the page takes the same background instead of the plain dialog
// colour. Elsewhere the tab's body is the dialog colour and nothing needs doing.
void matchThemedTabBackground(HWND page) {
    HMODULE theme = GetModuleHandleA("uxtheme.dll");
    if (!theme) return;
    using EnableTexture = HRESULT(WINAPI*)(HWND, DWORD);
    auto enableTexture = reinterpret_cast<EnableTexture>(
        reinterpret_cast<void (*)()>(GetProcAddress(theme, "EnableThemeDialogTexture")));
    constexpr DWORD enableTabTexture = 6;  // ETDT_ENABLE | ETDT_USETABTEXTURE
    if (enableTexture) enableTexture(page, enableTabTexture);
}

}  // namespace

HWND DialogPage::create() {
    if (!loadTemplate()) return nullptr;
    HWND owner = parent ? parent : GetActiveWindow();
    HWND page = CreateDialogIndirectParamA(module(), dialogTemplate, owner, &DialogPage::dialogProc,
                                           reinterpret_cast<LPARAM>(this));
    if (!page) return nullptr;
    matchThemedTabBackground(page);
    ShowWindow(page, SW_SHOW);
    return page;
}

INT_PTR CALLBACK DialogPage::dialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = dialogObject<DialogPage>(page, message, lParam);
    if (!self) return 0;
    switch (message) {
    case WM_INITDIALOG:
        self->window = page;
        // On top of the tab control (which clips itself against the page), at the page position.
        SetWindowPos(page, HWND_TOP, self->x, self->y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        self->onInitDialog();
        break;
    case WM_DESTROY:
        self->exchange(true);
        SetWindowLongPtrA(page, GWLP_USERDATA, 0);
        self->window = nullptr;
        break;
    case WM_COMMAND:
        self->onCommand(LOWORD(wParam), HIWORD(wParam));
        break;
    default:
        break;
    }
    return 0;
}

void DialogPage::onInitDialog() { exchange(false); }

void DialogPage::onCommand(int, int) {}

bool DialogPage::isChecked(int controlId) const { return IsDlgButtonChecked(window, controlId) == BST_CHECKED; }

void DialogPage::setChecked(int controlId, bool checked) {
    CheckDlgButton(window, controlId, checked ? BST_CHECKED : BST_UNCHECKED);
}

void DialogPage::enable(int controlId, bool enabled) { EnableWindow(item(controlId), enabled ? TRUE : FALSE); }

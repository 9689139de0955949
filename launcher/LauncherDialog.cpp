#include "launcher/LauncherDialog.h"

#include <mmsystem.h>

#include "desktop/Launchers.h"
#include "launcher/GameSettingsDialog.h"
#include "launcher/LauncherRules.h"
#include "pages/DialogObject.h"
#include "resources/launcher/LauncherDialogIds.h"

LauncherDialog::LauncherDialog(HINSTANCE programInstance, HWND ownerWindow)
    : owner(ownerWindow), instance(programInstance) {}

LauncherDialog::~LauncherDialog() {
    if (fittedPicture) DeleteObject(fittedPicture);
}

void LauncherDialog::run() {
    runDialog(instance, IDD_LAUNCHER_DIALOG, owner, &LauncherDialog::dialogProc, this);
    window = nullptr;
}

INT_PTR CALLBACK LauncherDialog::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = dialogObject<LauncherDialog>(dialog, message, lParam);
    if (!self) return 0;
    switch (message) {
    case WM_INITDIALOG:
        self->onInitDialog(dialog);
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) self->onActivate();
        InvalidateRect(dialog, nullptr, TRUE);
        UpdateWindow(dialog);
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:  // Close
            self->playClick();
            self->onClose();
            break;
        case IDCANCEL:  // Escape or the caption's close box: no click
            self->onClose();
            break;
        case IDC_HELP_BUTTON:
            self->onHelp();
            break;
        case IDC_CHANGE_SETTINGS:
            self->onChangeSettings();
            break;
        case IDC_NEW_GAME:
            self->onNewGame();
            break;
        case IDC_RESUME_GAME:
            self->onResumeGame();
            break;
        case IDC_ABOUT_BUTTON:
            self->onAboutButton();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return 0;
}

const void* LauncherDialog::soundResource(int id) const {
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(RT_LAUNCHER_SOUND));
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(instance, found);
    return loaded ? LockResource(loaded) : nullptr;
}

void LauncherDialog::onInitDialog(HWND dialog) {
    window = dialog;
    // Asynchronous: the dialog comes up while it plays (and without a sound device, at once).
    if (const void* start = soundResource(IDR_START_SOUND))
        PlaySoundA(static_cast<LPCSTR>(start), nullptr, SND_MEMORY | SND_ASYNC);
    clickSound = soundResource(IDR_CLICK_SOUND);
    settings.load();
    fitPicture();
    if (HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_LAUNCHER_ICON)))
        SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

void LauncherDialog::playClick() {
    if (clickSound) PlaySoundA(static_cast<LPCSTR>(clickSound), nullptr, SND_MEMORY | SND_ASYNC);
}

void LauncherDialog::onActivate() {
    // The game writes the level reached, the settings dialog the rest: take what is stored now.
    settings.load();
    HWND resume = GetDlgItem(window, IDC_RESUME_GAME);
    EnableWindow(resume, resumeGameEnabled(settings.level) ? TRUE : FALSE);
    UpdateWindow(resume);
}

void LauncherDialog::onNewGame() { startGame(IDC_NEW_GAME, 0); }

void LauncherDialog::onResumeGame() { startGame(IDC_RESUME_GAME, 1); }

void LauncherDialog::startGame(int buttonId, std::int32_t useLevel) {
    playClick();
    HWND button = GetDlgItem(window, buttonId);
    EnableWindow(button, FALSE);
    UpdateWindow(button);
    settings.useLevel = useLevel;
    settings.save();
    runGame();
    EnableWindow(button, TRUE);
}

void LauncherDialog::runGame() {
    if (settings.runApp.isEmpty()) return;
    // The installer's command line as it stands, in the launcher's own current folder; the game
    // runs beside the launcher, which keeps no handle to it.
    startProgram(settings.runApp, nullptr);
}

void LauncherDialog::onChangeSettings() {
    playClick();
    const KitString helpPath = gameSettingsHelpPath(settings.help);
    // The launcher steps aside while the settings dialog runs.
    ShowWindow(window, SW_HIDE);
    ShowWindow(window, SW_MINIMIZE);
    {
        GameSettingsDialog dialog(&settings, instance, window, helpPath);
        dialog.run();
    }
    ShowWindow(window, SW_RESTORE);
    ShowWindow(window, SW_SHOW);
}

void LauncherDialog::onHelp() {
    playClick();
    openHelpPage(settings.help, KitString());
}

void LauncherDialog::onAboutButton() {
    if (showAboutMenu(window, IDC_ABOUT_BUTTON) == homePageCommand) openHomePage();
}

void LauncherDialog::onClose() { EndDialog(window, 0); }

void LauncherDialog::fitPicture() {
    // The picture's place: 160 x 120 dialog units at the top, as far as the dialog reaches. With
    // the System font's usual base units that is the picture's own 320 x 240 pixels. Where the
    // font makes the place smaller, the picture is scaled evenly to fit it; where larger, it keeps
    // its size. Either way it sits in the middle of its place, above the buttons.
    HWND picture = nullptr;
    for (HWND child = GetWindow(window, GW_CHILD); child && !picture; child = GetWindow(child, GW_HWNDNEXT))
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) picture = child;
    if (!picture) return;
    auto shown = reinterpret_cast<HBITMAP>(SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP image = {};
    if (!shown || !GetObjectA(shown, sizeof image, &image)) return;
    RECT place = {0, 0, 160, 120};
    MapDialogRect(window, &place);
    RECT client = {};
    GetClientRect(window, &client);
    if (client.right < place.right) place.right = client.right;
    const PictureSize size =
        shownPictureSize({image.bmWidth, image.bmHeight}, {place.right - place.left, place.bottom - place.top});
    if (size.width <= 0 || size.height <= 0) return;
    if (size.width != image.bmWidth || size.height != image.bmHeight) {
        HBITMAP fitted = scaledPicture(shown, image, size.width, size.height);
        if (!fitted) return;
        // The static loaded the picture from the resource; the fitted copy replaces it for good.
        auto replaced = reinterpret_cast<HBITMAP>(
            SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(fitted)));
        if (replaced && replaced != fitted) DeleteObject(replaced);
        fittedPicture = fitted;
    }
    SetWindowPos(picture, nullptr, place.left + (place.right - place.left - size.width) / 2,
                 place.top + (place.bottom - place.top - size.height) / 2, size.width, size.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

HBITMAP LauncherDialog::scaledPicture(HBITMAP source, const BITMAP& image, int width, int height) {
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    HBITMAP scaled = CreateCompatibleBitmap(screen, width, height);
    if (from && to && scaled) {
        HGDIOBJ oldFrom = SelectObject(from, source);
        HGDIOBJ oldTo = SelectObject(to, scaled);
        SetStretchBltMode(to, HALFTONE);
        SetBrushOrgEx(to, 0, 0, nullptr);
        const BOOL drawn = StretchBlt(to, 0, 0, width, height, from, 0, 0, image.bmWidth, image.bmHeight, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        if (!drawn) {
            DeleteObject(scaled);
            scaled = nullptr;
        }
    } else if (scaled) {
        DeleteObject(scaled);
        scaled = nullptr;
    }
    if (to) DeleteDC(to);
    if (from) DeleteDC(from);
    ReleaseDC(nullptr, screen);
    return scaled;
}

/*
 * Links four sound choices to the file field and the drive list. A click asks the page rules which
 * controls the choice allows, and applyControls() carries out the answer. The wave file is written
 * to the settings as soon as it is browsed for or cleared, so exchange(true) reads only the choice
 * and the CD drive.
 */
#include "saver/config/SoundsPage.h"

#include "pages/FileDialogs.h"
#include "resources/saver/SaverDialogIds.h"
#include "settings/SaverSettings.h"

namespace {

// The radio button of each choice, in playWave order.
const int choiceRadios[] = {IDC_NO_SOUND, IDC_PLAY_WAVE, IDC_PLAY_HELPER, IDC_PLAY_CD};

}  // namespace

SoundsPage::SoundsPage(SettingsRecord* record, HINSTANCE programInstance, HWND parentWindow)
    : DialogPage(IDD_SOUNDS_PAGE, record, programInstance, parentWindow) {}

void SoundsPage::applyControls(const SoundControls& controls) {
    enable(IDC_SOUND_FILE, controls.fileEnabled);
    enable(IDC_SOUND_BROWSE, controls.fileEnabled);
    enable(IDC_CD_DRIVES, controls.drivesEnabled);
    // The setting and the field are emptied together, so that the page never shows a file that is
    // no longer set.
    if (controls.clearFile) {
        settings->waveFile = KitString();
        SetDlgItemTextA(window, IDC_SOUND_FILE, "");
    }
}

void SoundsPage::fillDriveList() {
    HWND list = item(IDC_CD_DRIVES);
    // exchange(false) can run more than once on the same window; a list that already has entries
    // is kept, or every drive would appear twice.
    if (SendMessageA(list, CB_GETCOUNT, 0, 0) > 0) return;
    for (const KitString& drive : cdDriveNames([](const char* root) { return GetDriveTypeA(root) == DRIVE_CDROM; }))
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(drive.c_str()));
}

void SoundsPage::exchange(bool store) {
    HWND list = item(IDC_CD_DRIVES);
    if (store) {
        // None stands when no other button is checked.
        std::int32_t choice = static_cast<std::int32_t>(SoundChoice::None);
        if (isChecked(IDC_PLAY_WAVE)) {
            choice = static_cast<std::int32_t>(SoundChoice::WaveFile);
        } else if (isChecked(IDC_PLAY_HELPER)) {
            choice = static_cast<std::int32_t>(SoundChoice::Helper);
        } else if (isChecked(IDC_PLAY_CD)) {
            choice = static_cast<std::int32_t>(SoundChoice::AudioCd);
            const LRESULT selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
            char drive[8] = {};
            // The buffer holds 7 characters and the terminator, so longer entries are skipped:
            // "D:\" has length 3 and fits. With nothing selected, or a failed read, the stored
            // drive stays.
            if (selected != CB_ERR && SendMessageA(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0) < 8 &&
                SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(drive)) !=
                    CB_ERR)
                settings->cdrom = KitString(drive);
        }
        settings->playWave = choice;
        return;
    }
    // A stored value outside 0 to 3 leaves all four buttons unchecked.
    for (int i = 0; i < 4; ++i) setChecked(choiceRadios[i], settings->playWave == i);
    applyControls(soundControlsFor(settings->playWave));
    SetDlgItemTextA(window, IDC_SOUND_FILE, soundFileShown(settings->waveFile).c_str());
    fillDriveList();
    // The -1 makes the search cover the list from its first entry. A stored drive that is not
    // found, perhaps because it was removed, falls back to entry 0.
    LRESULT entry = SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(settings->cdrom.c_str()));
    SendMessageA(list, CB_SETCURSEL, entry == CB_ERR ? 0 : static_cast<WPARAM>(entry), 0);
}

void SoundsPage::onCommand(int controlId, int notification) {
    if (notification != BN_CLICKED) return;
    if (controlId == IDC_SOUND_BROWSE) {
        onBrowse();
        return;
    }
    // The index serves both as the position in choiceRadios and as the SoundChoice value, so the
    // two orders must stay the same.
    for (int i = 0; i < 4; ++i) {
        if (controlId == choiceRadios[i])
            applyControls(soundChoiceClicked(static_cast<SoundChoice>(i), isChecked(controlId), settings->waveFile));
    }
}

void SoundsPage::onBrowse() {
    KitString path;
    KitString title;
    if (!chooseFile(window, soundOpenRequest(settings->waveFile, isChecked(IDC_PLAY_WAVE)), path, title)) return;
    // The setting gets the full path, the field only the title.
    settings->waveFile = path;
    SetDlgItemTextA(window, IDC_SOUND_FILE, title.c_str());
}

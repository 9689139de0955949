/*
 * Works out what the settings pages show, enable and store, without touching a window. The path
 * functions cut at the last backslash, and the request functions use them to fill in what
 * chooseFile needs. The sound and steering functions return sets of flags for the page to apply to
 * its controls. Outside knowledge comes in through getDriverName, joystickPresent and the drive
 * test passed to cdDriveNames.
 */
#include "pages/PageRules.h"

#include "pages/JoystickProbe.h"
#include "settings/DriverChoice.h"

namespace {

// The path up to and including its last backslash; empty when it has none.
KitString upToLastBackslash(const KitString& path) {
    const std::size_t slash = path.last('\\');
    return slash == KitString::npos ? KitString() : path.subString(0, slash + 1);
}

// The text after the last backslash; empty when there is none.
KitString afterLastBackslash(const KitString& path) {
    const std::size_t slash = path.last('\\');
    return slash == KitString::npos ? KitString() : path.subString(slash + 1);
}

bool endsWithBackslash(const KitString& path) { return !path.isEmpty() && path[path.length() - 1] == '\\'; }

}  // namespace

KitString withoutExtension(const KitString& fileTitle) {
    // The cut is at the first dot, so "old.town.tnt" becomes "old".
    const std::size_t dot = fileTitle.first('.');
    return dot == KitString::npos ? fileTitle : fileTitle.subString(0, dot);
}

KitString sceneNameShown(const KitString& scene) {
    // A name without a folder and a folder ending in a backslash are shown whole;
    // "C:\worlds\town.tnt" is shown as "town".
    if (scene.last('\\') == KitString::npos || endsWithBackslash(scene)) return scene;
    return withoutExtension(afterLastBackslash(scene));
}

KitString helpFolderOf(const KitString& help) {
    if (help.last('\\') == KitString::npos) return help;
    return upToLastBackslash(help);
}

OpenFileRequest sceneOpenRequest(const KitString& scene) {
    OpenFileRequest request;
    request.filterName = "Korvane";
    request.filterPattern = "*.tnt";
    request.title = "Choose your World...";
    request.defaultExtension = "tnt";
    // Without ".tnt" the value is taken to be a folder already. A bare "town.tnt" gives an empty
    // folder, which chooseFile passes on as null.
    request.initialFolder = scene.contains(".tnt", KitString::ignoreCase) ? upToLastBackslash(scene) : scene;
    return request;
}

OpenFileRequest soundOpenRequest(const KitString& waveFile, bool waveChosen) {
    OpenFileRequest request;
    if (waveChosen) {
        request.filterName = "Wave Files";
        request.filterPattern = "*.wav";
        request.defaultExtension = "wav";
    } else {
        request.filterName = "All Files";
        request.filterPattern = "*.*";
    }
    request.title = "Choose your Sounds...";
    request.initialFolder = waveFile.last('\\') == KitString::npos ? waveFile : upToLastBackslash(waveFile);
    return request;
}

KitString driverButtonCaption() { return KitString("3D Configuration - ") + getDriverName(-1); }

KitString soundFileShown(const KitString& waveFile) { return afterLastBackslash(waveFile); }

SoundControls soundControlsFor(std::int32_t playWave) {
    SoundControls controls;
    // For a stored choice, as opposed to a click; a number that matches none of these choices
    // leaves both the file and the drives disabled.
    controls.fileEnabled = playWave == static_cast<std::int32_t>(SoundChoice::WaveFile) ||
                           playWave == static_cast<std::int32_t>(SoundChoice::Helper);
    controls.drivesEnabled = playWave == static_cast<std::int32_t>(SoundChoice::AudioCd);
    return controls;
}

SoundControls soundChoiceClicked(SoundChoice choice, bool checked, const KitString& waveFile) {
    SoundControls controls;
    switch (choice) {
    case SoundChoice::None:
        controls.fileEnabled = !checked;
        break;
    case SoundChoice::WaveFile:
        controls.fileEnabled = checked;
        // A name left from another kind of sound is to be cleared, while one that contains ".wav"
        // in any letter case may stay.
        controls.clearFile = checked && !waveFile.contains(".wav", KitString::ignoreCase);
        break;
    case SoundChoice::Helper:
        controls.fileEnabled = checked;
        break;
    case SoundChoice::AudioCd:
        controls.fileEnabled = !checked;
        controls.drivesEnabled = true;
        break;
    }
    return controls;
}

std::vector<KitString> cdDriveNames(const std::function<bool(const char* root)>& isCdDrive) {
    std::vector<KitString> drives;
    // Runs from Z down to C, so higher letters come first in the result and A and B are never
    // asked about.
    for (char letter = 'Z'; letter >= 'C'; --letter) {
        const char root[] = {letter, ':', '\\', 0};
        // The test gets the root, such as "D:\", but the list keeps just "D:".
        if (isCdDrive(root)) drives.push_back(KitString(root, 2));
    }
    return drives;
}

KitString snapshotBrowseStart(const KitString& snapshotDir) {
    // A drive root keeps its backslash, because "C:" alone means the current folder on that drive.
    // "C:\shots\" loses it and becomes "C:\shots".
    const bool driveRoot = snapshotDir.length() == 3 && snapshotDir[1] == ':';
    if (!endsWithBackslash(snapshotDir) || driveRoot) return snapshotDir;
    return snapshotDir.subString(0, snapshotDir.length() - 1);
}

// Restores the closing backslash that snapshotBrowseStart removes; a chosen drive root already has
// one and does not get a second.
KitString snapshotDirFromChoice(const KitString& chosen) { return endsWithBackslash(chosen) ? chosen : chosen + "\\"; }

SteeringRadios steeringRadios(std::int32_t flavour) {
    SteeringRadios radios;
    // For any other flavour the function returns here, before the joystick is probed.
    if (flavour != 0) return radios;
    radios.mouseEnabled = true;
    radios.joystickEnabled = joystickPresent();
    radios.uncheckJoystick = !radios.joystickEnabled;
    return radios;
}

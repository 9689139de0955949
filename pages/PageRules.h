// What the settings pages show and offer, as plain decisions over the settings record's values:
// the names shown for the chosen files, the folders the file and folder choosers start in, the
// open-file requests, the enable rules of the sound choices and of the steering radios, and the
// CD drive list. The pages (Windows only) apply them to their controls.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kit/KitString.h"

// ---- Scenes page ----

// The scene's name: when the path holds a backslash that is not its last character, the text after
// the last backslash up to its first '.'; otherwise the whole path.
KitString sceneNameShown(const KitString& scene);
// A file title as the scene name shows it: cut at its first '.'.
KitString withoutExtension(const KitString& fileTitle);
// The folder of the help page: the path up to and including its last backslash; a path without one,
// or ending with one, as it is.
KitString helpFolderOf(const KitString& help);

// ---- open-file dialogs ----

// What an open-file dialog asks for. The record handed to the system is made from it (FileDialogs.h).
struct OpenFileRequest {
    static constexpr std::uint32_t flags = 0x11800;  // path and file must exist, no test file created
    static constexpr std::uint32_t fileBufferChars = 300;
    static constexpr std::uint32_t titleBufferChars = 99;
    static constexpr std::uint32_t filterIndex = 1;

    const char* filterName = "";
    const char* filterPattern = "";
    const char* title = "";
    const char* defaultExtension = nullptr;  // none
    KitString initialFolder;                 // empty: the system's choice
};

// Browse on the Scenes page. The dialog starts in the scene's folder (up to and including its last
// backslash) when the path names a ".tnt" file in any case, else in the path as it is.
OpenFileRequest sceneOpenRequest(const KitString& scene);
// Browse on the Sounds page: wave files only while "Play wave file" is chosen, else all files. The
// dialog starts in the sound file's folder (up to and including its last backslash) when the path
// holds one, else in the path as it is.
OpenFileRequest soundOpenRequest(const KitString& waveFile, bool waveChosen);

// ---- Display pages ----

// The caption of the driver choice's button: "3D Configuration - " followed by the name of the
// current driver (the process-wide useGL).
KitString driverButtonCaption();

// ---- Sounds page ----

// The sound choices, by the record's playWave value.
enum class SoundChoice : std::int32_t { None = 0, WaveFile = 1, Helper = 2, AudioCd = 3 };

// The sound file's name as shown: the text after the last backslash; empty when the path has no
// backslash or ends with one.
KitString soundFileShown(const KitString& waveFile);

struct SoundControls {
    bool fileEnabled = false;    // the file name and its Browse button
    bool drivesEnabled = false;  // the CD drive list
    bool clearFile = false;      // the sound file is dropped (not a wave file for "Play wave file")
};
// The controls for a stored choice: the file for a wave file or a helper, the drives for a CD.
SoundControls soundControlsFor(std::int32_t playWave);
// The controls after a click on a choice's radio button, checked as it now is. Choosing "Play wave
// file" drops a sound file whose name holds no ".wav" in any case.
SoundControls soundChoiceClicked(SoundChoice choice, bool checked, const KitString& waveFile);

// The CD drives, "Z:" down to "C:", that isCdDrive (given the drive's root, "E:\") reports.
std::vector<KitString> cdDriveNames(const std::function<bool(const char* root)>& isCdDrive);

// ---- Controls page ----

// Where the folder browser starts: the snapshot folder without its trailing backslash (a drive's
// root keeps it).
KitString snapshotBrowseStart(const KitString& snapshotDir);
// The folder the browser's choice makes the snapshot folder: the path followed by a backslash.
KitString snapshotDirFromChoice(const KitString& chosen);

struct SteeringRadios {
    bool mouseEnabled = false;
    bool joystickEnabled = false;
    bool uncheckJoystick = false;  // a game record's joystick choice without a joystick
};
// The screen saver (flavour non-zero) steers by keyboard only. The game may use the mouse, and the
// joystick when one answers (joystickPresent, JoystickProbe.h); without one its radio is also
// unchecked.
SteeringRadios steeringRadios(std::int32_t flavour);

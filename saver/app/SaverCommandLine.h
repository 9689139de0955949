// The screen saver's command line, the relaunch paths and the start sound, as plain decisions that
// the program's entry point and windows act on.
#pragma once

#include <cstdint>
#include <string>

#include "kit/KitString.h"

// Run modes, as the system's screen-saver switches select them.
enum SaverMode : std::int32_t {
    ModeUnknown = 0,    // a switch letter we do not know
    ModeConfigure = 1,  // "/c" or no switch
    ModePassword = 2,   // "/a": change-password request (nothing is done)
    ModePreview = 3,    // "/p" or "/l" with the parent window
    ModeSaver = 4,      // "/s": full-screen saver
};

struct SaverCommand {
    std::int32_t mode = ModeUnknown;
    std::uint64_t parentWindow = 0;   // the handle given after the switch; 0 when none
    bool parentIsForeground = false;  // "/c" without a handle: the owner is the foreground window
};

// Parses the whole command line (program name first, quoted or not). The switch letter in either
// case, introduced by '-', '/' or nothing; a handle follows blanks or ':' as a decimal number. A
// number too large for a handle counts as none.
SaverCommand parseSaverCommandLine(const char* commandLine);

// True when the command line names the program with the ".scr" or ".SCR" extension (exactly these two
// spellings): the copy started as "Vantrex.exe" never relaunches itself.
bool namesScreenSaverFile(const char* commandLine);

extern const char* const relaunchProgramName;  // "Vantrex.exe"

// The relaunch target: "Vantrex.exe" in the folder of the running program (its full path given).
std::string relaunchTargetPath(const std::string& programPath);
// The copy's command line: its full path in double quotes, then " /s".
std::string relaunchCommandLine(const std::string& targetPath);

// The sound a saver run starts with, from the settings' sound choice and file.
enum class StartSound {
    None,
    HelperProgram,  // choice 2: the file's associated program
    CdAudio,        // choice 3: the CD player on the configured drive
    WaveFile,       // any other choice: a file whose name contains ".wav" (any case), looped
};
StartSound chooseStartSound(std::int32_t playWave, const KitString& waveFile);

/*
 * Makes the start-up decisions from plain text and numbers, without calling the system. The parser
 * skips the program name, takes one switch letter and, for the letters that allow it, a window
 * handle. The relaunch helpers build a command line that this same parser reads back as ModeSaver.
 */
#include "saver/app/SaverCommandLine.h"

#include <limits>

const char* const relaunchProgramName = "Vantrex.exe";

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

const char* skipBlanksAndColons(const char* p) {
    while (isBlank(*p) || *p == ':') ++p;
    return p;
}

// The decimal number at p; 0 when there is none or when it does not fit a 32-bit handle value.
std::uint64_t readHandle(const char* p) {
    std::uint64_t value = 0;
    const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        // Checking after each digit keeps the 64-bit value from overflowing: it is at most
        // 4294967295 before the next multiplication. 4294967296 gives 0.
        if (value > limit) return 0;
    }
    return value;
}

}  // namespace

SaverCommand parseSaverCommandLine(const char* commandLine) {
    SaverCommand command;
    const char* p = commandLine ? commandLine : "";

    // The program name: up to the closing quote, or up to the first blank.
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
    } else {
        while (*p && !isBlank(*p)) ++p;
    }
    // Steps over the closing quote or the blank. With no closing quote, p is already at the end
    // and the result is ModeConfigure.
    if (*p) ++p;
    while (isBlank(*p)) ++p;

    // Unlike "/c", this leaves parentIsForeground false, so the dialog gets no owner.
    if (!*p) {
        command.mode = ModeConfigure;
        return command;
    }
    if (*p == '-' || *p == '/') ++p;
    // Only the first letter counts, so "/settings" also selects the saver.
    switch (*p) {
    case 'A':
    case 'a':
        command.parentWindow = readHandle(skipBlanksAndColons(p + 1));
        command.mode = ModePassword;
        break;
    case 'C':
    case 'c': {
        const char* rest = skipBlanksAndColons(p + 1);
        // Colons are skipped before this test, so "/c:" also means the foreground window.
        if (!*rest)
            command.parentIsForeground = true;
        else
            command.parentWindow = readHandle(rest);
        command.mode = ModeConfigure;
        break;
    }
    case 'P':
    case 'p':
    case 'L':
    case 'l':
        command.parentWindow = readHandle(skipBlanksAndColons(p + 1));
        command.mode = ModePreview;
        break;
    case 'S':
    case 's':
        command.mode = ModeSaver;
        break;
    default:
        break;
    }
    return command;
}

bool namesScreenSaverFile(const char* commandLine) {
    if (!commandLine) return false;
    const KitString line(commandLine);
    return line.contains(".scr") || line.contains(".SCR");
}

std::string relaunchTargetPath(const std::string& programPath) {
    // The separator stays with the folder: "C:\Win\a.scr" gives "C:\Win\Vantrex.exe". A bare file
    // name gives just the new name.
    const std::size_t cut = programPath.find_last_of("\\/");
    const std::string folder = cut == std::string::npos ? std::string() : programPath.substr(0, cut + 1);
    return folder + relaunchProgramName;
}

// The quotes keep a path with blanks together as one program name.
std::string relaunchCommandLine(const std::string& targetPath) { return "\"" + targetPath + "\" /s"; }

StartSound chooseStartSound(std::int32_t playWave, const KitString& waveFile) {
    switch (playWave) {
    case 0:
        return StartSound::None;
    case 2:
        return waveFile.isEmpty() ? StartSound::None : StartSound::HelperProgram;
    case 3:
        return StartSound::CdAudio;
    default:
        return !waveFile.isEmpty() && waveFile.contains(".wav", KitString::ignoreCase) ? StartSound::WaveFile
                                                                                       : StartSound::None;
    }
}

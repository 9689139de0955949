/*
 * Turns the text of the downloaded list into the lines the dialog offers, and those lines into
 * list box items and file names. Lines are stored whole and shortened only for display, because
 * the file name is read from the stored line. Installed scenes are matched by base name, both when
 * a list is taken and after each download.
 */
#include "saver/fetch/OfferedScenes.h"

const char* const sceneListFileName = "KorvaList.txt";
const char* const listProblemLines[2] = {"*Problem reaching Korvane!*", "Please try again soon!"};
const char* const listUpToDateLines[2] = {"You're up to date -", "Please check again soon!"};

// Drops the first non-empty line as the heading. Empty pieces are skipped, so CR LF counts as one
// break: "Head\r\nA\r\nB" gives "A" and "B".
std::vector<KitString> splitListLines(const KitString& body) {
    std::vector<KitString> pieces;
    const std::string& text = body.str();
    bool heading = true;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > start) {
            if (!heading) pieces.emplace_back(text.substr(start, stop - start));
            heading = false;
        }
        start = stop + 1;
    }
    return pieces;
}

// Takes what stands between the last backslash and the first dot after it: "C:\S\reef.v2.scn"
// gives "reef".
KitString installedBaseName(const KitString& path) {
    const std::size_t slash = path.last('\\');
    if (slash == KitString::npos) return KitString();
    const KitString name = path.subString(slash + 1);
    return name.subString(0, name.first('.'));
}

bool namesInstalledScene(const KitString& line, const std::vector<KitString>& installedPaths) {
    for (const KitString& path : installedPaths) {
        const KitString base = installedBaseName(path);
        // The base name may stand anywhere in the line, in any case. A path without a backslash
        // has an empty base and hides no line.
        if (!base.isEmpty() && line.contains(base, KitString::ignoreCase)) return true;
    }
    return false;
}

KitString shownLine(const KitString& line) {
    const std::size_t dot = line.first('.');
    const std::size_t tab = line.first('\t');
    if (dot == KitString::npos || tab == KitString::npos || dot > tab) return line;
    KitString shown = line;
    // Cuts from the first dot up to the first tab, which stays: "reef.scn.gz\t\tCoral" shows as
    // "reef\t\tCoral".
    shown.remove(dot, tab - dot);
    return shown;
}

KitString sceneFileOfLine(const KitString& line) { return line.subString(0, line.index("\t\t")); }

KitString firstSceneFolder(const std::vector<KitString>& installedPaths) {
    if (installedPaths.empty()) return KitString();
    const KitString& path = installedPaths.front();
    const std::size_t slash = path.last('\\');
    return slash == KitString::npos ? KitString() : path.subString(0, slash + 1);
}

// A worker with nothing to fetch also ends with fetchDone; without the serverAsked check that
// would be shown as being up to date.
int listFetchShown(int result, bool serverAsked) { return result == 0 && serverAsked ? 0 : 3; }

int downloadShown(int result) { return result == 0 || result == 2 ? 0 : 3; }

void OfferedScenes::take(const KitString& body, const std::vector<KitString>& installedPaths) {
    lines.clear();
    for (const KitString& line : splitListLines(body))
        if (!namesInstalledScene(line, installedPaths)) lines.append(line);
}

void OfferedScenes::dropInstalled(const std::vector<KitString>& installedPaths) {
    // Goes backwards so that a removal does not shift the entries still to be checked.
    for (std::size_t i = lines.entries(); i-- > 0;)
        if (namesInstalledScene(lines.at(i), installedPaths)) lines.removeAt(i);
}

// Result 3 puts the two problem lines first, so offered lines start at item 2, otherwise at 0.
// With no offered lines firstLine stays -1, and result 0 shows the up-to-date lines.
std::vector<KitString> OfferedScenes::listBoxItems(int result, int& firstLine) const {
    firstLine = -1;
    std::vector<KitString> items;
    if (result == 3) items = {listProblemLines[0], listProblemLines[1]};
    if (!lines.isEmpty()) {
        firstLine = static_cast<int>(items.size());
        for (const KitString& line : lines) items.push_back(shownLine(line));
    } else if (result == 0) {
        items = {listUpToDateLines[0], listUpToDateLines[1]};
    }
    return items;
}

KitString OfferedScenes::fileAt(int line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= lines.entries()) return KitString();
    return sceneFileOfLine(lines.at(static_cast<std::size_t>(line)));
}

// Compares the whole file name, extension included; an empty name matches no line.
int OfferedScenes::lineOf(const KitString& file) const {
    for (std::size_t i = 0; i < lines.entries(); ++i)
        if (!file.isEmpty() && sceneFileOfLine(lines.at(i)) == file) return static_cast<int>(i);
    return -1;
}

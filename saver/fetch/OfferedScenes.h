// The scenes the update server offers, as the new-scenes dialog keeps and shows them. The list file
// ("KorvaList.txt") is text whose first line is a heading; every further line is a scene's file name
// with its extension, two TABs and a description. Lines naming a scene that is already installed are
// left out. Plain rules without a window; the dialog (NewScenesDialog) puts them on the screen.
#pragma once

#include <vector>

#include "kit/KitList.h"
#include "kit/KitString.h"

extern const char* const sceneListFileName;  // "KorvaList.txt"

// The pieces of a list body between runs of CR and LF characters (empty lines vanish), without the
// first piece (the heading).
std::vector<KitString> splitListLines(const KitString& body);

// The base name of an installed scene's path: the text after its last backslash up to the first '.'.
// Empty for a path without a backslash (such paths are not compared).
KitString installedBaseName(const KitString& path);

// True when the line contains (anywhere, in any letter case, as Windows names files) the base name
// of one of the installed scenes. Empty base names are not compared.
bool namesInstalledScene(const KitString& line, const std::vector<KitString>& installedPaths);

// A line as the list box shows it: the text from its first '.' up to its first TAB removed when both
// exist and the '.' comes first (the file's extension goes, the TABs and the description stay).
KitString shownLine(const KitString& line);

// The file to fetch for a line: the line up to its first two consecutive TABs (all of it without).
KitString sceneFileOfLine(const KitString& line);

// The folder of the first installed scene, up to and including its last backslash; empty when there
// is no scene or its path has no backslash.
KitString firstSceneFolder(const std::vector<KitString>& installedPaths);

// Status lines of the list box.
extern const char* const listProblemLines[2];   // the list could not be fetched
extern const char* const listUpToDateLines[2];  // nothing new

// How the list box shows the end of the list's fetch (a result of the download): as a list that came
// (0: its lines, or the up-to-date lines) only when it ended done after asking a server; as a list
// that could not be fetched (3: the problem lines) otherwise, cancelled or not asked included.
int listFetchShown(int result, bool serverAsked);
// How the list box shows the end of a scene's download: as a failure (3: the problem lines above the
// offered ones) when it ended without the scene and was not cancelled (an error, or a redirect not
// followed); otherwise as the list it left (0).
int downloadShown(int result);

// The lines on offer.
class OfferedScenes {
public:
    // Replaces the lines with those of a list body that do not name an installed scene.
    void take(const KitString& body, const std::vector<KitString>& installedPaths);
    // Drops every line that now names an installed scene.
    void dropInstalled(const std::vector<KitString>& installedPaths);
    void clear() { lines.clear(); }

    // What the list box shows after a fetch that ended with `result` (0 done, 3 failed, others):
    // for 3 the problem lines, then the shown lines; otherwise the shown lines when there are any;
    // the up-to-date lines for 0 when there are none; nothing for the other results. firstLine: the
    // item that shows the first line, -1 when no line is shown.
    std::vector<KitString> listBoxItems(int result, int& firstLine) const;

    // The file of a line (counted from 0); empty for no line.
    KitString fileAt(int line) const;
    // The line of a file; -1 when none offers it.
    int lineOf(const KitString& file) const;

    KitList<KitString> lines;
};

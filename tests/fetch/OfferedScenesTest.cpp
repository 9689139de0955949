// The offered scenes: splitting the list file, leaving out what is installed, what the list box
// shows and which file "Get Scene!" fetches.
#include "saver/fetch/OfferedScenes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> strings(const std::vector<KitString>& v) {
    std::vector<std::string> out;
    for (const KitString& s : v) out.push_back(s.str());
    return out;
}

std::vector<std::string> strings(const KitList<KitString>& v) {
    std::vector<std::string> out;
    for (const KitString& s : v) out.push_back(s.str());
    return out;
}

using Lines = std::vector<std::string>;

TEST(ListFile, SplitsAtRunsOfLineEndsAndSkipsTheHeading) {
    struct Case {
        const char* body;
        Lines lines;
    } cases[] = {
        {"Korvane scenes\r\nOcean.tnt\t\tDeep sea\r\nMesa.tnt.gz\t\tDesert\r\n", {"Ocean.tnt\t\tDeep sea", "Mesa.tnt.gz\t\tDesert"}},
        {"Heading only\r\n", {}},
        {"Heading only", {}},
        {"", {}},
        {"\r\n\r\n", {}},
        {"H\r\n\r\n\r\na\r\n\n\rb", {"a", "b"}},    // empty lines vanish
        {"H\na\nb", {"a", "b"}},                    // LF alone
        {"H\ra\rb\r", {"a", "b"}},                  // CR alone
        {"\r\nH\r\na", {"a"}},                      // a leading line end is no heading
        {"H\r\n  \r\nx", {"  ", "x"}},              // blanks are a line
    };
    for (const Case& c : cases) EXPECT_EQ(strings(splitListLines(c.body)), c.lines) << c.body;
}

TEST(ListFile, ShownLinesLoseTheExtensionAndFetchTheWholeName) {
    struct Case {
        const char* line;
        const char* shown;
        const char* file;
    } cases[] = {
        {"Ocean.tnt.gz\t\tDeep sea, v1.2", "Ocean\t\tDeep sea, v1.2", "Ocean.tnt.gz"},
        {"Ocean.tnt\t\tDeep sea", "Ocean\t\tDeep sea", "Ocean.tnt"},
        {"Ocean\t\tv1.2 of the sea", "Ocean\t\tv1.2 of the sea", "Ocean"},  // the dot comes after the TAB
        {"Ocean.tnt", "Ocean.tnt", "Ocean.tnt"},                              // no TAB
        {"Ocean.tnt\tone tab\t\ttwo", "Ocean\tone tab\t\ttwo", "Ocean.tnt\tone tab"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownLine(c.line), c.shown) << c.line;
        EXPECT_EQ(sceneFileOfLine(c.line), c.file) << c.line;
    }
}

TEST(Installed, ALineNamingAnInstalledSceneIsLeftOut) {
    const std::vector<KitString> installed = {"C:\\Scenes\\Ocean.tnt", "Mesa.tnt", "C:\\Scenes\\.tnt",
                                              "C:\\Scenes\\Pine.Ridge.tnt"};
    struct Case {
        const char* line;
        bool installed;
    } cases[] = {
        {"Ocean.tnt.gz\t\tDeep sea", true},
        {"BigOceanII.tnt\t\tAnother", true},          // contains the name
        {"Other.tnt\t\tLike the Ocean", true},        // anywhere in the line
        {"ocean.tnt\t\tlower case", true},            // any letter case, as Windows names files
        {"OCEAN.TNT.gz\t\tupper case", true},
        {"Mesa.tnt\t\tpath without a backslash", false},
        {"Pine.tnt\t\tbase name cut at its first dot", true},
        {"Forest.tnt\t\tan empty base name matches nothing", false},
    };
    for (const Case& c : cases) EXPECT_EQ(namesInstalledScene(c.line, installed), c.installed) << c.line;
    EXPECT_EQ(installedBaseName("C:\\Scenes\\Ocean.tnt"), "Ocean");
    EXPECT_EQ(installedBaseName("Ocean.tnt"), "");
    EXPECT_EQ(firstSceneFolder(installed), "C:\\Scenes\\");
    EXPECT_EQ(firstSceneFolder({"Mesa.tnt", "C:\\Scenes\\Ocean.tnt"}), "");
    EXPECT_EQ(firstSceneFolder({}), "");
}

TEST(Offered, OnlyAListThatCameFromAServerShowsAsOne) {
    struct Case {
        int result;
        bool serverAsked;
        int shown;
    } cases[] = {
        {0, true, 0},
        {0, false, 3},  // no update server: nothing was asked
        {1, true, 3},   // redirected twice
        {2, true, 3},   // cancelled
        {3, true, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listFetchShown(c.result, c.serverAsked), c.shown) << c.result << " " << c.serverAsked;
}

// A Get shows its failure above the lines still offered; a cancelled one shows the list it left.
TEST(Offered, AGetThatBroughtNoSceneShowsAsAFailure) {
    const int shown[] = {0, 3, 0, 3};  // done, redirected twice, cancelled, failed
    for (int result = 0; result < 4; ++result) EXPECT_EQ(downloadShown(result), shown[result]) << result;
}

TEST(Offered, ListBoxFollowsTheResultAndTheLinesLeft) {
    const KitString body = "Korvane\r\nOcean.tnt.gz\t\tDeep sea\r\nMesa.tnt\t\tDesert\r\nPine.tnt\t\tForest\r\n";
    OfferedScenes offered;
    offered.take(body, {"C:\\S\\Mesa.tnt"});
    EXPECT_EQ(strings(offered.lines), (Lines{"Ocean.tnt.gz\t\tDeep sea", "Pine.tnt\t\tForest"}));

    int first = -2;
    EXPECT_EQ(strings(offered.listBoxItems(0, first)), (Lines{"Ocean\t\tDeep sea", "Pine\t\tForest"}));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(strings(offered.listBoxItems(2, first)), (Lines{"Ocean\t\tDeep sea", "Pine\t\tForest"}));
    EXPECT_EQ(first, 0);
    // A failure shows above the lines, which stay there to pick.
    EXPECT_EQ(strings(offered.listBoxItems(3, first)), (Lines{"*Problem reaching Korvane!*", "Please try again soon!",
                                                              "Ocean\t\tDeep sea", "Pine\t\tForest"}));
    EXPECT_EQ(first, 2);

    EXPECT_EQ(offered.fileAt(0), "Ocean.tnt.gz");
    EXPECT_EQ(offered.fileAt(1), "Pine.tnt");
    EXPECT_EQ(offered.fileAt(2), "");
    EXPECT_EQ(offered.fileAt(-1), "");
    EXPECT_EQ(offered.lineOf("Pine.tnt"), 1);
    EXPECT_EQ(offered.lineOf("Ocean.tnt.gz"), 0);
    EXPECT_EQ(offered.lineOf("Ocean"), -1);
    EXPECT_EQ(offered.lineOf(""), -1);

    // A download installed Ocean: its line goes, and with the last one the list is up to date.
    offered.dropInstalled({"C:\\S\\Mesa.tnt", "C:\\S\\Ocean.tnt"});
    EXPECT_EQ(strings(offered.lines), (Lines{"Pine.tnt\t\tForest"}));
    offered.dropInstalled({"C:\\S\\Pine.tnt"});
    EXPECT_TRUE(offered.lines.isEmpty());
    EXPECT_EQ(strings(offered.listBoxItems(0, first)), (Lines{"You're up to date -", "Please check again soon!"}));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(strings(offered.listBoxItems(3, first)), (Lines{"*Problem reaching Korvane!*", "Please try again soon!"}));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(strings(offered.listBoxItems(1, first)), Lines{});
    EXPECT_EQ(strings(offered.listBoxItems(2, first)), Lines{});
    EXPECT_EQ(first, -1);
    EXPECT_EQ(offered.fileAt(0), "");

    // A new list replaces the old lines.
    offered.take("H\r\nA.tnt\t\ta\r\n", {});
    offered.take("H\r\nB.tnt\t\tb\r\n", {});
    EXPECT_EQ(strings(offered.lines), (Lines{"B.tnt\t\tb"}));
}

}  // namespace

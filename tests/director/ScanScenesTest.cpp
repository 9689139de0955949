// The scene list: which files a scan finds, in which order, which entry is the configured scene,
// and when automatic switching is turned off.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "DirectorFakes.h"
#include "DirectorWorlds.h"
#include "engine/director/SceneDirector.h"
#include "tests/support/WholeFile.h"

namespace {

using directortest::ScratchFolder;
using testsupport::writeWholeFile;

// Copies the names out through the index accessors, so that one comparison covers both the
// contents and the order of the list.
std::vector<std::string> listOf(const SceneDirector& d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.sceneCount(); ++i) out.push_back(d.sceneName(i).str());
    return out;
}

class ScanScenes : public ::testing::Test {
protected:
    ScratchFolder folder;
    SceneDirector director;
    // A failed ASSERT here returns from this helper only; the test that called it goes on.
    void touch(const std::string& name) { ASSERT_TRUE(writeWholeFile(folder.file(name), {1, 2, 3})); }
};

TEST_F(ScanScenes, ListsSceneFilesOfTheConfiguredScenesFolder) {
    // "c.TNT" must be found although its extension is in capitals, while "b.tnt.bak" must not,
    // since ".tnt" is not at its end.
    for (const char* name : {"a.tnt", "b.tnt", "c.TNT", "notes.txt", "b.tnt.bak"}) touch(name);
    std::filesystem::create_directory(folder.file("d.tnt"));  // a folder is not a scene

    struct Case {
        const char* configured;
        int index;
    };
    for (const Case& c : {Case{"a.tnt", 0}, Case{"b.tnt", 1}, Case{"c.TNT", 2}}) {
        SCOPED_TRACE(c.configured);
        // Set again before each scan: with three scenes found, the scan has to leave the switch
        // on.
        director.autoSwitchScenes = 1;
        director.scanScenes(folder.file(c.configured).c_str());
        // The same director serves all three passes, so a list of exactly three entries also means
        // that the earlier results were dropped. Entries carry the folder's path.
        EXPECT_EQ(listOf(director), (std::vector<std::string>{folder.file("a.tnt"), folder.file("b.tnt"), folder.file("c.TNT")}));
        EXPECT_EQ(director.sceneIndex, c.index);
        EXPECT_EQ(director.autoSwitchScenes, 1);
    }
    // Indexes outside 0 to 2 give an empty string; 3 is the first one past the end.
    EXPECT_EQ(director.sceneName(-1), KitString());
    EXPECT_EQ(director.sceneName(3), KitString());
    EXPECT_EQ(director.sceneName(INT_MIN), KitString());
}

TEST_F(ScanScenes, EmptyPathMeansTheConfiguredSceneAndARescanReplacesTheList) {
    touch("a.tnt");
    touch("b.tnt");
    // The empty argument below makes the scan fall back on this path, which also decides the
    // index: "b.tnt" is entry 1.
    director.sceneFile = folder.file("b.tnt").c_str();
    director.scanScenes("");
    EXPECT_EQ(director.sceneCount(), 2);
    EXPECT_EQ(director.sceneIndex, 1);
    // Appending to the old list instead of replacing it would give 4 here.
    director.scanScenes("");
    EXPECT_EQ(director.sceneCount(), 2);
}

TEST_F(ScanScenes, ANameThatEndsAnotherMatchesTooAndTheLaterEntryWins) {
    touch("deep.tnt");
    touch("p.tnt");
    // The sorted list is deep.tnt, p.tnt. Entry 0 matches first, then entry 1 matches as well and
    // overwrites it, so the index is 1 and not 0.
    director.scanScenes(folder.file("deep.tnt").c_str());
    ASSERT_EQ(director.sceneCount(), 2);
    EXPECT_EQ(director.sceneIndex, 1);  // "…/deep.tnt" contains "p.tnt" as well
    // The other way round there is one match only, since "p.tnt" does not contain "deep.tnt".
    director.scanScenes(folder.file("p.tnt").c_str());
    EXPECT_EQ(director.sceneIndex, 1);
}

TEST_F(ScanScenes, FewerThanTwoScenesTurnSwitchingOffAndKeepTheIndex) {
    struct Case {
        std::vector<std::string> files;
        int count;
    };
    for (const Case& c : {Case{{}, 0}, Case{{"only.tnt"}, 1}}) {
        SCOPED_TRACE(c.count);
        // A folder for each case keeps the fixture's folder and the files of the previous case out
        // of the count.
        ScratchFolder own;
        for (const std::string& name : c.files) ASSERT_TRUE(writeWholeFile(own.file(name), {1}));
        director.autoSwitchScenes = 1;
        // With at most one file found, no scan could arrive at 7 itself, so finding it afterwards
        // means the index was not written.
        director.sceneIndex = 7;
        // The named file does not exist; the scan needs only the folder part of the path.
        director.scanScenes(own.file("missing.tnt").c_str());
        EXPECT_EQ(director.sceneCount(), c.count);
        EXPECT_EQ(director.autoSwitchScenes, 0);
        EXPECT_EQ(director.sceneIndex, 7);
        EXPECT_EQ(director.nextScene(), 0);
    }
    director.autoSwitchScenes = 1;
    director.scanScenes(folder.file("nothing-here/").c_str());  // no folder at all
    EXPECT_EQ(director.sceneCount(), 0);
    EXPECT_EQ(director.autoSwitchScenes, 0);
}

TEST_F(ScanScenes, BareFileNameListsTheCurrentFolder) {
    touch("a.tnt");
    touch("b.tnt");
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.prefix().c_str()), 0);
    director.autoSwitchScenes = 1;
    director.scanScenes("b.tnt");
    // The results are taken now and checked after the working directory is restored. No fatal
    // assertion may stand between the two chdir calls, or a failure would leave later tests in the
    // wrong folder.
    const std::vector<std::string> found = listOf(director);
    const int index = director.sceneIndex;
    ASSERT_EQ(chdir(previous), 0);
    // A name given without a folder yields entries without one.
    EXPECT_EQ(found, (std::vector<std::string>{"a.tnt", "b.tnt"}));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(director.autoSwitchScenes, 1);
}

TEST(ScanScenesPatterns, SearchPatternAndEntriesForWindowsPaths) {
    struct Case {
        const char* path;
        const char* pattern;
        const char* firstEntry;
    };
    // The pattern keeps everything up to the last slash of either kind and adds "*.tnt"; the
    // entries get the same prefix. A path ending in a slash is all prefix.
    const Case cases[] = {
        {"C:\\Korvane\\Worlds\\island.tnt", "C:\\Korvane\\Worlds\\*.tnt", "C:\\Korvane\\Worlds\\alpha.tnt"},
        {"island.tnt", "*.tnt", "alpha.tnt"},
        {"D:/worlds/island.tnt", "D:/worlds/*.tnt", "D:/worlds/alpha.tnt"},
        {"C:\\Worlds\\", "C:\\Worlds\\*.tnt", "C:\\Worlds\\alpha.tnt"},
        {"C:/Korvane\\Worlds\\island.tnt", "C:/Korvane\\Worlds\\*.tnt", "C:/Korvane\\Worlds\\alpha.tnt"},
    };
    FakeLister lister;
    lister.names = {"alpha.tnt", "island.tnt"};
    // The override refers to the lister, so the lister is declared first and outlives it.
    SeamOverride<DirectoryLister> installed(lister);
    for (const Case& c : cases) {
        SceneDirector director;
        director.scanScenes(c.path);
        // Calling back() on an empty vector is undefined, hence the fatal check.
        ASSERT_FALSE(lister.patterns.empty());
        EXPECT_EQ(lister.patterns.back(), c.pattern);
        EXPECT_EQ(director.sceneName(0), KitString(c.firstEntry));
        // "C:\Worlds\" names no file, so nothing matches and the index stays at the 0 of a new
        // director. The other paths select island.tnt, entry 1.
        EXPECT_EQ(director.sceneIndex, std::string(c.path).find("island") != std::string::npos ? 1 : 0) << c.path;
    }
}

TEST(ScanScenesPatterns, NativeWildcardMatch) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A star may stand for nothing, as in ".tnt", but a question mark takes exactly one character:
    // in "ac.tnt" it uses up the c, and the c that the pattern wants next meets the dot. Letter
    // case is ignored. In the last case plain backtracking would try a vast number of ways to
    // share the letters among the stars before giving up.
    const Case cases[] = {
        {"*.tnt", "a.tnt", true},      {"*.tnt", "A.TNT", true},    {"*.tnt", ".tnt", true},
        {"*.tnt", "a.tnt.bak", false}, {"*.tnt", "a.tn", false},    {"a?c*.tnt", "abcx.tnt", true},
        {"a?c*.tnt", "ac.tnt", false}, {"*", "", true},             {"", "x", false},
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},  // no blow-up
    };
    for (const Case& c : cases) EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

}  // namespace

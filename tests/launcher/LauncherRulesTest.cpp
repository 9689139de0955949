// The launcher's plain decisions: when Resume Game is offered, which help page the game settings
// dialog opens, and the size its picture is shown at.
#include <gtest/gtest.h>

#include "launcher/LauncherRules.h"

TEST(LauncherRulesTest, ResumeGameOnlyInsideAGroupOfSixLevels) {
    const struct {
        std::int32_t level;
        bool offered;
    } cases[] = {
        {0, false}, {6, false}, {12, false}, {-6, false},  // the start of a group
        {1, true},  {5, true},  {7, true},   {9, true},     // inside one
        {-1, true},                                          // the remainder keeps the sign
        {2147483647, true}, {-2147483647 - 1, true},
    };
    for (const auto& c : cases) EXPECT_EQ(resumeGameEnabled(c.level), c.offered) << c.level;
}

TEST(LauncherRulesTest, SettingsHelpPageLivesBesideTheMainOne) {
    const struct {
        const char* help;
        const char* settingsHelp;
    } cases[] = {
        {"C:\\Program Files\\Korvane\\index.htm", "C:\\Program Files\\Korvane\\gindex.htm"},
        {"", ""},
        {"C:\\Korvane\\help.htm", "C:\\Korvane\\help.htm"},            // no main page named
        {"C:\\Korvane\\INDEX.HTM", "C:\\Korvane\\gindex.htm"},         // names in any letter case
        {"C:\\Korvane\\index.html", "C:\\Korvane\\gindex.html"},       // what follows it stays
        {"C:\\index.htm files\\index.htm", "C:\\index.htm files\\gindex.htm"},  // the last one only
        {"index.htm", "gindex.htm"},
    };
    for (const auto& c : cases) EXPECT_EQ(gameSettingsHelpPath(c.help), KitString(c.settingsHelp)) << c.help;
}

TEST(LauncherRulesTest, PictureKeepsItsSizeOrIsScaledEvenlyToFitItsPlace) {
    const struct {
        PictureSize place;
        PictureSize shown;
    } cases[] = {
        {{320, 240}, {320, 240}},  // the System font's usual units: the place is the picture's size
        {{400, 300}, {320, 240}},  // larger units: never enlarged
        {{278, 195}, {260, 195}},  // smaller units: the height sets the factor
        {{278, 240}, {278, 209}},  // a narrow dialog: the width sets it (208.5 rounds up)
        {{320, 120}, {160, 120}},
        {{1, 1}, {1, 1}},
        {{0, 240}, {0, 0}},        // no place: nothing shown
    };
    for (const auto& c : cases) {
        const PictureSize shown = shownPictureSize({320, 240}, c.place);
        EXPECT_EQ(shown.width, c.shown.width) << c.place.width << " x " << c.place.height;
        EXPECT_EQ(shown.height, c.shown.height) << c.place.width << " x " << c.place.height;
    }
}

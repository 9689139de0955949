/*
 * Checks the kit's string class: comparison, formatting, searching, editing and hashing. Lengths
 * are counted, so a zero byte is ordinary content. Searches report a miss or a start past the end
 * with npos, whereas reading or editing out of range throws.
 */
#include <gtest/gtest.h>

#include "kit/KitErrors.h"
#include "kit/KitString.h"

TEST(KitString, BasicsAndComparison) {
    KitString empty;
    EXPECT_TRUE(empty.isNull());
    EXPECT_EQ(empty.length(), 0u);
    // An empty string still gives a readable, terminated pointer, never a null one.
    EXPECT_STREQ(empty.data(), "");

    KitString s("Scene");
    EXPECT_EQ(s.length(), 5u);
    EXPECT_EQ(s, "Scene");
    EXPECT_NE(s, "scene");
    EXPECT_EQ(s.compareTo("scene", KitString::ignoreCase), 0);
    EXPECT_LT(s.compareTo("Scenes"), 0);  // a shorter prefix sorts first
    EXPECT_GT(KitString("b").compareTo("a"), 0);
    EXPECT_LT(KitString("a"), KitString("b"));
    EXPECT_EQ(KitString("x") + "y" + KitString("z"), "xyz");
    EXPECT_EQ(KitString::format("scrn%04i", 7), "scrn0007");
}

TEST(KitString, EmbeddedNulCountsInLengthAndEquality) {
    // The strings differ only after the zero byte, so a comparison that stopped there would call
    // them equal.
    KitString a("ab\0c", 4);
    KitString b("ab\0d", 4);
    EXPECT_EQ(a.length(), 4u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.index(KitString("\0c", 2)), 2u);
}

TEST(KitString, SearchAndSubstrings) {
    KitString path("C:\\Scenes\\demo1.tnt");
    // The prefix "C:\Scenes\" is ten characters long once the escapes are resolved, so "demo"
    // starts at 10 and the last backslash is at 9.
    EXPECT_EQ(path.index("demo"), 10u);
    EXPECT_EQ(path.index("DEMO"), KitString::npos);
    EXPECT_EQ(path.index("DEMO", 0, KitString::ignoreCase), 10u);
    EXPECT_TRUE(path.contains(".tnt"));
    EXPECT_FALSE(path.contains(".scr"));
    EXPECT_EQ(path.last('\\'), 9u);
    EXPECT_EQ(path.first('x'), KitString::npos);
    EXPECT_EQ(path.subString(10), "demo1.tnt");
    EXPECT_EQ(path(10, 4), "demo");
    // A start past the end gives an empty string instead of throwing.
    EXPECT_EQ(path.subString(100), "");
    EXPECT_EQ(path.index("t", 100), KitString::npos);
}

TEST(KitString, EditingAndBounds) {
    KitString s("world");
    s.prepend("hello ");
    EXPECT_EQ(s, "hello world");
    s.insert(5, ",");
    EXPECT_EQ(s, "hello, world");
    s.remove(5, 1);
    EXPECT_EQ(s, "hello world");
    s.replace(0, 5, "HELLO");
    EXPECT_EQ(s, "HELLO world");
    // The case functions return a new string; s keeps its capitals, as the check of its first
    // character shows.
    EXPECT_EQ(toLower(s), "hello world");
    EXPECT_EQ(toUpper(s), "HELLO WORLD");
    EXPECT_EQ(s.at(0), 'H');
    // The position just past the last character is already out of range for at().
    EXPECT_THROW(s.at(s.length()), RWBoundsErr);
    EXPECT_THROW(s.remove(s.length() + 1), RWBoundsErr);
}

TEST(KitString, HashIsCaseSensitiveAndStable) {
    EXPECT_EQ(KitString("KVNode").hash(), KitString("KVNode").hash());
    EXPECT_NE(KitString("KVNode").hash(), KitString("kvnode").hash());
    EXPECT_EQ(KitString("KVNode").hash(KitString::ignoreCase), KitString("kvnode").hash(KitString::ignoreCase));
    EXPECT_EQ(KitString("").hash(), 2166136261u);  // the same value on 32- and 64-bit builds
}

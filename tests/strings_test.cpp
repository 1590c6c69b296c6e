// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ostrel/config.h"

using ostrel::findLastOccurrence;
using ostrel::stripLeading;
using ostrel::upperCaseString;
using ostrel::wildcardMatch;
using ostrel::wildcardMatchNoCase;

namespace {

// The matcher's meaning written as plainly as possible, to check the real one
// against: the character after a star is literal unless it is "?".
int referenceMatch(const char* text, const char* pattern) {
    // A used-up pattern matches only a used-up text, which is why "?" does not match "xy".
    if (*pattern == '\0') return *text == '\0';
    if (*pattern == '*') {
        // A star at the end takes whatever is left, even nothing, so "*" matches "".
        if (pattern[1] == '\0') return 1;
        const char c = pattern[1];
        // The star is tried with every length from zero up. The character after it is consumed in
        // the same step, hence pattern + 2. For "a*c" on "abcbc", the first "c" leaves "bc"
        // unmatched, and the second one ends both strings.
        for (const char* t = text; *t; ++t)
            if ((c == '?' || *t == c) && referenceMatch(t + 1, pattern + 2)) return 1;
        // An empty rest of the text never enters the loop, so "*a" and "*?" both fail on "".
        return 0;
    }
    // Away from a star, "#" means the same as "?": exactly one character of any kind.
    if (*pattern == '?' || *pattern == '#') return *text != '\0' && referenceMatch(text + 1, pattern + 1);
    return *text == *pattern && referenceMatch(text + 1, pattern + 1);
}

// Every text of up to `length` characters over `alphabet`.
std::vector<std::string> allWords(const std::string& alphabet, size_t length) {
    std::vector<std::string> words{""};
    // The words from begin to end are those of the previous length, and each round extends only
    // them. Over "ab" with length 2 this gives "", a, b, aa, ab, ba, bb, with no word repeated.
    for (size_t begin = 0, n = 0; n < length; ++n) {
        const size_t end = words.size();
        // The end is fixed before the loop because push_back makes the vector grow while it is
        // being read.
        for (size_t i = begin; i < end; ++i)
            for (char c : alphabet) words.push_back(words[i] + c);
        begin = end;
    }
    return words;
}

struct MatchCase {
    const char* text;
    const char* pattern;
    int expected;
};

TEST(WildcardMatch, Cases) {
    const MatchCase cases[] = {
        {"", "", 1},
        {"", "*", 1},
        {"", "?", 0},
        {"", "#", 0},
        {"", "a", 0},
        {"", "*a", 0},
        {"", "*?", 0},
        {"a", "a*", 1},
        {"x", "#", 1},
        {"x", "?", 1},
        {"xy", "?", 0},
        {"a#", "*#", 1},   // the number sign after a star is literal
        {"ab", "*#", 0},
        {"x*", "**", 1},   // so is a second star
        {"xy", "**", 0},
        {"ab", "*?", 1},
        {"abc", "a*c", 1},
        {"abcbc", "a*c", 1},
        {"abcb", "a*c", 0},
        {"ABC", "abc", 0},
        {"2:345/6", "*:*/*", 1},
        {"2:345/6.7", "*:*/*", 1},
        {"2:345/6.7", "*:*/*.*", 1},
        {"2:345/6", "*:*/*.*", 0},
        {"2:345", "*:*/*", 0},
        {"2/345:6", "*:*/*", 0},
        {"2:5/", "*:*/*", 1},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(wildcardMatch(c.text, c.pattern), c.expected) << '"' << c.text << "\" against \"" << c.pattern << '"';
}

TEST(WildcardMatch, AgreesWithTryingEverySplit) {
    // The sizes keep the full cross product affordable: 1 + 4 + 16 + 64 + 256 + 1024 = 1365 texts
    // against 1 + 5 + 25 + 125 + 625 = 781 patterns, about a million pairs. A longer word
    // multiplies that by the size of its alphabet.
    const std::vector<std::string> texts = allWords("ab*#", 5);
    const std::vector<std::string> patterns = allWords("ab*?#", 4);
    for (const std::string& pattern : patterns)
        for (const std::string& text : texts)
            ASSERT_EQ(wildcardMatch(text.c_str(), pattern.c_str()), referenceMatch(text.c_str(), pattern.c_str()))
                << '"' << text << "\" against \"" << pattern << '"';
}

// Words an area line may hold, far longer than any address, must be answered
// without exhausting the stack or backtracking without end.
TEST(WildcardMatch, HostileTexts) {
    std::string separators = "1";
    for (int i = 0; i < 50000; ++i) separators += ":/";
    EXPECT_EQ(wildcardMatch(separators.c_str(), "*:*/*"), 1);
    EXPECT_EQ(wildcardMatch(separators.c_str(), "*:*/*.*"), 0);
    // Each of the 50000 colons can pair with each of the 50000 slashes. A matcher that retried
    // every pair before noticing the absent dot would need 2.5 billion attempts.
    const std::string colonsThenSlashes = "1" + std::string(50000, ':') + std::string(50000, '/');
    EXPECT_EQ(wildcardMatch(colonsThenSlashes.c_str(), "*:*/*.*"), 0);
    EXPECT_EQ(wildcardMatch((colonsThenSlashes + ".").c_str(), "*:*/*.*"), 1);
}

TEST(WildcardMatchNoCase, FoldsAsciiLettersOnly) {
    // These are arrays so that the checks below can show that the comparison left both arguments
    // as they were.
    char text[] = "ABC";
    char pattern[] = "a*c";
    EXPECT_EQ(wildcardMatchNoCase(text, pattern), 1);
    EXPECT_STREQ(text, "ABC");
    EXPECT_STREQ(pattern, "a*c");
    EXPECT_EQ(wildcardMatchNoCase("2:345/6.7", "*:*/*.*"), 1);
    // These two bytes differ by 0x20, as an ASCII capital and its small letter do, but lie outside
    // ASCII. The next pair has the same distance and sits just past "Z" and "z", which catches a
    // range that is one too wide.
    EXPECT_EQ(wildcardMatchNoCase("\xC4", "\xE4"), 0);
    EXPECT_EQ(wildcardMatchNoCase("[", "{"), 0);
}

TEST(StripLeading, Cases) {
    struct Case {
        const char* text;
        const char* set;
        const char* expected;
    } cases[] = {
        {" \t  word  x", " \t", "word  x"},
        {" \t \t", " \t", ""},
        {"word", " \t", "word"},
        {"", " \t", ""},
        {"xxyxz", "xy", "z"},
    };
    for (const Case& c : cases) {
        // The function edits its argument in place, so it gets a writable copy. It must return the
        // start of that buffer, which means the remaining text is moved down and the pointer is
        // not advanced.
        std::string buffer = c.text;
        EXPECT_EQ(stripLeading(buffer.data(), c.set), buffer.data());
        EXPECT_STREQ(buffer.c_str(), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(stripLeading(nullptr, " "), nullptr);
}

TEST(UpperCaseString, AsciiLettersOnly) {
    char text[] = "abz AZ 09 {}`@ \xE4";
    EXPECT_EQ(upperCaseString(text), text);
    EXPECT_STREQ(text, "ABZ AZ 09 {}`@ \xE4");
}

TEST(FindLastOccurrence, Cases) {
    struct Case {
        const char* text;
        const char* part;
        long offset;   // -1: absent
    } cases[] = {
        {"abcab", "ab", 3}, {"aaaa", "aa", 2}, {"abc", "x", -1}, {"ab", "abc", -1},
        {"abc", "abc", 0},  {"", "a", -1},     {"abc", "", 3},   // an empty part: the end of the text
    };
    for (const Case& c : cases) {
        const char* found = findLastOccurrence(c.text, c.part);
        // Occurrences may overlap: in "aaaa" the last "aa" starts at offset 2.
        EXPECT_EQ(found ? found - c.text : -1, c.offset) << '"' << c.part << "\" in \"" << c.text << '"';
    }
}

}  // namespace

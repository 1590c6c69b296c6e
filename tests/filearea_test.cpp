// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/load.h"
#include "support/records.h"

using ostrel::BbsArea;
using ostrel::Config;
using ostrel::FileArea;
using testing_support::loadText;

namespace {

// Two own addresses; link 1:2/3 with no settings, link 1:2/4 with export off
// for the groups A and B. Statements under test are line 9.
const std::string kPrefix =
    "address 2:345/6\n"
    "address 2:345/6.7\n"
    "link A\naka 1:2/3\n"
    "link B\naka 1:2/4\nexport off\noptgrp AB\n";

using testing_support::text;

std::string errorLine(int result, const std::string& statement) {
    return result ? "Error " + std::to_string(result) + " (line 9): " + statement + "\n" : "";
}

using View = std::string (*)(const Config&, const FileArea&);

// These turn the shared helper templates into plain function pointers of type View, so that a
// table row can name the one property it checks. A new view must return a string and take the
// config and the area, in that order.
constexpr View aka = &testing_support::aka<FileArea>;
constexpr View levels = &testing_support::levels<FileArea>;
constexpr View group = &testing_support::group<FileArea>;
constexpr View words = &testing_support::words<FileArea>;
constexpr View description = &testing_support::description<FileArea>;
constexpr View links = &testing_support::links<FileArea>;

// The quotes around a stored path come from text(), which gives "none" when no path is stored. The
// digit is the passthrough flag, so a passthrough area reads as none 1 and an ordinary one as its
// quoted path and 0.
std::string path(const Config&, const FileArea& a) {
    return text(a.pathName) + " " + std::to_string(a.passthrough);
}
// Digits in the order -h, -manual, -nopause: a statement with -h alone gives 100.
std::string flags(const Config&, const FileArea& a) {
    return std::to_string(a.optionH) + std::to_string(a.manual) + std::to_string(a.noPause);
}

// One statement, one view of the area it creates and the text expected from that view. The result
// is both the number in the error line and, where reading goes on after a bad option, the count of
// failures.
struct FileAreaCase {
    std::string statement;
    View view;
    std::string value;
    std::string messages;   // what the statement prints before the error line
    int result;
};

TEST(FileArea, Statements) {
    // Paths get a backslash appended unless they already end in one; a closing slash does not
    // count, so c:/files/new/ is stored with a backslash after it. In the links view the digits
    // after an address are that link's flags: 1:2/3 starts at 110, -r makes it 100, and -mn sets
    // the last digit. Option order matters for 1:2/4, whose export is off for groups A and B: with
    // -g A in front of it the link gets 010.
    const std::vector<FileAreaCase> cases = {
        {"filearea NEWFILES c:\\files\\new", path, "\"c:\\files\\new\\\" 0", "", 0},
        {"filearea NEWFILES c:\\files\\new\\", path, "\"c:\\files\\new\\\" 0", "", 0},
        {"filearea NEWFILES c:/files/new/", path, "\"c:/files/new/\\\" 0", "", 0},
        {"filearea NEWFILES PassThrough 1:2/3", path, "none 1", "", 0},
        {"filearea NEWFILES passthrough 1:2/3", links, "1:2/3 110", "", 0},
        // Defaults of a new file area.
        {"filearea NEWFILES c:\\f", aka, "address 0", "", 0},
        {"filearea NEWFILES c:\\f", group, "0", "", 0},
        // Options.
        {"filearea NEWFILES c:\\f -a 2:345/6.7", aka, "address 1", "", 0},
        {"filearea NEWFILES c:\\f -a 3:3/3", aka, "none", "", 1},
        {"filearea NEWFILES c:\\f -LR 10 -lw 020", levels, "10/20", "", 0},
        {"filearea NEWFILES c:\\f -lr +5", levels, "0/0", "Line 9: Number is wrong after -lr in areaOptions!\n", 1},
        {"filearea NEWFILES c:\\f -lw", levels, "0/0", "Line 9: Number is missing after -lw in areaOptions!\n", 1},
        {"filearea NEWFILES c:\\f -h -Manual -nopause", flags, "111", "", 0},
        {"filearea NEWFILES c:\\f -r x -w -y -l z", words, "\"x\" \"-y\" \"z\"", "", 0},
        {"filearea NEWFILES c:\\f -g xyz", group, "x", "", 0},
        {"filearea NEWFILES c:\\f -g", group, "0", "", 1},
        {"filearea NEWFILES c:\\f -d \"New   files\" -h", description, "\"New files\"", "", 0},
        {"filearea NEWFILES c:\\f -d \"unclosed", description, "none",
         "Line 9: Error in area description!\n", 1},
        // Message-area options are no file-area options; each failure is
        // counted and reading goes on.
        {"filearea NEWFILES c:\\f -tinysb -CCOFF -$ -dosfile -h", flags, "100",
         "Line 9: There is an option missing after \"-\"!\n"
         "Line 9: There is an option missing after \"-\"!\n"
         "Line 9: There is an option missing after \"-\"!\n"
         "Line 9: There is an option missing after \"-\"!\n",
         4},
        {"filearea NEWFILES c:\\f - -h", flags, "100", "Line 9: There is an option missing after \"-\"!\n", 1},
        // A word that is neither option nor link ends the statement.
        {"filearea NEWFILES c:\\files -p 5", levels, "0/0",
         "Line 9: There is an option missing after \"-\"!\n"
         "Line 9: Error in areaOptions token=5!\n",
         2},
        {"filearea NEWFILES c:\\files junk 1:2/3", links, "", "Line 9: Error in areaOptions token=junk!\n", 1},
        {"filearea NEWFILES c:\\files 2:5 -h", flags, "000", "Line 9: Error in areaOptions token=2:5!\n", 1},
        {"filearea NEWFILES c:\\files 9:9/9 -h", flags, "000", "Line 9: Link for this area is not found!\n", 1},
        // Links with their per-link options; the flags are fixed when the
        // link word is read.
        {"filearea NEWFILES c:\\files 1:2/3 -r -g A", links, "1:2/3 100", "", 0},
        {"filearea NEWFILES c:\\files 1:2/3 -r -g A", group, "A", "", 0},
        {"filearea NEWFILES c:\\files -g A 1:2/4", links, "1:2/4 010", "", 0},
        {"filearea NEWFILES c:\\files 1:2/4 -W -mn 1:2/3 -R", links, "1:2/4 011, 1:2/3 100", "", 0},
        {"filearea NEWFILES c:\\files 1:2/3 -mn -h", links, "1:2/3 111", "", 0},
        {"filearea NEWFILES c:\\files 1:2/3 -mn -h", flags, "100", "", 0},
        // Missing words.
        {"FileArea NEWFILES", path, "none 0", "Line 9: There is a pathname missing FileArea!\n", 2},
    };
    // Each row loads its own configuration, so no area or message carries over from the row
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        auto loaded = loadText(kPrefix + c.statement + "\n");
        // The whole output is compared, so an extra or reordered message fails the row as well as
        // a missing one.
        EXPECT_EQ(loaded.out, c.messages + errorLine(c.result, c.statement));
        const Config& config = loaded.config();
        // This has to stop the row on failure, because the next lines read entry 0.
        ASSERT_EQ(config.filearea.size(), 1u);   // a failed statement keeps its entry
        EXPECT_EQ(config.fileareaCount, 1u);
        const FileArea& area = config.filearea[0];
        EXPECT_EQ(area.areaName, "NEWFILES");
        // The downlink count is kept apart from the container, and the two must agree after failed
        // statements too.
        EXPECT_EQ(area.downlinkCount, area.downlinks.size());
        EXPECT_EQ(c.view(config, area), c.value);
    }
}

// Unlike the file area table, there is no view to choose: each row checks path and description
// together, as two texts with a blank between them.
struct BbsCase {
    std::string statement;
    std::string value;   // path and description
    std::string messages;
    int result;
};

TEST(BbsArea, Statements) {
    // Passthrough is no special word here: it is taken as a path and gets its backslash like any
    // other. A repeated -d replaces the earlier description. The first word that is not -d ends
    // the statement, so in the -x row the description behind it is never read and stays none,
    // while in the 1:2/3 row the description in front of the bad word is kept.
    const std::vector<BbsCase> cases = {
        {"bbsarea DOORS c:\\bbs\\doors -D \"Door games\"", "\"c:\\bbs\\doors\\\" \"Door games\"", "", 0},
        {"bbsarea DOORS Passthrough", "\"Passthrough\\\" none", "", 0},
        {"bbsarea DOORS c:\\bbs\\ -d \"a\" -d \"b\"", "\"c:\\bbs\\\" \"b\"", "", 0},
        {"bbsarea DOORS c:\\bbs\\doors -x -d \"x\"", "\"c:\\bbs\\doors\\\" none",
         "Line 9: Error in areaOptions token=-x!\n", 1},
        {"bbsarea DOORS c:\\bbs -d \"a\" 1:2/3", "\"c:\\bbs\\\" \"a\"", "Line 9: Error in areaOptions token=1:2/3!\n",
         1},
        {"bbsarea DOORS c:\\bbs -d \"unclosed", "\"c:\\bbs\\\" none", "Line 9: Error in area description!\n", 1},
        {"bbsarea DOORS", "none none", "Line 9: There is a pathname missing bbsarea!\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        auto loaded = loadText(kPrefix + c.statement + "\n");
        EXPECT_EQ(loaded.out, c.messages + errorLine(c.result, c.statement));
        const Config& config = loaded.config();
        // Failed statements keep their entry, just as for file areas, and reading entry 0 below
        // depends on it.
        ASSERT_EQ(config.bbsarea.size(), 1u);
        EXPECT_EQ(config.bbsareaCount, 1u);
        const BbsArea& area = config.bbsarea[0];
        EXPECT_EQ(area.areaName, "DOORS");
        EXPECT_EQ(text(area.pathName) + " " + text(area.description), c.value);
    }
}

// With no word after the keyword there is no area name, so nothing is added. This differs from a
// missing path, where the name has been read and the entry stays.
TEST(FileAndBbsArea, StatementsWithoutWordsAddNoEntry) {
    const std::pair<const char*, const char*> cases[] = {
        {"filearea", "Line 1: There are parameters missing after filearea!\nError 1 (line 1): filearea\n"},
        {"BBSAREA", "Line 1: There are parameters missing after BBSAREA!\nError 1 (line 1): BBSAREA\n"},
    };
    // The message repeats the keyword in the letter case in which it was typed, which is why one
    // row is written in capitals.
    for (const auto& [statement, out] : cases) {
        SCOPED_TRACE(statement);
        auto loaded = loadText(std::string(statement) + "\n");
        EXPECT_EQ(loaded.out, out);
        EXPECT_TRUE(loaded.config().filearea.empty());
        EXPECT_TRUE(loaded.config().bbsarea.empty());
        // Adding the two counts checks both at once: for such small unsigned numbers the sum is 0
        // when neither area list has counted an entry.
        EXPECT_EQ(loaded.config().fileareaCount + loaded.config().bbsareaCount, 0u);
    }
}

TEST(FileArea, LookupsByNameAndByLink) {
    // The first and third areas have names that differ in letter case alone, and link C comes
    // after the areas, so that the list of links grows once areas already refer to it.
    auto loaded = loadText(kPrefix +
                           "filearea NEWFILES c:\\new 1:2/3\n"
                           "filearea OTHER c:\\other 1:2/4\n"
                           "filearea newfiles c:\\again\n"
                           "link C\naka 1:2/5\n");
    // An empty output also shows that a second area of the same name is accepted without a
    // message.
    ASSERT_EQ(loaded.out, "");
    Config& config = loaded.config();
    // Comparing addresses instead of names shows which of the two equal names is found: the first
    // declared, not the later "newfiles".
    EXPECT_EQ(ostrel::findFileArea(config, "newfiles"), &config.filearea[0]);
    EXPECT_EQ(ostrel::findFileArea(config, "Other"), &config.filearea[1]);
    // A name must match in full; the beginning of one is not enough.
    EXPECT_EQ(ostrel::findFileArea(config, "NEWFILE"), nullptr);
    // Area links still point at their links after a later link statement.
    EXPECT_EQ(ostrel::isLinkOfFileArea(config.link[0], config.filearea[0]), 1);
    // Link 1 is a downlink of the second area, so it must be found there and not here.
    EXPECT_EQ(ostrel::isLinkOfFileArea(config.link[1], config.filearea[0]), 0);
    EXPECT_EQ(ostrel::isLinkOfFileArea(config.link[1], config.filearea[1]), 1);
    // The link added last belongs to no area.
    EXPECT_EQ(ostrel::isLinkOfFileArea(config.link[2], config.filearea[1]), 0);
}

}  // namespace

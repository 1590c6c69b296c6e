// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/load.h"
#include "support/records.h"

using ostrel::Area;
using ostrel::Config;
using testing_support::loadText;

namespace {

using testing_support::text;

// What the dispatcher adds after a failed statement.
std::string errorLine(int result, int line, const std::string& statement) {
    return result ? "Error " + std::to_string(result) + " (line " + std::to_string(line) + "): " + statement + "\n"
                  : "";
}

// Views of an area, each as one short text.
using View = std::string (*)(const Config&, const Area&);

// The support helpers are templates. Naming the Area instance here gives each one the plain View
// pointer type, so that a table row can store any of these views or one of the functions below.
constexpr View aka = &testing_support::aka<Area>;
constexpr View levels = &testing_support::levels<Area>;
// An area that no -g has touched shows "0", the character. It differs from the zero value that an
// area no statement named has in this field, as the check of badarea shows.
constexpr View group = &testing_support::group<Area>;
constexpr View words = &testing_support::words<Area>;
constexpr View description = &testing_support::description<Area>;
// Each entry reads as the link's address and three digits for export, import and mandatory. A link
// without settings gives "110"; -r leaves "100", -w leaves "010", and -mn turns the last digit to
// 1.
constexpr View links = &testing_support::links<Area>;

std::string purge(const Config&, const Area& a) { return std::to_string(a.purge); }
std::string max(const Config&, const Area& a) { return std::to_string(a.max); }
// The order is size, history, check. A declared area without dupe options shows "10/7/0", and
// "-dupecheck MOVE -dupesize 20 -DupeHistory 0x1F" shows "20/31/1", the last digit being the
// number behind the enumerator.
std::string dupes(const Config&, const Area& a) {
    return std::to_string(a.dupeSize) + "/" + std::to_string(a.dupeHistory) + "/" +
           std::to_string(static_cast<int>(a.dupeCheck));
}
// The type is shown as its number, so the rows pin the enumerators' values: 1 for msg, 2 for
// Squish, 4 for passthrough, 8 for Jam. The file name follows in quotes, or as none when the area
// has no file, which tells a passthrough area from one whose file has that name.
std::string base(const Config&, const Area& a) {
    return std::to_string(static_cast<int>(a.msgBaseType)) + " " + text(a.fileName);
}
// Six digits in the order of the list below, a blank, then ccOff and keepSB. "-H -Manual -keepsb"
// sets the second and third digit and the last one: "011000 01". A row thus also shows that an
// option left the other flags alone.
std::string flags(const Config&, const Area& a) {
    std::string s;
    // The braces give the list elements one common type, which the loop needs, and they refuse a
    // narrowing conversion: a field changed to a type wider than int would stop the build here.
    for (int flag : {int{a.tinySB}, int{a.optionH}, int{a.manual}, int{a.noPause}, int{a.mandatory}, int{a.dosFile}})
        s += std::to_string(flag);
    return s + " " + std::to_string(a.ccOff) + std::to_string(a.keepSB);
}

// ---------------------------------------------------------------- options

struct OptionCase {
    std::string rest;       // the statement is "echoarea FOO " and this
    // A row checks the area through this one view; an effect on other fields goes unnoticed unless
    // another row looks there.
    View view;
    // This is checked for failed statements too: "foo -G a -g" counts an error for the second
    // option, yet the group set by the first must still be "a".
    std::string value;      // the view of the area afterwards
    // The closing "Error" line is not part of this text, since the test appends it from the
    // result. Some failures print nothing of their own, such as "-$m 12z", so an empty text does
    // not mean success.
    std::string messages;   // what the options print
    // The number of rejected options or words, not a plain flag: "foo -dupesize x -dupehistory"
    // has a bad number and a missing one and gives 2. A message can also come with 0, as for a
    // passthrough area that is given a -b.
    int result;
};

// With its quote each run makes a word of 40 characters, 80 together, which is accepted; one more
// b makes 81 and is refused. Both strings must be defined above the table, because objects in one
// source file are initialised in the order of their definitions.
const std::string kAs(39, 'a');
const std::string kBs(39, 'b');

// Two number formats are at work. After -p and -$m a sign, a 0x prefix and a leading 0 for octal
// are read, so "010" is 8; after -lr and -lw there are digits alone, so "010" is 10 and "+5" is
// refused. Both stop at the limits of int instead of wrapping: 0xffffffff becomes 2147483647. A
// refused number leaves the field as it was. When an option is repeated, the last one counts.
// After "Passthrough", the first -b replaces the type and prints the defect, so a second -b finds
// an ordinary type and prints nothing more.
const std::vector<OptionCase> kOptionCases = {
    {"foo -b Squish", base, "2 \"foo\"", "", 0},
    {"foo -B SQUISH", base, "2 \"foo\"", "", 0},
    {"foo -b jam", base, "8 \"foo\"", "", 0},
    {"foo -b Jam -b MSG", base, "1 \"foo\"", "", 0},
    {"foo -b", base, "1 \"foo\"", "Line 3: An msgbase type is missing after -b in areaOptions!\n", 1},
    {"foo -b Hudson", base, "1 \"foo\"", "Line 3: MsgBase type not valid after -b in areaOptions!\n", 1},
    {"Passthrough", base, "4 none", "", 0},
    {"passthrough -b Jam", base, "8 none", "Line 3: Logical Defect!! You could not make a Jam Area Passthrough!\n", 0},
    {"PASSTHROUGH -b squish", base, "2 none",
     "Line 3: Logical Defect!! You could not make a Squish Area Passthrough!\n", 0},
    {"Passthrough -b Msg -b Jam", base, "8 none",
     "Line 3: Logical Defect!! You could not make a *.msg Area Passthrough!\n", 0},
    {"Passthroughs", base, "1 \"Passthroughs\"", "", 0},

    {"foo -p 14", purge, "14", "", 0},
    {"foo -p 0x10", purge, "16", "", 0},
    {"foo -P 0X1f", purge, "31", "", 0},
    {"foo -p 010", purge, "8", "", 0},
    {"foo -p 0", purge, "0", "", 0},
    {"foo -p -3", purge, "-3", "", 0},
    {"foo -p +7", purge, "7", "", 0},
    {"foo -p -0x10", purge, "-16", "", 0},
    {"foo -p 99999999999999999999", purge, "2147483647", "", 0},
    {"foo -p -2147483649", purge, "-2147483648", "", 0},
    {"foo -p 0xffffffff", purge, "2147483647", "", 0},
    {"foo -p 5x", purge, "0", "Line 3: Number is wrong after -p in areaOptions!\n", 1},
    {"foo -p 08", purge, "0", "Line 3: Number is wrong after -p in areaOptions!\n", 1},
    {"foo -p 0x", purge, "0", "Line 3: Number is wrong after -p in areaOptions!\n", 1},
    {"foo -p -", purge, "0", "Line 3: Number is wrong after -p in areaOptions!\n", 1},
    {"foo -p", purge, "0", "Line 3: Number is missing after -p in areaOptions!\n", 1},
    // The value is the next word whatever it is: this "-d" is no option.
    {"foo -p -d \"x\"", description, "none",
     "Line 3: Number is wrong after -p in areaOptions!\nLine 3: Error in areaOptions token=\"x\"!\n", 2},

    {"foo -$m 500", max, "500", "", 0},
    {"foo -$M 0x20", max, "32", "", 0},
    {"foo -$m 12z", max, "0", "", 1},
    {"foo -$m", max, "0", "", 1},

    {"foo", aka, "address 0", "", 0},
    {"foo -a 2:345/6.7", aka, "address 1", "", 0},
    {"foo -a 2:345/6.7 -A 2:345/6", aka, "address 0", "", 0},
    {"foo -a 9:9/9", aka, "none", "", 1},
    {"foo -a", aka, "address 0", "", 1},

    {"foo -lr 010 -lw 7", levels, "10/7", "", 0},
    {"foo -LR 99999999999", levels, "2147483647/0", "", 0},
    {"foo -lr +5", levels, "0/0", "Line 3: Number is wrong after -lr in areaOptions!\n", 1},
    {"foo -lr 1e3", levels, "0/0", "Line 3: Number is wrong after -lr in areaOptions!\n", 1},
    {"foo -lr", levels, "0/0", "Line 3: Number is missing after -lr in areaOptions!\n", 1},
    {"foo -lw -1", levels, "0/0", "Line 3: Number is wrong after -lw in areaOptions!\n", 1},
    {"foo -lw", levels, "0/0", "Line 3: Number is missing after -lw in areaOptions!\n", 1},

    {"foo", flags, "000000 00", "", 0},
    {"foo -tinysb -ccoff", flags, "100000 10", "", 0},
    {"foo -H -Manual -keepsb", flags, "011000 01", "", 0},
    {"foo -nopause -mandatory -DosFile", flags, "000111 00", "", 0},
    {"foo -$", flags, "000000 00", "", 0},

    {"foo", dupes, "10/7/0", "", 0},
    {"foo -dupeCheck move", dupes, "10/7/1", "", 0},
    {"foo -DUPECHECK DEL -dupecheck Off", dupes, "10/7/0", "", 0},
    {"foo -dupecheck MOVE -dupesize 20 -DupeHistory 0x1F", dupes, "20/31/1", "", 0},
    {"foo -dupecheck", dupes, "10/7/0", "Lind 3: Missing dupeCheck parameter!\n", 1},
    {"foo -dupecheck on", dupes, "10/7/0", "Line 3: Wrong dupeCheck parameter!\n", 1},
    {"foo -dupesize x -dupehistory", dupes, "10/7/0", "", 2},

    {"foo", group, "0", "", 0},
    {"foo -g xyz", group, "x", "", 0},
    {"foo -G a -g", group, "a", "", 1},

    {"foo -r x -w -y -l lvl", words, "\"x\" \"-y\" \"lvl\"", "", 0},
    {"foo -l a -l b", words, "none none \"b\"", "", 0},
    {"foo -r", words, "none none none", "", 1},
    {"foo -w", words, "none none none", "", 1},
    {"foo -l", words, "none none none", "", 1},

    {"foo -", flags, "000000 00", "Line 3: There is an option missing after \"-\"!\n", 1},
    {"foo -xyz -ccof", flags, "000000 00",
     "Line 3: There is an option missing after \"-\"!\nLine 3: There is an option missing after \"-\"!\n", 2},

    {"foo -d \"Local   chat\"", description, "\"Local chat\"", "", 0},
    {"foo -D \"\"", description, "\"\"", "", 0},
    {"foo -d \"x\"", description, "\"x\"", "", 0},
    {"foo -d \"", description, "\"\"", "", 0},
    {"foo -d \"x\" -d \"y\" -p 3", description, "\"y\"", "", 0},
    {"foo -d \"x\" 7", description, "\"x\"", "Line 3: Error in areaOptions token=7!\n", 1},
    {"foo -d \"unclosed text", description, "none", "Line 3: Error in area description!\n", 1},
    {"foo -d", description, "none", "Line 3: Error in area description!\n", 1},
    // A tab belongs to the description word, so the quote before it ends nothing.
    {"foo -d \"x\"\t-p 5", description, "none", "Line 3: Error in area description!\n", 1},
    // Words of 40 and 40 characters, quotes included; the blank is not counted.
    {"foo -d \"" + kAs + " " + kBs + "\"", description, "\"" + kAs + " " + kBs + "\"", "", 0},
    {"foo -d \"" + kAs + " " + kBs + "b\"", description, "none", "Line 3: Area description too large!\n", 1},
};

// Each row is loaded into a configuration of its own, so rows do not affect one another and may be
// added or moved freely.
TEST(AreaOptions, Table) {
    for (const OptionCase& c : kOptionCases) {
        // Kept as a string of its own because the expected error line must repeat the statement
        // character by character, tabs and runs of blanks included.
        const std::string statement = "echoarea FOO " + c.rest;
        const auto loaded = loadText("address 2:345/6\naddress 2:345/6.7\n" + statement + "\n");
        SCOPED_TRACE(statement);
        // The count is 1 for failing rows as well: a statement with bad options still leaves its
        // area in the list. A fatal check is needed since the next line reads element 0.
        ASSERT_EQ(loaded.config().echoareaCount, 1u);
        EXPECT_EQ(c.view(loaded.config(), loaded.config().echoarea[0]), c.value);
        // The whole output is compared, so an additional message fails a row just as a missing one
        // does.
        EXPECT_EQ(loaded.out, c.messages + errorLine(c.result, 3, statement));
        // Holds the rows with a message but result 0 to being warnings: they must not mark the
        // load as failed.
        EXPECT_EQ(loaded.result.wasError, c.result != 0);
    }
}

// ---------------------------------------------------------------- statements

// Links 1:2/3 and 1:2/4 have no settings. 1:2/5 has export and import off and
// mandatory on, limited to the groups A and B; 1:2/6 has the same settings
// without a limit. The statement is line 17.
const char* const kLinks =
    "address 2:345/6\n"
    "link One\naka 1:2/3\n"
    "link Two\naka 1:2/4\n"
    "link Grouped\naka 1:2/5\nexport off\nimport off\nmandatory on\noptgrp AB\n"
    "link Ungrouped\naka 1:2/6\nexport no\nimport off\nmanual on\n";

// One statement that names links, with the entries and output expected of it. The prelude in
// kLinks comes before each of them.
struct StatementCase {
    std::string statement;
    std::string links;      // as `links` shows them
    std::string messages;
    // Counted as in OptionCase, with refused words included: "foo 2:5 x1:2/3" after the file name
    // makes 3.
    int result;
    View view;              // another view to check, if any
    std::string value;
    // Rows may stop after the result. The view is then null, which the test takes as nothing more
    // to check, and the value is left unused.
    StatementCase(std::string s, std::string l, std::string m, int r, View v = nullptr, std::string w = "")
        : statement(std::move(s)), links(std::move(l)), messages(std::move(m)), result(r), view(v), value(std::move(w)) {}
};

// After a link word, -r, -w and -mn belong to that link until another kind of word comes; before
// any link or after such a word, -r is the area's option and takes a value. In "1:2/3 -mn -p 3 -r
// q" the -p ends the link's run, so q becomes the area's word, while in "1:2/3 -r x" the -r is the
// link's and x is left over as an error. -r turns import off and -w turns export off, so both
// together with -mn give "001". Naming a link twice makes two entries.
const std::vector<StatementCase> kStatementCases = {
    {"echoarea FOO c:\\msg\\foo 1:2/3 -r 1:2/4 -w -mn", "1:2/3 100, 1:2/4 011", "", 0},
    {"echoarea FOO foo 1:2/3 -R -W -MN", "1:2/3 001", "", 0},
    {"echoarea FOO foo 1:2/3 1:2/3", "1:2/3 110, 1:2/3 110", "", 0},
    {"echoarea FOO foo 1:2/3.0", "1:2/3 110", "", 0},
    // A tab ends a link word that carries a domain, as a blank does.
    {"echoarea FOO foo 1:2/3@fidonet\t-w 1:2/4@fidonet\t1:2/3", "1:2/3 010, 1:2/4 110, 1:2/3 110", "", 0},
    {"echoarea FOO Passthrough 1:2/3", "1:2/3 110", "", 0, base, "4 none"},
    // Only the run right after a link word holds per-link options.
    {"echoarea FOO foo 1:2/3 -p 7", "1:2/3 110", "", 0, purge, "7"},
    {"echoarea FOO foo 1:2/3 -mn -p 3 -r q", "1:2/3 111", "", 0, words, "\"q\" none none"},
    {"echoarea FOO foo -r x", "", "", 0, words, "\"x\" none none"},
    {"echoarea FOO foo 1:2/3 -r x", "1:2/3 100", "Line 17: Error in areaOptions token=x!\n", 1, words,
     "none none none"},
    {"echoarea FOO foo 1:2/3 - 1:2/4", "1:2/3 110, 1:2/4 110",
     "Line 17: There is an option missing after \"-\"!\n", 1},
    // Rejected words are counted and reading goes on; an unknown link ends the line.
    {"echoarea FOO foo foo 2:5 x1:2/3 1:2/4", "1:2/4 110",
     "Line 17: Error in areaOptions token=foo!\nLine 17: Error in areaOptions token=2:5!\n"
     "Line 17: Error in areaOptions token=x1:2/3!\n",
     3},
    {"echoarea FOO foo 9:9/9 -p 7", "", "Line 17: Link for this area is not found!\n", 1, purge, "0"},
    {"echoarea FOO foo 1:2/3 -p 5x -lr x 1:2/3.1 1:2/4", "1:2/3 110",
     "Line 17: Number is wrong after -p in areaOptions!\nLine 17: Number is wrong after -lr in areaOptions!\n"
     "Line 17: Link for this area is not found!\n",
     3},
    // The link's settings apply when the area's group at the link word is one of its groups.
    {"echoarea FOO foo -g A 1:2/5", "1:2/5 001", "", 0},
    {"echoarea FOO foo -g B 1:2/5 -w", "1:2/5 001", "", 0},
    {"echoarea FOO foo 1:2/5", "1:2/5 110", "", 0},
    {"echoarea FOO foo -g a 1:2/5", "1:2/5 110", "", 0},
    {"echoarea FOO foo 1:2/5 -g A 1:2/5", "1:2/5 110, 1:2/5 001", "", 0, group, "A"},
    // Once worked out for a group, a link gives the same for that group again.
    {"echoarea FOO foo 1:2/5 1:2/5 -g A 1:2/5 1:2/5 -g 0 1:2/5",
     "1:2/5 110, 1:2/5 110, 1:2/5 001, 1:2/5 001, 1:2/5 110", "", 0},
    {"echoarea FOO foo -g Z 1:2/6 1:2/5 -mn", "1:2/6 001, 1:2/5 111", "", 0},
};

TEST(AreaStatements, LinksAndFlags) {
    for (const StatementCase& c : kStatementCases) {
        // The same expectations hold for each path, so a difference between the paths shows as a
        // failure naming the path.
        for (testing_support::Paths paths : testing_support::kBothPaths) {
            const auto loaded = testing_support::loadTextThrough(paths, std::string(kLinks) + c.statement + "\n");
            SCOPED_TRACE(c.statement + " through the " + testing_support::nameOf(paths));
            const Config& config = loaded.config();
            // Checks that the prelude itself was understood before the rows' expectations about
            // its links are judged.
            ASSERT_EQ(config.linkCount, 4u);
            ASSERT_EQ(config.echoareaCount, 1u);
            const Area& area = config.echoarea[0];
            EXPECT_EQ(links(config, area), c.links);
            // The count is a field beside the vector, and the two must agree for code that relies
            // on either one.
            EXPECT_EQ(area.downlinkCount, area.downlinks.size());
            // The text of the links view would look the same for a copied link, so identity is
            // tested apart: the entry must point at an element of config.link itself.
            for (const ostrel::AreaLink& entry : area.downlinks) {
                bool inList = false;
                // The loop variable has to be a reference. A copy would have an address of its
                // own, and the comparison would fail for each link.
                for (const ostrel::Link& link : config.link) inList = inList || entry.link == &link;
                EXPECT_TRUE(inList);
            }
            EXPECT_EQ(loaded.out, c.messages + errorLine(c.result, 17, c.statement));
            if (c.view) {
                EXPECT_EQ(c.view(config, area), c.value);
            }
        }
    }
}

// A link's settings are read when an area names it, also after an earlier
// area named it while it was still the current link and could change.
TEST(AreaStatements, LinkSettingsAsTheyAreWhenTheAreaNamesTheLink) {
    for (testing_support::Paths paths : testing_support::kBothPaths) {
        SCOPED_TRACE(testing_support::nameOf(paths));
        // FIRST is read while link A has no export setting and gets "110". The area statement does
        // not end the link's block, so "export off" still reaches A, and SECOND and THIRD get
        // "010".
        const auto loaded = testing_support::loadTextThrough(
            paths,
            "link A\naka 1:2/3\n"
            "echoarea FIRST foo 1:2/3\n"
            "export off\n"
            "link B\naka 1:2/4\n"
            "echoarea SECOND foo 1:2/3 1:2/4\n"
            "echoarea THIRD foo 1:2/3\n");
        EXPECT_EQ(loaded.out, "");
        const Config& config = loaded.config();
        ASSERT_EQ(config.echoareaCount, 3u);
        // The earlier entry keeps the values it was given: they belong to the entry and do not
        // follow later changes of the link.
        EXPECT_EQ(links(config, config.echoarea[0]), "1:2/3 110");
        EXPECT_EQ(links(config, config.echoarea[1]), "1:2/3 010, 1:2/4 110");
        EXPECT_EQ(links(config, config.echoarea[2]), "1:2/3 010");
    }
}

// A keyword without a name gives result 1, and a name without a file name gives 2; here the number
// is not a count of bad words. In the second case the area has already been entered: "echoarea
// LOCAL.TEST" fails and still leaves one echo area.
TEST(AreaStatements, MissingWords) {
    struct Case {
        const char* line;
        // The full output with the error line spelled out. The messages repeat the keyword in the
        // letters of the statement, as the EchoArea and LocalArea rows show.
        const char* out;
        // The rows for netarea and badarea expect 0 in both counts, because these areas are
        // embedded in the configuration and are not list elements.
        uint32_t echoareaCount;
        uint32_t localareaCount;
    } cases[] = {
        {"echoarea", "Line 1: There are parameters missing after echoarea!\nError 1 (line 1): echoarea\n", 0, 0},
        {"EchoArea", "Line 1: There are parameters missing after EchoArea!\nError 1 (line 1): EchoArea\n", 0, 0},
        {"echoarea LOCAL.TEST",
         "Line 1: There is a filename missing echoarea!\nError 2 (line 1): echoarea LOCAL.TEST\n", 1, 0},
        {"localarea", "Line 1: There are parameters missing after localarea!\nError 1 (line 1): localarea\n", 0, 0},
        {"LocalArea L", "Line 1: There is a filename missing LocalArea!\nError 2 (line 1): LocalArea L\n", 0, 1},
        {"netarea", "Line 1: There are parameters missing after netarea!\nError 1 (line 1): netarea\n", 0, 0},
        {"BadArea BAD", "Line 1: There is a filename missing BadArea!\nError 2 (line 1): BadArea BAD\n", 0, 0},
    };
    for (const auto& c : cases) {
        const auto loaded = loadText(std::string(c.line) + "\n");
        EXPECT_EQ(loaded.out, c.out);
        EXPECT_TRUE(loaded.result.wasError);
        EXPECT_EQ(loaded.config().echoareaCount, c.echoareaCount) << c.line;
        // Count and vector are checked separately, so that an area dropped after an error cannot
        // be missing from one of them and present in the other.
        EXPECT_EQ(loaded.config().echoarea.size(), c.echoareaCount) << c.line;
        EXPECT_EQ(loaded.config().localareaCount, c.localareaCount) << c.line;
        EXPECT_EQ(loaded.config().localarea.size(), c.localareaCount) << c.line;
    }
}

// An embedded area is built from nothing by each of its statements; one that
// no statement named stays empty.
TEST(AreaStatements, EmbeddedAreas) {
    // EARLY stands before the address and LOC after it, to show that the default own address is
    // picked when the statement is read. The first netmailarea sets many fields so that the
    // netarea after it has something to clear.
    const auto loaded = loadText(
        "link One\naka 1:2/3\n"
        "localarea EARLY c:\\early\n"
        "address 2:345/6\n"
        "netmailarea NET c:\\net -b Squish -p 5 -$m 9 -d \"Net mail\" -g N -r x 1:2/3\n"
        "netarea NET2 c:\\net2\n"
        "dupearea DUP c:\\dup 1:2/3 -g Q\n"
        "dupearea DUP2\n"
        "netmailarea\n"
        "localarea LOC c:\\loc 1:2/3 -w\n");
    const Config& config = loaded.config();
    EXPECT_EQ(loaded.out,
              "Line 8: There is a filename missing dupearea!\nError 2 (line 8): dupearea DUP2\n"
              "Line 9: There are parameters missing after netmailarea!\nError 1 (line 9): netmailarea\n");

    const Area& net = config.netMailArea;
    EXPECT_EQ(text(net.areaName), "\"NET2\"");
    EXPECT_EQ(base(config, net), "1 \"c:\\net2\"");
    EXPECT_EQ(net.purge, 0);
    EXPECT_EQ(net.max, 0);
    EXPECT_FALSE(net.description);
    EXPECT_FALSE(net.optionR);
    EXPECT_EQ(group(config, net), "0");
    EXPECT_EQ(dupes(config, net), "10/7/0");
    EXPECT_EQ(aka(config, net), "address 0");
    EXPECT_EQ(net.downlinkCount, 0u);
    EXPECT_TRUE(net.downlinks.empty());

    // DUP2 fails for its missing file name, but only after the record was started afresh: the new
    // name is there, while the file, group Q and link of DUP are not.
    const Area& dupe = config.dupearea;
    EXPECT_EQ(text(dupe.areaName), "\"DUP2\"");
    EXPECT_FALSE(dupe.fileName);
    EXPECT_EQ(group(config, dupe), "0");
    EXPECT_EQ(dupe.downlinkCount, 0u);
    EXPECT_TRUE(dupe.downlinks.empty());

    // The empty state is zeros, not the defaults of a declared area, which has type 1, group '0'
    // and dupe size 10.
    const Area& bad = config.badarea;
    EXPECT_FALSE(bad.areaName);
    EXPECT_FALSE(bad.fileName);
    EXPECT_EQ(static_cast<int>(bad.msgBaseType), 0);
    EXPECT_EQ(bad.group, 0);
    EXPECT_EQ(bad.dupeSize, 0);
    EXPECT_EQ(bad.useAka, nullptr);

    ASSERT_EQ(config.localareaCount, 2u);
    EXPECT_EQ(aka(config, config.localarea[0]), "none");   // declared before any address
    EXPECT_EQ(aka(config, config.localarea[1]), "address 0");
    EXPECT_EQ(links(config, config.localarea[1]), "1:2/3 010");
}

TEST(FindEchoArea, FirstByNameElseBadArea) {
    const auto loaded = loadText(
        "echoarea FOO c:\\foo\n"
        "echoarea foo c:\\foo2\n"
        "localarea LOCALONLY c:\\l\n"
        "badarea BAD c:\\bad\n");
    Config& config = loaded.config();
    // Addresses are compared because the two names match without regard to case; only identity
    // shows that the first one was returned.
    EXPECT_EQ(&ostrel::findEchoArea(config, "Foo"), &config.echoarea[0]);
    // Names of local areas are not searched, so this one falls through to the bad area.
    EXPECT_EQ(&ostrel::findEchoArea(config, "LOCALONLY"), &config.badarea);
    // A mere beginning of a name is no match.
    EXPECT_EQ(&ostrel::findEchoArea(config, "FO"), &config.badarea);
    EXPECT_EQ(&ostrel::findEchoArea(config, "BAD"), &config.badarea);
    EXPECT_EQ(&ostrel::findEchoArea(config, ""), &config.badarea);
}

// Area links and own addresses keep naming the same records while thousands
// of links, addresses and areas are declared after them.
TEST(AreaStatements, ReferencesStayValid) {
    // The numbers start at 0, so address 2:1/N and link 1:1/N have index N in their lists. The
    // checks below use this to compute the element each pointer must name.
    constexpr int kEach = 3000;
    std::string text;
    auto declare = [&text](int from, int to) {
        for (int i = from; i < to; ++i)
            text += "address 2:1/" + std::to_string(i) + "\nlink L" + std::to_string(i) + "\naka 1:1/" +
                    std::to_string(i) + "\n";
    };
    declare(0, kEach);
    // The -r follows 1:1/2999 and affects that link alone, so the two entries must differ: "110"
    // and "100".
    text += "echoarea FIRST foo -a 2:1/1500 1:1/0 1:1/2999 -r\n";
    // Doubles both lists after FIRST has taken its pointers. Storage that moved its elements while
    // growing would leave those pointers stale.
    declare(kEach, 2 * kEach);
    text += "echoarea SECOND foo 1:1/5999 -a 2:1/5999 1:1/1\n";
    for (int i = 0; i < kEach; ++i) text += "localarea L" + std::to_string(i) + " foo 1:1/" + std::to_string(i) + "\n";

    const auto loaded = loadText(text);
    EXPECT_EQ(loaded.out, "");
    const Config& config = loaded.config();
    ASSERT_EQ(config.linkCount, 2u * kEach);
    ASSERT_EQ(config.echoareaCount, 2u);
    const Area& first = config.echoarea[0];
    const Area& second = config.echoarea[1];
    // Comparing the pointer with the element's present address proves it still refers into the
    // list; formatting the address next reads the record through it.
    EXPECT_EQ(first.useAka, &config.address[1500]);
    EXPECT_EQ(ostrel::formatAddress(*first.useAka), "2:1/1500");
    EXPECT_EQ(links(config, first), "1:1/0 110, 1:1/2999 100");
    EXPECT_EQ(first.downlinks[0].link, &config.link[0]);
    EXPECT_EQ(first.downlinks[1].link, &config.link[2999]);
    EXPECT_EQ(second.useAka, &config.address[5999]);
    EXPECT_EQ(second.downlinks[0].link, &config.link[5999]);
    EXPECT_EQ(second.downlinks[1].link, &config.link[1]);
    // The last local area is L2999 and names 1:1/2999, which gives index 2999 in both lists.
    EXPECT_EQ(config.localarea[kEach - 1].downlinks[0].link, &config.link[kEach - 1]);
    EXPECT_EQ(config.localarea[0].useAka, &config.address[0]);
}

// Lines far beyond anything a node writes are read word by word all the same.
TEST(AreaStatements, LongLines) {
    std::string many = "echoarea MANY foo";
    for (int i = 0; i < 5000; ++i) many += " 1:2/3 -w";
    // The word begins with a digit and contains ':' and '/', so it is taken for a link rather than
    // refused as a stray word, and fails as unknown. It is 100001 characters long.
    std::string huge = "echoarea HUGE foo 1";
    for (int i = 0; i < 50000; ++i) huge += ":/";
    const auto loaded = loadText("link One\naka 1:2/3\n" + many + "\n" + huge + "\n");
    // The error line must quote the huge statement whole, without cutting it.
    EXPECT_EQ(loaded.out, "Line 4: Link for this area is not found!\n" + errorLine(1, 4, huge));
    const Area& area = loaded.config().echoarea[0];
    ASSERT_EQ(area.downlinkCount, 5000u);
    ASSERT_EQ(area.downlinks.size(), 5000u);
    // The last entry has lost export and kept import, so the -w at the very end of the line was
    // still read and applied.
    EXPECT_EQ(area.downlinks[4999].exportOn, 0);
    EXPECT_EQ(area.downlinks[4999].importOn, 1);
}

}  // namespace

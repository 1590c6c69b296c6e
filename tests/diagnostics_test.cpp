// SPDX-License-Identifier: MIT
// What a load reports as data: every message it prints is a diagnostic whose
// classic text is exactly what was printed, in the same order; every failed
// statement says why; and the checks of likely mistakes name what they are
// about and where, printing nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "context.h"
#include "dispatch.h"
#include "support/load.h"

using namespace ostrel;
using testing_support::loadText;
using testing_support::TempDir;
using namespace std::string_literals;

namespace {

// The findings as ostrel-check lists them, the last of a statement with the
// statement (its control bytes escaped).
std::vector<std::string> findingsOf(const LoadResult& result) {
    std::vector<std::string> lines;
    const Diagnostics& all = result.diagnostics;
    // The index of the latest finding listed, with all.size() standing for none yet. The test last
    // < all.size() therefore also keeps lines.back() from being called on an empty vector.
    size_t last = all.size();
    for (size_t i = 0; i < all.size(); ++i) {
        // Skipping leaves last alone, so a diagnostic that is no finding does not split a
        // statement's group. The classic failure line is such a one when a message or a reason of
        // the same statement has already explained it.
        if (!all.isFinding(i)) continue;
        // A statement goes on the line of its last finding, which is known only when a finding of
        // another statement turns up. In the case with two errors at config:13, the first line
        // stays bare and the second gets " | echoarea FOO foo -a 2:5020/9 -a" when the first
        // finding of config:14 arrives. A finding without a statement, such as a link that has no
        // aka, gets no suffix, and it also closes the group before it.
        if (last < all.size() && !all.sameStatement(last, i) && !all.statement(last).empty())
            lines.back() += " | " + escapeControlBytes(all.statement(last));
        lines.push_back(all.finding(i));
        last = i;
    }
    // No later finding comes to close the last group, so it gets its statement here. A load
    // without findings still has last at all.size() and returns an empty list.
    if (last < all.size() && !all.statement(last).empty())
        lines.back() += " | " + escapeControlBytes(all.statement(last));
    return lines;
}

// The printed text is the diagnostics' texts, each on the stream it names;
// and a load that keeps none of them and makes no checks, as the programs'
// does (through the public options), prints the same and fails the same.
void expectTextFromDiagnostics(const testing_support::Loaded& loaded, const std::string& text) {
    // The texts are joined per stream in the order of the diagnostics, so a message missing,
    // doubled or out of place makes the comparison fail. A diagnostic that prints nothing, such as
    // a reason, has an empty text and adds nothing to either string.
    std::string out, err;
    for (const Diagnostic& d : loaded.result.diagnostics) (d.toStandardError ? err : out) += d.text;
    EXPECT_EQ(out, loaded.out);
    EXPECT_EQ(err, loaded.err);

    // The second load reads the same text with both options off, so its output cannot come from
    // stored diagnostics. A check that printed something, or a message that depended on being
    // kept, would show up as a difference between the two loads.
    LoadOptions unkept;
    unkept.checks = false;
    unkept.keepDiagnostics = false;
    testing_support::CapturedStreams streams;
    // The name is the one that loadText's findings carry as their "config:" prefix, so the two
    // loads differ in their options and not in what they call the input.
    const LoadResult printed = loadConfigText(text, "config", streams.out, streams.err, unkept);
    // The captured texts are read only after finish, once the load has written all it has to
    // write.
    streams.finish();
    EXPECT_EQ(streams.outText, loaded.out);
    EXPECT_EQ(streams.errText, loaded.err);
    // Turning the checks off must not change the verdict: the programs accept or refuse a
    // configuration exactly as the load with checks does.
    EXPECT_EQ(printed.wasError, loaded.result.wasError);
    EXPECT_TRUE(printed.diagnostics.empty());
}

// One row of the table below: the name is used only to label a failing expectation, the text is
// loaded as a whole configuration, and the findings are compared entire and in order. An empty
// list therefore demands that the load finds nothing at all.
struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> findings;
};

// The common start of most rows. It takes three lines, so what a row appends begins at config:4,
// while the link Hub stands at config:2 and its aka at config:3. A line added here would shift the
// line numbers in the expectations of all rows that use it.
const std::string node = "address 2:5020/1\nlink Hub\naka 2:5020/2\n";

// Each row is loaded twice, once with diagnostics kept and once without, so a new row tests the
// findings and the printed text together. Expected strings hold the line number, the severity, the
// message and, on the last finding of a statement, the statement itself with its passwords masked.
TEST(Diagnostics, FindingsOfConfigurations) {
    // The directory has to exist until the loop at the end is done, since the rows name paths
    // inside it and the loads look those paths up.
    TempDir dir;
    const std::string d = dir.str();
    // The row on directory values writes "in # incoming", and the blank before the comment stays
    // in the value. The load thus looks for "in " and fails, and the message can say that the name
    // without its blank is a directory only because this one exists.
    std::filesystem::create_directory(dir.path() / "in");
    // The blank at the end is meant: this directory is found under the very name the value gives,
    // so the same trailing blank that is an error for "in " is only a warning here.
    std::filesystem::create_directory(dir.path() / "sp ");
    // An include with a relative name is reported with the current directory in front of it, which
    // differs from run to run and so cannot be written into the expected strings.
    const std::string cwd = std::filesystem::current_path().string();
    // Line numbers count from the start of each row's text. In the second row the misspelt link
    // line is config:5, so the aka at config:6 still belongs to Hub and replaces 2:5020/2 with
    // 2:5020/3; the area at config:8, which names 2:5020/2, then finds no link. Limits are tested
    // one step beyond: 123456789 has nine characters where eight are kept, and 79 letters with two
    // quotes make 81 where 80 are allowed. The row with NUL bytes needs its s suffix, as a plain
    // literal would end at the first of them.
    const std::vector<Case> cases = {
        {"a clean configuration", node + "echoarea FOO foo 2:5020/2\n", {}},
        {"a misspelt link line: the link before it gets the next link's values",
         node + "password hubpw\nlnik Downlink Node\naka 2:5020/3\npassword down\nechoarea FOO foo 2:5020/2\n",
         {"config:5: warning: unknown keyword lnik; did you mean link? | lnik Downlink Node",
          "config:6: warning: aka is given a second time for the link Hub (first at config:3): the second replaces the "
          "first; is the line at config:5 a misspelt link line? | aka 2:5020/3",
          "config:7: warning: password is given a second time for the link Hub (first at config:4): the second "
          "replaces the first; is the line at config:5 a misspelt link line? | password ***",
          "config:8: error: Link for this area is not found! No link has the address 2:5020/2 now: the aka at "
          "config:6 gave the link Hub another one (is the line at config:5 a misspelt link line?) | echoarea FOO foo "
          "2:5020/2"}},
        {"a misspelt link line after a link without aka: the aka goes to that link",
         "address 2:5020/1\nlink A\nsysop Me\nlnk B\naka 2:5020/3\naka 2:5020/4\nechoarea FOO foo 2:5020/4\n",
         {"config:4: warning: unknown keyword lnk; did you mean link? | lnk B",
          "config:5: warning: the aka goes to the link A of config:2, though the line at config:4 between them may be "
          "a misspelt link line | aka 2:5020/3",
          "config:6: warning: aka is given a second time for the link A (first at config:5): the second replaces the "
          "first; is a link line missing or misspelt? | aka 2:5020/4"}},
        {"an unknown line far from link, or a misspelt one before the link line, is no suspect",
         "address 2:5020/1\nlnk X\nlink A\nfrobnicate\naka 2:5020/3\n",
         {"config:2: warning: unknown keyword lnk; did you mean link? | lnk X",
          "config:4: warning: unknown keyword frobnicate | frobnicate"}},
        {"a per-link keyword given twice; manual and mandatory are one",
         node + "pktpwd one\npktpwd two\nmanual on\nmandatory off\nlink Next\npktpwd one\n",
         {"config:5: warning: pktpwd is given a second time for the link Hub (first at config:4): the second "
          "replaces the first; is a link line missing or misspelt? | pktpwd ***",
          "config:7: warning: mandatory is given a second time for the link Hub (first at config:6): the second "
          "replaces the first; is a link line missing or misspelt? | mandatory off",
          "config:8: warning: the link Next has no aka: no area or route can name it"}},
        {"the address after the links and areas",
         "link Hub\naka 2:5020/2\nechoarea FOO foo 2:5020/2\nfilearea FILES files\naddress 2:5020/1\n",
         {"config:1: warning: the link Hub comes before any address statement: it has no own address (0:0/0.0) | "
          "link Hub",
          "config:3: warning: the area FOO comes before any address statement: it has no address, and the "
          "converters write 0:0/0.0 for it | echoarea FOO foo 2:5020/2",
          "config:4: warning: the file area FILES comes before any address statement: it has no address (0:0/0.0) | "
          "filearea FILES files"}},
        {"a link without aka, two links of one address, a link listed twice",
         node + "link Quiet\nlink Twin\naka 2:5020/2.0\nechoarea FOO foo 2:5020/2 -w 2:5020/2 2:5020/2\n",
         {"config:4: warning: the link Quiet has no aka: no area or route can name it",
          "config:6: warning: the links Hub (aka at config:3) and Twin have the same address 2:5020/2.0: areas and "
          "routes find only Hub | aka 2:5020/2.0",
          "config:7: warning: the link Hub (2:5020/2) is listed twice on the area FOO | echoarea FOO foo 2:5020/2 -w "
          "2:5020/2 2:5020/2"}},
        {"what looks like a comment",
         node + "password hubpw # the hub\nsysop Pat\t# that is me\npktpwd pw\t#x\nname a#b #c\n",
         {"config:4: warning: the value ends in the blank before its comment, and the blank is part of it | "
          "password ***",
          "config:5: warning: the value holds # that is me, which looks like a comment but is part of it: only a # "
          "that starts the line, or the line's first # after a blank, starts a comment | sysop Pat\t# that is me",
          "config:6: warning: the password holds what looks like a comment, which is part of it: only a # that "
          "starts the line, or the line's first # after a blank, starts a comment | pktpwd ***",
          "config:7: warning: the value holds #c, which looks like a comment but is part of it: only a # that starts "
          "the line, or the line's first # after a blank, starts a comment | name a#b #c"}},
        {"the failures that print no message of their own say why",
         node + "areafix on\nfilefix\nautoareacreate off\nfrequestfromuplink\nfrequestfromuplink maybe\n"
                "forwardpkts always\npassword 123456789\nouraka 2:5020/9\nouraka\n"
                "echoarea FOO foo -a 2:5020/9 -a\nechoarea BAR bar -$m 12z -dupesize\nechoarea BAZ baz -g\n"
                "filearea F f -r\n",
         {"config:4: error: areafix takes only the value off (it is on unless switched off), not on | areafix on",
          "config:5: error: filefix needs the value off after it (it is on unless switched off) | filefix",
          "config:6: error: autoareacreate takes only the value on (it is off unless switched on), not off | "
          "autoareacreate off",
          "config:7: error: frequestfromuplink needs on or off after it | frequestfromuplink",
          "config:8: error: frequestfromuplink takes on or off, not maybe | frequestfromuplink maybe",
          "config:9: error: forwardpkts takes secure or on, not always | forwardpkts always",
          "config:10: error: password is longer than 8 characters: only its first 8 are kept | password ***",
          "config:11: error: 2:5020/9 is not one of the node's own addresses (its address statements), so the link "
          "has no own address now | ouraka 2:5020/9",
          "config:12: error: ouraka needs one of the node's own addresses after it, so the link has no own address "
          "now | ouraka",
          "config:13: error: 2:5020/9 after -a is not one of the node's own addresses (its address statements)",
          "config:13: error: -a needs one of the node's own addresses after it | echoarea FOO foo -a 2:5020/9 -a",
          "config:14: error: -$m takes a number, and 12z is none",
          "config:14: error: -dupesize needs a number after it | echoarea BAR bar -$m 12z -dupesize",
          "config:15: error: -g needs a group letter after it | echoarea BAZ baz -g",
          "config:16: error: -r needs a word after it | filearea F f -r"}},
        {"an include that does not open, and the links it would have declared",
         "address 2:5020/1\ninclude " + d + "/links.cfg\ninclude links.cfg\ninclude links.cfg # the links\n"
                                            "echoarea FOO foo 2:5020/7\nroute crash 2:5020/7\n",
         {"config:2: error: include of " + d + "/links.cfg: cannot open " + d +
              "/links.cfg: No such file or directory | include " + d + "/links.cfg",
          "config:3: error: include of links.cfg: cannot open " + cwd +
              "/links.cfg, the name taken relative to the current directory " + cwd +
              ": No such file or directory | include links.cfg",
          "config:4: error: include of links.cfg : cannot open " + cwd +
              "/links.cfg , the name taken relative to the current directory " + cwd +
              ": No such file or directory (the name ends in blanks, which are part of it) | include links.cfg ",
          "config:5: error: Link for this area is not found! No link has the address 2:5020/7; the include at "
          "config:2, which failed, may have declared it | echoarea FOO foo 2:5020/7",
          "config:6: error: Link not found in Route statement! No link has the address 2:5020/7; the include at "
          "config:2, which failed, may have declared it | route crash 2:5020/7"}},
        {"directory values that end in blanks",
         "inbound " + d + "/in # incoming\noutbound " + d + "/nowhere # outgoing\npublic " + d +
             "/gone # public\ntempinbound " + d + "/sp # the blank is its own\n",
         {"config:1: error: Path " + d + "/in \\ not found! The value ends in blanks, which are part of it: without "
                                         "them, " + d + "/in\\ is a directory | inbound " + d + "/in ",
          "config:2: error: Path " + d + "/nowhere \\ not found! The value ends in blanks, which are part of it | "
                                         "outbound " + d + "/nowhere ",
          "config:3: error: Path " + d + "/gone  not found! The value ends in blanks, which are part of it | public " +
              d + "/gone ",
          "config:4: warning: the directory " + d + "/sp \\ ends in blanks, which are part of its name | tempinbound " +
              d + "/sp "}},
        {"a message of a statement that is accepted is a warning", node + "echoarea P Passthrough -b Jam\n",
         {"config:4: warning: Logical Defect!! You could not make a Jam Area Passthrough! | echoarea P Passthrough -b "
          "Jam"}},
        {"the message that the classic text spells Lind", node + "echoarea FOO foo -dupeCheck\n",
         {"config:4: error: Missing dupeCheck parameter! | echoarea FOO foo -dupeCheck"}},
        {"a NUL byte ends a line", node + "sysop Me\0 rest of it\npassword\0secret\n\0junk\n"s,
         {"config:4: warning: a NUL byte ends the line: the 11 bytes after it are not read | sysop Me\\0 rest of it",
          "config:5: warning: a NUL byte ends the line: the 6 bytes after it are not read | password\\0***",
          "config:6: warning: a NUL byte ends the line: the 4 bytes after it are not read"}},
        {"lines that end in a carriage return alone",
         node + "sysop Me\rpassword secret\rinbound /in\r\npassword pw\rsysop You\n\rfrobnicate x\ry\n",
         {"config:4: warning: the line holds a carriage return with more text after it: a file whose lines end in a "
          "carriage return alone is read as one long line | sysop Me\\x0dpassword ***",
          "config:5: error: password is longer than 8 characters: only its first 8 are kept",
          "config:5: warning: the line holds a carriage return with more text after it: a file whose lines end in a "
          "carriage return alone is read as one long line | password ***",
          "config:6: warning: unknown keyword \\x0dfrobnicate",
          "config:6: warning: the line holds a carriage return with more text after it: a file whose lines end in a "
          "carriage return alone is read as one long line | \\x0dfrobnicate x\\x0dy"}},
        {"unknown keywords",
         node + "pktpwdSecret\nsysop\vMe\n\xEF\xBB\xBFsysop Me\nechomailflavor crash\nfrobnicate now\n",
         {"config:4: warning: keyword pktpwd is not followed by a blank or a tab, so the line is not read | pktpwd***",
          "config:5: warning: keyword sysop is not followed by a blank or a tab, so the line is not read | "
          "sysop\\x0bMe",
          "config:6: warning: keyword sysop comes after bytes that are no blank or tab (such as a byte-order mark), "
          "so the line is not read | \xEF\xBB\xBFsysop Me",
          "config:7: warning: unknown keyword echomailflavor; did you mean echomailflavour? | echomailflavor crash",
          "config:8: warning: unknown keyword frobnicate | frobnicate now"}},
        {"areas that share a name or a message base, an option that took a link's address",
         node + "echoarea FOO foo\nlocalarea foo bar\nechoarea ONE foo\nechoarea A a -g 2:5020/2\n"
                "echoarea B b -r 2:5020/2\n",
         {"config:5: warning: message area foo is declared a second time: lookups find only the first, at config:4 | "
          "localarea foo bar",
          "config:6: warning: message areas FOO (at config:4) and ONE share the message base foo: both would write it "
          "| echoarea ONE foo",
          "config:7: warning: -g took the address 2:5020/2 of the link Hub as its value: the group became \"2\", and "
          "the link is not on the area | echoarea A a -g 2:5020/2",
          "config:8: warning: -r took the address 2:5020/2 of the link Hub as its value: -r became \"2:5020/2\", and "
          "the link is not on the area | echoarea B b -r 2:5020/2"}},
        {"a carbon rule bound to the bad area names the place of its area",
         node + "echoarea E e\ncarbonto Sysop\ncarbonArea nowhere\n",
         {"config:6: warning: Could not find area \"nowhere\" for carbon copy. Use BadArea"}},
        // Whether a link had an aka is known only lines later.
        {"findings known later stand in the order of the lines",
         "link A\naddress 2:5020/1\nsysop Me\npassword toolongpassword\nlink B\naka 2:5020/2\n",
         {"config:1: warning: the link A comes before any address statement: it has no own address (0:0/0.0) | "
          "link A",
          "config:1: warning: the link A has no aka: no area or route can name it",
          "config:4: error: password is longer than 8 characters: only its first 8 are kept | password ***"}},
        {"the last link's aka, known at the end",
         node + "link Quiet\nfrobnicate\n",
         {"config:4: warning: the link Quiet has no aka: no area or route can name it",
          "config:5: warning: unknown keyword frobnicate | frobnicate"}},
        {"the first link line misspelt: its aka has no link, and what names the address says so",
         "address 2:5020/1\nlnik Downlink Node\naka 2:5020/2\npassword down\nechoarea X x.msg 2:5020/2\n"
         "route crash 2:5020/2\n",
         {"config:2: warning: unknown keyword lnik; did you mean link? | lnik Downlink Node",
          "config:3: error: You must define a link first before you use aka! | aka 2:5020/2",
          "config:4: error: You must define a link first before you use password! | password ***",
          "config:5: error: Link for this area is not found! No link has the address 2:5020/2: the aka at config:3 "
          "that gives it had no link (is the line at config:2 a misspelt link line?) | echoarea X x.msg 2:5020/2",
          "config:6: error: Link not found in Route statement! No link has the address 2:5020/2: the aka at config:3 "
          "that gives it had no link (is the line at config:2 a misspelt link line?) | route crash 2:5020/2"}},
        {"an aka before any link line, and one after an unknown line",
         "address 2:5020/1\naka 2:5020/3\nuplinks Hub\naka 2:5020/4\naka 2:5020/3\n"
         "echoarea Y y 2:5020/3\nechoarea Z z 2:5020/4\n",
         {"config:2: error: You must define a link first before you use aka! | aka 2:5020/3",
          "config:3: warning: unknown keyword uplinks | uplinks Hub",
          "config:4: error: You must define a link first before you use aka! | aka 2:5020/4",
          "config:5: error: You must define a link first before you use aka! | aka 2:5020/3",
          "config:6: error: Link for this area is not found! No link has the address 2:5020/3: the aka at config:2 "
          "that gives it had no link (is a link line missing before it?) | echoarea Y y 2:5020/3",
          "config:7: error: Link for this area is not found! No link has the address 2:5020/4: the aka at config:4 "
          "that gives it had no link (is the line at config:3 a misspelt link line?) | echoarea Z z 2:5020/4"}},
        {"descriptions that fail say why; a # right after another character is kept",
         node + "echoarea A a -d \"Fido #1 chat\"\nechoarea B b -d \"Fido chat\nechoarea C c -d\n"
                "echoarea D d -d \"" + std::string(79, 'x') + "\"\nechoarea E e -d \"Fido#1 chat\"\n",
         {"config:4: error: Error in area description! It has no closing quote: the line was cut where #1 chat\" "
          "begins, for the line's first # after a blank starts a comment; a # right after another character is kept | "
          "echoarea A a -d \"Fido ",
          "config:5: error: Error in area description! It has no closing quote: a description runs to the first word "
          "that ends in a double quote | echoarea B b -d \"Fido chat",
          "config:6: error: Error in area description! -d needs a description in double quotes after it | echoarea C "
          "c -d",
          "config:7: error: Area description too large! Its words, quotes included, may take at most 80 characters "
          "(the blanks between them not counted) | echoarea D d -d \"" + std::string(79, 'x') + "\""}},
        {"area options and values that fail say which values they take, or that the option is none",
         node + "echoarea A a -g -d \"Talk\"\nechoarea B b -b Sqiush -dupeCheck on -lr 1e3 -p 14d\n"
                "echomailflavour fast\nechoarea C c -zz -\nfilearea F f -b\n",
         {"config:4: warning: -g took -d as its value, though -d is an option: it is not read as one (does -g lack its "
          "value?)",
          "config:4: error: Error in areaOptions token=\"Talk\"! It is neither an option (which begins with -) nor a "
          "link's address; if it is an option's value, the option before it took another word | echoarea A a -g -d "
          "\"Talk\"",
          "config:5: error: MsgBase type not valid after -b in areaOptions! -b takes Squish, Jam or Msg, not Sqiush",
          "config:5: error: Wrong dupeCheck parameter! -dupeCheck takes off, move or del, not on",
          "config:5: error: Number is wrong after -lr in areaOptions! 1e3 is not made of the digits 0 to 9 alone",
          "config:5: error: Number is wrong after -p in areaOptions! 14d is no number | echoarea B b -b Sqiush "
          "-dupeCheck on -lr 1e3 -p 14d",
          "config:6: error: Unknown echomail flavour fast! It takes hold, normal, direct, crash or immediate | "
          "echomailflavour fast",
          "config:7: error: There is an option missing after \"-\"! -zz is no option of an area",
          "config:7: error: There is an option missing after \"-\"! Nothing follows the -: an option is written "
          "right after it | echoarea C c -zz -",
          "config:8: error: There is an option missing after \"-\"! -b is no option of a file area | filearea F f "
          "-b"}},
    };
    for (const Case& c : cases) {
        // The trace puts the row's name into every failure reported until the end of this turn,
        // including those raised inside expectTextFromDiagnostics.
        SCOPED_TRACE(c.name);
        const auto loaded = loadText(c.text);
        // The whole lists are compared, so a finding too many fails the row just as a missing one
        // does.
        EXPECT_EQ(findingsOf(loaded.result), c.findings);
        // This loads the row a second time, and the files and directories it names must be as they
        // were for the first load.
        expectTextFromDiagnostics(loaded, c.text);
    }
}

// The parts of a diagnostic, and its classic text, for each kind.
TEST(Diagnostics, EachKindWithItsParts) {
    // The appended lines are config:4 to config:7: two messages for one statement, a link that
    // does not exist, an unknown keyword, and a value that is refused without a printed message.
    // Together they give eight diagnostics.
    const auto loaded = loadText(node + "echoarea X x -p 5x -dupeCheck\nechoarea Y y 9:9/9\nfrobnicate\n"
                                        "autoareacreate off\n");
    std::vector<std::string> shown;
    for (const Diagnostic& d : loaded.result.diagnostics) {
        // The value of the kind is used as an index, so the names have to stand in the order of
        // the enumerators. A kind added beyond the last of them needs a name here, or the lookup
        // would read past the array.
        static const char* const kinds[] = {"message", "failure", "unknown", "note", "check", "reason"};
        // All parts go into one string, with the classic text after the equals sign, so a single
        // comparison shows which part of which diagnostic is off. The text keeps its own line
        // break.
        shown.push_back(std::string(d.severity == Diagnostic::Severity::Error ? "error " : "warning ") +
                        kinds[static_cast<int>(d.kind)] + " " + d.file + ":" + std::to_string(d.line) + " code " +
                        std::to_string(d.code) + " [" + d.keyword + "] " + d.message + " | " + d.statement + " = " +
                        d.text);
    }
    const std::string x = "echoarea X x -p 5x -dupeCheck";
    // The messages or reasons of a failed statement come before its failure and carry the same
    // code: both messages at config:4 have code 2, as has the failure after them. The unknown
    // keyword is a warning with code 0. The reason at config:7 ends in an empty text, because it
    // is data only and is not printed. The misspelling "Lind" belongs to the classic text, which
    // must stay byte for byte, and not to the message.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "error message config:4 code 2 [echoarea] Number is wrong after -p in areaOptions! 5x is no "
                         "number | " + x +
                             " = Line 4: Number is wrong after -p in areaOptions!\n",
                         "error message config:4 code 2 [echoarea] Missing dupeCheck parameter! | " + x +
                             " = Lind 4: Missing dupeCheck parameter!\n",
                         "error failure config:4 code 2 [echoarea] not accepted (error code 2) | " + x +
                             " = Error 2 (line 4): " + x + "\n",
                         "error message config:5 code 1 [echoarea] Link for this area is not found! No link has the "
                         "address 9:9/9 | echoarea Y y 9:9/9 = Line 5: Link for this area is not found!\n",
                         "error failure config:5 code 1 [echoarea] not accepted (error code 1) | echoarea Y y 9:9/9 = "
                         "Error 1 (line 5): echoarea Y y 9:9/9\n",
                         "warning unknown config:6 code 0 [frobnicate] unknown keyword frobnicate | frobnicate = "
                         "Unrecognized line(6): frobnicate\n",
                         "error reason config:7 code 2 [autoareacreate] autoareacreate takes only the value on (it is "
                         "off unless switched on), not off | autoareacreate off = ",
                         "error failure config:7 code 2 [autoareacreate] not accepted (error code 2) | "
                         "autoareacreate off = Error 2 (line 7): autoareacreate off\n"}));
    // Index 5 is the unknown keyword, after three diagnostics of config:4 and two of config:5. No
    // known keyword is close enough to frobnicate to be suggested, and the field is then empty;
    // echomailflavor lacks one letter of a real keyword and gets it.
    EXPECT_EQ(loaded.result.diagnostics[5].suggestion, "");
    EXPECT_EQ(loadText("echomailflavor x\n").result.diagnostics[0].suggestion, "echomailflavour");
}

// A load that keeps no diagnostics, as the programs' does, prints each
// message at once, but those of a password statement once the statement
// masks what they name: the text and its order are those of a load that
// keeps them, and no password shows.
TEST(Diagnostics, UnkeptMessagesPrintAsKeptOnes) {
    TempDir dir;
    // Each line of the included file gives a different kind of output: a message with its failure,
    // a failed password, and an unknown keyword. The password line is read while Hub is still the
    // current link, so it fails for its eleven characters and not for want of a link.
    const std::string inner = dir.write("inner.cfg", "name\npassword SecretInner\nfrobnicate\n");
    std::string text = "address 2:5020/1\n";
    // These lines come before any link, so a password keyword fails here with a message that names
    // it, and the statement below that message has to be masked.
    for (std::string_view keyword : kPasswordKeywords) text += std::string(keyword) + " Secret\n";
    text += "link Hub\naka 2:5020/2\n";
    // Now there is a link, and the value fails by its length: SecretTooLong has 13 characters.
    // Such a failure has a reason but prints no message, so its Error line stands alone in the
    // output.
    for (std::string_view keyword : kPasswordKeywords) text += std::string(keyword) + " SecretTooLong\n";
    // The lone - gives the option message, 5x the number message and -dupeCheck the one about its
    // missing parameter, three messages for one statement whose order can be checked. The sysop
    // line shows that printing goes on in the outer file after the include.
    text += "echoarea FOO foo - -p 5x -dupeCheck\ninclude " + inner + "\nsysop\n";
    const auto loaded = loadText(text);
    // This is where the load without diagnostics takes place. As its output must equal that of the
    // load above, the searches below hold for both.
    expectTextFromDiagnostics(loaded, text);
    // Every password in the text and in the included file begins with Secret, so this one search
    // would also find a value cut to its first eight characters, such as SecretTo.
    EXPECT_EQ(loaded.out.find("Secret"), std::string::npos) << loaded.out;
    EXPECT_EQ(loaded.err.find("Secret"), std::string::npos) << loaded.err;
    for (const char* printed :
         {"Line 2: You must define a link first before you use password!\nError 1 (line 2): password ***\n",
          "Error 1 (line 12): password ***\nError 1 (line 13): pktpwd ***\n",
          "Line 20: There is an option missing after \"-\"!\nLine 20: Number is wrong after -p in areaOptions!\n"
          "Lind 20: Missing dupeCheck parameter!\nError 3 (line 20): echoarea FOO foo - -p 5x -dupeCheck\n",
          "Line 1: There is a parameter missing after name!\nError 1 (line 1): name\nError 1 (line 2): password ***\n"
          "Unrecognized line(3): frobnicate\nLine 22: There is a parameter missing after sysop!\n"})
        EXPECT_NE(loaded.out.find(printed), std::string::npos) << printed << "\nnot in\n" << loaded.out;
}

// Every keyword without a value, with blanks only, and with a word it does
// not take: each failed statement has a message or a reason of its own.
TEST(Diagnostics, EveryFailureSaysWhy) {
    // Starting with a link lets the keywords that need one get as far as judging their value;
    // without it they would fail only for the missing link.
    std::string text = node;
    // The list comes from the parser itself, so a new keyword is covered without a change here,
    // and it fails the test if one of its refusals gives no reason.
    for (std::string_view keyword : knownKeywords())
        for (const char* value : {"", "  # blanks only", " nonsense", " 2:5020/9", " 1234567890 x"})
            text += std::string(keyword) + value + "\n";
    const auto loaded = loadText(text);
    const Diagnostics& all = loaded.result.diagnostics;
    size_t failures = 0;
    // Only failures are examined, as each stands for one statement that was refused. Statements
    // that were accepted, or that gave only warnings, need no explanation.
    for (size_t i = 0; i < all.size(); ++i) {
        if (all.kind(i) != Diagnostic::Kind::Failure) continue;
        ++failures;
        bool explained = false;
        // The search goes backwards, because the messages and reasons of a statement precede its
        // failure, and it stops at the first diagnostic of another statement. The test j-- > 0
        // compares before it subtracts: from i = 3 the body sees 2, 1 and 0, and for i = 0 it does
        // not run, so the unsigned index is never used after wrapping.
        for (size_t j = i; j-- > 0 && all.sameStatement(i, j);)
            if (all.kind(j) == Diagnostic::Kind::Message || all.kind(j) == Diagnostic::Kind::Reason)
                explained = explained || all.message(j).find("is not accepted") == std::string::npos;
        EXPECT_TRUE(explained) << all.text(i);
    }
    // Without this bound the test would pass without having checked anything if the text stopped
    // failing, for instance because the list of keywords came back empty.
    EXPECT_GT(failures, 200u);
}

// A line of an included file names that file, also when it has the number
// of the include line; the include statement that failed for it names the
// including one; the recursive include is a warning.
TEST(Diagnostics, IncludedFilesAndTheirLines) {
    TempDir dir;
    // The failing line is the second of this file, and the first include is also the second line
    // of the outer one. The number alone could not tell the two apart, so the finding has to name
    // the right file.
    const std::string inner = dir.write("inner.cfg", "sysop Me\nname\n");
    // The file is included twice in a row, not from within itself; the second include is
    // nevertheless reported as recursive and not read.
    const std::string text = "address 2:5020/1\ninclude " + inner + "\ninclude " + inner + "\n";
    const auto loaded = loadText(text);
    EXPECT_EQ(findingsOf(loaded.result),
              (std::vector<std::string>{
                  inner + ":2: error: There is a parameter missing after name! | name",
                  "config:3: warning: recursive include of file " + inner + " detected and fixed! | include " +
                      inner}));
    expectTextFromDiagnostics(loaded, text);
    // Three lines of the outer text and two of the included file. A second reading of the included
    // file would make it seven.
    EXPECT_EQ(loaded.result.linesRead, 5u);
    // The file name and the statement belong to the diagnostic itself, so they still name the
    // included file after the load has returned to the outer one and finished.
    EXPECT_EQ(loaded.result.diagnostics.file(0), inner);
    EXPECT_EQ(loaded.result.diagnostics.statement(0), "name");
}

// An include of a file that cannot be read to its end (here one whose reads
// fail) says so at the include line, after the file's own error.
TEST(Diagnostics, AnIncludeNotReadToItsEnd) {
    // On Linux this file can be opened, but reading it from the start fails, as nothing is mapped
    // at address zero. That gives a read error after a successful open, which a missing file or
    // one without permission would not.
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem, whose reads fail, here";
    const std::string text = "address 2:5020/1\ninclude /proc/self/mem\n";
    const auto loaded = loadText(text);
    // There are two findings for one cause: the error of the file itself, without a statement
    // because no line was read, and the one at the include line that led to it.
    EXPECT_EQ(findingsOf(loaded.result),
              (std::vector<std::string>{
                  "/proc/self/mem:1: error: Could not read /proc/self/mem: Input/output error!",
                  "config:2: error: include of /proc/self/mem: the file could not be read to its end | include "
                  "/proc/self/mem"}));
    expectTextFromDiagnostics(loaded, text);
}

// A statement is kept once however many findings it has, and the same
// statement read again (a file included under another name) once too: the
// diagnostics of a long line take room for its findings, not for copies of it.
TEST(Diagnostics, AStatementIsKeptOnce) {
    std::string options;
    // Each -zz is an unknown option and gives a message of its own, so a single line collects 2000
    // of them.
    for (int i = 0; i < 2000; ++i) options += " -zz";
    const auto loaded = loadText("address 2:5020/1\nechoarea FOO foo" + options + "\n");
    const Diagnostics& all = loaded.result.diagnostics;
    // The 2000 messages and the one failure of the statement. The assertion ends the test if the
    // count is wrong, before the loop below compares statements by index.
    ASSERT_EQ(all.size(), 2001u);
    for (size_t i = 1; i < all.size(); ++i) {
        // Comparing the pointers, not the characters, shows that the diagnostics share one stored
        // statement. The line is 8016 bytes long, so a copy for each of the 2001 diagnostics would
        // take about 16 MB.
        EXPECT_EQ(all.statement(i).data(), all.statement(0).data());
        EXPECT_TRUE(all.sameStatement(0, i));
    }
}

}  // namespace

namespace {

// A copy holds all of them, a move takes them with their views; neither
// depends on the load's result once that is gone.
TEST(Diagnostics, CopiedAndMoved) {
    // The optional lets the test destroy the result at a chosen point, while the diagnostics taken
    // from it live on.
    std::optional<LoadResult> result(loadText("frobnicate now\nname\n").result);
    // The copy has to be made before the move below, which takes the contents away from the
    // result.
    Diagnostics copy = result->diagnostics;
    // This view points into the storage of the diagnostics. Its address is compared after the
    // move, which shows that the storage was handed over and not built anew, so views taken
    // earlier stay good.
    const std::string_view statement = result->diagnostics.statement(0);
    Diagnostics moved = std::move(result->diagnostics);
    EXPECT_EQ(moved.statement(0).data(), statement.data());
    // From here on, a copy or a moved object that still pointed into the result would be reading
    // freed memory, so the checks below come after this line on purpose.
    result.reset();
    // Assignment is tried apart from construction, and only after the result is gone, so it can
    // draw on nothing but the copy.
    Diagnostics assigned;
    assigned = copy;
    for (const Diagnostics* all : {&copy, &moved, &assigned}) {
        // One diagnostic for the unknown keyword, then the message and the failure of the name
        // line. The assertion keeps the indices below within range.
        ASSERT_EQ(all->size(), 3u);
        EXPECT_EQ(all->finding(0), "config:1: warning: unknown keyword frobnicate");
        EXPECT_EQ(all->statement(1), "name");
        EXPECT_EQ((*all)[2].text, "Error 1 (line 2): name\n");
    }
    // The counterpart of the check on the move: a copy has storage of its own, so neither object
    // depends on how long the other lives.
    EXPECT_NE(copy.statement(0).data(), moved.statement(0).data());
    EXPECT_TRUE(Diagnostics().empty());
    // Access beyond the end throws and does not read past the storage: front on an empty object,
    // and index 3 where 0 to 2 are valid.
    EXPECT_THROW(Diagnostics().front(), std::out_of_range);
    EXPECT_THROW(copy.finding(3), std::out_of_range);
}

}  // namespace

namespace {

// A count of bytes is no 32-bit number: a NUL byte before 3 GiB of a line
// names them all, and a small count reads as it always has.
TEST(Diagnostics, CountsBeyond32Bits) {
    // Each value catches a different mistake: 2147483648 is the first that a signed 32-bit number
    // cannot hold, 4294967296 + 5 would read as 5 if cut to 32 bits, and the largest 64-bit value
    // would read as -1 if taken as signed.
    for (const uint64_t tail : {uint64_t{6}, uint64_t{2147483648u}, uint64_t{4294967296u} + 5, UINT64_MAX}) {
        // Initialization in braces allows no narrowing, so a narrower number field would not
        // compile here. The plain assignment to d.number below would cut the value without an
        // error, and only the message would show it.
        const Facts facts{.number = tail};
        // The diagnostic is built by hand, so the wording can be tested without a line of several
        // gigabytes. The store can stay empty, because this message is made from the number alone.
        DiagnosticStore store;
        StoredDiagnostic d;
        d.say = Say::NulEndsLine;
        // The kind is derived from what is said, as the two have to agree.
        d.kind = kindOf(d.say);
        d.number = facts.number;
        // The text is appended to what the string holds, so each turn starts with a new, empty
        // one.
        std::string message;
        appendMessage(store, d, message);
        EXPECT_EQ(message, "a NUL byte ends the line: the " + std::to_string(tail) + " bytes after it are not read");
    }
}

}  // namespace

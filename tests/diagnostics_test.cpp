// SPDX-License-Identifier: MIT
// What a load reports as data: every message it prints is a diagnostic whose
// text is exactly what was printed, in the same order, and the checks of
// likely mistakes are diagnostics that print nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context.h"
#include "support/load.h"

using namespace ostrel;
using testing_support::loadText;
using testing_support::TempDir;

namespace {

// One diagnostic as one line: severity, kind, place, code, keyword, message,
// statement and suggestion.
std::string shown(const Diagnostic& d) {
    // Indexed by the numeric value of the kind, so the order must match the enumeration and every
    // kind needs its entry.
    static const char* const kinds[] = {"message", "failure", "unknown", "note", "check"};
    std::string s = d.severity == Diagnostic::Severity::Error ? "error " : "warning ";
    s += kinds[static_cast<int>(d.kind)];
    // The keyword stands in brackets so that an empty one would still show in the line.
    s += " " + d.file + ":" + std::to_string(d.line) + " code " + std::to_string(d.code) + " [" + d.keyword + "] " +
         d.message;
    // Statement and suggestion appear only when present, each behind its own mark. An expected
    // line without " | " thus also asserts that the diagnostic has no statement, as with the
    // carbon note, and one without " ~ " that nothing was suggested.
    if (!d.statement.empty()) s += " | " + d.statement;
    if (!d.suggestion.empty()) s += " ~ " + d.suggestion;
    return s;
}

// Keeps the order of the load, so comparing the result with a list checks number, order and
// content together.
std::vector<std::string> shownAll(const LoadResult& result) {
    std::vector<std::string> lines;
    for (const Diagnostic& d : result.diagnostics) lines.push_back(shown(d));
    return lines;
}

// The printed text is the diagnostics' texts, each on the stream it names;
// and a load that keeps none of them, as the programs' does, prints the same
// and fails the same.
void expectTextFromDiagnostics(const testing_support::Loaded& loaded, const std::string& text) {
    std::string out, err;
    // Uses the text field, which holds exactly what was printed, and not the message that shown()
    // displays. A check prints nothing, so its text has to be empty or the comparison below fails.
    for (const Diagnostic& d : loaded.result.diagnostics) (d.toStandardError ? err : out) += d.text;
    EXPECT_EQ(out, loaded.out);
    EXPECT_EQ(err, loaded.err);

    // The second load turns off both the checks and the keeping of diagnostics. The text passed in
    // must be the one that produced loaded, or the two outputs have no reason to agree.
    LoadOptions unkept;
    unkept.checks = false;
    unkept.keepDiagnostics = false;
    const auto printed = testing_support::loadTextWith(text, unkept);
    EXPECT_EQ(printed.out, loaded.out);
    EXPECT_EQ(printed.err, loaded.err);
    // Printing and the error state must not depend on whether the diagnostics are kept.
    EXPECT_EQ(printed.result.wasError, loaded.result.wasError);
    EXPECT_TRUE(printed.result.diagnostics.empty());
}

// A configuration text and the diagnostics it should give, written in the form of shown().
struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> diagnostics;
};

TEST(Diagnostics, EveryMessageAndCheckAsData) {
    // Messages carry the result code of their statement: both complaints about "-p 5x 9:9/9" show
    // code 2, like the failure after them, while the message of an accepted statement shows code 0
    // and is a warning. A second badarea replaces the first silently, so the later clash names
    // config:4, not config:3. Passthrough areas have no message base to share, so PASS and P2
    // raise nothing. The last -g takes 2:5020/9, which is no link's address, and only the -r
    // before it is reported.
    const std::vector<Case> cases = {
        {"a clean configuration", "address 2:5020/1\nlink Up\naka 2:5020/2\nechoarea FOO foo 2:5020/2\n", {}},
        {"an unknown keyword far from every known one", "echo FOO foo\n",
         {"warning unknown config:1 code 0 [echo] Unrecognized line(1): echo FOO foo | echo FOO foo"}},
        {"a statement with messages of its own, and its failure",
         "echoarea X x -p 5x 9:9/9\n",
         {"error message config:1 code 2 [echoarea] Number is wrong after -p in areaOptions! | echoarea X x -p 5x 9:9/9",
          "error message config:1 code 2 [echoarea] Link for this area is not found! | echoarea X x -p 5x 9:9/9",
          "error failure config:1 code 2 [echoarea] Error 2 (line 1): echoarea X x -p 5x 9:9/9 | echoarea X x -p 5x "
          "9:9/9"}},
        {"a failure without a message of its own", "link L\nautoareacreate off\n",
         {"error failure config:2 code 2 [autoareacreate] Error 2 (line 2): autoareacreate off | autoareacreate off"}},
        {"a message of a statement that is accepted is a warning", "echoarea P Passthrough -b Jam\n",
         {"warning message config:1 code 0 [echoarea] Logical Defect!! You could not make a Jam Area Passthrough! | "
          "echoarea P Passthrough -b Jam"}},
        {"passwords stay masked", "link L\nPassword 123456789\npktpwd\vsecret\n",
         {"error failure config:2 code 1 [Password] Error 1 (line 2): Password *** | Password ***",
          "warning unknown config:3 code 0 [pktpwd] Unrecognized line(3): pktpwd\v*** | pktpwd\v*** ~ pktpwd"}},
        {"the messages that go to standard error", "link L\naccessgrp\n",
         {"error message config:2 code 1 [accessgrp] Parameter missing after accessgrp! | accessgrp",
          "error failure config:2 code 1 [accessgrp] Error 1 (line 2): accessgrp | accessgrp"}},
        {"an unknown keyword near a known one", "echomailflavor crash\nInbounds x\nquite unknown\n",
         {"warning unknown config:1 code 0 [echomailflavor] Unrecognized line(1): echomailflavor crash | "
          "echomailflavor crash ~ echomailflavour",
          "warning unknown config:2 code 0 [Inbounds] Unrecognized line(2): Inbounds x | Inbounds x ~ inbound",
          "warning unknown config:3 code 0 [quite] Unrecognized line(3): quite unknown | quite unknown"}},
        {"an area declared twice, and one embedded area replaced",
         "echoarea FOO foo\nlocalarea foo bar\nbadarea BAD b\nbadarea BAD b2\nechoarea bad c\n",
         {"warning check config:2 code 0 [localarea] message area foo is declared a second time: lookups find only "
          "the first, at config:1 | localarea foo bar",
          "warning check config:5 code 0 [echoarea] message area bad is declared a second time: lookups find only "
          "the first, at config:4 | echoarea bad c"}},
        {"two areas that share one message base",
         "echoarea ONE c:\\mail\\one\nechoarea PASS Passthrough\nlocalarea TWO c:\\mail\\one\nechoarea P2 Passthrough\n",
         {"warning check config:3 code 0 [localarea] message areas ONE (at config:1) and TWO share the message base "
          "c:\\mail\\one: both would write it | localarea TWO c:\\mail\\one"}},
        {"an option value that is a link's address",
         "link Up\naka 2:5020/1\nechoarea A a -g 2:5020/1\nechoarea B b -r 2:5020/1 -w x -g 2:5020/9\n",
         {"warning check config:3 code 0 [echoarea] -g took the address 2:5020/1 of the link Up as its value: the "
          "group became \"2\", and the link is not on the area | echoarea A a -g 2:5020/1",
          "warning check config:4 code 0 [echoarea] -r took the address 2:5020/1 of the link Up as its value: -r "
          "became \"2:5020/1\", and the link is not on the area | echoarea B b -r 2:5020/1 -w x -g 2:5020/9"}},
        {"a carbon rule bound to the bad area names the place of its area",
         "echoarea E e\ncarbonto Sysop\ncarbonArea nowhere\n",
         {"warning note config:3 code 0 [carbonArea] Could not find area \"nowhere\" for carbon copy. Use BadArea"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = loadText(c.text);
        EXPECT_EQ(shownAll(loaded.result), c.diagnostics);
        // Each case also goes through the comparison of streams and the second load, so a new row
        // gets both without extra code.
        expectTextFromDiagnostics(loaded, c.text);
    }
}

// A line of an included file names that file; the include statement that
// failed for it names the including one; the recursive include is a warning.
TEST(Diagnostics, IncludedFilesAndTheirLines) {
    TempDir dir;
    const std::string inner = dir.write("inner.cfg", "sysop Me\nname\n");
    // Three includes with three outcomes: the first is read, the second names the same file and is
    // skipped with a warning, and the third names a file that doesn't exist and fails.
    const std::string text = "include " + inner + "\ninclude " + inner + "\ninclude " + dir.str() + "/missing.cfg\n";
    const auto loaded = loadText(text);
    EXPECT_EQ(shownAll(loaded.result),
              (std::vector<std::string>{
                  "error message " + inner + ":2 code 1 [name] There is a parameter missing after name! | name",
                  "error failure " + inner + ":2 code 1 [name] Error 1 (line 2): name | name",
                  "warning message config:2 code 0 [include] WARNING: recursive include of file " + inner +
                      " detected and fixed! | include " + inner,
                  "error failure config:3 code 1 [include] Error 1 (line 3): include " + dir.str() +
                      "/missing.cfg | include " + dir.str() + "/missing.cfg"}));
    // Loads the text again by the same path, so the temporary directory must still exist at this
    // point.
    expectTextFromDiagnostics(loaded, text);
    // Three lines of the outer text and two of the included file; the repeated and the missing
    // include add none.
    EXPECT_EQ(loaded.result.linesRead, 5u);
}

}  // namespace

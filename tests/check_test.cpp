// SPDX-License-Identifier: MIT
// ostrel-check: what it finds in small configurations, as lines and as JSON,
// its exit codes with and without --strict, and its answers when there is
// nothing to check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/load.h"

using namespace testing_support;

namespace {

// The JSON document, read as ASCII with every key once and in its order:
// a line of the top-level values, then a line per diagnostic with its
// fields in order (and its suggestion, where there is one).
const std::string documentScript = std::string(testing_support::jsonPython) + R"PY(
d = json.loads(sys.stdin.buffer.read().decode('ascii'), object_pairs_hook=pairs)
top = ['configuration', 'files', 'lines', 'links', 'messageAreas', 'errors', 'warnings', 'ok']
if list(d) != top + ['diagnostics']:
    raise ValueError('keys %s' % list(d))
print(' '.join(json.dumps(d[key]) for key in top))
fields = ['severity', 'file', 'line', 'code', 'keyword', 'message', 'statement']
found = d['diagnostics']
for i, f in enumerate(found):
    keys = list(f)
    if 'sameStatementAs' in f:
        # A later finding of a statement names the first one that shows it.
        same = f['sameStatementAs']
        if keys[:8] != fields + ['sameStatementAs'] or f['statement'] is not None or not 0 <= same < i \
                or found[same]['statement'] is None or found[same]['line'] != f['line']:
            raise ValueError('sameStatementAs %s' % keys)
        f['statement'] = found[same]['statement']
        del f['sameStatementAs']
        keys = list(f)
    if keys not in (fields, fields + ['suggestion']):
        raise ValueError('fields %s' % keys)
    print(' | '.join(json.dumps(f[key]) for key in fields + keys[len(fields):]))
)PY";

// Runs the program in one shell line. The arguments go in unquoted, so a caller can append a pipe,
// a redirection or a command substitution, and must itself quote whatever the shell should leave
// alone. The prefix lands directly before the program's path, so it has to end in a space, as
// "timeout 60 " does, or in "&& " and a space.
RunResult check(const TempDir& dir, const std::string& arguments, const std::string& shellPrefix = "") {
    // Changing directory first lets the expected texts say "config" and "links.cfg" instead of the
    // temporary directory's path. The && stops the program from running elsewhere if the cd fails.
    return run("cd " + shellQuote(dir.str()) + " && " + shellPrefix + shellQuote(OSTREL_CHECK_PATH) + " " +
               arguments);
}

// One configuration and what the runs over it must give. The text has to end with the summary line
// and its newline, because the output expected of --quiet is cut from it by withoutSummary.
struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;   // "config" and what it includes
    std::string text;         // what the check prints
    // 1 as soon as there is an error, 0 when there are only warnings or nothing at all.
    int exitCode;
    // Differs from exitCode just where a configuration has warnings and no error: 0 becomes 1.
    int strictExitCode;
    std::string document;     // the JSON, as documentScript shows it
};

const std::string node = "address 2:345/6\nlink Hub\naka 2:345/1\n";

// The totals take in included files: three lines of config and three of links.cfg make 6. An
// include that is refused as recursive adds nothing, so config with its three lines and a.cfg with
// one make 4, not 5.
std::vector<Case> cases() {
    // In a document, the first line reads name, files, lines, links, areas, errors, warnings, ok;
    // the clean case's 5 1 2 0 0 true is five lines, one link, two areas and no findings. In the
    // sources, "\xe4" "d" is split in two literals because a hex escape takes every hex digit that
    // follows, and the d would become part of it.
    return {
        {"a clean configuration",
         {{"config", node + "echoarea FOO foo.msg 2:345/1\nlocalarea BAR bar.msg\n"}},
         "config: OK: 1 file, 5 lines, 1 link, 2 message areas\n", 0, 0,
         "\"config\" [\"config\"] 5 1 2 0 0 true\n"},
        {"a bad line of an included file",
         {{"config", "address 2:345/6\ninclude links.cfg\nnetmailarea NET net.msg\n"},
          {"links.cfg", "link Hub\naka 2:345/1\ninbound /nonexistent\n"}},
         "links.cfg:3: error: Path /nonexistent\\ not found!\n"
         "    inbound /nonexistent\n"
         "config: 1 error, 0 warnings\n",
         1, 1,
         "\"config\" [\"config\", \"links.cfg\"] 6 1 1 1 0 false\n"
         "\"error\" | \"links.cfg\" | 3 | 1 | \"inbound\" | \"Path /nonexistent\\\\ not found!\" | "
         "\"inbound /nonexistent\"\n"},
        // A statement that fails without a message of its own says why.
        {"a password too long",
         {{"config", node + "password toolongpw\n"}},
         "config:4: error: password is longer than 8 characters: only its first 8 are kept\n"
         "    password ***\n"
         "config: 1 error, 0 warnings\n",
         1, 1,
         "\"config\" [\"config\"] 4 1 0 1 0 false\n"
         "\"error\" | \"config\" | 4 | 1 | \"password\" | \"password is longer than 8 characters: only its first 8 are "
         "kept\" | \"password ***\"\n"},
        // The text cannot move the cursor, set a title or forge a line; the
        // JSON keeps every byte.
        {"control bytes",
         {{"config", node + "echomailflavour \x1b]0;title\x07\rconfig:1: error: forged\x7f\nbad\x1b[2J line\n"}},
         "config:4: error: Unknown echomail flavour \\x1b]0;title\\x07\\x0dconfig:1: error: forged\\x7f! It takes hold, "
         "normal, direct, crash or immediate\n"
         "config:4: warning: the line holds a carriage return with more text after it: a file whose lines end in a "
         "carriage return alone is read as one long line\n"
         "    echomailflavour \\x1b]0;title\\x07\\x0dconfig:1: error: forged\\x7f\n"
         "config:5: warning: unknown keyword bad\\x1b[2J\n"
         "    bad\\x1b[2J line\n"
         "config: 1 error, 2 warnings\n",
         1, 1,
         "\"config\" [\"config\"] 5 1 0 1 2 false\n"
         "\"error\" | \"config\" | 4 | 2 | \"echomailflavour\" | \"Unknown echomail flavour "
         "\\u001b]0;title\\u0007\\rconfig:1: error: forged\\u007f! It takes hold, normal, direct, crash or immediate\" | "
         "\"echomailflavour "
         "\\u001b]0;title\\u0007\\rconfig:1: error: forged\\u007f\"\n"
         "\"warning\" | \"config\" | 4 | 0 | \"echomailflavour\" | \"the line holds a carriage return with more text "
         "after it: a file whose lines end in a carriage return alone is read as one long line\" | \"echomailflavour "
         "\\u001b]0;title\\u0007\\rconfig:1: error: forged\\u007f\"\n"
         "\"warning\" | \"config\" | 5 | 0 | \"bad\\u001b[2J\" | \"unknown keyword bad\\u001b[2J\" | "
         "\"bad\\u001b[2J line\"\n"},
        // Its message went to standard error in the converters' text.
        {"a per-link statement without its value",
         {{"config", node + "accessgrp\n"}},
         "config:4: error: Parameter missing after accessgrp!\n"
         "    accessgrp\n"
         "config: 1 error, 0 warnings\n",
         1, 1,
         "\"config\" [\"config\"] 4 1 0 1 0 false\n"
         "\"error\" | \"config\" | 4 | 1 | \"accessgrp\" | \"Parameter missing after accessgrp!\" | \"accessgrp\"\n"},
        {"unknown keywords, one near a known one",
         {{"config", node + "echomailflavor crash\nfrobnicate now\n"}},
         "config:4: warning: unknown keyword echomailflavor; did you mean echomailflavour?\n"
         "    echomailflavor crash\n"
         "config:5: warning: unknown keyword frobnicate\n"
         "    frobnicate now\n"
         "config: OK: 1 file, 5 lines, 1 link, 0 message areas; 2 warnings\n",
         0, 1,
         "\"config\" [\"config\"] 5 1 0 0 2 true\n"
         "\"warning\" | \"config\" | 4 | 0 | \"echomailflavor\" | "
         "\"unknown keyword echomailflavor; did you mean echomailflavour?\" | \"echomailflavor crash\" | "
         "\"echomailflavour\"\n"
         "\"warning\" | \"config\" | 5 | 0 | \"frobnicate\" | \"unknown keyword frobnicate\" | \"frobnicate now\"\n"},
        {"a file included twice",
         {{"config", "include a.cfg\naddress 2:345/6\ninclude a.cfg\n"}, {"a.cfg", "sysop Me\n"}},
         "config:3: warning: recursive include of file a.cfg detected and fixed!\n"
         "    include a.cfg\n"
         "config: OK: 2 files, 4 lines, 0 links, 0 message areas; 1 warning\n",
         0, 1,
         "\"config\" [\"config\", \"a.cfg\"] 4 0 0 0 1 true\n"
         "\"warning\" | \"config\" | 3 | 0 | \"include\" | "
         "\"recursive include of file a.cfg detected and fixed!\" | \"include a.cfg\"\n"},
        {"an area name declared twice",
         {{"config", node + "echoarea FOO foo.msg\nlocalarea foo other.msg\n"}},
         "config:5: warning: message area foo is declared a second time: lookups find only the first, at config:4\n"
         "    localarea foo other.msg\n"
         "config: OK: 1 file, 5 lines, 1 link, 2 message areas; 1 warning\n",
         0, 1,
         "\"config\" [\"config\"] 5 1 2 0 1 true\n"
         "\"warning\" | \"config\" | 5 | 0 | \"localarea\" | "
         "\"message area foo is declared a second time: lookups find only the first, at config:4\" | "
         "\"localarea foo other.msg\"\n"},
        {"two areas on one message base",
         {{"config", node + "netmailarea NET base.msg\nechoarea FOO base.msg\n"}},
         "config:5: warning: message areas NET (at config:4) and FOO share the message base base.msg: both would "
         "write it\n"
         "    echoarea FOO base.msg\n"
         "config: OK: 1 file, 5 lines, 1 link, 2 message areas; 1 warning\n",
         0, 1,
         "\"config\" [\"config\"] 5 1 2 0 1 true\n"
         "\"warning\" | \"config\" | 5 | 0 | \"echoarea\" | "
         "\"message areas NET (at config:4) and FOO share the message base base.msg: both would write it\" | "
         "\"echoarea FOO base.msg\"\n"},
        // The check's warning and the statement's error: the statement once, below both.
        {"a link's address taken as an option's value",
         {{"config", node + "echoarea FOO foo.msg -g 2:345/1\nechoarea BAR bar.msg -g 2:345/1 -b Nope\n"}},
         "config:4: warning: -g took the address 2:345/1 of the link Hub as its value: the group became \"2\", and "
         "the link is not on the area\n"
         "    echoarea FOO foo.msg -g 2:345/1\n"
         "config:5: warning: -g took the address 2:345/1 of the link Hub as its value: the group became \"2\", and "
         "the link is not on the area\n"
         "config:5: error: MsgBase type not valid after -b in areaOptions! -b takes Squish, Jam or Msg, not Nope\n"
         "    echoarea BAR bar.msg -g 2:345/1 -b Nope\n"
         "config: 1 error, 2 warnings\n",
         1, 1,
         "\"config\" [\"config\"] 5 1 2 1 2 false\n"
         "\"warning\" | \"config\" | 4 | 0 | \"echoarea\" | \"-g took the address 2:345/1 of the link Hub as its "
         "value: the group became \\\"2\\\", and the link is not on the area\" | \"echoarea FOO foo.msg -g 2:345/1\"\n"
         "\"warning\" | \"config\" | 5 | 0 | \"echoarea\" | \"-g took the address 2:345/1 of the link Hub as its "
         "value: the group became \\\"2\\\", and the link is not on the area\" | "
         "\"echoarea BAR bar.msg -g 2:345/1 -b Nope\"\n"
         "\"error\" | \"config\" | 5 | 1 | \"echoarea\" | \"MsgBase type not valid after -b in areaOptions! -b takes "
         "Squish, Jam or Msg, not Nope\" | "
         "\"echoarea BAR bar.msg -g 2:345/1 -b Nope\"\n"},
        // A note of the whole load, at the rule it is about, of no statement.
        {"a carbon rule without its area",
         {{"config", node + "carbonto Me\n"}},
         "config:4: warning: Could not find area \"\" for carbon copy. Use BadArea\n"
         "config: OK: 1 file, 4 lines, 1 link, 0 message areas; 1 warning\n",
         0, 1,
         "\"config\" [\"config\"] 4 1 0 0 1 true\n"
         "\"warning\" | \"config\" | 4 | 0 | \"carbonto\" | "
         "\"Could not find area \\\"\\\" for carbon copy. Use BadArea\" | null\n"},
        // Every byte of the configuration survives, escaped, in plain ASCII.
        {"bytes above 0x7E",
         {{"config", "sysop J\xf6rg\nb\xe4" "d line\n"}},
         "config:2: warning: unknown keyword b\xe4" "d\n"
         "    b\xe4" "d line\n"
         "config: OK: 1 file, 2 lines, 0 links, 0 message areas; 1 warning\n",
         0, 1,
         "\"config\" [\"config\"] 2 0 0 0 1 true\n"
         "\"warning\" | \"config\" | 2 | 0 | \"b\\u00e4d\" | \"unknown keyword b\\u00e4d\" | \"b\\u00e4d line\"\n"},
    };
}

// Gives the text without its last line, which is what --quiet should print. A text made of the
// summary alone gives an empty string.
std::string withoutSummary(const std::string& text) {
    // The search starts one character before the final newline, so it finds the newline that ends
    // the line before the summary. For "a\nb\n", of size 4, it starts at index 2 and finds index
    // 1.
    const size_t end = text.rfind('\n', text.size() - 2);
    // The + 1 keeps the newline found, so "a\nb\n" becomes "a\n" and the last finding still ends
    // its line.
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// Runs the program six times over each case: as text, quiet, strict, as JSON through the script,
// as JSON for its exit code, and as strict JSON.
TEST(Check, FindingsAsLinesAndAsJson) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The directory is new for each case, so a file written for one, such as links.cfg, cannot
        // satisfy an include in another.
        for (const auto& [name, content] : c.files) dir.write(name, content);

        const RunResult text = check(dir, "config");
        EXPECT_EQ(text.exitCode, c.exitCode);
        EXPECT_EQ(text.out, c.text);
        // Findings belong on standard output, errors included; a message that strays to standard
        // error fails here even when the text is right.
        EXPECT_EQ(text.err, "");
        // --quiet: the same findings, without the summary.
        const RunResult quiet = check(dir, "--quiet config");
        EXPECT_EQ(quiet.exitCode, c.exitCode);
        EXPECT_EQ(quiet.out, withoutSummary(c.text));
        // Only the exit code of the strict text run is compared, not its output.
        const RunResult strict = check(dir, "--strict config");
        EXPECT_EQ(strict.exitCode, c.strictExitCode);

        // The script rejects keys that are missing, extra or out of order. It also replaces a
        // sameStatementAs reference by the statement it points to, so the expected documents spell
        // the statement out for every finding that has one.
        const RunResult json = check(dir, "--format=json config | python3 -c " + shellQuote(documentScript));
        // The status of a pipeline is that of its last command, so 0 means the script accepted the
        // document, even for a case whose check ends with 1. The program's own exit code therefore
        // needs the separate run without a pipe below.
        EXPECT_EQ(json.exitCode, 0) << json.err;
        EXPECT_EQ(json.out, c.document);
        // The verdict of the JSON form is the same; --strict fails the warnings there too.
        EXPECT_EQ(check(dir, "--format=json config >/dev/null").exitCode, c.exitCode);
        const RunResult strictJson = check(dir, "--strict --format=json config");
        EXPECT_EQ(strictJson.exitCode, c.strictExitCode);
        // The ok value follows the strict verdict: a case with warnings alone has true in its
        // plain document and false here. This is a search in the raw output, so it depends on the
        // single space after the colon.
        EXPECT_NE(strictJson.out.find(c.strictExitCode == 0 ? "\"ok\": true" : "\"ok\": false"), std::string::npos);
    }
}

// Without a name, the configuration the converters would read; the
// summary begins with the name it was found by.
TEST(Check, FindsTheConfigurationAsTheConvertersDo) {
    // The two configurations differ in length, three lines against four, so the line count in the
    // summary shows which one was read as well as the name does.
    TempDir dir;
    dir.write("config", node);
    dir.write("sub/node.cfg", node + "sysop Me\n");
    const struct {
        // Pasted between env's options and the program's path, so a value that isn't empty must
        // end in a space.
        std::string environment;
        std::string out;
    } cases[] = {
        {"", "config: OK: 1 file, 3 lines, 1 link, 0 message areas\n"},
        {"OSTREL=sub/node.cfg ", "sub/node.cfg: OK: 1 file, 4 lines, 1 link, 0 message areas\n"},
        {"OSTREL=sub/missing.cfg ", "config: OK: 1 file, 3 lines, 1 link, 0 message areas\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        // env -u drops any OSTREL inherited from whoever runs the tests before the case's own
        // assignment applies; without it, the first case could read some other configuration. The
        // third case names a file that does not exist and must fall back to ./config.
        const RunResult r = run("cd " + shellQuote(dir.str()) + " && env -u OSTREL " + c.environment +
                                shellQuote(OSTREL_CHECK_PATH));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

// Exit code 2, a word on standard error, nothing on standard output.
TEST(Check, NothingToCheck) {
    TempDir dir;
    dir.write("config", node);
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang. The setup
    // calls are asserted because the cases below need these files to exist.
    ASSERT_EQ(::mkfifo((dir.str() + "/fifo").c_str(), 0600), 0);
    // Makes a socket file by name alone, with no process listening behind it.
    ASSERT_EQ(::mknod((dir.str() + "/sock").c_str(), S_IFSOCK | 0600, 0), 0);
    // The help text is taken from the program itself and appended to the messages expected for bad
    // options, so rewording its body needs no change here.
    const std::string usage = run(shellQuote(OSTREL_CHECK_PATH) + " --help").out;
    // rfind with position 0 can match only at the very start, which makes this a prefix test; the
    // rest of the help is left open.
    ASSERT_EQ(usage.rfind("Usage: ostrel-check [--strict] [--quiet] [--format=text|json] [CONFIG]\n", 0), 0u);
    // Mistakes in the arguments are followed by the usage, while a file that cannot be opened gets
    // its one line only. After "--", --strict is a file name. In the printf case the shell turns
    // \033 and \007 into real ESC and BEL bytes, and the message must show them as \x1b and \x07.
    const struct {
        std::string arguments;
        std::string err;
    } cases[] = {
        {"--frobnicate", "ostrel-check: unknown option --frobnicate\n" + usage},
        {"--format=xml config", "ostrel-check: unknown format xml (text or json)\n" + usage},
        {"config other.cfg", "ostrel-check: one configuration at a time, not config and other.cfg\n" + usage},
        {"missing.cfg", "ostrel-check: cannot open missing.cfg: No such file or directory\n"},
        {".", "ostrel-check: cannot open .: Is a directory\n"},
        {"/dev/null", "ostrel-check: cannot open /dev/null: not a plain file\n"},
        {"fifo", "ostrel-check: cannot open fifo: not a plain file\n"},
        {"sock", "ostrel-check: cannot open sock: not a plain file\n"},
        {"-- --strict", "ostrel-check: cannot open --strict: No such file or directory\n"},
        // A name from a script or $OSTREL cannot drive the terminal.
        {"\"$(printf 'x\\033]0;owned\\007.cfg')\"",
         "ostrel-check: cannot open x\\x1b]0;owned\\x07.cfg: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // A check that waits for a writer ends as a failure.
        const RunResult r = check(dir, c.arguments, "timeout 60 ");
        // timeout ends with 124 when the time runs out, so a program stuck on the FIFO fails this
        // comparison instead of stalling the whole test run.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // This directory has no config, and OSTREL is unset, so both places the program looks in come
    // up empty.
    TempDir empty;
    const RunResult none = run("cd " + shellQuote(empty.str()) + " && env -u OSTREL " + shellQuote(OSTREL_CHECK_PATH));
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "ostrel-check: no configuration file found ($OSTREL, then ./config)\n");
    // In JSON, a document says so too.
    const RunResult json = check(dir, "--format=json missing.cfg | python3 -c " + shellQuote(documentScript));
    // The failure counts as one error, with null for the line, keyword and statement, and no files
    // listed.
    EXPECT_EQ(json.out, "\"missing.cfg\" [] 0 0 0 1 0 false\n"
                        "\"error\" | \"missing.cfg\" | null | 0 | null | \"cannot open missing.cfg: No such file or "
                        "directory\" | null\n");
    // Run again without the pipe to see the program's own status: the JSON form keeps exit code 2
    // and still prints the message on standard error.
    const RunResult jsonStatus = check(dir, "--format=json missing.cfg");
    EXPECT_EQ(jsonStatus.exitCode, 2);
    EXPECT_EQ(jsonStatus.err, "ostrel-check: cannot open missing.cfg: No such file or directory\n");
    const RunResult noneJson = run("cd " + shellQuote(empty.str()) + " && env -u OSTREL " +
                                   shellQuote(OSTREL_CHECK_PATH) + " --format=json | python3 -c " +
                                   shellQuote(documentScript));
    // Here no name was ever settled on, so the configuration and the finding's file are null as
    // well.
    EXPECT_EQ(noneJson.out, "null [] 0 0 0 1 0 false\n"
                            "\"error\" | null | null | 0 | null | \"no configuration file found ($OSTREL, then "
                            "./config)\" | null\n");
    // A report that cannot be written is no verdict.
    const RunResult closed = check(dir, "config >&-");
    EXPECT_EQ(closed.exitCode, 2);
    EXPECT_EQ(closed.err, "ostrel-check: could not write the report: Bad file descriptor\n");
}

// A relative include is taken in the current directory: from "/", the file
// it names is "/links.cfg".
TEST(Check, ARelativeIncludeFromTheRoot) {
    // If that file existed, the include could succeed and the expected error would not appear.
    if (std::filesystem::exists("/links.cfg")) GTEST_SKIP() << "/links.cfg exists here";
    TempDir dir;
    const std::string config = dir.write("config", node + "include links.cfg\n");
    // check() is not used because it would change into the temporary directory, and this test
    // needs "/" as the current one.
    const RunResult r = run("cd / && " + shellQuote(OSTREL_CHECK_PATH) + " " + shellQuote(config));
    EXPECT_EQ(r.exitCode, 1);
    // The configuration is reported under the name it was given, here the full path, while the
    // include is looked up from "/" and not beside the file that holds it.
    EXPECT_EQ(r.out, config + ":4: error: include of links.cfg: cannot open /links.cfg, the name taken relative to "
                              "the current directory /: No such file or directory\n"
                              "    include links.cfg\n" +
                         config + ": 1 error, 0 warnings\n");
}

// A load that runs out of memory is an error of no line, and no record.
TEST(Check, RunningOutOfMemory) {
    if (underAddressSanitizer()) GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
    TempDir dir;
    std::string links;
    // Each repeat is 9 bytes, so the echoarea statement becomes a single line of about 27 million
    // bytes.
    for (int i = 0; i < 3000000; ++i) links += " 2:5020/2";
    dir.write("config", "address 2:5020/1\nlink L\naka 2:5020/2\nechoarea A a" + links + "\n");
    // ulimit -v counts in KiB, so this is 64 MiB of address space: the line fits once, but three
    // copies of it, about 81 million bytes, would not. A pipe binds tighter than &&, so in the
    // JSON run below the limit holds for python3 too.
    const std::string limit = "ulimit -v 65536 && ";
    const RunResult text = check(dir, "config", limit);
    EXPECT_EQ(text.exitCode, 1);
    // The shortage ends as an ordinary error with exit code 1 and a summary, not as a crash or as
    // exit code 2.
    EXPECT_EQ(text.out, "config: error: Out of memory!\nconfig: 1 error, 0 warnings\n");
    EXPECT_EQ(text.err, "");
    const RunResult json = check(dir, "--format=json config | python3 -c " + shellQuote(documentScript), limit);
    // The totals are all zero and the file list is empty although config has four lines: nothing
    // of the partial load is reported.
    EXPECT_EQ(json.out, "\"config\" [] 0 0 0 1 0 false\n"
                        "\"error\" | \"config\" | null | 0 | null | \"Out of memory!\" | null\n");
}

}  // namespace

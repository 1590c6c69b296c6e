// SPDX-License-Identifier: MIT
// The dry run and the quiet run of the converters, and the unified diff
// behind the dry run: its exact form, its correctness on random texts, and
// the switches in front of the converters' names.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "diff.h"
#include "support/load.h"

using namespace ostrel;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- the diff

std::string diffOf(const std::string& before, const std::string& after, bool beforeExists = true,
                   const std::string& name = "f") {
    std::string out;
    StringSink sink(out);
    const DiffLabels labels{beforeExists ? "a/" + name : "/dev/null", "b/" + name};
    const bool differs = writeUnifiedDiff(before, after, beforeExists, labels, sink);
    sink.flush();
    EXPECT_EQ(differs, !out.empty());
    return out;
}

std::string numbered(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += std::to_string(i) + "\n";
    return text;
}

// Each as GNU diff -u writes it, with the same labels.
TEST(UnifiedDiff, FormAsDiffWritesIt) {
    struct Case {
        const char* name;
        std::string before, after;
        bool beforeExists;
        std::string diff;
    } cases[] = {
        {"equal", "a\nb\n", "a\nb\n", true, ""},
        {"both empty", "", "", true, ""},
        {"a new file", "", "x\ny\n", false, "--- /dev/null\n+++ b/f\n@@ -0,0 +1,2 @@\n+x\n+y\n"},
        {"a new empty file", "", "", false, "--- /dev/null\n+++ b/f\n"},
        {"emptied", "x\n", "", true, "--- a/f\n+++ b/f\n@@ -1 +0,0 @@\n-x\n"},
        {"one line in the middle, three lines of context", numbered(1, 9), numbered(1, 4) + "five\n" + numbered(6, 9),
         true, "--- a/f\n+++ b/f\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
        {"an insertion at the start", "b\nc\n", "a\nb\nc\n", true, "--- a/f\n+++ b/f\n@@ -1,2 +1,3 @@\n+a\n b\n c\n"},
        {"no line feed at the end, before and after", "a\nb", "a\nc", true,
         "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n"},
        {"a line feed added at the end", "a", "a\n", true,
         "--- a/f\n+++ b/f\n@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+a\n"},
        // Six equal lines between two changes: one hunk; seven: two.
        {"changes six lines apart", numbered(1, 8), "x\n" + numbered(2, 7) + "y\n", true,
         "--- a/f\n+++ b/f\n@@ -1,8 +1,8 @@\n-1\n+x\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+y\n"},
        {"changes seven lines apart", numbered(1, 9), "x\n" + numbered(2, 8) + "y\n", true,
         "--- a/f\n+++ b/f\n@@ -1,4 +1,4 @@\n-1\n+x\n 2\n 3\n 4\n@@ -6,4 +6,4 @@\n 6\n 7\n 8\n-9\n+y\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(diffOf(c.before, c.after, c.beforeExists), c.diff) << c.name;
}

// Applies a unified diff as patch would, checking each context and removed
// line against `before`.
std::string applied(const std::string& before, const std::string& diff) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < before.size();) {
        const size_t end = std::min(before.find('\n', i), before.size() - 1) + 1;
        lines.push_back(before.substr(i, end - i));
        i = end;
    }
    std::string result;
    size_t next = 0;   // the next line of `before` not yet taken
    size_t i = diff.find("\n@@ ");
    std::string* last = nullptr;
    for (i = i == std::string::npos ? diff.size() : i + 1; i < diff.size();) {
        const size_t end = diff.find('\n', i);
        const std::string line = diff.substr(i, end - i);
        i = end + 1;
        if (line.rfind("@@ -", 0) == 0) {
            size_t start = std::stoul(line.substr(4));
            const size_t comma = line.find(',');
            const bool empty = comma != std::string::npos && comma < line.find(' ', 4) &&
                               std::stoul(line.substr(comma + 1)) == 0;
            if (!empty) --start;
            EXPECT_GE(start, next) << line;
            for (; next < start; ++next) result += lines[next];
            last = nullptr;
        } else if (line == "\\ No newline at end of file") {
            if (last && !last->empty() && last->back() == '\n') last->pop_back();
        } else {
            const std::string text = line.substr(1) + "\n";
            if (line[0] == ' ' || line[0] == '-') {
                EXPECT_LT(next, lines.size());
                if (next >= lines.size()) return result;
                const std::string& was = lines[next++];
                EXPECT_EQ(text.substr(0, was.size()), was);
            }
            if (line[0] == ' ' || line[0] == '+') {
                result += text;
                last = line[0] == '+' || next == lines.size() ? &result : nullptr;
            } else {
                last = nullptr;
            }
        }
    }
    for (; next < lines.size(); ++next) result += lines[next];
    return result;
}

// The length of a shortest edit script, the sum of both sides' lines that
// are not in a longest common subsequence.
size_t shortestEdit(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::vector<size_t>> common(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    return a.size() + b.size() - 2 * common[0][0];
}

TEST(UnifiedDiff, RandomTextsGiveShortestDiffsThatApply) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto text = [&](std::vector<std::string>& lines) {
            std::string t;
            const int count = std::uniform_int_distribution<int>(0, 30)(random);
            for (int i = 0; i < count; ++i) {
                lines.push_back(std::string(1, static_cast<char>('a' + random() % 4)) + "\n");
                t += lines.back();
            }
            // Now and then a last line without its line feed.
            if (!t.empty() && random() % 5 == 0) {
                t.pop_back();
                lines.back().pop_back();
            }
            return t;
        };
        std::vector<std::string> a, b;
        const std::string before = text(a);
        const std::string after = text(b);
        const std::string diff = diffOf(before, after);
        ASSERT_EQ(applied(before, diff), after) << diff;
        size_t edits = 0;
        for (size_t i = diff.find("\n@@ "); i != std::string::npos && i + 1 < diff.size(); i = diff.find('\n', i + 1))
            if (diff[i + 1] == '-' || diff[i + 1] == '+') ++edits;
        EXPECT_EQ(edits, shortestEdit(a, b)) << diff;
    }
}

// Past its budget the diff gives up looking for the shortest edit, not
// for a correct one.
TEST(UnifiedDiff, ShuffledLinesStillApply) {
    std::vector<int> order(60000);
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::string before, after;
    for (size_t i = 0; i < order.size(); ++i) {
        before += "line " + std::to_string(i) + "\n";
        after += "line " + std::to_string(order[i]) + "\n";
    }
    EXPECT_EQ(applied(before, diffOf(before, after)), after);
}

// The header names, in the form git quotes them.
TEST(UnifiedDiff, Labels) {
    EXPECT_EQ(diffLabel("a/", "squish.cfg"), "a/squish.cfg");
    EXPECT_EQ(diffLabel("b/", "/etc/squish/squish.cfg"), "b/etc/squish/squish.cfg");
    EXPECT_EQ(diffLabel("a/", "two\nlines"), "\"a/two\\nlines\"");
    EXPECT_EQ(diffLabel("a/", "say \"hi\"\x1B"), "\"a/say \\\"hi\\\"\\033\"");
}

// ---------------------------------------------------------------- the programs

struct Program {
    const char* name;
    const char* path;
    const char* banner;
};
const Program golded{"ostrel2golded", OSTREL2GOLDED_PATH, "ostrel2golded\n------------\n"};
const Program squish{"ostrel2squish", OSTREL2SQUISH_PATH, "ostrel2squish\n------------\n"};
const Program msged{"ostrel2msged", OSTREL2MSGED_PATH, "ostrel2msged\n-----------\n"};
const Program json{"ostrel2json", OSTREL2JSON_PATH, "ostrel2json\n-----------\n"};
const Program* const programs[] = {&golded, &squish, &msged, &json};

RunResult runIn(const TempDir& dir, const Program& program, const std::string& arguments) {
    return run("cd " + shellQuote(dir.str()) + " && OSTREL=config " + shellQuote(program.path) + " " + arguments);
}

const char* const node =
    "sysop Jane\naddress 2:5020/1\nlink Hub\naka 2:5020/2\npassword secret\n"
    "echoarea FOO foo -b Squish 2:5020/2\nlocalarea BAR bar\n";

// What the program writes for `config` in a normal run.
std::string written(const Program& program, const std::string& config) {
    TempDir dir;
    dir.write("config", config);
    EXPECT_EQ(runIn(dir, program, "-q out").exitCode, 0);
    return readFile(dir.str() + "/out");
}

TEST(DryRun, ShowsTheDifferencesAndWritesNothing) {
    for (const Program* program : programs) {
        SCOPED_TRACE(program->name);
        const std::string content = written(*program, node);
        TempDir dir;
        dir.write("config", node);

        // No file yet: all of it is new.
        RunResult r = runIn(dir, *program, "-n out");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, diffOf("", content, false, "out"));
        EXPECT_EQ(r.err, std::string(program->banner) + "Generating Config-file out\n");
        EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"config"});

        // The same file: nothing to show.
        dir.write("out", content);
        r = runIn(dir, *program, "--dry-run out");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "");

        // Another one: its differences, and it stays as it was.
        const std::string other = "kept\n" + content;
        dir.write("out", other);
        r = runIn(dir, *program, "-q -n out");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, diffOf(other, content, true, "out"));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile(dir.str() + "/out"), other);
        EXPECT_EQ(directoryEntries(dir.path()), (std::vector<std::string>{"config", "out"}));
    }
}

// Trouble is 2, as diff has it, whatever the converter would have said.
TEST(DryRun, TroubleEndsWithTwo) {
    struct Case {
        const char* name;
        const Program& program;
        std::string config;
        std::string arguments;
        std::string err;
    } cases[] = {
        {"a bad line", squish, "address 2:5020/1\ninbound /nonexistent\n", "-n out",
         "ostrel2squish\n------------\nGenerating Config-file out\nLine 2: Path /nonexistent\\ not found!\n"
         "Error 1 (line 2): inbound /nonexistent\nPlease correct above error(s) first!\n"},
        {"no configuration", msged, "", "-n out", "ostrel2msged\n-----------\nGenerating Config-file out\n"
                                                  "Could not find Config-file\n"},
        {"a defaults file that is not there", golded, node, "-q -n out missing.cfg",
         "Orig. file not found!: No such file or directory\n"},
        {"a directory to replace", json, node, "-q -n sub", "Could not read sub: Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (!c.config.empty()) dir.write("config", c.config);
        fs::create_directory(dir.path() / "sub");
        const RunResult r = runIn(dir, c.program, c.arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fs::exists(dir.path() / "out"));
    }
    // A dry run that names no output: the usage text, and 2.
    TempDir dir;
    const RunResult usage = runIn(dir, squish, "-n");
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.out, std::string(squish.banner) + "\nUsage:\n   ostrel2squish <squish.cfg> [<default.cfg>]\n"
                                                      "   (you may read config defaults from default.cfg)\n"
                                                      "\nExample:\n   ostrel2squish ~/squish/squish.cfg\n\n");
}

// The dry run loads as the run does: every message of a bad configuration,
// in the same order, only all on standard error, which the run shares with
// standard output for its two of standard error; and diff's 2 where the run
// ends with 1.
TEST(DryRun, LoadsAsTheRunDoes) {
    const char* const configurations[] = {
        // The two of standard error among the others, and masked passwords.
        "address 2:5020/1\nlink Hub\naka 2:5020/2\naccessgrp A\naccessgrp B\nfoo bar\npasword secret\npassword\n"
        "linkgrp\ninbound /nonexistent\n",
        // An include that does not open, a misspelt keyword, bad options, a
        // failed password statement.
        "address 2:5020/1\ninclude missing.cfg\necoarea FOO foo\nechoarea FOO foo -zz -yy\nlink\npktpwd x y\n",
        // Statements that fail on what came before them.
        "address 2:5020/1\nlink Hub\naka 2:5020/2\npassword a b c\nechoarea FOO foo -b Squish 2:5020/3 -zz\n"
        "route crash 2:5020/9 bad\n",
    };
    for (const Program* program : programs) {
        for (const char* configuration : configurations) {
            SCOPED_TRACE(std::string(program->name) + " on " + configuration);
            TempDir dir;
            dir.write("config", configuration);
            const RunResult real = runIn(dir, *program, "-q out 2>&1");
            ASSERT_EQ(real.exitCode, 1);
            ASSERT_NE(real.out.find("Please correct above error(s) first!\n"), std::string::npos) << real.out;
            const RunResult dry = runIn(dir, *program, "-q -n out");
            EXPECT_EQ(dry.exitCode, 2);
            EXPECT_EQ(dry.out, "");
            EXPECT_EQ(dry.err, real.out);
            EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"config"});
        }
    }
}

// A dry run reads only the plain file a run would replace, through its
// links; what a run writes into rather than replaces counts as absent.
TEST(DryRun, ReadsOnlyTheFileARunWouldReplace) {
    TempDir dir;
    dir.write("config", node);
    const std::string content = written(msged, node);
    dir.write("real.cfg", content);
    fs::create_symlink("real.cfg", dir.path() / "link.cfg");
    RunResult r = runIn(dir, msged, "-n link.cfg");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    r = runIn(dir, msged, "-n /dev/null");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.substr(0, 35), "--- /dev/null\n+++ b/dev/null\n@@ -0,");
    // ostrel2json's "-" is standard output, which replaces no file.
    r = runIn(dir, json, "-q -n -");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.substr(0, 22), "--- /dev/null\n+++ b/-\n");
}

// With -s the lines would show the passwords, and so would those of a file
// that -s wrote: the run says only whether the file would change, as diff
// -q does.
TEST(DryRun, PasswordsAreNeverShown) {
    TempDir dir;
    dir.write("config", node);
    RunResult r = runIn(dir, json, "-n -s node.json");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Files /dev/null and b/node.json differ\n");
    ASSERT_EQ(runIn(dir, json, "-q -s node.json").exitCode, 0);
    dir.write("config", std::string(node) + "pktpwd other\n");
    r = runIn(dir, json, "-s -q -n node.json");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Files a/node.json and b/node.json differ\n");
    EXPECT_EQ(r.err, "");
    dir.write("config", node);
    r = runIn(dir, json, "-S --dry-run node.json");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    // Without -s, the file that -s wrote would lose its passwords: its lines
    // would show them all the same.
    r = runIn(dir, json, "-q -n node.json");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Files a/node.json and b/node.json differ\n");
    ASSERT_EQ(runIn(dir, json, "-q node.json").exitCode, 0);
    dir.write("config", std::string(node) + "sysop Pat\n");
    r = runIn(dir, json, "-q -n node.json");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("\n-  \"sysop\": \"Jane\",\n+  \"sysop\": \"Pat\",\n"), std::string::npos) << r.out;
}

// -q leaves out the banner and the "Generating" line, not the messages
// about the configuration.
TEST(QuietRun, OnlyWhatGoesWrongIsPrinted) {
    TempDir dir;
    dir.write("config", node);
    RunResult r = runIn(dir, golded, "--quiet out.cfg");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.str() + "/out.cfg"), written(golded, node));
    // The document alone on standard output, nothing on standard error.
    r = runIn(dir, json, "-q -");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.substr(0, 2), "{\n");
    EXPECT_EQ(r.err, "");
    dir.write("config", "sysop Jane\nfoo bar\nlink\n");
    r = runIn(dir, squish, "-q out.cfg");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              "Unrecognized line(2): foo bar\nLine 3: There is a name missing after link!\nError 1 (line 3): link\n"
              "Please correct above error(s) first!\n");
}

// The switches stand in front of the names, in any order; "--" ends them,
// so that a file of such a name is still reachable.
TEST(Switches, InFrontOfTheNames) {
    TempDir dir;
    dir.write("config", node);
    dir.write("base.cfg", "; defaults\n");
    const std::string areasOnly = [&] {
        std::string out;
        TempDir other;
        other.write("config", node);
        EXPECT_EQ(runIn(other, golded, "-a out").exitCode, 0);
        return readFile(other.str() + "/out");
    }();
    for (const char* arguments : {"-a -n -q out", "-q -n -A out", "-n -a -q out"}) {
        const RunResult r = runIn(dir, golded, arguments);
        EXPECT_EQ(r.exitCode, 1) << arguments;
        EXPECT_EQ(r.out, diffOf("", areasOnly, false, "out")) << arguments;
    }
    struct Case {
        const Program& program;
        std::string arguments;
        std::vector<std::string> files;   // in the directory afterwards, beside config and base.cfg
    } cases[] = {
        {squish, "-- -n", {"-n"}},
        {squish, "-q -- -q base.cfg", {"-q"}},
        // A name first: what follows is the defaults file, as it always was.
        {squish, "out.cfg -n", {}},
        {squish, "-a base.cfg", {"-a"}},
        {golded, "-q -a -- -a", {"-a"}},
        {msged, "-q out.cfg -n", {"out.cfg"}},
        {json, "-q -- -s", {"-s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        TempDir run;
        run.write("config", node);
        run.write("base.cfg", "; defaults\n");
        runIn(run, c.program, c.arguments);
        std::vector<std::string> expected{"base.cfg", "config"};
        expected.insert(expected.end(), c.files.begin(), c.files.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(directoryEntries(run.path()), expected);
    }
    // "out.cfg -n": -n is the name of a defaults file that is not there.
    const RunResult r = runIn(dir, squish, "out.cfg -n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Orig. file not found!: No such file or directory\n");
}

}  // namespace

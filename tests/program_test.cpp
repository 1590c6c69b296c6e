// SPDX-License-Identifier: MIT
// What the program skeleton gives every program: --help and --version as
// the first argument, answered before anything is loaded or written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/load.h"

using namespace testing_support;

namespace {

struct Program {
    const char* name;
    const char* path;
};
const Program programs[] = {
    {"ostrel2golded", OSTREL2GOLDED_PATH}, {"ostrel2squish", OSTREL2SQUISH_PATH}, {"ostrel2msged", OSTREL2MSGED_PATH},
    {"ostrel2json", OSTREL2JSON_PATH},     {"ostrel-check", OSTREL_CHECK_PATH},   {"ostrel-import", OSTREL_IMPORT_PATH},
};

// In a directory whose configuration has an error, so that a load would show.
RunResult runIn(const TempDir& dir, const Program& program, const std::string& arguments) {
    return run("cd " + shellQuote(dir.str()) + " && OSTREL=config " + shellQuote(program.path) + " " + arguments);
}

TEST(Programs, AnswerHelpAndVersionAsTheFirstArgument) {
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        TempDir dir;
        dir.write("config", "address 2:345/6\ninbound /nonexistent\n");
        const bool converter = std::string(program.name).rfind("ostrel2", 0) == 0;
        // A converter's help is its usage text, which it also prints without
        // arguments (with exit code 1 then).
        const RunResult bare = runIn(dir, program, "");
        const RunResult help = runIn(dir, program, "--help");
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, "");
        if (converter) {
            EXPECT_EQ(bare.exitCode, 1);
            EXPECT_EQ(help.out, bare.out);
            EXPECT_NE(help.out.find("\nUsage:\n   " + std::string(program.name) + " "), std::string::npos);
        } else {
            EXPECT_EQ(help.out.rfind("Usage: " + std::string(program.name) + " ", 0), 0u) << help.out;
        }
        for (const char* arguments : {"--version", "--version out.cfg", "--version --help"}) {
            const RunResult version = runIn(dir, program, arguments);
            EXPECT_EQ(version.exitCode, 0) << arguments;
            EXPECT_EQ(version.out, std::string(program.name) + " (ostrel) " OSTREL_VERSION "\n") << arguments;
            EXPECT_EQ(version.err, "") << arguments;
        }
        EXPECT_EQ(runIn(dir, program, "--help out.cfg").out, help.out);
        // No file named after the switch, nor any other.
        EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"config"});
        // An answer that cannot be written is no success.
        EXPECT_EQ(runIn(dir, program, "--help >/dev/full").exitCode, 1);
    }
}

// Only as the first argument: anywhere else it is what the program takes
// there, as before.
TEST(Programs, HelpElsewhereIsAnArgument) {
    TempDir dir;
    dir.write("config", "address 2:345/6\nechoarea FOO foo.msg\n");
    const RunResult r = runIn(dir, programs[0], "-a --help");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "ostrel2golded\n------------\nGenerating Config-file --help\n");
    EXPECT_EQ(readFile(dir.str() + "/--help"), "areadef FOO \"FOO\" 0 echo Opus foo.msg 2:345/6.0\n");
}

// What goes to standard output goes out before anything goes to standard
// error, so that one log of both (2>&1, cron's mail) keeps the order of the
// lines, also when standard output is a file and so fully buffered.
TEST(Programs, BothStreamsInOneLogKeepTheirOrder) {
    const std::string lines = "Unrecognized line(2): frobnicate\n"
                              "Line 5: Parameter missing after accessgrp!\n"
                              "Error 1 (line 5): accessgrp\n"
                              "Line 6: There is a parameter missing after name!\n"
                              "Error 1 (line 6): name\n"
                              "Line 8: Duplicate parameter after linkgrp!\n"
                              "Error 1 (line 8): linkgrp B\n"
                              "Please correct above error(s) first!\n";
    for (const Program& program : programs) {
        const std::string name = program.name;
        if (name.rfind("ostrel2", 0) != 0) continue;
        SCOPED_TRACE(name);
        TempDir dir;
        dir.write("config", "address 2:5020/1\nfrobnicate\nlink Hub\naka 2:5020/2\naccessgrp\nname\nlinkgrp A\n"
                            "linkgrp B\n");
        const RunResult r = runIn(dir, program, "out.cfg >log 2>&1");
        EXPECT_EQ(r.exitCode, 1);
        // Its banner, which standard output begins with.
        const std::string out = runIn(dir, program, "out.cfg 2>/dev/null").out;
        const std::string banner = out.substr(0, out.find('\n', out.find('\n') + 1) + 1);
        EXPECT_EQ(banner.rfind(name + "\n-", 0), 0u) << banner;
        EXPECT_EQ(readFile(dir.str() + "/log"), banner + "Generating Config-file out.cfg\n" + lines);
        // Two of them went to standard error.
        EXPECT_EQ(runIn(dir, program, "out.cfg 2>&1 >/dev/null").out,
                  "Line 5: Parameter missing after accessgrp!\nLine 8: Duplicate parameter after linkgrp!\n");
    }
}

// Where the load's messages go to standard error (a dry run, ostrel2json -),
// they go out after the banner and before the document or the differences,
// in one log as apart; and a file of many bad lines does not cost a write
// for each of them.
struct MessagesOnStandardError {
    const char* name;
    const char* path;
    const char* arguments;
};
const MessagesOnStandardError messageRuns[] = {
    {"ostrel2squish -n", OSTREL2SQUISH_PATH, "-n out.cfg"},
    {"ostrel2json -", OSTREL2JSON_PATH, "-"},
};

std::string manyUnknownLines(int count) {
    std::string text = "address 2:5020/1\n";
    for (int i = 0; i < count; ++i) text += "junk " + std::to_string(i) + "\n";
    return text + "echoarea FOO foo\n";
}

TEST(Programs, MessagesOnStandardErrorKeepTheirPlace) {
    for (const MessagesOnStandardError& r : messageRuns) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        dir.write("config", manyUnknownLines(3000));
        const std::string command = "cd " + shellQuote(dir.str()) + " && OSTREL=config " + shellQuote(r.path) + " " +
                                    r.arguments;
        const RunResult apart = run(command + " 2>err");
        const RunResult together = run(command + " >log 2>&1");
        EXPECT_EQ(together.exitCode, apart.exitCode);
        const std::string err = readFile(dir.str() + "/err");
        EXPECT_NE(err.find("Unrecognized line(3001): junk 2999\n"), std::string::npos);
        EXPECT_NE(apart.out.find("FOO"), std::string::npos);
        EXPECT_EQ(readFile(dir.str() + "/log"), err + apart.out);
    }
}

TEST(Programs, ManyMessagesOnStandardErrorTakeFewWrites) {
    if (run("strace -f -o /dev/null true 2>/dev/null").exitCode != 0) GTEST_SKIP() << "no strace that can trace here";
    for (const MessagesOnStandardError& r : messageRuns) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        dir.write("config", manyUnknownLines(5000));
        // The leak checker of a sanitizer build cannot work under a tracer.
        const RunResult traced = run("cd " + shellQuote(dir.str()) +
                                     " && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 OSTREL=config "
                                     "strace -f -e trace=write -o trace " +
                                     shellQuote(r.path) + " " + r.arguments + " >/dev/null 2>err");
        EXPECT_EQ(traced.exitCode, std::string(r.arguments) == "-" ? 0 : 1);
        const std::string trace = readFile(dir.str() + "/trace");
        size_t writes = 0;
        for (size_t at = trace.find("write(2,"); at != std::string::npos; at = trace.find("write(2,", at + 1)) ++writes;
        // 5000 lines of about 30 bytes, and the banner's two.
        EXPECT_LT(writes, 20u);
        EXPECT_NE(readFile(dir.str() + "/err").find("Unrecognized line(5001): junk 4999\n"), std::string::npos);
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// The readers of plain values, driven through whole configuration lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "handlers.h"
#include "support/load.h"

using namespace ostrel;
using testing_support::loadText;
using testing_support::TempDir;

namespace {

// restOfLine after the keyword of `line`, as the dispatcher calls it.
std::optional<std::string> restAfterKeyword(std::string line) {
    // The line comes in by value, so the tokenizer gets a writable buffer that belongs to this
    // call. The result is built as a string of its own before that buffer and the context go away.
    Config config;
    LoadContext ctx(config, stdout, stderr);
    nextToken(ctx, line.data(), " \t");
    Value value = restOfLine(ctx);
    if (!value) return std::nullopt;
    return std::string(value);
}

// The keyword takes one separator with it. After "name " nothing remains and there is no value;
// after "name  " one blank remains, which gives an empty value. Blanks before the value are
// dropped, those inside and after it stay.
TEST(RestOfLine, NothingEmptyOrTheValue) {
    EXPECT_EQ(restAfterKeyword("name"), std::nullopt);
    EXPECT_EQ(restAfterKeyword("name "), std::nullopt);
    EXPECT_EQ(restAfterKeyword("name  "), std::string(""));
    EXPECT_EQ(restAfterKeyword("name\t  word"), std::string("word"));
    EXPECT_EQ(restAfterKeyword("name  My  Node "), std::string("My  Node "));
}

// The line without a value leaves the field absent rather than empty, and reports both the message
// and the numbered echo of the line. The sysop read before it is kept, so one bad line does not
// undo the others.
TEST(CopyValue, KeepsInnerBlanksAndReportsMissingValue) {
    auto loaded = loadText("sysop Jane Q Sysop\nname\n");
    EXPECT_EQ(loaded.config().sysop, "Jane Q Sysop");
    EXPECT_FALSE(loaded.config().name);
    EXPECT_EQ(loaded.out,
              "Line 2: There is a parameter missing after name!\n"
              "Error 1 (line 2): name\n");
    EXPECT_TRUE(loaded.result.wasError);
}

// Each number ends at the first character that is no digit, and what follows the second number is
// ignored, so "1.2.3" gives 1 and 2. A number that is not there counts as 0 without a message. Too
// large a major stops at 2147483647, and the minor after it is still read as 5. Only a line with
// no value at all is an error.
TEST(ParseVersion, NumbersAroundAnySeparator) {
    struct Case {
        const char* value;
        int major, minor;
    };
    for (const Case& c : {Case{"0.15", 0, 15}, Case{"1-2", 1, 2}, Case{".7", 0, 7}, Case{"1.2.3", 1, 2},
                          Case{"3", 3, 0}, Case{"x", 0, 0}, Case{"99999999999999999999.5", 2147483647, 5}}) {
        auto loaded = loadText(std::string("version ") + c.value + "\n");
        EXPECT_EQ(loaded.config().versionMajor, c.major) << c.value;
        EXPECT_EQ(loaded.config().versionMinor, c.minor) << c.value;
        EXPECT_EQ(loaded.out, "") << c.value;
    }
    auto missing = loadText("version\n");
    EXPECT_EQ(missing.out,
              "Line 1: There is a version number missing after version!\n"
              "Error 1 (line 1): version\n");
}

// The stored path ends in a backslash: one is added to inbound, while outbound, written with one,
// gets no second.
TEST(ParsePath, StoresWithBackslashAndChecksTheDirectory) {
    TempDir dir;
    auto loaded = loadText("inbound " + dir.str() + "\noutbound " + dir.str() + "\\\n");
    EXPECT_EQ(loaded.out, "");
    EXPECT_EQ(loaded.config().inbound, dir.str() + "\\");
    EXPECT_EQ(loaded.config().outbound, dir.str() + "\\");

    // A closing slash does not count as that backslash, so "/nowhere/" is stored and reported as
    // "/nowhere/\". The echoed line below the message shows the path as it was written.
    auto missing = loadText("magic " + dir.str() + "/nowhere/\n");
    EXPECT_EQ(missing.out, "Line 1: Path " + dir.str() + "/nowhere/\\ not found!\nError 1 (line 1): magic " +
                               dir.str() + "/nowhere/\n");
    EXPECT_EQ(missing.config().magic, dir.str() + "/nowhere/\\");   // the stored path stays

    // Blanks alone count as a missing path too, and the echo of the second line shows none of
    // them.
    auto none = loadText("semadir\nsemadir  \n");
    EXPECT_EQ(none.out,
              "Line 1: There is a path missing after semadir!\nError 1 (line 1): semadir\n"
              "Line 2: There is a path missing after semadir!\nError 1 (line 2): semadir\n");
}

// The check has to take backslashes as separators to find the directory, yet the field keeps them
// as written.
TEST(ParsePath, BackslashSeparatedDirectoryIsFound) {
    TempDir dir;
    // The file itself is not read; it is there so that spool/in exists.
    dir.write("spool/in/.keep", "");
    std::string backslashed = dir.str() + "\\spool\\in";
    auto loaded = loadText("inbound " + backslashed + "\n");
    EXPECT_EQ(loaded.out, "");
    EXPECT_EQ(loaded.config().inbound, backslashed + "\\");
}

// With every file handle of the process in use, a directory that can be
// listed is still found: the check needs no handle of its own. One that
// cannot be listed (no read permission) is still not found.
TEST(ParsePath, NeedsNoFileHandle) {
    TempDir dir;
    const std::string open = dir.str() + "/open";
    const std::string locked = dir.str() + "/locked";
    ::mkdir(open.c_str(), 0755);
    ::mkdir(locked.c_str(), 0755);
    ::chmod(locked.c_str(), 0300);
    ::chmod(dir.str().c_str(), 0755);
    // As root the lines are read as user 65534, who must reach the directory.
    if (testing_support::run(testing_support::asAnotherUser() + "test -x " + testing_support::shellQuote(dir.str()))
            .exitCode != 0)
        GTEST_SKIP() << "user 65534 cannot reach " << dir.str();
    const std::string config = "inbound " + open + "\npublic " + open + "\nmsgbasedir " + open + "\nmagic " + locked +
                               "\npublic " + locked + "\n";
    // The two messages differ on purpose: magic reports the path with its added backslash, public
    // reports it as written.
    const std::string expected = "Line 4: Path " + locked + "\\ not found!\nError 1 (line 4): magic " + locked +
                                 "\nLine 5: Path " + locked + " not found!\nError 1 (line 5): public " + locked + "\n";
    // The limit and the used-up handles must not reach the other tests, so the lines are read in a
    // child process. A failed check there could not reach the parent's test result, so the child
    // answers by exit code: 10 to 12 for a setup that failed, 1 for other output, 2 for a wrong
    // count of public directories. It leaves by _exit, which does not flush stdio buffers copied
    // from the parent.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Root may list any directory: look as another user does.
        if (!testing_support::becomeAnotherUser()) ::_exit(10);
        // A low limit keeps the loop below short: it ends after at most 32 opens. The handles are
        // held until the child exits.
        const rlimit limit{32, 32};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(11);
        while (::open("/dev/null", O_RDONLY) >= 0) {
        }
        // EMFILE says that the process has no handle left. If open failed for another reason, some
        // might be free and the test would prove nothing.
        if (errno != EMFILE) ::_exit(12);
        // The captured streams are memory streams: they need no handle either.
        auto loaded = loadText(config);
        ::_exit(loaded.out != expected ? 1 : loaded.config().publicDirCount != 1 ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this comes before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The same lines with handles to spare.
    if (::geteuid() != 0) {
        EXPECT_EQ(loadText(config).out, expected);
    }
}

// The word, in mixed case here, is stored as written: it gets no backslash and is not looked up as
// a directory. Other values are treated as paths.
TEST(MsgBaseDir, PassthroughWordOrDirectory) {
    auto word = loadText("msgbasedir PassThrough\n");
    EXPECT_EQ(word.out, "");
    EXPECT_EQ(word.config().msgbasedir, "PassThrough");
    TempDir dir;
    auto path = loadText("msgbasedir " + dir.str() + "\n");
    EXPECT_EQ(path.config().msgbasedir, dir.str() + "\\");
    auto missing = loadText("msgbasedir\n");
    EXPECT_EQ(missing.out, "Line 1: There is a path missing after msgbasedir!\nError 1 (line 1): msgbasedir\n");
}

// Unlike the single path fields, which keep a path that was not found, the list takes in only what
// exists. Of three lines one adds an entry, and the count has to agree with the list.
TEST(ParsePublic, AddsOnlyExistingDirectories) {
    TempDir dir;
    auto loaded = loadText("public " + dir.str() + "\npublic " + dir.str() + "/gone\npublic\n");
    ASSERT_EQ(loaded.config().publicDirCount, 1u);
    ASSERT_EQ(loaded.config().publicDir.size(), 1u);
    EXPECT_EQ(loaded.config().publicDir[0], dir.str() + "\\");
    EXPECT_EQ(loaded.out, "Line 2: Path " + dir.str() + "/gone not found!\nError 1 (line 2): public " + dir.str() +
                              "/gone\n"
                              "Line 3: There is a path missing after public!\nError 1 (line 3): public\n");
}

// Every case first sets its field to 7, so a result of 7 shows that the line left the field alone.
// That happens when no digit is found, as with "x" or the octal "8", and it gives no message.
// Octal 0755 is 7*64 + 5*8 + 5 = 493. The octal reader takes a sign, the decimal one does not.
// Large decimal values wrap rather than stop at the top: 4294967297 is 2^32 + 1 and leaves 1.
TEST(ParseNumbers, DecimalAndOctal) {
    struct Case {
        const char* line;
        uint32_t expected;
    };
    for (const Case& c : {
             Case{"defarcmailsize 12abc", 12},
             Case{"defarcmailsize -5", 7},
             Case{"defarcmailsize +5", 7},
             Case{"defarcmailsize x", 7},
             Case{"defarcmailsize 4294967297", 1},   // held in 32 bits
             Case{"defarcmailsize 1234567890123456789012345678901234567890", 3460238034u},
             Case{"filefileumask 0755", 493},
             Case{"filefileumask 8", 7},
             Case{"filefileumask -1", 4294967295u},
             Case{"filefileumask +17", 15},
         }) {
        // The keyword is cut from the case's own line; it serves to set the 7 and to choose the
        // field compared below.
        std::string field = std::string(c.line).substr(0, std::string(c.line).find(' '));
        auto loaded = loadText(field + " 7\n" + c.line + "\n");
        const Config& config = loaded.config();
        EXPECT_EQ(field == "defarcmailsize" ? config.defarcmailsize : config.filefileumask, c.expected) << c.line;
        EXPECT_EQ(loaded.out, "") << c.line;
    }
    auto missing = loadText("dlcdigits\nfiledirumask\n");
    EXPECT_EQ(missing.out,
              "Line 1: Parameter missing after dlcdigits!\nError 1 (line 1): dlcdigits\n"
              "Line 2: Parameter missing after filedirumask!\nError 1 (line 2): filedirumask\n");
}

// Without quotes the name ends at the first blank, with them it may hold blanks; words after the
// name are ignored.
TEST(ParseExistingFile, NamesQuotesAndMissingFiles) {
    TempDir dir;
    std::string plain = dir.write("help.txt", "help");
    std::string spaced = dir.write("my help.txt", "help");
    auto loaded = loadText("areafixhelp " + plain + " trailing words\nfilefixhelp \"" + spaced + "\" more\n");
    EXPECT_EQ(loaded.out, "");
    EXPECT_EQ(loaded.config().areafixhelp, plain);
    EXPECT_EQ(loaded.config().filefixhelp, spaced);

    // A file that is not found is not stored, and its error has code 2, where a missing parameter
    // has code 1. Empty quotes count as a missing parameter, and a directory does not count as a
    // file.
    auto failures = loadText("intab " + dir.str() + "/none.txt\nouttab\nouttab \"\"\nintab " + dir.str() + "\n");
    EXPECT_FALSE(failures.config().intab);
    EXPECT_FALSE(failures.config().outtab);
    EXPECT_EQ(failures.out, "Line 1: File not found " + dir.str() + "/none.txt!\nError 2 (line 1): intab " +
                                dir.str() + "/none.txt\n"
                                "Line 2: Parameter missing after outtab!\nError 1 (line 2): outtab\n"
                                "Line 3: Parameter missing after outtab!\nError 1 (line 3): outtab \"\"\n"
                                "Line 4: File not found " +
                                dir.str() + "!\nError 2 (line 4): intab " + dir.str() + "\n");
}

// The keyword alone sets the flag to 1. A word after it has no effect, so "off" switches the flag
// on as well.
TEST(Flags, SetOneAndReadNothing) {
    auto loaded = loadText("areafixfrompkt off\ncarbonandquit yes\nCreateDirs\n");
    EXPECT_EQ(loaded.out, "");
    EXPECT_EQ(loaded.config().areafixfrompkt, 1);
    EXPECT_EQ(loaded.config().carbonandquit, 1);
    EXPECT_EQ(loaded.config().createdirs, 1);
}

}  // namespace

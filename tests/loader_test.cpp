// SPDX-License-Identifier: MIT
// Reading configuration files: line cleaning, line numbers, include and the
// search for the main file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/load.h"

using namespace ostrel;
using testing_support::loadFile;
using testing_support::loadText;
using testing_support::TempDir;

namespace {

TEST(Loader, BlankAndCommentLinesAreCountedButNotDispatched) {
    auto loaded = loadText("   # note\n#note\n\n\t\nname\n");
    EXPECT_EQ(loaded.out, "Line 5: There is a parameter missing after name!\nError 1 (line 5): name\n");
}

// The name given to the load is recorded before any statement is read, so even a file of comments
// counts as one file and is no error.
TEST(Loader, EmptyFileHoldsOnlyItsName) {
    auto loaded = loadText("# nothing\n\n", "node.cfg");
    EXPECT_FALSE(loaded.result.wasError);
    EXPECT_EQ(testing_support::texts(loaded.config().configFiles), std::vector<std::string>{"node.cfg"});
    EXPECT_EQ(loaded.config().configFileCount, 1u);
    EXPECT_EQ(loaded.out, "");
}

// In the middle of a line the # starts a comment when it has a blank on both sides. A tab before
// it or a letter after it makes it text. The cut falls at the #, so the blank before it stays in
// the value: "John Doe ".
TEST(Loader, CommentRule) {
    struct Case {
        const char* line;
        const char* sysop;
    };
    for (const Case& c : {
             Case{"sysop John#Doe", "John#Doe"},
             Case{"sysop John Doe # the boss", "John Doe "},
             Case{"sysop John Doe\t# the boss", "John Doe\t# the boss"},
             Case{"sysop a#b #c", "a#b #c"},
         }) {
        auto loaded = loadText(std::string(c.line) + "\n");
        EXPECT_EQ(loaded.config().sysop, c.sysop) << c.line;
    }
}

// The lengths lie around multiples of 80 and far beyond, where a reader working in pieces could
// lose or split text. The name on the next line shows that reading goes on at the right place.
TEST(Loader, LongLinesComeBackWhole) {
    for (size_t length : {79u, 80u, 81u, 159u, 160u, 200u, 100000u}) {
        std::string value(length, 'x');
        auto loaded = loadText("sysop " + value + "\nname n\n");
        EXPECT_EQ(loaded.config().sysop, value) << length;
        EXPECT_EQ(loaded.config().name, "n") << length;
    }
    // Lines of exactly 80 and 160 characters before their line feed.
    for (size_t length : {80u, 160u}) {
        // "sysop " takes six characters, so 74 or 154 letters fill the line to exactly 80 or 160.
        // The line feed then comes right after such a multiple.
        std::string line = "sysop " + std::string(length - 6, 'y');
        auto loaded = loadText(line + "\nlocation here\n");
        EXPECT_EQ(loaded.config().sysop.size(), length - 6);
        EXPECT_EQ(loaded.config().location, "here");
    }
}

// Carriage returns are dropped with the line feed, and the bytes FE, tabs and blanks before a word
// are skipped. A line of blanks and a form feed counts as blank. The last line is read although no
// line feed ends it.
TEST(Loader, LineEndsAndLeadingBytes) {
    auto loaded = loadText("sysop Crlf User\r\n\r\n\xFE\xFE\t name  spaced\r\n \f \r\nlocation no line feed");
    EXPECT_EQ(loaded.out, "");
    EXPECT_EQ(loaded.config().sysop, "Crlf User");
    EXPECT_EQ(loaded.config().name, "spaced");
    EXPECT_EQ(loaded.config().location, "no line feed");
}

// Editors on Windows start a file with a UTF-8 byte-order mark: at the very
// start of a file it is no part of the first line; anywhere else it is text.
TEST(Loader, ByteOrderMarkAtTheStartOfAFile) {
    const std::string mark = "\xEF\xBB\xBF";
    TempDir dir;
    // The bare name on its second line fails, which shows that the mark neither adds a line nor
    // spoils the first statement.
    const std::string included = dir.write("inc.cfg", mark + "location Included\nname\n");
    const std::string mainFile = dir.write("main.cfg", mark + "sysop Main\n");
    // A null sysop means that the load must leave it unset.
    struct Case {
        std::string text;
        std::string out;
        const char* sysop;
    };
    // The mark is taken off before blanks are skipped: behind two blanks it stays and makes the
    // line unrecognised, while the blanks are gone from the report. Of two marks the second stays.
    // The first two bytes alone are no mark.
    const Case cases[] = {
        {mark + "sysop Me\nname\n", "Line 2: There is a parameter missing after name!\nError 1 (line 2): name\n", "Me"},
        {mark, "", nullptr},
        {mark + "\nsysop Me\n", "", "Me"},
        // Only one mark, and only at the very start of the file.
        {mark + mark + "sysop Me\n", "Unrecognized line(1): " + mark + "sysop Me\n", nullptr},
        {"  " + mark + "sysop Me\n", "Unrecognized line(1): " + mark + "sysop Me\n", nullptr},
        {"sysop Me\n" + mark + "name N\n", "Unrecognized line(2): " + mark + "name N\n", "Me"},
        {"\xEF\xBBsysop Me\n", "Unrecognized line(1): \xEF\xBBsysop Me\n", nullptr},
        // An included file starts with its own mark.
        {"sysop Me\ninclude " + included + "\n",
         "Line 2: There is a parameter missing after name!\nError 1 (line 2): name\n", "Me"},
    };
    for (const Case& c : cases) {
        auto loaded = loadText(c.text);
        EXPECT_EQ(loaded.out, c.out) << c.text;
        // An unset sysop is tested for absence, since there is no text to compare it with.
        if (c.sysop) EXPECT_EQ(loaded.config().sysop, c.sysop) << c.text;
        else EXPECT_FALSE(loaded.config().sysop) << c.text;
    }
    // The statement right behind the included file's mark must be stored, which the table shows
    // only through its messages.
    EXPECT_EQ(loadText("include " + included + "\n").config().location, "Included");
    auto fromFile = loadFile(mainFile);
    EXPECT_EQ(fromFile.out, "");
    EXPECT_EQ(fromFile.config().sysop, "Main");
}

// The s suffix keeps the zero byte and what follows it in the string; a plain literal would end
// there. The rest of that line is dropped up to its line feed, and the next line is read as usual.
TEST(Loader, NulByteEndsTheLine) {
    using namespace std::string_literals;
    auto loaded = loadText("sysop Before\0after\nname n\n"s);
    EXPECT_EQ(loaded.config().sysop, "Before");
    EXPECT_EQ(loaded.config().name, "n");
}

// Unknown lines are echoed after the tilde is replaced, so the report shows the result directly. A
// tilde at the start of a line is replaced when it stands alone or before a slash or backslash; in
// ~user it is part of a name.
TEST(Loader, HomeExpansion) {
    setenv("HOME", "/home/u", 1);
    struct Case {
        const char* line;
        const char* expected;   // the unrecognised line as reported
    };
    for (const Case& c : {
             Case{"~/x y", "/home/u/x y"},
             Case{"~", "/home/u"},
             Case{"~\\x", "/home/u\\x"},
             Case{"~user/x", "~user/x"},
         }) {
        auto loaded = loadText(std::string(c.line) + "\n");
        EXPECT_EQ(loaded.out, std::string("Unrecognized line(1): ") + c.expected + "\n") << c.line;
    }
    // A tilde further inside the line stays as typed.
    auto inside = loadText("sysop ~/in\n");
    EXPECT_EQ(inside.config().sysop, "~/in");
    // Without HOME there is nothing to put in, and the line keeps its tilde.
    unsetenv("HOME");
    auto noHome = loadText("~/x\n");
    EXPECT_EQ(noHome.out, "Unrecognized line(1): ~/x\n");
}

TEST(Include, ReadsInPlaceWithItsOwnLineNumbers) {
    TempDir dir;
    std::string inner = dir.write("inner.cfg", "sysop Inner\n\nname\n");
    auto loaded = loadText("location a\ninclude " + inner + "\nlocation\n");
    EXPECT_EQ(loaded.config().sysop, "Inner");
    EXPECT_EQ(loaded.out,
              "Line 3: There is a parameter missing after name!\nError 1 (line 3): name\n"
              "Line 3: There is a parameter missing after location!\nError 1 (line 3): location\n");
    // Files are listed in the order they are opened, the main one first under the default name
    // "config".
    EXPECT_EQ(testing_support::texts(loaded.config().configFiles), (std::vector<std::string>{"config", inner}));
    EXPECT_EQ(loaded.config().configFileCount, 2u);
}

// A repeated include is skipped with a warning and is no error. Names are compared without regard
// to case, so A.CFG counts as a.cfg, which was already read.
TEST(Include, EachSpellingReadOnceWithWarning) {
    TempDir dir;
    std::string a = dir.write("a.cfg", "location from a\n");
    std::string upper = dir.str() + "/A.CFG";
    // A real second file, so the include would succeed if the name were not recognised.
    std::filesystem::copy_file(a, upper);
    auto loaded = loadText("include " + a + "\ninclude " + a + "\ninclude " + upper + "\n");
    EXPECT_FALSE(loaded.result.wasError);
    EXPECT_EQ(loaded.out, "Line 2: WARNING: recursive include of file " + a +
                              " detected and fixed!\n"
                              "Line 3: WARNING: recursive include of file " +
                              upper + " detected and fixed!\n");
    // The main file and a.cfg; the skipped includes add nothing.
    EXPECT_EQ(loaded.config().configFileCount, 2u);
}

// The main file is on the list of read files from the start, so it cannot include itself under
// another spelling. After the warning the rest of the file is read, hence the sysop.
TEST(Include, OfTheMainFileItself) {
    TempDir dir;
    std::string main = dir.str() + "/node.cfg";
    dir.write("node.cfg", "include " + dir.str() + "/NODE.cfg\nsysop S\n");
    // The other spelling must open, as it does on a case-blind file system.
    std::filesystem::create_symlink("node.cfg", dir.path() / "NODE.cfg");
    auto loaded = loadFile(main);
    EXPECT_EQ(loaded.out, "Line 1: WARNING: recursive include of file " + dir.str() +
                              "/NODE.cfg detected and fixed!\n");
    EXPECT_EQ(loaded.config().sysop, "S");
}

// A missing name, a missing file and a directory all fail. The first has a message of its own, the
// others just the error line. Reading goes on after each one, so all three are reported.
TEST(Include, Failures) {
    TempDir dir;
    auto loaded = loadText("include\ninclude " + dir.str() + "/missing.cfg\ninclude " + dir.str() + "\n");
    EXPECT_TRUE(loaded.result.wasError);
    EXPECT_EQ(loaded.out, "Line 1: Parameter missing after include!\nError 1 (line 1): include\n"
                          "Error 1 (line 2): include " +
                              dir.str() + "/missing.cfg\nError 1 (line 3): include " + dir.str() + "\n");
}

// File f0 includes f1 and so on up to f249, which holds the sysop. The files f0 to f199 make up
// the 200 allowed levels, so f200 is refused and the chain's end is not reached.
TEST(Include, NestingHasALimit) {
    TempDir dir;
    const int files = 250;
    for (int i = 0; i < files; ++i)
        dir.write("f" + std::to_string(i), i + 1 < files ? "include " + dir.str() + "/f" + std::to_string(i + 1) + "\n"
                                                         : "sysop Deep\n");
    auto loaded = loadText("include " + dir.str() + "/f0\n");
    EXPECT_TRUE(loaded.result.wasError);
    EXPECT_FALSE(loaded.config().sysop);
    // Searches for the message instead of comparing all the output, which leaves open what else is
    // printed on the way back out.
    EXPECT_NE(loaded.out.find("Line 1: Too many nested includes (more than 200), " + dir.str() + "/f200 not read!\n"),
              std::string::npos);
}

// An error does not end the load: the sysop between two failures is stored and later lines are
// still checked, so one run lists all the mistakes in file order.
TEST(Loader, ReadsEverythingBeforeJudging) {
    auto loaded = loadText("name\nsysop S\nlocation\nbogus line\n");
    EXPECT_TRUE(loaded.result.wasError);
    EXPECT_EQ(loaded.config().sysop, "S");
    EXPECT_EQ(loaded.out,
              "Line 1: There is a parameter missing after name!\nError 1 (line 1): name\n"
              "Line 3: There is a parameter missing after location!\nError 1 (line 3): location\n"
              "Unrecognized line(4): bogus line\n");
}

// Each load has its own state: loads on two threads at once give what each
// gives alone.
TEST(Loader, LoadsOnTwoThreadsAtOnce) {
    TempDir dir;
    const std::string included = dir.write("inc.cfg", "link Inner\naka 2:345/9\nlocation\n");
    // The two texts differ in names, addresses and failures, and one uses an include, so state
    // shared between loads would show up in the stored values or in the messages.
    const std::string texts[] = {
        "sysop One\naddress 2:345/6\nlink Up\naka 2:345/1\npassword toolongpassword\n"
        "echoarea FOO foo -p 14 2:345/1 2:345/7\nbogus line\nroute crash 2:345/1 2:*\n",
        "sysop Two\naddress 1:2/3\ninclude " + included + "\nlocalarea BAR bar 2:345/9 -r\nname\n" +
            "inbound " + dir.str() + "/missing\ncarbonto Two\ncarbonarea BAR\n",
    };
    // Joins the output, the messages and a few stored values into one string to compare. It reads
    // the first link, so each text must declare at least one.
    auto summary = [](const testing_support::Loaded& loaded) {
        const Config& c = loaded.config();
        return loaded.out + loaded.err + std::string(c.sysop.view()) + std::to_string(c.linkCount) + formatAddress(c.link[0].aka) +
               std::to_string(c.echoareaCount + c.localareaCount);
    };
    // The reference results are made before the threads start, when no other load is running.
    const std::string alone[] = {summary(loadText(texts[0])), summary(loadText(texts[1]))};
    // Each thread writes its own element, so no lock is needed. The results are read after both
    // have ended.
    std::string mismatch[2];
    // Many rounds make an overlap likely. A thread stops at its first difference and keeps that
    // result for the report.
    auto loadMany = [&](int which) {
        for (int round = 0; round < 200 && mismatch[which].empty(); ++round) {
            const std::string got = summary(loadText(texts[which]));
            if (got != alone[which]) mismatch[which] = got;
        }
    };
    std::thread first(loadMany, 0), second(loadMany, 1);
    // Both joins must come before the checks, which read what the threads wrote.
    first.join();
    second.join();
    EXPECT_EQ(mismatch[0], "");
    EXPECT_EQ(mismatch[1], "");
}

// The search for the main file changes the working directory and OSTREL.
class Locate : public ::testing::Test {
protected:
    // The old directory must be noted before the change. From then on relative names such as
    // "config" are looked up in the empty temporary directory, and a variable set outside the test
    // cannot affect the search.
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        unsetenv("OSTREL");
    }
    // Runs before the members are destroyed, so the process has left the temporary directory by
    // the time dir_ goes away.
    void TearDown() override {
        std::filesystem::current_path(old_);
        unsetenv("OSTREL");
    }
    TempDir dir_;
    std::filesystem::path old_;
};

// The files are added one at a time, so each step shows which candidate is taken with those
// present so far. With no file and no variable the result is empty.
TEST_F(Locate, Candidates) {
    EXPECT_EQ(locateConfigFile(), std::nullopt);
    dir_.write("etc/config", "sysop Etc\n");
    // The named file is missing, so the search takes the part up to the last backslash and adds
    // config. The backslash stays in the result, though the file was written as etc/config.
    setenv("OSTREL", "etc\\missing.cfg", 1);
    EXPECT_EQ(locateConfigFile(), std::string("etc\\config"));   // the directory of OSTREL
    setenv("OSTREL", "etc\\", 1);
    EXPECT_EQ(locateConfigFile(), std::string("etc\\config"));   // a directory is no file
    setenv("OSTREL", "etc/missing.cfg", 1);
    EXPECT_EQ(locateConfigFile(), std::nullopt);                 // forward slashes give no third candidate
    // OSTREL still names a missing file here, so the search falls back to config in the working
    // directory.
    dir_.write("config", "sysop Here\n");
    EXPECT_EQ(locateConfigFile(), std::string("config"));
    dir_.write("node.cfg", "sysop Named\n");
    // Now both node.cfg and config exist, and the file named by OSTREL goes first.
    setenv("OSTREL", "node.cfg", 1);
    EXPECT_EQ(locateConfigFile(), std::string("node.cfg"));
}

}  // namespace

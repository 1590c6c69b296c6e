// SPDX-License-Identifier: MIT
// ostrel-import: the converters' outputs read back to the same outputs, for
// generated configurations and for those of the fuzz corpus; the files
// people write, statement by statement; and the program's course.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "golded.h"
#include "import.h"
#include "msged.h"
#include "squish.h"
#include "support/load.h"

using namespace ostrel;
using namespace testing_support;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- the round trip

// Configurations of every shape the area statements take, the awkward
// bytes included; what does not load is no configuration and is left out.
class ConfigGenerator {
public:
    // The same seed gives the same configurations only within one build: the standard leaves the
    // algorithm of uniform_int_distribution to the library, and the order in which the operands of
    // "+" make their draws to the compiler. A seed reported on one platform may therefore stand
    // for another text elsewhere.
    explicit ConfigGenerator(uint32_t seed) : random_(seed) {}

    // The remembered addresses and links are dropped first, so that a text refers back only to
    // what it declares itself. The random state is not reset, so a second call gives a different
    // text.
    std::string next() {
        addresses_.clear();
        links_.clear();
        std::string text;
        const int lines = pick(1, 14);
        // The line end is drawn anew for each statement, so one text can mix both kinds. A link
        // statement spans two lines, and the break inside it is a plain "\n" whatever is drawn
        // here.
        for (int i = 0; i < lines; ++i) text += statement() + newline();
        return text;
    }

private:
    // Both ends are included, and low must not be above high, as the distribution requires.
    // Callers that index a list pass its size less one for that reason.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    // The draw runs from 1 to 100, so chance(40) holds for 1 to 40, which is 40 cases in 100;
    // chance(0) would never hold and chance(100) would always.
    bool chance(int percent) { return pick(1, 100) <= percent; }
    // The list must not be empty, or pick would be asked for the range 0 to -1. The result refers
    // into the list, and many callers pass a temporary one, so it has to be copied or joined into
    // a string within the same expression, as the callers here do.
    template <class T>
    const T& oneOf(const std::vector<T>& choices) {
        return choices[static_cast<size_t>(pick(0, static_cast<int>(choices.size()) - 1))];
    }
    std::string newline() { return chance(10) ? "\r\n" : "\n"; }
    std::string separator() { return chance(85) ? " " : oneOf<std::string>({"\t", "  ", " \t"}); }

    // A word of the bytes that make converters' lines hard to read back.
    std::string word() {
        // Pieces are glued without a blank, so special forms also arise by chance: "-" and "0"
        // give "-0", and "2:3/4" behind a "#" is an address in what may be a comment. No piece is
        // empty and at least one is taken, so a word is never empty; a piece added here must keep
        // that.
        static const std::vector<std::string> pieces = {
            "a", "FOO", "fido.", "x", "1", "0", "2:3/4", "#", "\"", ";", "-", "$", "!", "@", ".", "\\", "/", ":",
            "\r", "\xE4", "\xFE", "\x7F", "-0", "-$", "(", ")", "_", "~", "passthrough", "\x1A", "b", "E", "c:\\",
            "mail", "z", "Q"};
        std::string w;
        const int length = pick(1, 4);
        for (int i = 0; i < length; ++i) w += oneOf(pieces);
        return w;
    }
    std::string number() {
        // Besides plain values these are the edges of integer parsing. 2147483647 and 4294967295
        // are the largest signed and unsigned 32-bit values, and 4294967301 is 2^32 + 5, which
        // becomes 5 if cut to 32 bits. "0x10" and "010" read differently in base 10 than where the
        // prefix chooses the base.
        static const std::vector<std::string> numbers = {"0", "1", "7", "14", "500", "65535", "2147483647",
                                                         "4294967295", "4294967301", "-3", "0x10", "010", "-1"};
        return oneOf(numbers);
    }
    std::string address() {
        // Repeats are wanted: they make duplicate address statements, and links that are also
        // addresses of the node.
        if (!addresses_.empty() && chance(40)) return oneOf(addresses_);
        // The address the converters write for an area that has none.
        if (chance(5)) return "0:0/0";
        // 4294967295 is the last value that fits in 32 unsigned bits and 4294967296 the first that
        // does not, so each part of an address is tried on both sides of that edge. The empty
        // domain below leaves an address that ends in a bare "@".
        static const std::vector<std::string> numbers = {"0", "1", "2", "5020", "345", "4294967295", "4294967296",
                                                         "9"};
        std::string a = oneOf(numbers) + ":" + oneOf(numbers) + "/" + oneOf(numbers);
        if (chance(40)) a += "." + oneOf(numbers);
        if (chance(15)) a += "@" + oneOf<std::string>({"fidonet", "othernet", ""});
        return a;
    }
    std::string linkWord() {
        // An area's link usually has to be one that a link statement has given, or too few texts
        // would load. The remaining 5 in 100, and the draws made before any link statement, try an
        // address that may be unknown.
        if (!links_.empty() && chance(95)) return oneOf(links_);
        return address();
    }
    // With no words the result is a pair of quotes with nothing between. The words may hold quotes
    // and "#" themselves, so a description can also end early or run into what looks like a
    // comment.
    std::string description() {
        std::string d = "\"";
        const int words = pick(0, 4);
        // The first word gets no blank before it; the later ones get one or two, as runs of blanks
        // are a case of their own for a reader that splits lines into words.
        for (int i = 0; i < words; ++i) d += (i ? std::string(static_cast<size_t>(pick(1, 2)), ' ') : "") + word();
        return d + "\"";
    }
    std::string option() {
        // Of the 15 values, 0 to 9 have a case of their own and 10 to 14 fall to the default, so a
        // third of the options are links.
        switch (pick(0, 14)) {
        case 0: return "-b " + oneOf<std::string>({"Squish", "Jam", "Msg", "squish", "JAM"});
        case 1: return "-d " + description();
        case 2: return "-g " + word();
        case 3: return "-p " + number();
        case 4: return "-$m " + number();
        // Only an address declared earlier in the text is named here. Without one the draw is
        // spent on "-$", so that the option does not spoil the whole configuration.
        case 5: return addresses_.empty() ? "-$" : "-a " + oneOf(addresses_);
        case 6: return oneOf<std::string>({"-r ", "-w ", "-l "}) + word();
        case 7: return oneOf<std::string>({"-h", "-tinysb", "-manual", "-nopause", "-mandatory", "-dosfile", "-ccoff",
                                           "-keepsb", "-$"});
        case 8: return "-dupeCheck " + oneOf<std::string>({"off", "move", "del"});
        case 9: return "-lr " + oneOf<std::string>({"0", "5", "100"});
        // The switches after a link belong to that link and not to the area, so they are joined to
        // it here and not drawn as options of their own.
        default: {
            std::string link = linkWord();
            if (chance(30)) link += " " + oneOf<std::string>({"-r", "-w", "-mn", "-r -w"});
            return link;
        }
        }
    }
    std::string area() {
        // A keyword's share is the number of times it is listed: four of the ten entries are echo
        // areas, one of them in mixed case, and two are local areas. Each other kind has one
        // entry.
        std::string line = oneOf<std::string>(
            {"echoarea", "echoarea", "echoarea", "localarea", "localarea", "netmailarea", "netarea", "dupearea",
             "badarea", "EchoArea"});
        line += separator() + word() + separator();
        // One path in five is the passthrough keyword, in either letter case. word() can also
        // produce it by chance, alone or with other pieces around it.
        line += chance(20) ? oneOf<std::string>({"Passthrough", "passthrough"}) : word();
        const int options = pick(0, 6);
        for (int i = 0; i < options; ++i) line += separator() + option();
        return line;
    }
    std::string statement() {
        // The values 5 to 9 fall to the default, so half of the statements are areas; addresses
        // have two values in ten. As the order is free, areas also come before the first address.
        switch (pick(0, 9)) {
        case 0: return "sysop" + separator() + word() + (chance(50) ? " " + word() : "");
        case 1: return "echotosslog" + separator() + word();
        case 2:
        case 3: {
            std::string a = address();
            // Remembered whether or not it will load: if the address is bad, the whole text is
            // refused and the later references to it do no harm.
            addresses_.push_back(a);
            return "address" + separator() + a;
        }
        case 4: {
            std::string a = address();
            links_.push_back(a);
            // Only the aka is kept, since areas name their links by address and not by the name
            // drawn here.
            return "link " + word() + "\naka " + a;
        }
        default: return area();
        }
    }

    std::mt19937 random_;
    // Addresses the current text has declared so far, in order and with repeats; "-a" options and
    // some of the new addresses are drawn from them.
    std::vector<std::string> addresses_;
    // The akas of the link statements so far, from which areas take most of their links.
    std::vector<std::string> links_;
};

// Pairs one way of writing a configuration with the format its output is read back in. The name
// appears in the trace of a failure.
struct Converter {
    const char* name;
    ImportFormat format;
    // A common signature for writers whose flags differ: the lambdas in the table fix the flags,
    // so the round trip need not know of them.
    std::function<void(const Config&, std::string&)> write;
};
// The flag variants are entries of their own, as each must survive the round trip, though both
// variants of a program are read by the same import format. A converter added here is covered by
// all the round-trip tests at once.
const Converter converters[] = {
    {"ostrel2golded", ImportFormat::Golded, [](const Config& c, std::string& o) { writeGoldedConfig(c, false, o); }},
    {"ostrel2golded -a", ImportFormat::Golded, [](const Config& c, std::string& o) { writeGoldedConfig(c, true, o); }},
    {"ostrel2squish -l", ImportFormat::Squish, [](const Config& c, std::string& o) { writeSquishConfig(c, o, true); }},
    {"ostrel2squish", ImportFormat::Squish, [](const Config& c, std::string& o) { writeSquishConfig(c, o); }},
    {"ostrel2msged", ImportFormat::Msged, [](const Config& c, std::string& o) { writeMsgedConfig(c, o); }},
};

// Gives one line for each finding, such as "4: warning: Origin is not imported", in the order the
// import reported them. No findings give an empty string, which the round trip compares against.
std::string findingsText(const std::vector<ImportFinding>& findings) {
    std::string text;
    for (const ImportFinding& f : findings)
        text += std::to_string(f.line) + (f.severity == ImportFinding::Severity::Error ? ": error: " : ": warning: ") +
                f.message + "\n";
    return text;
}

// ostrel2X(import(ostrel2X(C))) is ostrel2X(C), and the import has nothing
// to say about a converter's own output.
void expectRoundTrip(const Config& config, const std::string& origin) {
    // The comparison is between two written texts, not two configurations. What a converter does
    // not write may therefore be lost on the way without a failure here.
    for (const Converter& converter : converters) {
        SCOPED_TRACE(converter.name);
        std::string written;
        converter.write(config, written);
        std::vector<ImportFinding> findings;
        const std::string imported = importConfig(converter.format, written, findings);
        const Loaded again = loadText(imported);
        // Has to come before again.config() is used, as a load that failed has no configuration
        // worth writing. A fatal assertion leaves only this function, so callers that want to stop
        // must ask HasFatalFailure().
        ASSERT_FALSE(again.result.wasError) << again.out << "\nimported:\n" << imported << "\nfrom:\n" << origin;
        std::string rewritten;
        converter.write(again.config(), rewritten);
        // Not fatal, so that a finding does not hide whether the texts differ as well; a finding
        // often explains the difference.
        EXPECT_EQ(findingsText(findings), "") << "written:\n" << written << "\nfrom:\n" << origin;
        ASSERT_EQ(rewritten, written) << "imported:\n" << imported << "\nfrom:\n" << origin;
    }
}

TEST(ImportRoundTrip, GeneratedConfigurations) {
    int loaded = 0;
    constexpr int kConfigurations = 20000;
    for (uint32_t seed = 1; seed <= kConfigurations; ++seed) {
        // A fresh generator for each seed, so that a failing seed can be run alone without the
        // ones before it.
        ConfigGenerator generator(seed);
        const std::string text = generator.next();
        const Loaded c = loadText(text);
        if (c.result.wasError) continue;
        ++loaded;
        SCOPED_TRACE("seed " + std::to_string(seed));
        expectRoundTrip(c.config(), text);
        // Without this the loop would go on after a failure, since the assertion in
        // expectRoundTrip ends only that function, and one fault could be reported for thousands
        // of seeds.
        if (HasFatalFailure()) return;
    }
    // The generator must keep its power: most of what it makes loads.
    EXPECT_GT(loaded, kConfigurations / 5);
}

// Shapes that the generator meets seldom, and the import's fuzzing found.
TEST(ImportRoundTrip, AwkwardConfigurations) {
    const char* const configurations[] = {
        // Areas before the first address, with links, in every list.
        "link Up\naka 1:2/3\nechoarea E0 e0 1:2/3\nlocalarea L0 l0\nnetmailarea N n\naddress 2:5020/1\n"
        "echoarea E1 e1 1:2/3\nlocalarea L1 l1\ndupearea D d\n",
        // 0:0/0 an address of the node's, after others: its areas are not
        // all in front, and the local areas must keep their order.
        "address 2:5020/1\naddress 0:0/0\nlocalarea A a\nlocalarea B b\nlocalarea C c\nlocalarea Z z -a 0:0/0\n",
        "address 0:0/0\naddress 2:5020/1\nechoarea A a -a 2:5020/1\nechoarea Z z\nlocalarea Y y\n",
        // Values that end in blanks, or are empty, before a comment.
        "sysop Jane  # the sysop\nechotosslog  # none\nechoarea A a -d \"a \"\n",
        // A description's "#" after a blank, behind a group that has one too.
        "echoarea F#O\t#x -d \"a #b\"\nlocalarea L l -g\t# -d \"#c\"\n",
    };
    for (const char* text : configurations) {
        const Loaded c = loadText(text);
        // These texts are written by hand and must load, so a refusal is a failure here and not a
        // skip. A failed round trip, by contrast, does not end the loop, and the remaining texts
        // are still tried.
        ASSERT_FALSE(c.result.wasError) << text << c.out;
        expectRoundTrip(c.config(), text);
    }
}

// The configurations the load's fuzzer found interesting (each input's main
// file, the part before its first "@@" line), run where no file they name
// exists.
TEST(ImportRoundTrip, FuzzCorpusConfigurations) {
    // The corpus is found relative to the fixtures: two directories up, then down into the fuzz
    // tree. Moving either one breaks the path, and the next line makes that a failure and not an
    // empty loop.
    const fs::path corpus = fs::path(FIXTURES_DIR) / ".." / ".." / "fuzz" / "corpus" / "load";
    ASSERT_TRUE(fs::is_directory(corpus));
    TempDir dir;
    // Relative paths in the corpus texts are resolved against the working directory, so it is
    // moved to an empty one. It belongs to the whole process, so the old one is kept to be
    // restored for the tests that follow.
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    int loaded = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
        std::string text = readFile(entry.path().string());
        // An input without the separator is kept whole: find gives npos, and substr then takes
        // everything. The cut falls before the newline ahead of "@@", so "sysop A\n@@\nrest"
        // becomes "sysop A" with no line end.
        text = text.substr(0, text.find("\n@@\n"));
        const Loaded c = loadText(text);
        if (c.result.wasError) continue;
        ++loaded;
        SCOPED_TRACE(entry.path().filename().string());
        expectRoundTrip(c.config(), text);
        // A break and not a return, so that the working directory is restored below even after a
        // failure.
        if (HasFatalFailure()) break;
    }
    // Must run before dir goes out of scope, or the process would be left standing in a temporary
    // directory that may be gone.
    fs::current_path(here);
    EXPECT_GT(loaded, 50);
}

// ---------------------------------------------------------------- the files people write

struct ImportCase {
    const char* name;
    ImportFormat format;
    // A std::string and not a character pointer, because one input holds a NUL byte in its middle.
    std::string input;
    // The whole expected output, to the byte, including the "# not imported" comments and the
    // blank lines between the groups.
    std::string statements;
    // In the form findingsText gives; empty when the import should have nothing to say.
    std::string findings;
};

// Puts a carriage return before each newline without looking whether one is there, so the text
// passed in must have plain line ends.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The statements and the findings, and statements that load without a word.
void expectImport(const ImportCase& c) {
    SCOPED_TRACE(c.name);
    std::vector<ImportFinding> findings;
    const std::string statements = importConfig(c.format, c.input, findings);
    // None of the checks here is fatal, so one run shows the difference in the statements, in the
    // findings and in the load together.
    EXPECT_EQ(statements, c.statements);
    EXPECT_EQ(findingsText(findings), c.findings);
    const Loaded loaded = loadText(statements);
    EXPECT_FALSE(loaded.result.wasError) << loaded.out;
    EXPECT_EQ(loaded.out, "");
}

// The expected outputs also fix an order. Lines dropped whole come first, then the sysop and the
// addresses, then the links, then the areas grouped by kind: netmail, dupe, bad, echo, local. A
// comment about part of an area line stands just before that area. The findings follow the input's
// line numbers instead, so the two lists need not agree in order.
TEST(Import, FilesAsPeopleWriteThem) {
    // Short addresses are completed from the one before: "2:5020/2 3 4.1 .2 5030/7" is 2:5020/2,
    // 2:5020/3, 2:5020/4.1, 2:5020/4.2 and 2:5030/7. This starts afresh on each area line, so
    // 5020/1 as the first link of BAD is an error although earlier lines had a zone. An area on
    // the first address gets no "-a". An area without a tag is named after its description,
    // "Private stuff" becoming Private_stuff.
    const ImportCase cases[] = {
        {"a squish.cfg, aligned, in any letter case, with DOS line ends", ImportFormat::Squish,
         crlf("; Squish of 2:5020/1\n"
              "Address     2:5020/1\n"
              "ADDRESS     2:5020/1.1@fidonet     ; the point\n"
              "Origin      Somewhere in Springfield\n"
              "Password    2:5020/2 secret\n"
              "\n"
              "NetArea     NETMAIL     c:\\msg\\netmail   -p2:5020/1.1\n"
              "BadArea     BAD_MSGS    c:\\msg\\bad\n"
              "dupearea    DUPES       c:\\msg\\dupes -$\n"
              "echoarea    SU.GENERAL  c:\\msg\\general  -$  -$n\"General talk\" -$gA -$d30 -$m500  2:5020/2 3 4.1 .2 "
              "5030/7 1:1/1\n"
              "EchoArea    R50.SYSOP   c:\\msg\\sysop    -$  -x2:5020/3  2:5020/3 ; our hub\n"
              "EchoArea    PASSTHRU    -0  2:5020/2\n"
              "LocalArea   PRIVATE     c:\\msg\\private -h\n"
              "NetArea     NET2        c:\\msg\\net2\n"),
         "# not imported: Origin      Somewhere in Springfield\n"
         "# not imported: Password ***\n"
         "# not imported: NetArea     NET2        c:\\msg\\net2\n"
         "address 2:5020/1\n"
         "address 2:5020/1.1@fidonet\n"
         "\n"
         "link 2:5020/2\naka 2:5020/2\nlink 2:5020/3\naka 2:5020/3\nlink 2:5020/4.1\naka 2:5020/4.1\n"
         "link 2:5020/4.2\naka 2:5020/4.2\nlink 2:5030/7\naka 2:5030/7\nlink 1:1/1\naka 1:1/1\n"
         "\n"
         "netmailarea NETMAIL c:\\msg\\netmail -a 2:5020/1.1\n"
         "dupearea DUPES c:\\msg\\dupes -b Squish\n"
         "badarea BAD_MSGS c:\\msg\\bad\n"
         "echoarea SU.GENERAL c:\\msg\\general -b Squish -g A -d \"General talk\" -p 30 -$m 500 2:5020/2 2:5020/3 "
         "2:5020/4.1 2:5020/4.2 2:5030/7 1:1/1\n"
         "# not imported: -x2:5020/3\n"
         "echoarea R50.SYSOP c:\\msg\\sysop -b Squish 2:5020/3\n"
         "echoarea PASSTHRU Passthrough 2:5020/2\n"
         "# not imported: -h\n"
         "localarea PRIVATE c:\\msg\\private\n",
         "4: warning: Origin is not imported\n"
         "5: warning: Password is not imported\n"
         "11: warning: the switch -x2:5020/3 of R50.SYSOP is not imported\n"
         "13: warning: the switch -h of PRIVATE is not imported\n"
         "14: warning: a second NetArea, NET2, is not imported\n"},
        {"a GoldEd configuration: its local areas stay local", ImportFormat::Golded,
         "; GoldEd of John's point\n"
         "USERNAME   John Doe\n"
         "ADDRESS    2:5020/1\n"
         "Address    2:5020/1.1\n"
         "AKA        2:5020/2\n"
         "AREADEF    NETMAIL    \"Netmail\"          N  net    Squish  c:\\msg\\netmail   2:5020/1\n"
         "AREADEF    PERSONAL   \"My own messages\"  0  local  Jam     c:\\jam\\personal  2:5020/1.1\n"
         "AreaDef    SU.GENERAL \"General talk\"     A  echo   Squish  c:\\msg\\general   2:5020/1  (Loc)\n"
         "AREADEF    FIDO.EMAIL \"Email\"            0  email  Opus    c:\\msg\\email     2:5020/1\n"
         "AREADEF    HUD        \"Hudson\"           0  echo   Hudson  1                2:5020/1\n"
         "areadef    LOCAL.CHAT  LocalChat         0  local  Fido    c:\\msg\\chat      2:5020/1\n"
         "areadef    R50.SYSOP  \"R50 sysops\"       #1 echo   Opus    c:\\msg\\r50       2:5020/2\n",
         "# not imported: AKA        2:5020/2\n"
         "# not imported: AREADEF    FIDO.EMAIL \"Email\"            0  email  Opus    c:\\msg\\email     2:5020/1\n"
         "# not imported: AREADEF    HUD        \"Hudson\"           0  echo   Hudson  1                2:5020/1\n"
         "sysop John Doe\n"
         "address 2:5020/1\naddress 2:5020/1.1\naddress 2:5020/2\n"
         "\n"
         "netmailarea NETMAIL c:\\msg\\netmail -b Squish -g N -d \"Netmail\"\n"
         "# not imported: (Loc)\n"
         "echoarea SU.GENERAL c:\\msg\\general -b Squish -g A -d \"General talk\"\n"
         "# not imported: #1\n"
         "echoarea R50.SYSOP c:\\msg\\r50 -d \"R50 sysops\" -a 2:5020/2\n"
         "localarea PERSONAL c:\\jam\\personal -b Jam -d \"My own messages\" -a 2:5020/1.1\n"
         "localarea LOCAL.CHAT c:\\msg\\chat -d \"LocalChat\"\n",
         "5: warning: AKA is not imported\n"
         "8: warning: the attributes (Loc) of SU.GENERAL are not imported\n"
         "9: warning: areadef FIDO.EMAIL is not imported: ostrel has no area of the kind email\n"
         "10: warning: areadef HUD is not imported: ostrel has no message base Hudson\n"
         "12: warning: the group #1 of R50.SYSOP is not imported\n"},
        {"ostrel2golded's own form: the local areas before the echo areas are the dupe and the bad area",
         ImportFormat::Golded,
         "username Jane\n\nAddress 2:5020/1.0\n\n"
         "areadef DUPES \"DUPES\" 0 local Opus dupes 2:5020/1.0\n"
         "areadef BAD \"BAD\" 0 local Squish bad 2:5020/1.0\n"
         "areadef E \"Echo\" A echo Jam e 2:5020/1.0\n"
         "areadef L \"L\" 0 local Opus l 2:5020/1.0\n",
         "sysop Jane\naddress 2:5020/1\n\ndupearea DUPES dupes\nbadarea BAD bad -b Squish\n"
         "echoarea E e -b Jam -g A -d \"Echo\"\nlocalarea L l\n",
         ""},
        {"a Msged configuration", ImportFormat::Msged,
         "; Msged\n"
         "Name \"John Doe\"\n"
         "Address 2:5020/1\n"
         "Address 2:5020/1.1\n"
         "tossLog c:\\squish\\echotoss.log\n"
         "Editor c:\\bin\\vi.exe\n"
         "Fido   mp8u  \"Netmail\"           c:\\msg\\netmail\n"
         "Squish e8u   \"General talk\"      c:\\msg\\general   SU.GENERAL  2:5020/1.1\n"
         "Squish l     \"Private stuff\"     c:\\msg\\private\n"
         "Jam    e8ux  \"Fido Chat\"         c:\\jam\\chat      FIDO.CHAT\n"
         "Squish mp    \"Second netmail\"    c:\\msg\\net2\n",
         "# not imported: Editor c:\\bin\\vi.exe\n"
         "# not imported: Squish mp    \"Second netmail\"    c:\\msg\\net2\n"
         "sysop John Doe\n"
         "echotosslog c:\\squish\\echotoss.log\n"
         "address 2:5020/1\naddress 2:5020/1.1\n"
         "\n"
         "netmailarea Netmail c:\\msg\\netmail\n"
         "echoarea SU.GENERAL c:\\msg\\general -b Squish -d \"General talk\" -a 2:5020/1.1\n"
         "# not imported: e8ux\n"
         "echoarea FIDO.CHAT c:\\jam\\chat -b Jam -d \"Fido Chat\"\n"
         "localarea Private_stuff c:\\msg\\private -b Squish -d \"Private stuff\"\n",
         "6: warning: Editor is not imported\n"
         "10: warning: the flags e8ux of FIDO.CHAT are not imported\n"
         "11: warning: a second netmail area, Second_netmail, is not imported\n"},
        {"an AREAS.BBS", ImportFormat::AreasBbs,
         "My BBS - Springfield ! John Doe\n"
         "; the echoes\n"
         "$c:\\msg\\general SU.GENERAL 2:5020/2 3 .1 5030/7\n"
         "c:\\msg\\chat FIDO.CHAT 2:5020/2 -x\n"
         "Passthrough FIDO.THRU 1:1/1 2 ; from the hub\n"
         "c:\\x LONE\n"
         "c:\\y BAD 5020/1\n"
         "c:\\z\n",
         "# not imported: c:\\z\n"
         "name My BBS - Springfield\n"
         "sysop John Doe\n"
         "link 2:5020/2\naka 2:5020/2\nlink 2:5020/3\naka 2:5020/3\nlink 2:5020/3.1\naka 2:5020/3.1\n"
         "link 2:5030/7\naka 2:5030/7\nlink 1:1/1\naka 1:1/1\nlink 1:1/2\naka 1:1/2\n"
         "\n"
         "echoarea SU.GENERAL c:\\msg\\general -b Squish 2:5020/2 2:5020/3 2:5020/3.1 2:5030/7\n"
         "# not imported: -x\n"
         "echoarea FIDO.CHAT c:\\msg\\chat 2:5020/2\n"
         "echoarea FIDO.THRU Passthrough 1:1/1 1:1/2\n"
         "echoarea LONE c:\\x\n"
         "# not imported: 5020/1\n"
         "echoarea BAD c:\\y\n",
         "4: warning: the switch -x of FIDO.CHAT is not imported\n"
         "7: error: 5020/1 in the links of BAD: no address (no address before it to complete it)\n"
         "8: error: an area line without its tag\n"},
    };
    for (const ImportCase& c : cases) expectImport(c);
}

// What a line cannot say in ostrel, and lines that cannot be read at all.
TEST(Import, WhatNoStatementHolds) {
    // Too long for an ostrel description. The area itself is still expected, only without its
    // "-d", and the text returns in a comment.
    const std::string tooLong(85, 'x');
    // The byte-order mark is a literal of its own because a hex escape runs on over hex digits and
    // would swallow the "E" of EchoArea; the "s" suffix keeps the text after the NUL.
    // "-$d4294967293" becomes "-p -3", as 2^32 - 3 read as a signed 32-bit number is -3. "sysop
    // Jane #" ends in an empty comment so that the blank after Jane is not lost. An area on
    // 0:0/0.0 can stand before the first address statement only if it comes first; otherwise 0:0/0
    // must be declared.
    const ImportCase cases[] = {
        {"a byte-order mark, a NUL byte, the end-of-file mark", ImportFormat::Squish,
         "\xEF\xBB\xBF" "EchoArea A a\nEchoArea B b\0c\nEchoArea C c\n\x1A"s,
         "# not imported: EchoArea B b c\nechoarea A a\nechoarea C c\n",
         "2: error: the line holds a NUL byte and cannot be read\n"},
        {"lines without their fields", ImportFormat::Squish, "EchoArea\nEchoArea X\nEchoArea F f -$n\"open\n",
         "# not imported: EchoArea\n# not imported: EchoArea X\n# not imported: EchoArea F f -$n\"open\n",
         "1: error: EchoArea without an area name\n2: error: EchoArea without a path\n"
         "3: error: the description of F has no closing quote\n"},
        {"switches that do not read", ImportFormat::Squish, "EchoArea G g -$gAB -$d4294967293 -$m12x -pfoo\n",
         "# not imported: -$gAB\n# not imported: -$m12x\n# not imported: -pfoo\nechoarea G g -p -3\n",
         "1: warning: the switch -$gAB of G is not imported\n1: warning: the switch -$m12x of G is not imported\n"
         "1: error: -pfoo of G: no address\n"},
        {"a path -0 with -$ after it, and a path before -0", ImportFormat::Squish,
         "EchoArea F -0 -$ -p2:5020/1.0\nEchoArea T t -0\nNetArea N n 2:5020/3\n",
         "address 2:5020/1\n\n# not imported: 2:5020/3\nnetmailarea N n\n"
         "echoarea F -0 -b Squish\n# not imported: t\nechoarea T Passthrough\n",
         "2: warning: the path of the passthrough area T is not imported\n"
         "3: warning: the links of NetArea N are not imported\n"},
        {"values no statement holds as they are", ImportFormat::Golded,
         "username John #1 Doe\n"
         "areadef LONG \"" + tooLong + "\" 0 echo Opus long 2:5020/1.0\n"
         "areadef TWO \"two  blanks\" 0 echo Opus two 2:5020/1.0\n"
         "areadef P \"P\" 0 echo Opus Passthrough 2:5020/1.0\n"
         "areadef H \"a #b\" 0 echo Opus h 2:5020/1.0\n",
         "# not imported: John #1 Doe\n"
         "address 2:5020/1\n\n"
         "# not imported: \"" + tooLong + "\"\n"
         "echoarea LONG long\n"
         "# not imported: \"two  blanks\"\n"
         "echoarea TWO two\n"
         "# not imported: P Passthrough\n"
         // The "#" after the group's letter keeps the description's from starting a comment.
         "echoarea H h -g 0# -d \"a #b\"\n",
         "1: warning: the sysop John #1 Doe is not imported: no sysop statement can hold it\n"
         "2: warning: the description of LONG is not imported: no ostrel description can hold it\n"
         "3: warning: the description of TWO is not imported: no ostrel description can hold it\n"
         "4: warning: P is not imported: its path Passthrough would make it a passthrough area\n"},
        {"blanks at the end of a value stay, before a comment", ImportFormat::Msged,
         "Name \"Jane \"\ntossLog\nFido mp8u \"N\" n  2:5020/1.0\n",
         "sysop Jane #\nechotosslog  #\naddress 2:5020/1\n\nnetmailarea N n\n", ""},
        {"an area on 0:0/0.0 among others: 0:0/0 is an address then", ImportFormat::Golded,
         "areadef A \"A\" 0 echo Opus a 2:5020/1.0\nareadef Z \"Z\" 0 echo Opus z 0:0/0.0\n",
         "address 2:5020/1\naddress 0:0/0\n\nechoarea A a\nechoarea Z z -a 0:0/0\n", ""},
        {"areas on 0:0/0.0 first: no own address", ImportFormat::Squish,
         "EchoArea Z z -p0:0/0.0 1:2/3\nEchoArea A a -p2:5020/1.0 1:2/3\n",
         "link 1:2/3\naka 1:2/3\nechoarea Z z 1:2/3\n\naddress 2:5020/1\n\nechoarea A a 1:2/3\n", ""},
    };
    for (const ImportCase& c : cases) expectImport(c);
}

// A line that names a password shows no value of it, in the comments and
// in the findings: neither a statement of ours, run on or misspelt, nor a
// keyword of another program's ("LinkPassword=...").
TEST(Import, PasswordsAreNeverShown) {
    // Each row gives a line and what may remain of it. With "=" or ":" the mask stays joined to
    // the keyword, otherwise it follows a blank, and words after the password vanish too, as
    // "more" does. In the last three rows the password trails a line that is otherwise good, so
    // only the tail is put in the comment.
    const struct {
        ImportFormat format;
        const char* line;
        // What must follow "# not imported: " on a line of the output, up to its end.
        const char* comment;
        const char* keyword;   // as the warning names it
    } rows[] = {
        {ImportFormat::Squish, "password=SEKRIT", "password=***", "password=***"},
        {ImportFormat::Squish, "pktpw SEKRIT", "pktpw ***", "pktpw"},
        {ImportFormat::Golded, "LinkPassword=SEKRIT", "LinkPassword=***", "LinkPassword=***"},
        {ImportFormat::Msged, "UplinkPwd:SEKRIT more", "UplinkPwd:***", "UplinkPwd:***"},
        {ImportFormat::Golded, "PassThrough SEKRIT", "PassThrough ***", "PassThrough"},
        {ImportFormat::Squish, "Address 2:5020/1 password SEKRIT", "password ***", nullptr},
        {ImportFormat::Golded, "areadef A \"A\" 0 echo Opus a 2:5020/1.0 pwd=SEKRIT", "pwd=***", nullptr},
        {ImportFormat::Msged, "Fido e8u \"A\" a A 2:5020/1.0 pasword SEKRIT", "pasword ***", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        std::vector<ImportFinding> findings;
        const std::string out = importConfig(row.format, std::string(row.line) + "\n", findings);
        // Searches the whole output, so the value may not slip into a statement either, for
        // instance as a link or a description.
        EXPECT_EQ(out.find("SEKRIT"), std::string::npos) << out;
        // Dropping the words silently would also hide the value; this makes sure that the reader
        // is still told something was left out.
        EXPECT_NE(out.find("# not imported: " + std::string(row.comment) + "\n"), std::string::npos) << out;
        const std::string said = findingsText(findings);
        EXPECT_EQ(said.find("SEKRIT"), std::string::npos) << said;
        // Where the password is only part of a line the wording of the warning is left open, and
        // just the absence of the value is checked.
        if (row.keyword) {
            EXPECT_EQ(said, "1: warning: " + std::string(row.keyword) + " is not imported\n");
        }
    }
}

// ---------------------------------------------------------------- the program

RunResult importIn(const TempDir& dir, const std::string& arguments) {
    // The arguments go to the shell unquoted on purpose, so that a case can hold a redirection
    // such as "- < clean.cfg"; only the two paths are quoted. The cd affects the child alone and
    // lets messages name files as the case wrote them.
    return run("cd " + shellQuote(dir.str()) + " && " + shellQuote(OSTREL_IMPORT_PATH) + " " + arguments);
}

TEST(ImportProgram, StatementsWarningsAndExitCodes) {
    TempDir dir;
    dir.write("clean.cfg", "Address 2:5020/1\nEchoArea FOO foo -$ 2:5020/2\n");
    dir.write("mixed.cfg", "Origin Springfield\nPassword 2:5020/2 secret\nEchoArea FOO foo -$ -$n\"open\n");
    fs::create_directory(dir.path() / "sub");
    // Opening a FIFO for reading normally waits for a writer, and there is none, so a program that
    // did not refuse it would hang here and not fail.
    ASSERT_EQ(run("mkfifo " + shellQuote(dir.str() + "/fifo")).exitCode, 0);
    const std::string clean =
        "address 2:5020/1\n\nlink 2:5020/2\naka 2:5020/2\n\nechoarea FOO foo -b Squish 2:5020/2\n";
    // Passwords are never shown: not even the line's other words.
    const std::string mixed = "# not imported: Origin Springfield\n# not imported: Password ***\n"
                              "# not imported: EchoArea FOO foo -$ -$n\"open\n";
    // The findings are those of the same text each time; only the label in front differs, being
    // the file's name or "(standard input)".
    auto mixedFindings = [](const std::string& file) {
        return file + ":1: warning: Origin is not imported\n" + file + ":2: warning: Password is not imported\n" +
               file + ":3: error: the description of FOO has no closing quote\n";
    };
    // The exit codes tell three outcomes apart: 0 when all was imported, 1 when there are findings
    // but the statements are still written, and 2 when nothing was, with standard output empty.
    // The two cases that name INPUT as the output reach it as "./clean.cfg" and through standard
    // input, so comparing the names as given would not be enough.
    struct Case {
        std::string arguments;
        int exitCode;
        std::string out;
        std::string err;
        // The default lets the rows that expect no usage text leave this value out.
        bool usage = false;   // the usage text follows the message
    } cases[] = {
        {"--from=squish clean.cfg", 0, clean, ""},
        {"clean.cfg --from squish", 0, clean, ""},
        {"--from=squish - < clean.cfg", 0, clean, ""},
        {"--from=squish -o - clean.cfg", 0, clean, ""},
        {"--from=squish mixed.cfg", 1, mixed, mixedFindings("mixed.cfg")},
        {"--from=squish - < mixed.cfg", 1, mixed, mixedFindings("(standard input)")},
        {"--from=squish nothere.cfg", 2, "", "ostrel-import: cannot read nothere.cfg: No such file or directory\n"},
        {"--from=squish sub", 2, "", "ostrel-import: cannot read sub: Is a directory\n"},
        {"--from=squish fifo", 2, "", "ostrel-import: cannot read fifo: not a plain file\n"},
        {"--from=squish -o nodir/out.cfg clean.cfg", 2, "",
         "ostrel-import: could not write nodir/out.cfg: No such file or directory\n"},
        {"--from=squish -o ./clean.cfg clean.cfg", 2, "", "ostrel-import: ./clean.cfg is INPUT itself; it is not replaced\n"},
        {"--from=squish -o clean.cfg - < clean.cfg", 2, "",
         "ostrel-import: clean.cfg is INPUT itself; it is not replaced\n"},
        {"clean.cfg", 2, "", "ostrel-import: --from names the kind of INPUT (squish, golded, msged or areasbbs)\n",
         true},
        {"--from=fastecho clean.cfg", 2, "",
         "ostrel-import: unknown format fastecho (squish, golded, msged or areasbbs)\n", true},
        {"--from=squish clean.cfg mixed.cfg", 2, "",
         "ostrel-import: one INPUT at a time, not clean.cfg and mixed.cfg\n", true},
        {"--from=squish -x clean.cfg", 2, "", "ostrel-import: unknown option -x\n", true},
        {"--from=squish clean.cfg -o", 2, "", "ostrel-import: -o needs a value\n", true},
        {"--from=squish", 2, "", "ostrel-import: no INPUT to read\n", true},
    };
    // Taken from the program itself, so that the cases below need no copy of the text; only its
    // first line is fixed here.
    const std::string usage = importIn(dir, "--help").out;
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the line.
    ASSERT_EQ(usage.rfind("Usage: ostrel-import --from=FORMAT [-o FILE] INPUT\n", 0), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult r = importIn(dir, c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.usage ? c.err + usage : c.err);
    }
    // No case may leave anything behind: neither a temporary file nor an output from a run that
    // failed.
    EXPECT_EQ(directoryEntries(dir.path()), (std::vector<std::string>{"clean.cfg", "fifo", "mixed.cfg", "sub"}));
    // Two of the cases name this file as their output, so its content shows that the refusal came
    // before anything was written.
    EXPECT_EQ(readFile(dir.str() + "/clean.cfg"), "Address 2:5020/1\nEchoArea FOO foo -$ 2:5020/2\n");
}

// -o replaces the file whole, as the converters replace theirs, and only
// once the new one is complete; the messages come all the same.
TEST(ImportProgram, WritesTheOutputFile) {
    TempDir dir;
    dir.write("mixed.cfg", "Origin Springfield\nEchoArea FOO foo\n");
    dir.write("areas.cfg", "old\n");
    // A mode that a newly made file would hardly have by itself: the common defaults are 0644, or
    // 0600 for a temporary file. A replacement that did not carry the old mode over would show.
    fs::permissions(dir.path() / "areas.cfg", fs::perms(0640));
    const RunResult r = importIn(dir, "-o areas.cfg --from=squish mixed.cfg");
    // A warning alone is enough for exit code 1, even though the output file has been written in
    // full.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "mixed.cfg:1: warning: Origin is not imported\n");
    EXPECT_EQ(readFile(dir.str() + "/areas.cfg"), "# not imported: Origin Springfield\nechoarea FOO foo\n");
    // The type of the file is not part of the comparison; the mask keeps the permission bits along
    // with set-id and sticky, so none of those may appear either.
    EXPECT_EQ(fs::status(dir.path() / "areas.cfg").permissions() & fs::perms::all, fs::perms(0640));
    // The new text may have been prepared in a file beside the old one; nothing of that kind may
    // remain.
    EXPECT_EQ(directoryEntries(dir.path()), (std::vector<std::string>{"areas.cfg", "mixed.cfg"}));
}

}  // namespace

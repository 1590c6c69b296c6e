// SPDX-License-Identifier: MIT
// Hostile configurations and output faults, met by the built programs: each
// ends with its message and exit code, none crashes, and no output file is
// damaged or left half-written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/load.h"

using namespace testing_support;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

struct Program {
    const char* path;
    const char* banner;
};
const Program golded{OSTREL2GOLDED_PATH, "ostrel2golded\n------------\n"};
const Program squish{OSTREL2SQUISH_PATH, "ostrel2squish\n------------\n"};
const Program msged{OSTREL2MSGED_PATH, "ostrel2msged\n-----------\n"};
const Program json{OSTREL2JSON_PATH, "ostrel2json\n-----------\n"};

// Runs a program in `dir` with `environment` (assignments, or a wrapping
// command) in front of it.
RunResult runIn(const TempDir& dir, const Program& program, const std::string& arguments,
                const std::string& environment = "OSTREL=config") {
    return run("cd " + shellQuote(dir.str()) + " && " + environment + " " + shellQuote(program.path) + " " +
               arguments);
}

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

size_t occurrences(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
    return count;
}

std::string shortened(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text.size() <= 160 ? text : text.substr(0, 160) + "... (" + std::to_string(text.size()) + " bytes)";
}

// Whole outputs can be megabytes: report the first line that differs.
void expectSameText(const std::string& actual, const std::string& expected) {
    if (actual == expected) return;
    size_t line = 1, start = 0;
    while (true) {
        size_t a = actual.find('\n', start), e = expected.find('\n', start);
        std::string actualLine = actual.substr(start, a == std::string::npos ? a : a - start + 1);
        std::string expectedLine = expected.substr(start, e == std::string::npos ? e : e - start + 1);
        if (actualLine != expectedLine || a == std::string::npos || e == std::string::npos) {
            ADD_FAILURE() << "output line " << line << " differs:\n  actual:   " << shortened(actualLine)
                          << "\n  expected: " << shortened(expectedLine);
            return;
        }
        start = a + 1;
        ++line;
    }
}

// ---------------------------------------------------------------- configurations

const std::string tenMegabytes = std::string(10 * 1024 * 1024, 'x');
const std::string fortyDigits = "1234567890123456789012345678901234567890";

// Every byte value, eight times over: the NUL of each round ends a line, so
// every line after the first is the bytes 0x0B to 0xFF.
std::string everyByteValue() {
    std::string text;
    for (int round = 0; round < 8; ++round)
        for (int byte = 0; byte < 256; ++byte) text += static_cast<char>(byte);
    return text;
}
std::string highBytes() {
    std::string text;
    for (int byte = 0x0B; byte < 256; ++byte) text += static_cast<char>(byte);
    return text;
}

struct HostileCase {
    const char* name;
    std::string config;
    std::string out;                  // standard output after "Generating Config-file"
    int exitCode;
    std::vector<std::string> json;    // pieces the written record must hold
    std::string environment = "OSTREL=config";
    std::map<std::string, std::string> files = {};   // more files beside the configuration
};

const std::string pleaseCorrect = "Please correct above error(s) first!\n";
// A socket named "sock" in the current directory.
const std::string makeSocket = "python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind(\"sock\")'";

std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases = {
        {"a 10 MB value and a 10 MB unknown line",
         "sysop " + tenMegabytes + "\n" + tenMegabytes + "\naddress 2:345/6\n",
         "Unrecognized line(2): " + tenMegabytes + "\n", 0, {"\"sysop\": \"" + tenMegabytes + "\""}},
        {"NUL bytes end the line",
         "sysop John\0Doe\nlocation Here\0\nsys\0op Jane\n\0name Nobody\n"s,
         "Unrecognized line(3): sys\n", 0, {"\"sysop\": \"John\"", "\"location\": \"Here\"", "\"name\": null"}},
        {"every byte value", everyByteValue(),
         [] {
             std::string out;
             for (int line = 2; line <= 9; ++line)
                 out += "Unrecognized line(" + std::to_string(line) + "): " + highBytes() + "\n";
             return out;
         }(),
         0, {"\"configFiles\": [\n    \"config\"\n  ]"}},
        {"only a byte-order mark", "\xEF\xBB\xBF", "", 0, {}},
        // The mark that starts a file is skipped; one on a later line hides its keyword.
        {"a byte-order mark before the first statement", "\xEF\xBB\xBFsysop Me\n\xEF\xBB\xBFname Node\n",
         "Unrecognized line(2): \xEF\xBB\xBFname Node\n", 0, {"\"sysop\": \"Me\"", "\"name\": null"}},
        {"CRLF line ends", "sysop John Doe\r\n\r\nname Node\r\nname\r\n",
         "Line 4: There is a parameter missing after name!\nError 1 (line 4): name\n" + pleaseCorrect, 1, {}},
        {"CRLF line ends, all good", "sysop John Doe\r\nname Node\r\n", "", 0,
         {"\"sysop\": \"John Doe\"", "\"name\": \"Node\""}},
        // A lone CR ends no line: the file is one line, its last CR trimmed.
        {"lone CR line ends", "sysop John\rname Node\r", "", 0, {"\"sysop\": \"John\\rname Node\"", "\"name\": null"}},
        {"include of a directory", "include sub\nsysop Me\n", "Error 1 (line 1): include sub\n" + pleaseCorrect, 1,
         {}, "mkdir sub && OSTREL=config"},
        {"include of a missing file", "include nowhere.cfg\n",
         "Error 1 (line 1): include nowhere.cfg\n" + pleaseCorrect, 1, {}},
        // Only plain files are read: a pipe nobody writes to is refused
        // without waiting, a device without reading it for ever.
        {"include of a pipe", "include pipe\n", "Error 1 (line 1): include pipe\n" + pleaseCorrect, 1, {},
         "mkfifo pipe && timeout 10 env OSTREL=config"},
        {"include of a device", "include /dev/zero\n", "Error 1 (line 1): include /dev/zero\n" + pleaseCorrect, 1,
         {}},
        {"OSTREL names a pipe", "", "Could not find Config-file\n", 1, {}, "mkfifo pipe && timeout 10 env OSTREL=pipe"},
        {"include of a socket", "include sock\n", "Error 1 (line 1): include sock\n" + pleaseCorrect, 1, {},
         makeSocket + " && timeout 60 env OSTREL=config"},
        {"OSTREL names a socket", "", "Could not find Config-file\n", 1, {},
         makeSocket + " && timeout 60 env OSTREL=sock"},
        {"include of /dev/null", "include /dev/null\n", "Error 1 (line 1): include /dev/null\n" + pleaseCorrect, 1,
         {}, "timeout 60 env OSTREL=config"},
        {"OSTREL names /dev/null", "", "Could not find Config-file\n", 1, {}, "timeout 60 env OSTREL=/dev/null"},
        // Reading a process's own memory from its start fails: a failed read
        // is no end of file.
        {"a read error in an included file", "sysop Me\ninclude /proc/self/mem\n",
         "Line 1: Could not read /proc/self/mem: Input/output error!\nError 1 (line 2): include /proc/self/mem\n" +
             pleaseCorrect,
         1, {}},
        {"a read error in the main file", "", "Line 1: Could not read /proc/self/mem: Input/output error!\n" + pleaseCorrect,
         1, {}, "OSTREL=/proc/self/mem"},
        // Each spelling is read once: the first include of a new spelling
        // reads the file again, every later one only warns.
        {"include of the main file under other spellings", "include config\ninclude ./config\ninclude .\\config\n",
         "Line 1: WARNING: recursive include of file config detected and fixed!\n"
         "Line 1: WARNING: recursive include of file config detected and fixed!\n"
         "Line 2: WARNING: recursive include of file ./config detected and fixed!\n"
         "Line 1: WARNING: recursive include of file config detected and fixed!\n"
         "Line 2: WARNING: recursive include of file ./config detected and fixed!\n"
         "Line 3: WARNING: recursive include of file .\\config detected and fixed!\n"
         "Line 3: WARNING: recursive include of file .\\config detected and fixed!\n",
         0, {"\"configFiles\": [\n    \"config\",\n    \"./config\",\n    \".\\\\config\"\n  ]"}},
        // The file is opened before the list of read names is asked, and
        // this file system tells names apart by their letter case.
        {"include of the main file in capitals", "include CONFIG\n",
         "Error 1 (line 1): include CONFIG\n" + pleaseCorrect, 1, {}},
        {"carbonarea before any carbon rule", "carbonarea FOO\n",
         "Line 1: There is no carbon rule before carbonarea!\nError 1 (line 1): carbonarea FOO\n" + pleaseCorrect, 1,
         {}},
        {"numbers of 40 digits",
         "address 2:345/6\ndefarcmailsize " + fortyDigits + "\nfilefileumask " + std::string(40, '7') +
             "\nlink Up\nlevel " + fortyDigits + "\nversion " + fortyDigits + "." + fortyDigits +
             "\nechoarea BIG big -p " + fortyDigits + " -p -" + fortyDigits + " -dupesize " + fortyDigits + "\n",
         "", 0,
         // Decimal and octal values wrap at 32 bits, area option numbers clamp.
         {"\"defarcmailsize\": 3460238034", "\"filefileumask\": 4294967295", "\"level\":3460238034",
          "\"purge\":-2147483648", "\"dupeSize\":2147483647"}},
        {"malformed addresses", "address ::::\naddress 1:2/3.4.5@\naddress 99999999999:1/1\nlink Up\naka 1:2/3.4.5@\n"
                                "echoarea A a 1:2/3.4\n",
         "", 0,
         {"{\"zone\":0,\"net\":0,\"node\":0,\"point\":0,\"domain\":\"\",\"text\":\"0:0/0.0\"}",
          "{\"zone\":1,\"net\":2,\"node\":3,\"point\":4,\"domain\":\"\",\"text\":\"1:2/3.4\"}",
          "\"net\":1,\"node\":1,\"point\":0,\"domain\":null,\"text\":\"", "\"downlinks\":[{\"link\":0,"}},
        {"an area line with 10 000 link words", "link Up\naka 2:345/1\nechoarea BIG big" + repeated(" 2:345/1 -r", 10000),
         "", 0, {repeated("{\"link\":0,\"exportOn\":1,\"importOn\":0,\"mandatory\":0},", 9999)}},
        {"an area line with 10 000 bad words", "echoarea BIG big" + repeated(" x", 10000),
         repeated("Line 1: Error in areaOptions token=x!\n", 10000) + "Error 10000 (line 1): echoarea BIG big" +
             repeated(" x", 10000) + "\n" + pleaseCorrect,
         1, {}},
        {"HOME unset and a ~ line", "~/x.cfg\n~\nsysop Me\n", "Unrecognized line(1): ~/x.cfg\nUnrecognized line(2): ~\n",
         0, {"\"sysop\": \"Me\""}, "env -u HOME OSTREL=config"},
        {"HOME empty and a ~ line", "~/x.cfg\n", "Unrecognized line(1): /x.cfg\n", 0, {}, "HOME= OSTREL=config"},
        {"OSTREL names a directory", "", "Could not find Config-file\n", 1, {}, "mkdir sub && OSTREL=sub"},
        // The directory part of the variable reaches up to its last backslash.
        {"OSTREL names a directory ending in a backslash", "", "", 0, {"\"configFiles\": [\n    \"sub\\\\config\"\n  ]"},
         "OSTREL='sub\\'", {{"sub/config", "sysop Me\n"}}},
    };

    // A chain of 500 files, each including the next: 200 levels are read.
    std::map<std::string, std::string> chain;
    for (int i = 1; i <= 500; ++i)
        chain["n" + std::to_string(i)] = i < 500 ? "include n" + std::to_string(i + 1) + "\n" : "sysop Deep\n";
    cases.push_back({"a chain of 500 nested includes", "include n1\n",
                     "Line 1: Too many nested includes (more than 200), n201 not read!\n"
                     "Error 1 (line 1): include n201\n" +
                         pleaseCorrect,
                     1, {}, "OSTREL=config", chain});
    return cases;
}

TEST(Hostile, ConfigurationsEndWithTheirMessage) {
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (!c.config.empty()) dir.write("config", c.config);
        for (const auto& [name, content] : c.files) dir.write(name, content);
        RunResult r = runIn(dir, json, "out.json", c.environment);
        EXPECT_EQ(r.exitCode, c.exitCode);
        expectSameText(r.out, std::string(json.banner) + "Generating Config-file out.json\n" + c.out);
        EXPECT_EQ(r.err, "");
        const std::string written = fs::exists(dir.path() / "out.json") ? readFile(dir.str() + "/out.json") : "";
        EXPECT_EQ(written.empty(), c.exitCode != 0);
        for (const std::string& piece : c.json)
            EXPECT_NE(written.find(piece), std::string::npos) << "missing: " << shortened(piece);
    }
}

// Too few file handles for the chain: the include that cannot open its file
// says so, and is an error.
TEST(Hostile, NestedIncludesBeyondTheOpenFileLimit) {
    TempDir dir;
    dir.write("config", "include n1\n");
    for (int i = 1; i <= 500; ++i) dir.write("n" + std::to_string(i), "include n" + std::to_string(i + 1) + "\n");
    RunResult r = runIn(dir, squish, "out.cfg", "ulimit -n 32 && OSTREL=config");
    EXPECT_EQ(r.exitCode, 1);
    const std::string head =
        std::string(squish.banner) + "Generating Config-file out.cfg\nLine 1: Too many open files to include n";
    EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
    EXPECT_NE(r.out.find("!\nError 1 (line 1): include n"), std::string::npos) << r.out;
    EXPECT_EQ(occurrences(r.out, "\n"), 6u) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n" + pleaseCorrect)) << r.out;
    EXPECT_FALSE(fs::exists(dir.path() / "out.cfg"));
}

// Root reads files whatever their mode: the program then runs as "nobody".
TEST(Hostile, IncludeOfAnUnreadableFile) {
    TempDir dir;
    dir.write("config", "sysop Me\ninclude secret.cfg\n");
    dir.write("secret.cfg", "name Secret\n");
    ::chmod(dir.str().c_str(), 0755);
    ::chmod((dir.str() + "/config").c_str(), 0644);
    ::chmod((dir.str() + "/secret.cfg").c_str(), 0);
    const std::string asUser = asAnotherUser();
    std::string whyNot;
    const std::optional<std::string> program = programForAnotherUser(dir, squish.path, whyNot);
    if (!program) GTEST_SKIP() << whyNot;
    RunResult probe = run("cd " + shellQuote(dir.str()) + " && " + asUser + "sh -c '[ ! -r secret.cfg ]'");
    if (probe.exitCode != 0) GTEST_SKIP() << "no way to make a file unreadable for the program here";
    RunResult r = runIn(dir, Program{program->c_str(), squish.banner}, "out.cfg", asUser + "env OSTREL=config");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, std::string(squish.banner) + "Generating Config-file out.cfg\n" +
                         "Error 1 (line 2): include secret.cfg\n" + pleaseCorrect);
}

// ---------------------------------------------------------------- every keyword

// What a statement of one keyword gives with no value, with a value of blanks
// only, and with a value of 100 000 characters. In a message {n} is the line,
// {k} the keyword and {v} the long value; code 0 is success.
struct Outcome {
    const char* message;
    int code;
};
struct KeywordGroup {
    std::vector<const char*> keywords;
    Outcome none, blanks, longValue;
    bool messagesOnStandardError = false;
    bool secret = false;   // the error line does not repeat the value
};

const Outcome ok{"", 0};
const Outcome noMessage1{"", 1};
const Outcome noMessage2{"", 2};
const Outcome parameterMissing{"Line {n}: Parameter missing after {k}!\n", 1};
const Outcome pathMissing{"Line {n}: There is a path missing after {k}!\n", 1};
const Outcome parametersMissing{"Line {n}: There are parameters missing after {k}!\n", 1};
const Outcome areanameMissing{"Line {n}: There is a areaname missing after {k}!\n", 1};

const std::vector<KeywordGroup> keywordGroups = {
    {{"name", "location", "sysop", "echotosslog", "importlog", "linkwithimportlog", "loglevels", "lockfile",
      "publicgroup", "reportto", "afterunpack", "beforepack", "areafixsplitstr", "filelocalpwd", "fileldescstring",
      "autoareacreatedefaults", "autofilecreatedefaults", "remoterobotname", "autoareacreatefile",
      "autofilecreatefile"},
     {"Line {n}: There is a parameter missing after {k}!\n", 1}, ok, ok},
    // An empty directory name names no directory.
    {{"inbound", "protinbound", "listinbound", "localinbound", "tempinbound", "outbound", "ticoutbound", "logfiledir",
      "dupehistorydir", "nodelistdir", "fileareabasedir", "passfileareadir", "msgbasedir", "magic", "semadir",
      "badfilesdir", "tempoutbound"},
     pathMissing, pathMissing, {"Line {n}: Path {v}\\ not found!\n", 1}},
    {{"public"}, pathMissing, pathMissing, {"Line {n}: Path {v} not found!\n", 1}},
    {{"intab", "outtab", "areafixhelp", "filefixhelp", "forwardrequestfile", "fileareaslog", "filenewareaslog",
      "longnamelist", "filearclist", "filepasslist", "filedupelist", "msgidfile"},
     parameterMissing, parameterMissing, {"Line {n}: File not found {v}!\n", 2}},
    {{"level", "arcmailsize", "defarcmailsize", "areafixmsgsize", "filedescpos", "dlcdigits", "filemaxdupeage",
      "filefileumask", "filedirumask"},
     parameterMissing, ok, ok},
    {{"pause", "areafixfrompkt", "areafixkillreports", "areafixkillrequests", "filefixkillreports",
      "filefixkillrequests", "createdirs", "longdirnames", "splitdirs", "adddlc", "filesingledescline", "filecheckdest",
      "logechotoscreen", "separatebundles", "carbonandquit", "carbonkeepsb"},
     ok, ok, ok},
    // Before "address": with no own address, no text names one.
    {{"ouraka"}, noMessage2, noMessage2, noMessage2},
    {{"version"}, {"Line {n}: There is a version number missing after {k}!\n", 1}, ok, ok},
    {{"address"},
     {"Line {n}: There is an address missing after {k}!\n", 1},
     {"Line {n}: There is an address missing after {k}!\n", 1},
     ok},
    {{"netmailarea", "netarea", "dupearea", "badarea", "echoarea", "localarea"},
     parametersMissing, areanameMissing, {"Line {n}: There is a filename missing {k}!\n", 2}},
    {{"filearea", "bbsarea"}, parametersMissing, areanameMissing, {"Line {n}: There is a pathname missing {k}!\n", 2}},
    {{"link"}, {"Line {n}: There is a name missing after {k}!\n", 1}, ok, ok},
    // A password longer than eight characters is cut, and that is an error.
    {{"password", "pktpwd", "ticpwd", "areafixpwd", "filefixpwd", "bbspwd", "sessionpwd"}, ok, ok, noMessage1, false,
     true},
    {{"aka"}, ok, ok, ok},
    {{"autoareacreate", "autofilecreate", "forwardrequests", "areafix", "filefix"}, noMessage2, noMessage2, noMessage2},
    {{"frequestfromuplink"}, noMessage1, noMessage1, noMessage2},
    {{"forwardpkts", "allowemptypktpwd"}, parametersMissing, noMessage2, noMessage2},
    {{"export", "import", "mandatory", "manual", "optgrp", "handle"}, parameterMissing, ok, ok},
    {{"autopause"}, parameterMissing, ok, parameterMissing},
    {{"echomailflavour"},
     parameterMissing,
     {"Line {n}: Unknown echomail flavour !\n", 2},
     {"Line {n}: Unknown echomail flavour {v}!\n", 2}},
    {{"accessgrp", "linkgrp"}, parameterMissing, ok, ok, true},
    // A word that is neither a flavour nor an address is passed over.
    {{"route", "routefile", "routemail"}, parameterMissing, parameterMissing, ok},
    {{"pack"}, parameterMissing, parameterMissing, parameterMissing},
    {{"unpack"},
     parameterMissing,
     {"Line {n}: $a missing in unpack statement {k}!\n", 2},
     {"Line {n}: $a missing in unpack statement {k}!\n", 2}},
    {{"packer"},
     parameterMissing,
     {"Line {n}: Packer  not found for packer statement!\n", 2},
     {"Line {n}: Packer {v} not found for packer statement!\n", 2}},
    {{"include"}, parameterMissing, noMessage1, noMessage1},
    {{"carbonto", "carbonfrom", "carbonkludge", "carbonsubj", "carbontext", "carbonarea", "carbonreason"},
     parametersMissing, ok, ok},
    {{"remap"},
     {"Line {n}: There are all parameters missing after {k}!\n", 1},
     {"Line {n}: Missing Name or * after {k}!\n", 1},
     {"Line {n}: Address or * missing after {k}!\n", 1}},
};

std::string filledIn(std::string text, int line, const std::string& keyword, const std::string& value) {
    for (const auto& [mark, replacement] : {std::pair<std::string, std::string>{"{n}", std::to_string(line)},
                                            {"{k}", keyword}, {"{v}", value}})
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + replacement.size()))
            text.replace(at, mark.size(), replacement);
    return text;
}

TEST(Hostile, EveryKeywordWithNoBlankOrHugeValue) {
    const std::string huge(100000, 'x');
    struct Variant {
        const char* name;
        std::string suffix;   // what follows the keyword on its line
        std::string value;    // the value the messages quote
        Outcome KeywordGroup::*outcome;
    } variants[] = {
        {"no value", "", "", &KeywordGroup::none},
        // Trailing blanks are trimmed, but not the ones before a comment.
        {"only blanks", " \t  # blanks only", "", &KeywordGroup::blanks},
        {"100 000 characters", " " + huge, huge, &KeywordGroup::longValue},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        // The first line gives the per-link keywords their link.
        std::string config = "link Up\n";
        std::string out, err;
        int line = 2;
        for (const KeywordGroup& group : keywordGroups) {
            const Outcome& outcome = group.*v.outcome;
            for (const std::string keyword : group.keywords) {
                config += keyword + v.suffix + "\n";
                const std::string prepared = keyword + v.suffix.substr(0, v.suffix.find('#'));
                (group.messagesOnStandardError ? err : out) += filledIn(outcome.message, line, keyword, v.value);
                if (outcome.code != 0)
                    out += "Error " + std::to_string(outcome.code) + " (line " + std::to_string(line) +
                           "): " + (group.secret && prepared != keyword ? keyword + " ***" : prepared) + "\n";
                ++line;
            }
        }
        TempDir dir;
        dir.write("config", config);
        RunResult r = runIn(dir, json, "out.json");
        EXPECT_EQ(r.exitCode, 1);
        expectSameText(r.out, std::string(json.banner) + "Generating Config-file out.json\n" + out + pleaseCorrect);
        expectSameText(r.err, err);
    }
}

// ---------------------------------------------------------------- output faults

// Every file and directory below `root` with its content.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        tree[name] = entry.is_directory() ? "<directory>" : readFile(entry.path().string());
    }
    return tree;
}

struct Fault {
    const char* target;
    std::function<void(const TempDir&)> prepare;
    const char* createError;   // the system's text when the temporary file cannot be made, or none
    std::string wrapper = "";  // a command the program runs under
};

// Each program, the two that read a defaults file with and without one: those
// report a file they cannot create on standard error too.
void expectFaultChangesNothing(const Fault& fault) {
    struct Run {
        const Program* program;
        const char* defaults;
    } runs[] = {{&golded, "default.cfg"}, {&squish, "default.cfg"}, {&golded, nullptr}, {&squish, nullptr},
                {&msged, nullptr}, {&json, nullptr}};
    for (const Run& r : runs) {
        SCOPED_TRACE(std::string(r.program->path) + (r.defaults ? " with defaults" : ""));
        TempDir dir;
        dir.write("config", "sysop Me\naddress 2:345/6\nechoarea A a\n");
        dir.write("default.cfg", "; defaults\n");
        fault.prepare(dir);
        const auto before = snapshot(dir.path());
        const std::string arguments = std::string(fault.target) + (r.defaults ? std::string(" ") + r.defaults : "");
        RunResult result = runIn(dir, *r.program, arguments, "OSTREL=config " + fault.wrapper);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, std::string(r.program->banner) + "Generating Config-file " + fault.target +
                                  "\nCould not write " + fault.target + "\n");
        EXPECT_EQ(result.err, r.defaults && fault.createError
                                  ? std::string("Can't create dest. file!: ") + fault.createError + "\n"
                                  : "");
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

TEST(Hostile, OutputFaultsLeaveEverythingAsItWas) {
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {
        {"a missing directory", {"missing/out.cfg", [](const TempDir&) {}, "No such file or directory"}},
        {"a directory in the output's place",
         {"out.cfg", [](const TempDir& d) { d.write("out.cfg/keep", "kept\n"); }, nullptr}},
        {"a file in a directory's place",
         {"plain/out.cfg", [](const TempDir& d) { d.write("plain", "plain\n"); }, "Not a directory"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectFaultChangesNothing(c.fault);
    }
}

// A configuration larger than the memory the program may have: it says so
// and fails, and the old output stays as it was.
TEST(Hostile, RunningOutOfMemory) {
    if (underAddressSanitizer()) GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
    TempDir dir;
    dir.write("config", "address 2:5020/1\nlink L\naka 2:5020/2\nechoarea A a" + repeated(" 2:5020/2", 3000000) + "\n");
    for (const Program* program : {&golded, &squish, &msged, &json}) {
        SCOPED_TRACE(program->path);
        dir.write("out.cfg", "old\n");
        const auto before = snapshot(dir.path());
        RunResult r = runIn(dir, *program, "out.cfg", "ulimit -v 65536 && OSTREL=config");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, std::string(program->banner) + "Generating Config-file out.cfg\n");
        EXPECT_EQ(r.err, "Out of memory!\n");
        EXPECT_TRUE(snapshot(dir.path()) == before);
    }
}

// Root writes into a directory whatever its mode, but not into a read-only
// file system: the program runs with the output's directory mounted so, in
// a mount namespace of its own.
TEST(Hostile, OutputOnAReadOnlyFileSystem) {
    const bool canMount = run("unshare -m sh -c 'd=$(mktemp -d) && mount --bind -o ro \"$d\" \"$d\" && "
                              "! touch \"$d/x\" 2>/dev/null; r=$?; umount \"$d\"; rmdir \"$d\"; exit $r'")
                              .exitCode == 0;
    if (!canMount) GTEST_SKIP() << "no read-only mount in a private mount namespace here";
    const std::string readOnly = "unshare -m sh -c 'mount --bind -o ro ro ro && exec \"$0\" \"$@\"'";
    expectFaultChangesNothing({"ro/out.cfg", [](const TempDir& d) { d.write("ro/other.cfg", "other\n"); },
                               "Read-only file system", readOnly});
    // An old output there: the same reason, not a refused permission.
    expectFaultChangesNothing({"ro/out.cfg", [](const TempDir& d) { d.write("ro/out.cfg", "old\n"); },
                               "Read-only file system", readOnly});
}

}  // namespace

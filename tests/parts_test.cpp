// SPDX-License-Identifier: MIT
// The area statements of a large main file are read in parts on several
// threads. Whatever the input, the record, the diagnostics, every byte
// printed and the result are those of a load on one thread: the fuzz
// corpora, the fixtures, random configurations and configurations made to
// stop the parts are each loaded both ways and compared, with the parts
// made small enough that even a few lines are cut into several.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "context.h"
#include "json.h"
#include "support/allocation.h"
#include "support/load.h"

namespace {

using namespace ostrel;
using testing_support::CapturedStreams;
using testing_support::FailingAllocation;
using testing_support::FailingAllocationElsewhere;
using testing_support::readFile;
using testing_support::TempDir;

// What a load gives that its caller can see.
struct Seen {
    std::string out, err;
    std::string result;        // its flags and counts
    std::string record;        // the record as JSON, passwords and all
    std::string diagnostics;   // every part of every diagnostic
};

std::string describe(const Diagnostics& diagnostics) {
    std::string all;
    for (size_t i = 0; i < diagnostics.size(); ++i) {
        const Diagnostic d = diagnostics[i];
        all += std::to_string(static_cast<int>(d.severity)) + " " + std::to_string(static_cast<int>(d.kind)) + " " +
               d.file + ":" + std::to_string(d.line) + " code " + std::to_string(d.code) + " [" + d.keyword + "] " +
               d.message + " | " + d.statement + " | " + d.suggestion + " | " + d.text + " | " +
               (d.toStandardError ? "err" : "out") + " | " + diagnostics.finding(i);
        if (i > 0 && diagnostics.sameStatement(i - 1, i)) all += " | same statement";
        all += '\n';
    }
    return all;
}

Seen seen(const LoadResult& result, CapturedStreams& streams) {
    streams.finish();
    Seen s;
    s.out = streams.outText;
    s.err = streams.errText;
    s.result = std::string(result.wasError ? "error" : "ok") + (result.opened ? " opened" : "") +
               (result.outOfMemory ? " out of memory" : "") + " lines " + std::to_string(result.linesRead);
    if (result.config) writeJson(*result.config, true, s.record);
    s.diagnostics = describe(result.diagnostics);
    return s;
}

Seen loadText(std::string_view text, const LoadSettings& settings) {
    CapturedStreams streams;
    const LoadResult result = loadConfigTextWith(text, "config", streams.out, streams.err, settings);
    return seen(result, streams);
}

Seen loadFile(const std::string& path, const LoadSettings& settings) {
    CapturedStreams streams;
    const LoadResult result = loadConfigFileWith(path, streams.out, streams.err, settings);
    return seen(result, streams);
}

// Shows the first line where two texts differ, not all of them.
void expectSameText(const std::string& one, const std::string& parts, const char* which, const std::string& what) {
    if (one == parts) return;
    size_t at = 0, line = 1;
    while (at < one.size() && at < parts.size() && one[at] == parts[at]) line += one[at++] == '\n';
    const size_t start = one.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = start == std::string::npos || at == 0 ? 0 : start + 1;
    auto lineAt = [from](const std::string& text) { return text.substr(from, text.find('\n', from) - from); };
    ADD_FAILURE() << what << ": " << which << " differ at line " << line << "\n  one thread: " << lineAt(one)
                  << "\n  in parts:   " << lineAt(parts);
}

void expectSame(const Seen& one, const Seen& parts, const std::string& what) {
    expectSameText(one.out, parts.out, "standard output", what);
    expectSameText(one.err, parts.err, "standard error", what);
    expectSameText(one.result, parts.result, "the results", what);
    expectSameText(one.record, parts.record, "the records", what);
    expectSameText(one.diagnostics, parts.diagnostics, "the diagnostics", what);
}

// How ostrel-check loads (checks, diagnostics kept), how the programs load
// (neither), and how the C interface does (both kept), each also through
// the general readings.
struct Mode {
    const char* name;
    bool checks, keep, fastPaths;
};
constexpr Mode kModes[] = {
    {"as ostrel-check", true, true, true},
    {"as a program", false, false, true},
    {"quietly, general readings", true, true, false},
    {"as a program, general readings", false, false, false},
};

LoadSettings oneThread(const Mode& mode) {
    LoadSettings settings;
    settings.threads = 1;
    settings.checks = mode.checks;
    settings.keepDiagnostics = mode.keep;
    settings.fastPaths = mode.fastPaths;
    return settings;
}

// Parts from the first area statement on, however few its bytes, each of
// `partBytes` or more.
LoadSettings inParts(const Mode& mode, unsigned threads, uint64_t partBytes, LoadSettings::PartsReport* report) {
    LoadSettings settings = oneThread(mode);
    settings.threads = threads;
    settings.partsFrom = 0;
    settings.partBytes = partBytes;
    settings.report = report;
    return settings;
}

// Loads the text on one thread and in parts of several sizes, in each mode.
// Returns what the last load in parts reported.
LoadSettings::PartsReport expectSameInParts(std::string_view text, std::mt19937& random, const std::string& what) {
    LoadSettings::PartsReport report;
    for (const Mode& mode : kModes) {
        const Seen one = loadText(text, oneThread(mode));
        for (int round = 0; round < 2; ++round) {
            const auto threads = static_cast<unsigned>(2 + random() % 7);
            const uint64_t partBytes = round == 0 ? 1 : 1 + random() % 200;
            expectSame(one, loadText(text, inParts(mode, threads, partBytes, &report)),
                       what + ", " + mode.name + ", " + std::to_string(threads) + " threads, parts of " +
                           std::to_string(partBytes) + " bytes");
        }
    }
    return report;
}

// The inputs the load fuzzer keeps and starts from, and the fixtures'
// configurations.
std::vector<std::filesystem::path> storedInputs() {
    const std::filesystem::path root = std::filesystem::path(FIXTURES_DIR) / ".." / "..";
    std::vector<std::filesystem::path> inputs;
    for (const char* directory : {"fuzz/corpus/load", "fuzz/seeds/load"})
        for (const auto& entry : std::filesystem::directory_iterator(root / directory))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURES_DIR))
        if (std::filesystem::is_regular_file(entry.path() / "config")) inputs.push_back(entry.path() / "config");
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

TEST(Parts, StoredInputsLoadAsOnOneThread) {
    std::mt19937 random(20240917);
    const std::vector<std::filesystem::path> inputs = storedInputs();
    ASSERT_GT(inputs.size(), 100u);
    size_t split = 0;
    for (const auto& input : inputs) {
        const LoadSettings::PartsReport report = expectSameInParts(readFile(input.string()), random, input.string());
        split += report.read > 1;
    }
    EXPECT_GT(split, inputs.size() / 4) << "too few inputs were read in parts";
}

// A random configuration: links, addresses, areas of every kind, good
// statements and bad ones, the line forms a file can hold, and now and then
// a statement that parts cannot take.
class RandomConfiguration {
public:
    explicit RandomConfiguration(uint32_t seed) : random_(seed) {}

    std::string make() {
        std::string text;
        if (chance(10)) text += "\xEF\xBB\xBF";
        if (!chance(10)) text += "address 2:5020/1\n";
        if (chance(50)) text += "address 1:100/1@fidonet\n";
        const int links = static_cast<int>(pick(6));
        for (int i = 0; i < links; ++i) {
            text += "link L" + std::to_string(i) + "\n";
            if (!chance(10)) text += "aka " + akaOf(chance(10) ? 0 : i) + "\n";
            if (chance(20)) text += "optgrp A\n";
            if (chance(20)) text += "export off\n";
            if (chance(20)) text += "mandatory on\n";
        }
        if (chance(10)) text += "netmailarea NET net\n";
        const int lines = 1 + static_cast<int>(pick(60));
        for (int i = 0; i < lines; ++i) text += line();
        if (chance(30) && !text.empty() && text.back() == '\n') text.pop_back();   // no final line feed
        return text;
    }

private:
    bool chance(unsigned percent) { return random_() % 100 < percent; }
    uint32_t pick(uint32_t count) { return static_cast<uint32_t>(random_() % count); }
    template <size_t N>
    const char* oneOf(const char* const (&words)[N]) { return words[pick(N)]; }
    static std::string akaOf(int link) { return "2:5020/" + std::to_string(100 + link); }

    std::string linkWord() {
        std::string word = chance(10) ? "3:3/3" : akaOf(static_cast<int>(pick(7)));
        if (chance(10)) word += ".0";
        if (chance(10)) word += "@fidonet";
        static const char* const options[] = {"", "", " -r", " -w", " -mn", " -R -W", " -x"};
        return word + oneOf(options);
    }

    std::string areaWords() {
        static const char* const options[] = {"-b Squish", "-b jam", "-b Msg", "-b Other", "-b", "-p 14", "-p x",
                                              "-$m 200", "-a 2:5020/1", "-a 9:9/9", "-a", "-g B", "-g", "-lr 3",
                                              "-lw x", "-dupeCheck move", "-dupecheck", "-h", "-manual", "-tinysb",
                                              "-ccoff", "-keepsb", "-$", "-", "-q", "word", "-d \"two words\"",
                                              "-d \"open", "-d \"\"", "-dupesize 5", "-nopause", "-dosfile"};
        std::string words;
        const uint32_t count = pick(8);
        for (uint32_t i = 0; i < count; ++i) words += std::string(" ") + (chance(50) ? linkWord() : oneOf(options));
        return words;
    }

    std::string line() {
        static const char* const names[] = {"A", "B", "a", "C.D", "E"};
        static const char* const bases[] = {"base1", "base2", "BASE1", "Passthrough", "c:\\m\\x"};
        static const char* const keywords[] = {"echoarea", "EchoArea", "localarea", "filearea", "bbsarea", "ECHOAREA"};
        static const char* const others[] = {
            "link Late\naka 2:5020/106\n", "aka 2:5020/104\n", "address 2:5020/2\n", "export off\n",
            "optgrp B\n", "mandatory on\n", "include nowhere.cfg\n", "lnk 2:5020/101\n", "frobnicate\n",
            "netmailarea NET2 net2\n", "badarea BAD bad\n", "route crash 2:5020/101 2:*\n", "pack zip zip $a $f\n",
            "packer zip\n", "carbonto Joe\ncarbonarea A\n", "remap * 2:5020/1 *\n", "password secret9\n",
            "~/areas\n", "name Node\n", "echoarea\n"};
        const uint32_t kind = pick(100);
        if (kind < 8) return "\n";
        if (kind < 12) return chance(50) ? "# a comment\n" : "  \t # indented\n";
        if (kind < 16) return oneOf(others);
        std::string text = std::string(chance(10) ? " \t" : "") + oneOf(keywords);
        if (!chance(5)) text += std::string(" ") + oneOf(names) + (chance(20) ? std::to_string(pick(3)) : "");
        if (!chance(5)) text += std::string(" ") + oneOf(bases);
        text += areaWords();
        if (chance(5)) text += " # said";
        if (chance(3)) text += "#kept";
        if (chance(3)) text += std::string(" \0tail", 6);
        if (chance(3)) text += " " + std::string(300 + pick(3000), 'x');
        if (chance(5)) text += "\r";
        return text + "\n";
    }

    std::mt19937 random_;
};

TEST(Parts, RandomConfigurationsLoadAsOnOneThread) {
    std::mt19937 random(7);
    size_t split = 0, readOn = 0;
    constexpr uint32_t kConfigurations = 300;
    for (uint32_t seed = 1; seed <= kConfigurations; ++seed) {
        const std::string text = RandomConfiguration(seed).make();
        const LoadSettings::PartsReport report = expectSameInParts(text, random, "seed " + std::to_string(seed));
        split += report.read > 1;
        readOn += report.readOn;
        if (HasFailure()) break;
    }
    EXPECT_GT(split, kConfigurations / 2);
    EXPECT_GT(readOn, kConfigurations / 4);
}

// A file is read in parts at its own offsets: the same as its text on one
// thread, under its own name.
TEST(Parts, FilesLoadAsTheirTextOnOneThread) {
    TempDir dir;
    std::mt19937 random(11);
    for (uint32_t seed = 1000; seed < 1060; ++seed) {
        const std::string text = RandomConfiguration(seed).make();
        const std::string path = dir.write("config" + std::to_string(seed), text);
        for (const Mode& mode : kModes) {
            CapturedStreams streams;
            const LoadResult one = loadConfigTextWith(text, path, streams.out, streams.err, oneThread(mode));
            const auto threads = static_cast<unsigned>(2 + random() % 7);
            expectSame(seen(one, streams), loadFile(path, inParts(mode, threads, 1 + random() % 100, nullptr)),
                       "seed " + std::to_string(seed) + ", " + mode.name);
        }
    }
}

// A file whose first line is an area statement after a byte-order mark: the
// first part starts at the file's first byte, and the mark is no part of
// the area's name there either.
TEST(Parts, AByteOrderMarkBeforeTheFirstAreaStatement) {
    std::string text = "\xEF\xBB\xBF";
    for (int i = 0; i < 30; ++i) text += "echoarea AREA" + std::to_string(i) + " base" + std::to_string(i) + "\r\n";
    std::mt19937 random(5);
    const LoadSettings::PartsReport report = expectSameInParts(text, random, "a mark, then areas");
    EXPECT_GT(report.read, 1u);
    EXPECT_NE(loadText(text, inParts(kModes[0], 4, 1, nullptr)).record.find("\"AREA0\""), std::string::npos);
    TempDir dir;
    const std::string path = dir.write("config", text);
    for (const Mode& mode : kModes) {
        CapturedStreams streams;
        const LoadResult one = loadConfigTextWith(text, path, streams.out, streams.err, oneThread(mode));
        expectSame(seen(one, streams), loadFile(path, inParts(mode, 4, 1, nullptr)), mode.name);
    }
}

// An area section that many parts share, with `statement` after its third
// area statement.
std::string areasAround(const std::string& statement) {
    std::string text = "address 2:5020/1\nlink Up\naka 2:5020/100\nlink Down\naka 2:5020/101\n";
    for (int i = 0; i < 40; ++i) {
        if (i == 3) text += statement;
        text += "echoarea AREA" + std::to_string(i) + " base" + std::to_string(i) +
                " 2:5020/100 2:5020/101 2:5020/102 -a 2:5020/2\n";
    }
    return text;
}

// Every kind of statement that can change what a later area statement
// reads stops the parts: the lines from it on are read on the caller's
// thread, and the areas after it see what it did.
TEST(Parts, StatementsThatChangeWhatLaterAreasReadStopTheParts) {
    TempDir dir;
    const std::string included = dir.write("more.cfg", "link Third\naka 2:5020/102\nechoarea MORE more 2:5020/102\n");
    struct Case {
        const char* what;
        std::string statement;
    } cases[] = {
        {"a new link", "link Third\naka 2:5020/102\n"},
        {"an aka of the current link", "aka 2:5020/102\n"},
        {"an own address", "address 2:5020/2\n"},
        {"a per-link setting", "export off\n"},
        {"a group of the link", "optgrp X\n"},
        {"an include", "include " + included + "\n"},
        {"an include that fails", "include " + dir.str() + "/missing.cfg\n"},
        {"an unknown keyword near link", "lnk 2:5020/102\n"},
        {"an embedded area", "badarea AREA5 base7\n"},
        {"a route", "route crash 2:5020/100 2:*\n"},
        {"a carbon copy rule", "carbonto Joe\ncarbonarea AREA9\n"},
        {"a home line", "~/areas.cfg\n"},
        {"a second area of one name (checks)", "echoarea AREA30 base0\n"},
    };
    std::mt19937 random(3);
    for (const Case& c : cases) {
        const std::string text = areasAround(c.statement);
        const LoadSettings::PartsReport report = expectSameInParts(text, random, c.what);
        EXPECT_GT(report.read, 1u) << c.what;
    }
    // The part that holds the statement stops there, the ones before it
    // join, and the link words after the new link find it: only the three
    // areas before it lack one.
    LoadSettings::PartsReport report;
    const std::string text = areasAround("link Third\naka 2:5020/102\n");
    const Seen one = loadText(text, oneThread(kModes[0]));
    expectSame(one, loadText(text, inParts(kModes[0], 8, 1, &report)), "eight parts");
    EXPECT_EQ(report.read, 8u);
    EXPECT_TRUE(report.readOn);
    EXPECT_GE(report.joined, 1u);
    size_t notFound = 0;
    for (size_t at = 0; (at = one.out.find("Link for this area is not found", at)) != std::string::npos; ++at)
        ++notFound;
    EXPECT_EQ(notFound, 3u) << one.out;
}

// With checks, a part that takes an area for the first of its name or base
// while a part before it declared one is read again on the caller's thread,
// so that the finding names the first.
TEST(Parts, AnAreaDeclaredInAnEarlierPartIsFoundThere) {
    std::string text = "address 2:5020/1\n";
    for (int i = 0; i < 400; ++i) text += "echoarea A" + std::to_string(i % 150) + " base" + std::to_string(i) + "\n";
    for (int i = 0; i < 50; ++i) text += "echoarea B" + std::to_string(i) + " base" + std::to_string(i) + "\n";
    LoadSettings::PartsReport report;
    const Seen one = loadText(text, oneThread(kModes[0]));
    expectSame(one, loadText(text, inParts(kModes[0], 4, 1, &report)), "names and bases declared twice");
    EXPECT_EQ(report.read, 4u);
    EXPECT_TRUE(report.readOn);
    EXPECT_NE(one.diagnostics.find("config:152:"), std::string::npos) << "A0 again";
    // Without checks nothing of that is looked at, and every part joins.
    const Seen program = loadText(text, oneThread(kModes[1]));
    expectSame(program, loadText(text, inParts(kModes[1], 4, 1, &report)), "as a program");
    EXPECT_EQ(report.joined, 4u);
    EXPECT_FALSE(report.readOn);
}

// A load in four parts while the allocation `failAt` from now of the kind
// `Failing` makes fail (on the caller's thread, or on the others) fails;
// `failed` tells whether it came.
template <class Failing>
Seen loadInPartsFailing(const std::string& text, const Mode& mode, long failAt, bool& failed) {
    CapturedStreams streams;
    LoadResult result;
    {
        Failing failing(failAt);
        result = loadConfigTextWith(text, "config", streams.out, streams.err, inParts(mode, 4, 64, nullptr));
        failed = failing.failed();
    }
    return seen(result, streams);
}

// A part of a load that keeps no diagnostics holds them to the join; one
// that would hold too many (here a line of a hundred thousand bad options)
// is read again on the caller's thread, which prints each at once. The
// parts before it join.
TEST(Parts, APartHoldingTooManyMessagesIsReadOnTheCallersThread) {
    std::string areas;
    for (int i = 0; i < 12000; ++i) areas += "echoarea A" + std::to_string(i) + " a" + std::to_string(i) + "\n";
    std::string options;
    for (int i = 0; i < 100000; ++i) options += " -";
    const std::string text = "address 2:5020/1\n" + areas + "echoarea FOO foo" + options + "\n" + areas;
    LoadSettings::PartsReport report;
    const Seen one = loadText(text, oneThread(kModes[1]));
    expectSame(one, loadText(text, inParts(kModes[1], 4, 1, &report)), "a line of many messages");
    EXPECT_EQ(report.read, 4u);
    EXPECT_GE(report.joined, 1u);
    EXPECT_LT(report.joined, report.read);
    EXPECT_TRUE(report.readOn);
}

// Memory that runs out on the caller's thread, in the lines before the
// parts, in the first part, in starting a thread or in the join, ends the
// load as out of memory or not at all: whatever the load gives then is
// what it gives with memory enough.
TEST(Parts, RunningOutOfMemoryEndsTheLoadOrNothing) {
    const std::string text = areasAround("") + "echoarea BAD bad 9:9/9 -zz\n";
    for (const Mode& mode : kModes) {
        const Seen whole = loadText(text, oneThread(mode));
        for (long failAt = 0;; ++failAt) {
            bool failed;
            const Seen parts = loadInPartsFailing<FailingAllocation>(text, mode, failAt, failed);
            if (!failed) {
                expectSame(whole, parts, "no allocation failed");
                break;
            }
            if (parts.result.find("out of memory") != std::string::npos) {
                EXPECT_EQ(parts.record, "") << failAt;
                EXPECT_NE(parts.err.find("Out of memory!"), std::string::npos) << failAt;
            } else {
                expectSame(whole, parts, std::string(mode.name) + ", allocation " + std::to_string(failAt) + " failed");
            }
            if (HasFailure()) return;
        }
    }
}

// Memory that runs out on a worker's thread, at whichever of its allocations,
// costs the load nothing: its part and the ones after it are read again on
// the caller's thread, once the others have given back their memory.
TEST(Parts, RunningOutOfMemoryOnAWorkerChangesNothing) {
    const std::string text = areasAround("") + "echoarea BAD bad 9:9/9 -zz\n";
    for (const Mode& mode : kModes) {
        const Seen whole = loadText(text, oneThread(mode));
        for (long failAt = 0;; ++failAt) {
            bool failed;
            const Seen parts = loadInPartsFailing<FailingAllocationElsewhere>(text, mode, failAt, failed);
            expectSame(whole, parts,
                       std::string(mode.name) + ", a worker's allocation " + std::to_string(failAt) + " failed");
            if (!failed || HasFailure()) break;
        }
    }
}

// The thread count: a caller's, else a valid OSTREL_THREADS, else the
// machine's (at most 4); parts are read only from enough bytes on.
TEST(Parts, ThreadsAndSizes) {
    std::string text = "address 2:5020/1\nlink Up\naka 2:5020/100\n";
    while (text.size() < (uint64_t{1} << 20) + 4096) text += "echoarea SOME.AREA.NAME c:\\m\\some 2:5020/100 -p 5\n";
    LoadSettings settings;
    LoadSettings::PartsReport report;
    settings.report = &report;
    settings.threads = 3;
    const Seen parts = loadText(text, settings);
    EXPECT_EQ(report.read, 3u);
    settings.threads = 1;
    expectSame(loadText(text, settings), parts, "a megabyte of areas");

    settings.threads = 4;
    report = {};
    loadText(text.substr(0, 1 << 19), settings);   // half a megabyte: one thread
    EXPECT_EQ(report.read, 0u);

    // The environment, when the caller leaves it to the load.
    settings.threads = 0;
    const char* const before = std::getenv("OSTREL_THREADS");
    const std::string kept = before ? before : "";
    struct Case {
        const char* value;
        uint32_t parts;   // 0: the machine's
    } cases[] = {{"2", 2}, {"1", 0}, {"64", 4}, {"0", 0}, {"65", 0}, {"-2", 0}, {" 2", 0}, {"2x", 0}, {"", 0},
                 {"99999999999999999999", 0}};
    const unsigned machine = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (const Case& c : cases) {
        setenv("OSTREL_THREADS", c.value, 1);
        report = {};
        loadText(text, settings);
        const uint32_t wanted = c.parts != 0 ? c.parts : std::string_view(c.value) == "1" ? 0 : machine;
        // 64 threads, but a megabyte makes four parts of 256 KiB.
        EXPECT_EQ(report.read, wanted > 1 ? wanted : 0u) << "OSTREL_THREADS=\"" << c.value << "\"";
    }
    if (before) setenv("OSTREL_THREADS", kept.c_str(), 1);
    else unsetenv("OSTREL_THREADS");
}

}  // namespace

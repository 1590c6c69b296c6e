// SPDX-License-Identifier: MIT
// The main file and its includes read against what the system and other
// programs do meanwhile: reads that fail or come short, a file written while
// it is read, and lines far longer than a part of the load. Each load ends
// as a load of one consistent file would, or fails and says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "context.h"
#include "json.h"
#include "platform.h"
#include "support/load.h"

namespace {

using namespace ostrel;
using testing_support::CapturedStreams;
using testing_support::TempDir;
namespace fs = std::filesystem;

// While one lives, every read of a file by a load goes through it: counted,
// and made short, failed or preceded by a change of the file as its fields
// say. The reads of the parts come from several threads at once.
class Reads {
public:
    long changeBefore = -1;       // the read (counted from 0) before which `change` runs
    std::function<void()> change;
    long failFrom = -1;           // this read and every later one fail (EIO)
    bool failOnWorkers = false;   // every read on a thread other than the caller's fails
    size_t most = SIZE_MAX;       // the most bytes one read gives

    Reads() : saved_(platform::fileReads()), caller_(std::this_thread::get_id()) {
        active_ = this;
        platform::fileReads() = {&readAt, &readOn};
    }
    ~Reads() {
        platform::fileReads() = saved_;
        active_ = nullptr;
    }
    Reads(const Reads&) = delete;
    Reads& operator=(const Reads&) = delete;
    uint64_t bytes() const { return bytes_; }

private:
    static std::optional<size_t> readAt(FILE* file, uint64_t offset, char* buffer, size_t size) {
        return active_->read(file, &offset, buffer, size);
    }
    static std::optional<size_t> readOn(FILE* file, char* buffer, size_t size) {
        return active_->read(file, nullptr, buffer, size);
    }
    std::optional<size_t> read(FILE* file, const uint64_t* offset, char* buffer, size_t size) {
        const long call = calls_++;
        if (call == changeBefore) change();
        if ((failFrom >= 0 && call >= failFrom) || (failOnWorkers && std::this_thread::get_id() != caller_)) {
            errno = EIO;
            return std::nullopt;
        }
        size = std::min(size, most);
        const std::optional<size_t> n =
            offset ? saved_.readAt(file, *offset, buffer, size) : saved_.readOn(file, buffer, size);
        if (n) bytes_ += *n;
        return n;
    }

    static inline Reads* active_ = nullptr;
    const platform::FileReads saved_;
    const std::thread::id caller_;
    std::atomic<long> calls_{0};
    std::atomic<uint64_t> bytes_{0};
};

struct Outcome {
    bool wasError = false;
    std::string out;
    std::string record;   // as JSON, passwords and all
};

// A load as ostrel-check makes it, on one thread or in parts of a few KiB
// from the first area statement on.
Outcome load(const std::string& path, unsigned threads, uint64_t partBytes = 4096) {
    LoadSettings settings;
    settings.threads = threads;
    settings.partsFrom = 0;
    settings.partBytes = partBytes;
    CapturedStreams streams;
    const LoadResult result = loadConfigFileWith(path, streams.out, streams.err, settings);
    streams.finish();
    Outcome outcome{result.wasError, streams.outText + streams.errText, ""};
    if (result.config) writeJson(*result.config, true, outcome.record);
    return outcome;
}

// `count` area statements of some 40 bytes each, naming the link of areas().
std::string areaLines(int count, int first = 0) {
    std::string text;
    for (int i = first; i < first + count; ++i)
        text += "echoarea AREA" + std::to_string(i) + " base" + std::to_string(i) + " 2:5020/100\n";
    return text;
}
// A link and `count` area statements naming it.
std::string areas(int count) { return "address 2:5020/1\nlink Up\naka 2:5020/100\n" + areaLines(count); }

// Written an hour ago: a change now shows in the time of its last change,
// whatever the clock's granularity.
std::string writeOld(const TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.write(name, text);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    return path;
}

std::string reasonOf(int error) { return std::string(": ") + std::strerror(error) + "!\n"; }
const std::string changedWhileRead = ": it changed while it was read!\n";

// What another program does to a file while a load reads it. In place, the
// load cannot tell which version each line it read came from: it fails, and
// a run done again reads one of them. A new file renamed over the old one
// leaves the load reading the old one, which it opened.
TEST(Reads, AFileWrittenWhileItIsReadFailsTheLoad) {
    const std::string text = areas(8000);   // some 320 KiB: several reads, several parts
    std::string other = text;
    std::replace(other.begin(), other.end(), 'A', 'Z');   // as long, in other words
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> change;
        bool fails = true;
    } cases[] = {
        {"cut short", [&](const std::string& path) { fs::resize_file(path, text.size() / 2); }},
        {"emptied", [&](const std::string& path) { fs::resize_file(path, 0); }},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "echoarea LATE late\n"; }},
        {"rewritten in place, as long as before",
         [&](const std::string& path) { std::ofstream(path, std::ios::in | std::ios::out) << other; }},
        {"emptied and written again", [&](const std::string& path) { std::ofstream(path) << other; }},
        {"replaced by a new file renamed over it",
         [&](const std::string& path) {
             std::ofstream(path + ".new") << other;
             fs::rename(path + ".new", path);
         },
         false},
    };
    for (const Case& c : cases)
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
            TempDir dir;
            const std::string path = writeOld(dir, "config", text);
            const Outcome before = load(path, threads);
            ASSERT_FALSE(before.wasError) << before.out;
            Outcome changed;
            {
                Reads reads;
                reads.changeBefore = 1;   // after the first block: for parts, before their first read
                reads.change = [&] { c.change(path); };
                changed = load(path, threads);
            }
            if (!c.fails) {
                EXPECT_FALSE(changed.wasError) << changed.out;
                EXPECT_EQ(changed.record, before.record);
                continue;
            }
            EXPECT_TRUE(changed.wasError);
            EXPECT_NE(changed.out.find(": Could not read " + path + changedWhileRead), std::string::npos)
                << changed.out;
        }
}

// An included file cut short while it is read, as a log rotation that copies
// and truncates leaves it: the include fails and says why.
TEST(Reads, AnIncludedFileCutShortWhileItIsReadFailsTheLoad) {
    TempDir dir;
    const std::string included = writeOld(dir, "areas.cfg", areas(8000));
    const std::string path = writeOld(dir, "config", "include " + included + "\n");
    Reads reads;
    reads.changeBefore = 2;   // the main file's first read, the include's first, then this
    reads.change = [&] { fs::resize_file(included, 1000); };
    const Outcome outcome = load(path, 4);
    EXPECT_TRUE(outcome.wasError);
    EXPECT_NE(outcome.out.find(": Could not read " + included + changedWhileRead), std::string::npos) << outcome.out;
}

// A read that fails ends the file's lines: the load fails with the reason,
// and the line that the read cut short is not read as a statement, be it
// on one thread or in a part (which is then read again on the caller's
// thread, and fails there too). Reads that come short are no failure.
TEST(Reads, AReadThatFailsEndsTheLinesWhereItFailed) {
    const std::string longPath(300000, 'x');
    const std::string text = areas(3000) + "echoarea LONG " + longPath + " 2:5020/100\n" + areaLines(100, 3000);
    TempDir dir;
    const std::string path = dir.write("config", text);
    for (const unsigned threads : {1u, 4u}) {
        const Outcome whole = load(path, threads);
        ASSERT_FALSE(whole.wasError) << whole.out;
        for (const long failFrom : {0, 1, 2, 3, 5, 8}) {
            SCOPED_TRACE("reads from " + std::to_string(failFrom) + " on fail, " + std::to_string(threads) +
                         " threads");
            Outcome failed;
            {
                Reads reads;
                reads.failFrom = failFrom;
                failed = load(path, threads);
            }
            if (!failed.wasError) {
                // Every read was made before the failing one would have come.
                EXPECT_EQ(failed.record, whole.record);
                continue;
            }
            EXPECT_NE(failed.out.find(": Could not read " + path + reasonOf(EIO)), std::string::npos) << failed.out;
            if (failed.record.find("\"LONG\"") != std::string::npos) {
                EXPECT_NE(failed.record.find(longPath), std::string::npos) << "the long line was read in part";
            }
        }
        for (const size_t most : {size_t{1000}, size_t{7}}) {
            SCOPED_TRACE("reads of " + std::to_string(most) + " bytes at most, " + std::to_string(threads) +
                         " threads");
            Reads reads;
            reads.most = most;
            const Outcome shortReads = load(path, threads);
            EXPECT_FALSE(shortReads.wasError) << shortReads.out;
            EXPECT_EQ(shortReads.record, whole.record);
        }
    }
}

// A part whose reads fail (a file system that fails on one thread and not
// on another) is read again on the caller's thread, with the parts after it.
TEST(Reads, APartThatCannotBeReadIsReadOnTheCallersThread) {
    TempDir dir;
    const std::string path = dir.write("config", areas(8000));
    const Outcome whole = load(path, 1);
    Reads reads;
    reads.failOnWorkers = true;
    const Outcome parts = load(path, 4);
    EXPECT_FALSE(parts.wasError) << parts.out;
    EXPECT_EQ(parts.out, whole.out);
    EXPECT_EQ(parts.record, whole.record);
}

// Loaded as a file on one thread and in eight parts of `partBytes`: the
// same, and the parts read the file at most `times` over (and the blocks
// they begin).
void expectInPartsAsOnOneThread(const std::string& text, uint64_t partBytes, size_t times) {
    TempDir dir;
    const std::string path = dir.write("config", text);
    const Outcome one = load(path, 1);
    Reads reads;
    const Outcome parts = load(path, 8, partBytes);
    EXPECT_EQ(parts.wasError, one.wasError);
    EXPECT_EQ(parts.out, one.out);
    EXPECT_EQ(parts.record, one.record);
    EXPECT_LE(reads.bytes(), times * text.size() + (512 << 10));
}

// A line that spans many parts is read whole by the part it starts in, and
// passed over by the others up to their own ends, without being kept: a
// load in parts reads the file three times at most (the first area
// statement, a huge line here, is read on the caller's thread to find it and
// again by the first part), not once for each part a line crosses, and
// gives what one thread gives.
TEST(Reads, LinesFarLongerThanAPartAreNotReadByEveryPart) {
    const std::string huge(2 << 20, 'x');
    std::string crOnly, nulBytes;
    for (int i = 0; crOnly.size() < huge.size(); ++i) crOnly += "echoarea A" + std::to_string(i) + " a\r";
    for (size_t i = 0; nulBytes.size() < huge.size(); ++i)
        nulBytes += "echoarea N" + std::to_string(i) + " n" + std::string(1, '\0') + std::string(i % 5000, 'y') + "\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a line of megabytes among short ones",
         areas(50) + "echoarea LONG " + huge + " 2:5020/100\n" + areaLines(50, 50)},
        {"no line feed at all", "echoarea ONLY " + huge},
        {"line ends of carriage returns alone", crOnly},
        {"NUL bytes in every line, also at the ends of parts", nulBytes},
        {"a byte-order mark, then a long line", "\xEF\xBB\xBF" "echoarea BOM " + huge + "\nechoarea NEXT next\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectInPartsAsOnOneThread(c.text, 64 << 10, 3);
    }
}

// Parts that stop (a statement that an area after it depends on) or meet
// an area of an earlier part leave the rest to the caller's thread, which
// reads it once: however often that happens, the file is read twice at
// most.
TEST(Reads, PartsThatStopAreReadOnOnce) {
    std::string alternating = areas(0), repeated = areas(0);
    for (int i = 0; i < 5000; ++i) alternating += areaLines(1, i) + "export off\n";
    for (int i = 0; i < 10000; ++i)
        repeated += "echoarea AREA" + std::to_string(i % 700) + " base" + std::to_string(i) + " 2:5020/100\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a link at the end", areas(10000) + "link Late\naka 2:5020/200\n"},
        {"a link setting after every area", alternating},
        {"names declared again in every part", repeated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectInPartsAsOnOneThread(c.text, 16 << 10, 2);
    }
}

}  // namespace

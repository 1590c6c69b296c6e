// SPDX-License-Identifier: MIT
// Test helpers: load a configuration from text and capture what it printed;
// make scratch directories and files.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>
#include <string>
#include <string_view>

#include "ostrel/config.h"

// How a failed assertion shows a text of the record.
namespace ostrel {
inline void PrintTo(const Text& text, std::ostream* os) {
    if (text) *os << '"' << text.view() << '"';
    else *os << "(absent)";
}
struct LoadSettings;   // the library's own, in context.h
}  // namespace ostrel

namespace testing_support {

// The texts of a list of the record, to compare with a list of strings.
inline std::vector<std::string> texts(const ostrel::List<ostrel::Text>& list) {
    std::vector<std::string> strings;
    for (const ostrel::Text& text : list) strings.emplace_back(text.view());
    return strings;
}

struct Loaded {
    ostrel::LoadResult result;
    std::string out;   // standard output of the load
    std::string err;   // standard error of the load
    ostrel::Config& config() const { return *result.config; }
};

// Two memory streams that collect what a function prints; finish() closes
// them and fills outText and errText.
struct CapturedStreams {
    CapturedStreams();
    ~CapturedStreams();
    CapturedStreams(const CapturedStreams&) = delete;
    CapturedStreams& operator=(const CapturedStreams&) = delete;
    void finish();
    FILE* out = nullptr;
    FILE* err = nullptr;
    std::string outText, errText;

private:
    char* outBuffer_ = nullptr;
    size_t outSize_ = 0;
    char* errBuffer_ = nullptr;
    size_t errSize_ = 0;
};

// Loads `text` as the main configuration file named `fileName` (included
// files are read from disk relative to the current directory).
Loaded loadText(std::string_view text, const std::string& fileName = "config");
// The library reads the usual address forms in one pass and everything else
// the general way; both must agree, so tables of statements run through each.
enum class Paths { Fast, General };
constexpr Paths kBothPaths[] = {Paths::Fast, Paths::General};
const char* nameOf(Paths paths);
Loaded loadTextThrough(Paths paths, std::string_view text);
// Loads a text with the given options.
Loaded loadTextWith(std::string_view text, const ostrel::LoadSettings& options, const std::string& fileName = "config");
// Loads a file from disk.
Loaded loadFile(const std::string& fileName);

// A fresh directory under the system's temporary directory, removed with the
// object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Writes a file below the directory, creating parents; returns its path.
    std::string write(const std::string& relative, std::string_view content) const;

private:
    std::filesystem::path path_;
};

std::string readFile(const std::string& path);

// Runs a shell command line; returns its exit status and standard output
// (standard error is kept apart when `err` is given).
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
RunResult run(const std::string& commandLine);

// The names in a directory, sorted.
std::vector<std::string> directoryEntries(const std::filesystem::path& dir);

// Runs `action` and tells how many times the file at `path` (the link
// itself, when it is one) was opened meanwhile, as the system's file events
// tell; -1 when there is no such file or its events cannot be watched here.
int opensDuring(const std::string& path, const std::function<void()>& action);

// Whether the tests run under the address sanitizer, which needs more
// address space than a memory limit leaves them.
bool underAddressSanitizer();

// The head of the Python scripts that read a program's JSON: imports json
// and sys, and defines pairs, an object_pairs_hook that refuses a key
// repeated in an object.
extern const char* const jsonPython;
// Quotes a text for the shell.
std::string shellQuote(const std::string& text);

// Tests run as root run some programs as the unprivileged user 65534, who
// may not reach the build tree (a checkout inside a 0700 directory, as most
// home directories are). This copies the program into `dir`, opens `dir` to
// that user, and returns the copy's path; or nothing, with the reason in
// `whyNot`, when that user still cannot run it there.
std::optional<std::string> programForAnotherUser(const TempDir& dir, const std::string& programPath,
                                                 std::string& whyNot);
// The command prefix that runs a command as user 65534 when the tests run as
// root, or nothing when they already run as an ordinary user.
std::string asAnotherUser();
// In a child process of tests run as root: becomes user and group 65534
// without supplementary groups, so that permission bits hold again; false
// when that fails. Does nothing when the tests already run as an ordinary user.
bool becomeAnotherUser();

// The fixture json-all-keywords, every keyword once, copied into `dir` with
// the directories and files that its statements require to exist; it names
// them relative to itself, so it loads from inside `dir`.
void copyAllKeywordsFixture(const TempDir& dir);

}  // namespace testing_support

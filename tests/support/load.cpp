// SPDX-License-Identifier: MIT
#include "load.h"

#include "context.h"

#include <grp.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

// Gives tests what they need around the library: loads with captured output, scratch directories,
// shell commands and a second user. The loaders share one path: CapturedStreams supplies two
// memory streams, the library writes to them, and finish() turns them into strings that move into
// the Loaded result. run() goes through the shell, so callers quote paths with shellQuote;
// programForAnotherUser uses both to probe the copy it makes inside a TempDir.
CapturedStreams::CapturedStreams()
    : out(open_memstream(&outBuffer_, &outSize_)), err(open_memstream(&errBuffer_, &errSize_)) {}

// The buffers belong to the caller of open_memstream and may be freed only once the streams are
// closed, so finish() comes first; it does nothing if it has already run.
CapturedStreams::~CapturedStreams() {
    finish();
    std::free(outBuffer_);
    std::free(errBuffer_);
}

void CapturedStreams::finish() {
    if (!out) return;
    // The buffer pointers and sizes are dependable only after a flush or close, so both streams
    // are closed before the texts are copied. Copying by size keeps NUL bytes.
    std::fclose(out);
    std::fclose(err);
    out = err = nullptr;
    outText.assign(outBuffer_, outSize_);
    errText.assign(errBuffer_, errSize_);
}

Loaded loadText(std::string_view text, const std::string& fileName) {
    CapturedStreams streams;
    Loaded loaded;
    loaded.result = ostrel::loadConfigText(text, fileName, streams.out, streams.err);
    // The two texts are filled here, so the moves must come after it.
    streams.finish();
    loaded.out = std::move(streams.outText);
    loaded.err = std::move(streams.errText);
    return loaded;
}

const char* nameOf(Paths paths) { return paths == Paths::Fast ? "one-pass readers" : "general readings"; }

// Changes fastPaths alone and leaves the other settings at their defaults, so that two loads of
// one text differ only in the readers used.
Loaded loadTextThrough(Paths paths, std::string_view text) {
    ostrel::LoadSettings options;
    options.fastPaths = paths == Paths::Fast;
    return loadTextWith(text, options);
}

Loaded loadTextWith(std::string_view text, const ostrel::LoadSettings& options, const std::string& fileName) {
    CapturedStreams streams;
    Loaded loaded;
    loaded.result = ostrel::loadConfigTextWith(text, fileName, streams.out, streams.err, options);
    streams.finish();
    loaded.out = std::move(streams.outText);
    loaded.err = std::move(streams.errText);
    return loaded;
}

// Hands over only the name, where loadText hands over the content too.
Loaded loadFile(const std::string& fileName) {
    CapturedStreams streams;
    Loaded loaded;
    loaded.result = ostrel::loadConfigFile(fileName, streams.out, streams.err);
    streams.finish();
    loaded.out = std::move(streams.outText);
    loaded.err = std::move(streams.errText);
    return loaded;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so afterwards pattern holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// Uses the error-code forms throughout, because an exception must not leave a destructor.
TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only directories behind; make them writable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // The walk above visits what is inside the directory but not the directory itself, whose
    // entries can't be removed without write permission on it.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

// Makes missing parent directories, replaces a file already there, and writes the bytes unchanged.
// The stream closes on return, so the caller can read the file at once.
std::string TempDir::write(const std::string& relative, std::string_view content) const {
    std::filesystem::path p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
    return p.string();
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// pairs has the form that json's object_pairs_hook takes. Without such a hook Python keeps the
// last of several equal keys and says nothing.
const char* const jsonPython = R"PY(
import json, sys
def pairs(items):
    keys = [key for key, _ in items]
    if len(keys) != len(set(keys)):
        raise ValueError('repeated key')
    return dict(items)
)PY";

// Inside single quotes the shell takes everything literally except the quote itself, which closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text still
// gives a word, ''.
std::string shellQuote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

// Standard output comes through the pipe and standard error through a file, which keeps them apart
// and lets one be read to its end before the other.
RunResult run(const std::string& commandLine) {
    char errName[] = "/tmp/ostrel-test-err-XXXXXX";
    int errFd = mkstemp(errName);
    if (errFd < 0) throw std::runtime_error("mkstemp failed");
    close(errFd);
    RunResult result;
    // The braces make the redirections cover a whole list of commands, and /dev/null gives a
    // program that reads its input an immediate end.
    std::string full = "{ " + commandLine + " ; } 2>" + errName + " </dev/null";
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed");
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    int status = pclose(pipe);
    // If a signal ended the shell, the code follows the shells' own custom: signal 9 gives 128 + 9
    // = 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.err = readFile(errName);
    unlink(errName);
    return result;
}

// Sorted because the iterator promises no order; subdirectories are named but not entered.
std::vector<std::string> directoryEntries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Returns -1 when no watch could be set, which differs from 0, no open seen. The action runs
// either way.
int opensDuring(const std::string& path, const std::function<void()>& action) {
    // Non-blocking, so the read loop below ends when the queue is empty instead of waiting for
    // another event.
    const int events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const bool watched = events >= 0 && ::inotify_add_watch(events, path.c_str(), IN_OPEN | IN_DONT_FOLLOW) >= 0;
    action();
    if (!watched) {
        if (events >= 0) ::close(events);
        return -1;
    }
    // The system queues an open's event before the open returns.
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = ::read(events, buffer, sizeof buffer)) > 0) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            // The watched file itself, not an entry of a watched directory.
            if ((event->mask & IN_OPEN) && event->len == 0) ++opens;
            // Events vary in length: len counts the bytes of the name that follow the fixed part.
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(events);
    return opens;
}

// GCC defines the macro, while Clang answers through __has_feature. That test is nested because a
// preprocessor without __has_feature could not parse it in the same condition.
bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// A prefix for a command line, hence the blank at its end. It is empty unless run by root, who
// alone needs to step down for file permissions to count.
std::string asAnotherUser() {
    return ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups -- " : "";
}

// The order matters: once setuid has given up root, the groups could no longer be changed. For
// root there is no way back, so the calling process stays that user.
bool becomeAnotherUser() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

// Copies the program into dir and opens the way to it. On failure it returns nothing and puts the
// reason in whyNot, which success leaves untouched.
std::optional<std::string> programForAnotherUser(const TempDir& dir, const std::string& programPath,
                                                 std::string& whyNot) {
    namespace fs = std::filesystem;
    const fs::path bin = dir.path() / ".bin";
    std::error_code ec;
    fs::create_directory(bin, ec);
    const fs::path copy = bin / fs::path(programPath).filename();
    // Skipped after a failed create_directory, so ec keeps the first error. An existing directory
    // or copy is no error, so a second call for the same dir works.
    if (!ec) fs::copy_file(programPath, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        whyNot = "cannot copy " + programPath + ": " + ec.message();
        return std::nullopt;
    }
    const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec;
    // Each directory on the path needs the execute bit before another user can pass through it.
    // Adding leaves the bits already set.
    fs::permissions(dir.path(), open, fs::perm_options::add);
    fs::permissions(bin, open, fs::perm_options::add);
    fs::permissions(copy, open, fs::perm_options::add);
    // The temporary directory itself may lie where that user cannot go.
    RunResult probe = run(asAnotherUser() + "test -x " + shellQuote(copy.string()));
    if (probe.exitCode != 0) {
        whyNot = "user 65534 cannot run programs in " + dir.str();
        return std::nullopt;
    }
    return copy.string();
}

// Copies the fixture tree first, then adds the directories and empty files beside it; write()
// would empty a copied file of the same name.
void copyAllKeywordsFixture(const TempDir& dir) {
    namespace fs = std::filesystem;
    fs::copy(FIXTURES_DIR "/json-all-keywords", dir.path(), fs::copy_options::recursive);
    for (const char* name : {"in", "protin", "listin", "localin", "tempin", "out", "ticout", "pub", "log", "dupes",
                             "nodelist", "filebase", "passfiles", "magic", "sema", "badfiles", "tempout"})
        fs::create_directory(dir.path() / name);
    for (const char* name : {"fwdreq.lst", "intab.chs", "outtab.chs", "afix.hlp", "ffix.hlp", "fileareas.log",
                             "filenew.log", "longname.lst", "filearc.lst", "filepass.lst", "filedupe.lst",
                             "msgid.dat"})
        dir.write(name, "");
}

}  // namespace testing_support

// SPDX-License-Identifier: MIT
// The one way every program writes its output file.
//
// The writers stream their text through a TextSink: into the output file
// through a large buffer, or into a string for tests. The text goes to a
// temporary file in the target's directory, every write, the sync and the
// close are checked, and only the complete file is renamed over the target;
// the directory is synced after the rename. So a run either leaves the new
// file in place or the old one byte for byte as it was, and never a
// temporary file behind. The one failure after the rename is a directory
// that cannot be synced: the new file is in place then, but might not
// survive a crash, and the run is a failure so that it is done again.
//
// A device or a named pipe is written in place, as no file may take its
// place; /dev/stdout, /dev/fd/N and their kin are the process's own open
// descriptor, written as it stands and left open. A symbolic link is kept
// and the file it names replaced, or created when it does not exist yet; but
// a link in a sticky directory that anyone may write to (/tmp) is followed
// only when it is the process's own or the directory owner's, as the system
// itself would (else a Create failure, EACCES, and nothing written). An
// existing file keeps its owner where the process may give it, and one the
// process may not write to is not replaced (a Create failure, EACCES).
// SIGTERM, SIGINT and SIGHUP while the temporary file exists remove it
// before they end the process. Every step goes through one descriptor of
// the target's directory, so that a rename of the directory during the
// write moves the whole replacement with it and leaves nothing behind.
//
// A pipe whose reader quits and the file size limit end a process that
// does not ignore SIGPIPE and SIGXFSZ; the programs ignore both (runProgram),
// so that such a write fails and is reported. Other callers should too.
//
// Permission bits: an existing target keeps its own, or only its owner's
// when the caller asks so. A new target gets the mode fopen would give it
// (0666 less the umask), unless the caller names another mode for new files.
// ostrel2json asks both when it writes passwords: 0600 for a new file, and
// no group or other bits for an existing one.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "ostrel/config.h"

namespace ostrel {

// Where a writer's text goes. Appends land in a buffer, which is handed to
// the destination whenever it fills and by flush().
class TextSink {
public:
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    void append(const char* data, size_t size) {
        if (size <= static_cast<size_t>(end_ - next_)) {
            std::memcpy(next_, data, size);
            next_ += size;
        } else {
            appendLong(data, size);
        }
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    void append(size_t count, char c) {
        while (count > 0) {
            if (next_ == end_) drain();
            const size_t piece = std::min(count, static_cast<size_t>(end_ - next_));
            std::memset(next_, c, piece);
            next_ += piece;
            count -= piece;
        }
    }
    void append(char c) {
        if (next_ == end_) drain();
        *next_++ = c;
    }
    // Room for up to `size` bytes written straight into the buffer: the
    // caller writes at the pointer returned and hands the end of what it
    // wrote to commit(). For short pieces of known bound (a number, a key),
    // where appending byte by byte would check the room for each byte and
    // keep the position in memory rather than in a register.
    char* reserve(size_t size) {
        if (size > static_cast<size_t>(end_ - next_)) makeRoom(size);
        return next_;
    }
    void commit(char* end) { next_ = end; }
    TextSink& operator+=(std::string_view text) {
        append(text);
        return *this;
    }
    TextSink& operator+=(char c) {
        append(c);
        return *this;
    }
    // Hands everything appended so far to the destination.
    void flush() { drain(); }
    // Hands a large piece of text to the destination as it is, after what
    // was appended before it: its bytes are not copied into the buffer.
    void appendUnbuffered(std::string_view text) {
        drain();
        if (!text.empty()) take(text.data(), text.size());
    }
    // Whether the destination has refused the text (a write failed): what
    // is appended from then on goes nowhere, so a writer may stop making it.
    bool failed() const { return failed_; }

protected:
    explicit TextSink(size_t capacity);
    virtual ~TextSink();
    // Receives the next piece of the text, in order.
    virtual void take(const char* data, size_t size) = 0;
    void markFailed() { failed_ = true; }

private:
    void drain();
    void appendLong(const char* data, size_t size);
    void makeRoom(size_t size);

    std::unique_ptr<char[]> buffer_;
    char* next_;
    char* end_;
    bool failed_ = false;
};

// Collects the text in a string (for tests and in-memory callers); the text
// is complete in the string once the sink is flushed or destroyed. While an
// exception unwinds it is not destroyed with a flush: the text is incomplete
// then, and a second failure to append (memory running out again) would end
// the process. A caller that must see a failure of the last append flushes.
class StringSink final : public TextSink {
public:
    explicit StringSink(std::string& out) : TextSink(4096), out_(out) {}
    ~StringSink() override {
        if (std::uncaught_exceptions() == unwinding_) flush();
    }

private:
    void take(const char* data, size_t size) override { out_.append(data, size); }
    std::string& out_;
    int unwinding_ = std::uncaught_exceptions();
};

enum class OutputFailure {
    None,
    Create,       // the temporary file could not be created
    Write,        // a write, the sync, the close, the mode or the final rename failed
    NotDurable,   // the new file is in place, but its directory could not be synced
};

struct OutputResult {
    OutputFailure failure = OutputFailure::None;
    int errorNumber = 0;   // errno of the failed step
    bool ok() const { return failure == OutputFailure::None; }
};

// Writes the file's text into the sink it is given.
using OutputProducer = std::function<void(TextSink&)>;

// What an existing target's permission bits become.
enum class ExistingMode {
    Kept,        // all of its own bits
    OwnerOnly,   // its owner's bits only: a file of secrets is nobody else's
};

// Replaces `target` (a native path, as the command line gave it) with the
// text `produce` writes. Prints nothing.
OutputResult writeOutputFile(const std::string& target, const OutputProducer& produce,
                             std::optional<unsigned> newFileMode = std::nullopt,
                             ExistingMode existingMode = ExistingMode::Kept);
// The same into the process's standard output, as it stands (see
// /dev/stdout above).
OutputResult writeStandardOutput(const OutputProducer& produce);
// The same with a text already at hand.
OutputResult writeOutputFile(const std::string& target, std::string_view content,
                             std::optional<unsigned> newFileMode = std::nullopt,
                             ExistingMode existingMode = ExistingMode::Kept);

// What writeOutputFile would replace: the bytes of the plain file that
// `target` stands for, its symbolic links followed. No file of that name
// yet, or a device, a pipe or a descriptor (which a run writes into rather
// than replaces), is no file to replace, and is never read.
struct ReplacedFile {
    bool exists = false;
    std::string content;
    int errorNumber = 0;   // it could not be read: errno
};
ReplacedFile readReplacedFile(const std::string& target);

struct OutputOptions {
    std::optional<unsigned> newFileMode;   // see writeOutputFile
    ExistingMode existingMode = ExistingMode::Kept;
    // The content starts with a copy of a defaults file: a temporary file that
    // cannot be created is then also reported as the copy's failure.
    bool fromDefaults = false;
    // The output goes to standard output whatever the target's name (which
    // the messages show): ostrel2json's "-".
    bool standardOutput = false;
};

// writeOutputFile for a program's last step. On failure prints "Could not
// write <target>" on `out` (and, see OutputOptions, the copy's report on
// `err`). Returns the exit code: 0 on success, 1 on failure.
int writeProgramOutput(const std::string& target, const OutputProducer& produce, const OutputOptions& options = {},
                       FILE* out = stdout, FILE* err = stderr);
int writeProgramOutput(const std::string& target, std::string_view content, const OutputOptions& options = {},
                       FILE* out = stdout, FILE* err = stderr);

// The last step of a program whose output may begin with a file of defaults
// (defaults.h): the defaults are read whole first, and when they cannot be,
// nothing is written; then the output is the defaults followed by what
// `generate` writes. Returns the exit code.
int writeOutputWithDefaults(const std::string& target, const std::optional<std::string>& defaultsName,
                            const OutputProducer& generate, const OutputOptions& options = {},
                            FILE* out = stdout, FILE* err = stderr);

// Text pieces the writers share.
// The most bytes an integer takes in decimal, sign included.
inline constexpr size_t kMaxNumberSize = 20;
// Any integer in decimal at `at`, which has room for kMaxNumberSize bytes;
// returns the end. Widened first, so that an 8-bit one prints as a number
// and not as a character.
template <class Integer>
char* writeNumber(char* at, Integer number) {
    static_assert(std::is_integral_v<Integer>);
    using Wide = std::conditional_t<std::is_signed_v<Integer>, long long, unsigned long long>;
    const Wide wide = static_cast<Wide>(number);
    // Most numbers of a record are flags and small counts (a negative one
    // is a large unsigned one here).
    if (static_cast<unsigned long long>(wide) < 10) {
        *at = static_cast<char>('0' + wide);
        return at + 1;
    }
    return std::to_chars(at, at + kMaxNumberSize, wide).ptr;
}
template <class Integer>
void appendNumber(TextSink& out, Integer number) {
    out.commit(writeNumber(out.reserve(kMaxNumberSize), number));
}
// "zone:net/node.point", the point always written; an area that has no own
// address (declared before any "address") gets 0:0/0.0.
void appendAddress(TextSink& out, const Address* address);

}  // namespace ostrel

// SPDX-License-Identifier: MIT
// The only code that talks to the operating system. Functions taking a
// `configPath` accept paths as the configuration writes them: backslashes
// are directory separators there and are mapped before the system sees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::platform {

// The functions below that take a name fail (ENOENT) for a name with a NUL
// byte inside: the system would read it only up to the NUL, which names
// another file.

// Opens a plain file for reading; a directory (EISDIR), a pipe, a socket or a
// device (EINVAL) is refused without being opened, as the configuration's
// home system refuses a directory. What opens is the very file that was
// looked at, also when the name is swapped meanwhile; where the system
// cannot promise that, a name that stands for another file once opened than
// when it was looked at is refused (EAGAIN). A link, or a link to a
// directory on the way, that lies in a sticky directory anyone may write to
// and belongs neither to the effective user nor to the directory's owner is
// not followed (EACCES). Binary and text mode are the same here.
FILE* openRead(const std::string& configPath);

// The size of an opened plain file, or nothing when the system cannot tell.
std::optional<uint64_t> fileSize(FILE* file);
// What shows that an opened file was written to: its size and the time of
// its last change. Nothing when the system cannot tell.
struct FileStamp {
    uint64_t size = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> fileStamp(FILE* file);
// Reads up to `size` bytes at `offset` of an opened file into `buffer`
// without moving the file's position, so that threads can each read their
// own part of one file: the number read (0 at the end of the file, and it
// may be less than `size` before it), or nothing when reading failed
// (lastErrorNumber tells why). Goes through fileReads().
std::optional<size_t> readAt(FILE* file, uint64_t offset, char* buffer, size_t size);
// The same at the file's position, which it moves on.
std::optional<size_t> readOn(FILE* file, char* buffer, size_t size);

// The system's reads of a file, replaceable by tests: a read that fails or
// comes short, a file that another program changes while it is read.
struct FileReads {
    std::optional<size_t> (*readAt)(FILE* file, uint64_t offset, char* buffer, size_t size);
    std::optional<size_t> (*readOn)(FILE* file, char* buffer, size_t size);
};
FileReads& fileReads();

// Closes an opened file also when an exception passes by.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;
bool removeFile(const std::string& configPath);
// Renames without ever replacing an existing target.
bool renameNoReplace(const std::string& fromConfigPath, const std::string& toConfigPath);

// The two ends of a file copy. The source opens for reading whatever it is
// but a directory (a device, a pipe), without waiting for a writer: a pipe
// that no one writes to reads as empty. A directory is refused unopened, and
// another user's link as openRead refuses it.
FILE* openCopySource(const std::string& configPath);
bool isPlainFile(FILE* file);
// The target opens for writing without waiting for a reader, so a pipe that
// no one reads fails at once (ENXIO). A plain file is created or emptied; a
// device, a pipe or a socket is written as it is. Refused (EINVAL) when it is
// the source's own file, which emptying would destroy.
struct CopyTarget {
    FileHandle file;
    std::string nativeName;
    // The plain file this open created or emptied, by identity; false for
    // a device, a pipe or a socket.
    bool plainFile = false;
    uint64_t device = 0;
    uint64_t inode = 0;
};
std::optional<CopyTarget> openCopyTarget(const std::string& configPath, FILE* source);
// Deletes the plain file of a failed copy while its name, or the symbolic
// link it is, still stands for that very file. Never deletes a device, a
// pipe or a link.
void discardCopyTarget(const CopyTarget& target);

// While one lives, a write to a pipe no one reads or past the file size limit
// fails with an error (EPIPE, EFBIG) instead of raising the signal that ends
// the process; the signal such a write raised on this thread is taken back.
class WriteSignalGuard {
public:
    WriteSignalGuard();
    ~WriteSignalGuard();
    WriteSignalGuard(const WriteSignalGuard&) = delete;
    WriteSignalGuard& operator=(const WriteSignalGuard&) = delete;

private:
    bool heldPipe_ = false;       // blocked here, not by the caller
    bool heldFileSize_ = false;
};

// Whether the name is a directory this process may list; takes no file handle.
bool canListDirectory(const std::string& configPath);

struct PathInfo {
    bool exists = false;
    bool isDirectory = false;
    uint64_t size = 0;
};
PathInfo pathInfo(const std::string& configPath);

// Directory search: the first entry matching the name pattern ("*", "?")
// that is not a directory, with its size.
std::optional<uint64_t> findFirstFile(const std::string& configPattern);

std::optional<std::string> getEnv(const char* name);

// A configuration's path as the system names it, and the directory a
// relative one is taken in, for the messages that say where a file was
// looked for; nothing when the system cannot say.
std::string nativePath(const std::string& configPath);
bool isRelativePath(const std::string& configPath);
std::optional<std::string> currentDirectory();

// Memory for the record's arena, from the C library and not zeroed, aligned
// to a page. Null when there is none.
void* allocatePages(std::size_t size);
void releasePages(void* memory, std::size_t size);

// Clock, sleep and the exit-handler registration, replaceable by tests.
struct Clock {
    std::time_t (*now)();
    void (*sleepSeconds)(unsigned seconds);
    int (*registerAtExit)(void (*handler)());   // 0 on success, like atexit
};
Clock& clock();

int lastErrorNumber();
// The last failure was the limit of open files of the process or the system.
bool lastErrorWasOpenFileLimit();

}  // namespace ostrel::platform

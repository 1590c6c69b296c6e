// SPDX-License-Identifier: MIT
// The system calls of the programs' output files and of the files of
// defaults they may begin with, and only those: the library's own platform
// layer knows nothing of them. Names are native, as the command line gave
// them, but for a file to read (openPlainFile). Functions that can fail
// return false (or -1, or nullptr) and leave the reason in errno.
//
// The steps of replacing a file (createTemp, setOwnerAndMode, writeAll,
// syncFile, closeTemp, commitTemp, syncDirectory) are where a test build
// can make a chosen call fail or wait; see output_posix.cpp.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace ostrel::outputplatform {

// What an output name finally stands for once its symbolic links are
// followed: a link stays a link, and what it names is written, also when
// that does not exist yet. A loop of links is an error (ELOOP).
struct Destination {
    enum class Kind {
        File,         // a plain file, or no file yet: replaced through a temporary file
        Special,      // a device, a pipe or a socket: written in place
        Descriptor,   // /dev/stdout and its kin: the process's open descriptor
    };
    Kind kind = Kind::File;
    std::string path;     // File and Special: the name at the end of the links
    int descriptor = -1;  // Descriptor
    int error = 0;        // the name leads nowhere: errno
};
Destination resolveDestination(const std::string& name);

// Why this process may not write to an existing file (EACCES, EROFS, ...),
// or 0 when it may or when there is no such file.
int writeProtection(const std::string& path);

struct ExistingFile {
    unsigned mode;   // permission bits, with set-id and sticky bits
    uid_t owner;
    gid_t group;
};
std::optional<ExistingFile> existingFile(const std::string& path);
// Whether two names, their links followed, are one file that exists.
bool sameFile(const std::string& a, const std::string& b);
// The mode a newly created file gets from the process's umask (0666 & ~umask).
unsigned defaultNewFileMode();

// Opens a Special destination for writing. A pipe without a reader is an
// error (ENXIO) instead of a wait for one.
int openSpecial(const std::string& path);
// Whether an inherited descriptor is open for writing (else EBADF).
bool isWritableDescriptor(int descriptor);
bool closeDescriptor(int descriptor);

// Opens a file to read as the library opens a configuration file, so that
// a file of defaults is named as the configuration names files: a backslash
// is a directory separator, a NUL byte names no file (ENOENT), and only a
// plain file opens (a directory fails with EISDIR, a pipe or a device with
// EINVAL), never waiting for a writer.
FILE* openPlainFile(const std::string& name);
// The same for a native name, as the command line gives it.
FILE* openPlainPath(const std::string& path);

// Writes all of `data`, as many calls as that takes.
bool writeAll(int descriptor, const char* data, size_t size);

// A temporary file beside the target: `.<name>.tmp-XXXXXX` in the target's
// directory, its name part shortened where the directory's limit for names
// requires, created with mode 0600. It takes one file handle, and the
// directory's sync another after it is closed, so that the output needs no
// more handles than a plain write of the file. From its creation until it
// is renamed or removed, SIGTERM, SIGINT and SIGHUP remove it and then end
// the process as they would have (one temporary file per process at a time).
struct TempFile {
    int descriptor = -1;   // the file, open for writing
    std::string path;      // its name, beside the target
    std::string target;
    bool named = false;    // still under its temporary name
};
// On failure nothing is left to release.
bool createTemp(const std::string& target, TempFile& temp);
// Gives the file the owner of the file it replaces (where the process may;
// a refusal is no failure) and then `mode`.
bool setOwnerAndMode(const TempFile& temp, const std::optional<ExistingFile>& replaced, unsigned mode);
bool syncFile(const TempFile& temp);
bool closeTemp(TempFile& temp);
// Renames the closed file over the target.
bool commitTemp(TempFile& temp);
// Makes the rename itself durable. A directory that may not be read, or a
// file system that cannot sync, is taken as it is.
bool syncDirectory(const TempFile& temp);
// Removes the file if it still has its temporary name and releases what
// createTemp took; for every TempFile that createTemp filled.
void endTemp(TempFile& temp);

// For the whole run: a write to a pipe without a reader, or past the file
// size limit, fails with an error (EPIPE, EFBIG) instead of ending the process.
void ignoreWriteSignals();

}  // namespace ostrel::outputplatform

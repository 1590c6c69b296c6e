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
// that does not exist yet. A loop of links is an error (ELOOP), and so is a
// link in a sticky directory that anyone may write to (/tmp) whose owner is
// neither this process (its effective user) nor the directory's owner
// (EACCES): the system's own rule for such links, which it cannot apply to
// links followed here.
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
// Whether two names, their links followed, are one file that exists; or an
// open descriptor and a name.
bool sameFile(const std::string& a, const std::string& b);
bool sameFile(int descriptor, const std::string& name);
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
// plain file opens. A directory (EISDIR), a pipe, a socket or a device
// (EINVAL) is refused without being opened, since opening some is an action
// of theirs. What opens is the very file that was looked at, also when the
// name is swapped meanwhile; where the system cannot promise that, a name
// that stands for another file once opened than when it was looked at is
// refused (EAGAIN). A link, or a link to a directory on the way, that lies
// in a sticky directory anyone may write to is followed only as
// resolveDestination follows it (EACCES otherwise).
FILE* openPlainFile(const std::string& name);
// The same for a native name, as the command line gives it.
FILE* openPlainPath(const std::string& path);

// Writes all of `data`, as many calls as that takes.
bool writeAll(int descriptor, const char* data, size_t size);

// The replacement of a file goes through a descriptor of the target's
// directory from the first step to the last: the temporary file is made,
// renamed over the target, synced and, on failure or signal, removed in that
// very directory, also when the directory is renamed meanwhile.
//
// The temporary file is `.<name>.tmp-XXXXXX` beside the target, its name
// part shortened where the directory's limit for names requires, created
// with mode 0600. The replacement takes two file handles, the directory's
// and the file's. From the file's creation until it is renamed or removed,
// SIGTERM, SIGINT and SIGHUP remove it and then end the process as they
// would have (one temporary file per process at a time).
struct TempFile {
    int directory = -1;              // the target's directory
    bool directorySyncable = false;  // opened for reading, as a sync needs
    std::string targetName;          // the target's name in it
    int descriptor = -1;             // the temporary file, open for writing
    std::string name;                // its name in the directory
    bool named = false;              // still under its temporary name
};
// Opens the directory the target lies in. On failure nothing is left to
// release; on success endTemp releases it.
bool openTargetDirectory(const std::string& target, TempFile& temp);
// writeProtection and the file to replace, for the target in that directory.
// A file in a sticky directory that anyone may write to whose owner is
// neither this process nor the directory's owner is protected too (EACCES),
// as the system protects such files from being opened for writing.
int writeProtection(const TempFile& temp);
std::optional<ExistingFile> existingFile(const TempFile& temp);
bool createTemp(TempFile& temp);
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
// openTargetDirectory and createTemp took; for every TempFile that
// openTargetDirectory filled.
void endTemp(TempFile& temp);

// For the whole run: a write to a pipe without a reader, or past the file
// size limit, fails with an error (EPIPE, EFBIG) instead of ending the process.
void ignoreWriteSignals();

// Standard error through a buffer, for a stretch of the run that may print
// many messages there (a load's), each of which would otherwise cost a call
// of the system. What is written to the stream returned gathers in a buffer
// of the process's own that goes to descriptor 2 when it fills, at
// endBufferedStandardError, at exit, and before SIGTERM, SIGINT or SIGHUP end
// the process: nothing is lost, and nothing changes its place as long as
// nothing else is written to standard output or error meanwhile. Where the
// system offers no such stream, it is stderr itself. One stretch at a time.
FILE* beginBufferedStandardError();
void endBufferedStandardError();

}  // namespace ostrel::outputplatform

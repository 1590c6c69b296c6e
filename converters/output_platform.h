// The system calls of the programs' output files, and only those: the
// library's own platform layer knows nothing of them. Names are native, as
// the command line gave them.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace ostrel::outputplatform {

// A temporary file beside the target, renamed over it only when complete.
struct TempFile {
    FILE* file = nullptr;
    std::string path;
};
std::optional<TempFile> createTempBeside(const std::string& nativeTarget);
// Mode bits of an existing file, if it exists.
std::optional<unsigned> fileMode(const std::string& nativeTarget);
// The file a name finally stands for: a symbolic link's target, so that
// replacing the file keeps the link. The name itself when it is no link.
std::string resolveLinks(const std::string& nativeTarget);
// Why this process may not write to an existing file (EACCES, EROFS, ...),
// or 0 when it may or when there is no such file.
int writeProtection(const std::string& nativeTarget);
// An existing target that no file can stand in for: a device, a pipe or a
// socket. Such a target is written in place.
bool isSpecialFile(const std::string& nativeTarget);
// Opens such a target for writing. A pipe without a reader is an error
// (ENXIO) instead of a wait for one.
FILE* openSpecialForWrite(const std::string& nativeTarget);
// Gives `file` the owner and group of `nativeTarget`, where allowed.
void copyOwner(FILE* file, const std::string& nativeTarget);
bool setFileMode(FILE* file, unsigned mode);
// Makes a write past the file size limit fail with an error instead of
// ending the process.
void ignoreFileSizeSignal();
// The mode a newly created file gets from the process's umask (0666 & ~umask).
unsigned defaultNewFileMode();
bool replaceFile(const std::string& nativeFrom, const std::string& nativeTo);
bool removeNative(const std::string& nativePath);

}  // namespace ostrel::outputplatform

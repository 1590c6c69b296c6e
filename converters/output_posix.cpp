// POSIX implementation of the output files' system calls.
#include "output_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace ostrel::outputplatform {

std::optional<TempFile> createTempBeside(const std::string& nativeTarget) {
    const size_t slash = nativeTarget.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : nativeTarget.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? nativeTarget : nativeTarget.substr(slash + 1);
    std::string name = dir + "." + base + ".tmp-XXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) return std::nullopt;
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        int saved = errno;
        ::close(fd);
        ::unlink(name.c_str());
        errno = saved;
        return std::nullopt;
    }
    return TempFile{file, name};
}

std::optional<unsigned> fileMode(const std::string& nativeTarget) {
    struct stat st;
    if (::stat(nativeTarget.c_str(), &st) != 0) return std::nullopt;
    return static_cast<unsigned>(st.st_mode & 07777);
}

std::string resolveLinks(const std::string& nativeTarget) {
    struct stat st;
    if (::lstat(nativeTarget.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return nativeTarget;
    char* resolved = ::realpath(nativeTarget.c_str(), nullptr);
    if (!resolved) return nativeTarget;
    std::string result = resolved;
    std::free(resolved);
    return result;
}

int writeProtection(const std::string& nativeTarget) {
    if (::access(nativeTarget.c_str(), F_OK) != 0 || ::access(nativeTarget.c_str(), W_OK) == 0) return 0;
    return errno;
}

bool isSpecialFile(const std::string& nativeTarget) {
    struct stat st;
    return ::stat(nativeTarget.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

FILE* openSpecialForWrite(const std::string& nativeTarget) {
    int fd = ::open(nativeTarget.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Once open, writes wait for a slow reader as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    FILE* file = flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : ::fdopen(fd, "wb");
    if (!file) {
        int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return file;
}

void copyOwner(FILE* file, const std::string& nativeTarget) {
    struct stat st;
    if (::stat(nativeTarget.c_str(), &st) != 0) return;
    // Only root may give a file away; for anyone else the new file is theirs already.
    if (::fchown(fileno(file), st.st_uid, st.st_gid) != 0) return;
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

bool setFileMode(FILE* file, unsigned mode) { return ::fchmod(fileno(file), static_cast<mode_t>(mode)) == 0; }

unsigned defaultNewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

bool replaceFile(const std::string& nativeFrom, const std::string& nativeTo) {
    return std::rename(nativeFrom.c_str(), nativeTo.c_str()) == 0;
}

bool removeNative(const std::string& nativePath) { return ::unlink(nativePath.c_str()) == 0; }

}  // namespace ostrel::outputplatform

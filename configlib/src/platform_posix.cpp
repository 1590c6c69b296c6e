// POSIX implementation of the platform layer.
#include "platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ostrel::platform {
namespace {

// "*" and "?" only, as in a directory search of the configuration's home
// system; every other character is literal.
bool matchName(const char* name, const char* pattern) {
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '?' || *pattern == *name) {
            ++name;
            ++pattern;
        } else if (*pattern == '*') {
            starPattern = pattern++;
            starName = name;
        } else if (starPattern) {
            pattern = starPattern + 1;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

std::time_t systemNow() { return std::time(nullptr); }
void systemSleep(unsigned seconds) { ::sleep(seconds); }
int systemAtExit(void (*handler)()) { return std::atexit(handler); }

}  // namespace

std::string toNative(const std::string& configPath) {
    std::string native = configPath;
    for (char& c : native)
        if (c == '\\') c = '/';
    return native;
}

FILE* openRead(const std::string& configPath) {
    // Without blocking, so that a pipe nobody writes to cannot hang the
    // open; only plain files are read, as on the configuration's home system.
    int fd = ::open(toNative(configPath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

FILE* openWrite(const std::string& configPath) { return std::fopen(toNative(configPath).c_str(), "wb"); }

bool removeFile(const std::string& configPath) { return ::unlink(toNative(configPath).c_str()) == 0; }

bool renameNoReplace(const std::string& fromConfigPath, const std::string& toConfigPath) {
    const std::string from = toNative(fromConfigPath);
    const std::string to = toNative(toConfigPath);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the no-replace rename: a hard link never replaces.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    if (::unlink(from.c_str()) != 0) {
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

bool sameFile(const std::string& aConfigPath, const std::string& bConfigPath) {
    struct stat a, b;
    return ::stat(toNative(aConfigPath).c_str(), &a) == 0 && ::stat(toNative(bConfigPath).c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool canListDirectory(const std::string& configPath) {
    DIR* dir = ::opendir(toNative(configPath).c_str());
    if (!dir) return false;
    ::closedir(dir);
    return true;
}

PathInfo pathInfo(const std::string& configPath) {
    PathInfo info;
    struct stat st;
    if (::stat(toNative(configPath).c_str(), &st) == 0) {
        info.exists = true;
        info.isDirectory = S_ISDIR(st.st_mode);
        info.size = static_cast<uint64_t>(st.st_size);
    }
    return info;
}

std::optional<uint64_t> findFirstFile(const std::string& configPattern) {
    const std::string native = toNative(configPattern);
    if (native.empty()) return std::nullopt;
    const size_t slash = native.rfind('/');
    const std::string namePattern = slash == std::string::npos ? native : native.substr(slash + 1);
    if (namePattern.find_first_of("*?") == std::string::npos) {
        struct stat st;
        if (::stat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
        return static_cast<uint64_t>(st.st_size);
    }
    const std::string dirName = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    DIR* dir = ::opendir(dirName.c_str());
    if (!dir) return std::nullopt;
    std::optional<uint64_t> found;
    while (struct dirent* entry = ::readdir(dir)) {
        if (!matchName(entry->d_name, namePattern.c_str())) continue;
        struct stat st;
        const std::string full = dirName + "/" + entry->d_name;
        if (::stat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        found = static_cast<uint64_t>(st.st_size);
        break;
    }
    ::closedir(dir);
    return found;
}

std::optional<std::string> getEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

void adviseLargePages(void* memory, std::size_t size) {
#ifdef MADV_HUGEPAGE
    ::madvise(memory, size, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)size;
#endif
}

Clock& clock() {
    static Clock theClock{&systemNow, &systemSleep, &systemAtExit};
    return theClock;
}

int lastErrorNumber() { return errno; }

bool lastErrorWasOpenFileLimit() { return errno == EMFILE || errno == ENFILE; }

}  // namespace ostrel::platform

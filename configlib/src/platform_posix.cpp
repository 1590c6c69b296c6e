// SPDX-License-Identifier: MIT
// POSIX implementation of the platform layer.
#include "platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ostrel::platform {
namespace {

// A configuration's path as the system names it.
std::string toNative(const std::string& configPath) {
    std::string native = configPath;
    for (char& c : native)
        if (c == '\\') c = '/';
    return native;
}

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

// The system reads a name up to its first NUL byte, so a name with one
// inside would stand for another file: it names none.
bool holdsNul(const std::string& name) {
    if (name.find('\0') == std::string::npos) return false;
    errno = ENOENT;
    return true;
}

// The directory a name is in.
std::string directoryOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

// What following a name's links found, before it is opened.
struct LinkWalk {
    int refused = 0;       // EACCES: another user's link in a shared directory; ENAMETOOLONG
    bool exposed = false;  // it passed another user's entry there, which that user may swap
    bool found = false;    // the file it ends at
    struct stat end {};
};

// Follows the links of `name`, and of the directories on its way, judging
// each where it lies: in a sticky directory anyone may write to (/tmp),
// another user may have planted a link for this process to read through
// (root's files then shown to that user), and the system's own protection
// of such links may be off. Such a link is followed only when it is this
// process's (its effective user's) or the directory owner's. The programs'
// output layer follows the same rule (converters/output_posix.cpp), which
// this library cannot share with it.
LinkWalk walkLinks(const std::string& name) {
    LinkWalk walk;
    std::string current = name, previous;
    auto judge = [&walk](const std::string& entry, struct stat& st) {
        if (::lstat(entry.c_str(), &st) != 0) return false;
        struct stat directory;
        if (::stat(directoryOf(entry).c_str(), &directory) != 0) return true;
        const bool shared = (directory.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
        if (!shared || st.st_uid == ::geteuid() || st.st_uid == directory.st_uid) return true;
        if (S_ISLNK(st.st_mode)) walk.refused = EACCES;
        walk.exposed = true;
        return true;
    };
    // As many links as the system follows in one name. Each directory of a
    // name is looked up anew, in time of the square of its length: a chain
    // whose names grow past what the system takes in one name is refused as
    // too long, unwalked.
    for (int links = 0; links <= 40; ++links) {
        if (current.size() >= PATH_MAX) {
            walk.refused = ENAMETOOLONG;
            return walk;
        }
        struct stat st;
        for (size_t slash = current.find('/', 1); slash != std::string::npos; slash = current.find('/', slash + 1))
            if (judge(current.substr(0, slash), st) && walk.refused) return walk;
        const bool exists = judge(current, st);
        if (walk.refused) return walk;
        if (!exists || !S_ISLNK(st.st_mode)) {
            // A link of /proc names no path (a pipe's); the system's own
            // following of the last link tells what it stands for.
            walk.found = exists || (!previous.empty() && ::stat(previous.c_str(), &st) == 0);
            walk.end = st;
            return walk;
        }
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t length;
        while ((length = ::readlink(current.c_str(), target.data(), target.size())) >= 0 &&
               static_cast<size_t>(length) == target.size())
            target.resize(target.size() * 2);
        if (length <= 0) return walk;   // the open tells why
        target.resize(static_cast<size_t>(length));
        // A relative target counts from the directory of its link.
        const size_t slash = current.rfind('/');
        previous = current;
        current = target[0] == '/' || slash == std::string::npos ? target : current.substr(0, slash + 1) + target;
    }
    return walk;   // the open fails with ELOOP
}

// Where the walk passed another user's entry in a shared directory, what
// was opened must be what it found: an entry swapped for a link between the
// walk and the open is refused as a changed name is.
int refusalAfterWalk(const LinkWalk& walk, const struct stat& opened) {
    const bool same = walk.found && walk.end.st_dev == opened.st_dev && walk.end.st_ino == opened.st_ino;
    return !walk.exposed || same ? 0 : EAGAIN;
}

// Opens for reading, once it is known what the name stands for: a directory
// never, anything but a plain file only when `plainOnly` is false. Opening
// a device or a pipe is an action of its own (a tape rewinds, a writer
// waiting in open goes on), so the name is first taken without opening what
// it names (O_PATH), that is looked at, and what may be read is then opened
// through that very descriptor: whatever the name stands for by then, what
// opens is what was looked at. Without /proc (a chroot), or short of file
// handles for the second descriptor, the name is opened once more, without
// waiting for a writer, and refused (EAGAIN) unread when it now stands for
// another file.
FILE* openForReading(const std::string& configPath, bool plainOnly) {
    if (holdsNul(configPath)) return nullptr;
    const std::string native = toNative(configPath);
    auto refusal = [plainOnly](mode_t mode) {
        return S_ISDIR(mode) ? EISDIR : plainOnly && !S_ISREG(mode) ? EINVAL : 0;
    };
    const LinkWalk walk = walkLinks(native);
    if (walk.refused) {
        errno = walk.refused;
        return nullptr;
    }
    struct stat looked;
    int fd = -1;
#ifdef O_PATH
    const int held = ::open(native.c_str(), O_PATH | O_CLOEXEC);
    if (held < 0) return nullptr;
    int refused = ::fstat(held, &looked) != 0 ? errno : refusal(looked.st_mode);
    if (!refused) refused = refusalAfterWalk(walk, looked);
    if (!refused) {
        // A plain file's open is no action; a pipe's must not wait for a writer.
        const int flags = S_ISREG(looked.st_mode) ? O_RDONLY | O_CLOEXEC : O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        char reopened[32];
        std::snprintf(reopened, sizeof reopened, "/proc/self/fd/%d", held);
        fd = ::open(reopened, flags);
        if (fd < 0 && errno != ENOENT && errno != EMFILE && errno != ENFILE) refused = errno;
    }
    ::close(held);
    if (refused) {
        errno = refused;
        return nullptr;
    }
#else
    if (::stat(native.c_str(), &looked) != 0) return nullptr;
    int refused = refusal(looked.st_mode);
    if (!refused) refused = refusalAfterWalk(walk, looked);
    if (refused) {
        errno = refused;
        return nullptr;
    }
#endif
    if (fd < 0) fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Also what opened through /proc: a /proc that is none could lead anywhere.
    struct stat opened;
    int mismatch = 0;
    if (::fstat(fd, &opened) != 0)
        mismatch = errno;
    else if (!(mismatch = refusal(opened.st_mode)) &&
             (opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino))
        mismatch = EAGAIN;
    if (mismatch) {
        ::close(fd);
        errno = mismatch;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

bool isPlainFileAt(const char* nativePath, uint64_t device, uint64_t inode) {
    struct stat st;
    return ::lstat(nativePath, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device && st.st_ino == inode;
}

std::optional<size_t> systemReadAt(FILE* file, uint64_t offset, char* buffer, size_t size) {
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return 0;   // past any end
    for (;;) {
        const ssize_t n = ::pread(::fileno(file), buffer, size, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return std::nullopt;
    }
}

// The bytes read before a failure come first; the failure comes with the
// next read.
std::optional<size_t> systemReadOn(FILE* file, char* buffer, size_t size) {
    const size_t n = std::fread(buffer, 1, size, file);
    if (n == 0 && std::ferror(file)) return std::nullopt;
    return n;
}

std::time_t systemNow() { return std::time(nullptr); }
void systemSleep(unsigned seconds) { ::sleep(seconds); }
int systemAtExit(void (*handler)()) { return std::atexit(handler); }

}  // namespace

// Only plain files are read, as on the configuration's home system.
FILE* openRead(const std::string& configPath) { return openForReading(configPath, true); }

FILE* openCopySource(const std::string& configPath) { return openForReading(configPath, false); }

std::optional<uint64_t> fileSize(FILE* file) {
    struct stat info;
    if (::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

std::optional<FileStamp> fileStamp(FILE* file) {
    struct stat info;
    if (::fstat(::fileno(file), &info) != 0 || info.st_size < 0) return std::nullopt;
    return FileStamp{static_cast<uint64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
                     static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

std::optional<size_t> readAt(FILE* file, uint64_t offset, char* buffer, size_t size) {
    return fileReads().readAt(file, offset, buffer, size);
}

std::optional<size_t> readOn(FILE* file, char* buffer, size_t size) { return fileReads().readOn(file, buffer, size); }

FileReads& fileReads() {
    static FileReads reads{&systemReadAt, &systemReadOn};
    return reads;
}

bool isPlainFile(FILE* file) {
    struct stat st;
    return ::fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<CopyTarget> openCopyTarget(const std::string& configPath, FILE* source) {
    if (holdsNul(configPath)) return std::nullopt;
    CopyTarget target;
    target.nativeName = toNative(configPath);
    // No O_TRUNC: the file is emptied only once it is known not to be the source.
    const int fd = ::open(target.nativeName.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return std::nullopt;
    auto fail = [fd](int error) -> std::optional<CopyTarget> {
        ::close(fd);
        errno = error;
        return std::nullopt;
    };
    struct stat st, sourceSt;
    if (::fstat(fd, &st) != 0 || ::fstat(fileno(source), &sourceSt) != 0) return fail(errno);
    if (st.st_dev == sourceSt.st_dev && st.st_ino == sourceSt.st_ino) return fail(EINVAL);
    if (S_ISREG(st.st_mode)) {
        if (::ftruncate(fd, 0) != 0) return fail(errno);
        target.plainFile = true;
        target.device = static_cast<uint64_t>(st.st_dev);
        target.inode = static_cast<uint64_t>(st.st_ino);
    }
    // Once open, writes wait for a slow reader as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) target.file.reset(::fdopen(fd, "wb"));
    if (!target.file) {
        const int error = errno;
        ::close(fd);
        discardCopyTarget(target);   // emptied for nothing
        errno = error;
        return std::nullopt;
    }
    return target;
}

void discardCopyTarget(const CopyTarget& target) {
    if (!target.plainFile) return;
    const char* name = target.nativeName.c_str();
    struct stat st;
    if (::lstat(name, &st) != 0) return;
    if (!S_ISLNK(st.st_mode)) {
        if (isPlainFileAt(name, target.device, target.inode)) ::unlink(name);
        return;
    }
    // The link stays a link; what goes is the file it names, which this copy
    // emptied or created through it.
    char* resolved = ::realpath(name, nullptr);
    if (!resolved) return;
    if (isPlainFileAt(resolved, target.device, target.inode)) ::unlink(resolved);
    std::free(resolved);
}

WriteSignalGuard::WriteSignalGuard() {
    sigset_t writeSignals, before;
    sigemptyset(&writeSignals);
    sigaddset(&writeSignals, SIGPIPE);
    sigaddset(&writeSignals, SIGXFSZ);
    if (::pthread_sigmask(SIG_BLOCK, &writeSignals, &before) != 0) return;
    // A signal the caller blocks already is the caller's to handle.
    heldPipe_ = !sigismember(&before, SIGPIPE);
    heldFileSize_ = !sigismember(&before, SIGXFSZ);
}

WriteSignalGuard::~WriteSignalGuard() {
    sigset_t held;
    sigemptyset(&held);
    if (heldPipe_) sigaddset(&held, SIGPIPE);
    if (heldFileSize_) sigaddset(&held, SIGXFSZ);
    // Unblocked before, so any of them pending now came while held: from the
    // writes, as a rule. Taken back without waiting.
    sigset_t pending;
    const timespec noWait{0, 0};
    while (::sigpending(&pending) == 0 &&
           ((heldPipe_ && sigismember(&pending, SIGPIPE)) || (heldFileSize_ && sigismember(&pending, SIGXFSZ))))
        if (::sigtimedwait(&held, nullptr, &noWait) < 0) break;
    ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

bool removeFile(const std::string& configPath) {
    return !holdsNul(configPath) && ::unlink(toNative(configPath).c_str()) == 0;
}

bool renameNoReplace(const std::string& fromConfigPath, const std::string& toConfigPath) {
    if (holdsNul(fromConfigPath) || holdsNul(toConfigPath)) return false;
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

bool canListDirectory(const std::string& configPath) {
    // Asked without opening it, so that a process short of file handles
    // still finds its directories; read permission is what listing needs.
    if (holdsNul(configPath)) return false;
    const std::string native = toNative(configPath);
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::faccessat(AT_FDCWD, native.c_str(), R_OK, AT_EACCESS) == 0;
}

PathInfo pathInfo(const std::string& configPath) {
    PathInfo info;
    struct stat st;
    if (!holdsNul(configPath) && ::stat(toNative(configPath).c_str(), &st) == 0) {
        info.exists = true;
        info.isDirectory = S_ISDIR(st.st_mode);
        info.size = static_cast<uint64_t>(st.st_size);
    }
    return info;
}

std::optional<uint64_t> findFirstFile(const std::string& configPattern) {
    if (holdsNul(configPattern)) return std::nullopt;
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

std::string nativePath(const std::string& configPath) { return toNative(configPath); }

bool isRelativePath(const std::string& configPath) {
    const std::string native = toNative(configPath);
    return native.empty() || native[0] != '/';
}

std::optional<std::string> currentDirectory() {
    std::string directory(256, '\0');
    while (!::getcwd(directory.data(), directory.size())) {
        if (errno != ERANGE || directory.size() > (1u << 20)) return std::nullopt;
        directory.resize(directory.size() * 2);
    }
    directory.resize(std::strlen(directory.c_str()));
    return directory;
}

void* allocatePages(std::size_t size) {
    // From the C library rather than straight from the system: it keeps
    // what a released record gave back for the next load of the process.
    // No hint for large pages: a run after a pause, as from cron, finds
    // none ready and waits for each to be filled anew, which made it take
    // twice as long as one right after another (see bench/README.md).
    constexpr std::size_t kPage = 4096;
    if (size > SIZE_MAX - (kPage - 1)) return nullptr;   // the rounding would wrap
    return std::aligned_alloc(kPage, (size + kPage - 1) / kPage * kPage);
}

void releasePages(void* memory, std::size_t) { std::free(memory); }

Clock& clock() {
    static Clock theClock{&systemNow, &systemSleep, &systemAtExit};
    return theClock;
}

int lastErrorNumber() { return errno; }

bool lastErrorWasOpenFileLimit() { return errno == EMFILE || errno == ENFILE; }

}  // namespace ostrel::platform

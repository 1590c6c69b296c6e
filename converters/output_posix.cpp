// SPDX-License-Identifier: MIT
// POSIX implementation of the output files' system calls.
//
// Built twice: as it is for the programs, and with OSTREL_FAULT_INJECTION
// for their test build only, where two environment variables reach into the
// steps of replacing a file (create, chmod, write, sync, close, rename,
// dirsync):
//   OSTREL_FAIL_STEP=<step>:<n>   the n-th call of that step fails, with an
//                                 errno that the step can really give;
//   OSTREL_STALL_STEP=<step>      the first call of that step waits for a
//                                 signal, so that a test can send one while the
//                                 temporary file exists; SIGUSR1 lets the step
//                                 go on (and fail, when it is the one to).
#include "output_platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace ostrel::outputplatform {
namespace {

enum class Step { Create, Chmod, Write, Sync, Close, Rename, DirectorySync };

#ifdef OSTREL_FAULT_INJECTION
constexpr const char* stepNames[] = {"create", "chmod", "write", "sync", "close", "rename", "dirsync"};
constexpr int stepErrors[] = {ENOSPC, EPERM, ENOSPC, EIO, EIO, EIO, EIO};
constexpr int stepCount = sizeof stepNames / sizeof stepNames[0];

int stepNamed(const std::string& name) {
    for (int i = 0; i < stepCount; ++i)
        if (name == stepNames[i]) return i;
    return -1;
}

volatile sig_atomic_t resumed = 0;
void resume(int) { resumed = 1; }

struct Faults {
    int failStep = -1;
    long failCall = 0;
    int stallStep = -1;
    long calls[stepCount] = {};

    Faults() {
        if (const char* fail = std::getenv("OSTREL_FAIL_STEP")) {
            const std::string text = fail;
            const size_t colon = text.find(':');
            failStep = stepNamed(text.substr(0, colon));
            failCall = colon == std::string::npos ? 1 : std::atol(text.c_str() + colon + 1);
        }
        if (const char* stall = std::getenv("OSTREL_STALL_STEP")) stallStep = stepNamed(stall);
        if (stallStep < 0) return;
        // Held back until the stall waits for it, so that none is lost.
        struct sigaction action {};
        action.sa_handler = resume;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR1, &action, nullptr);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGUSR1);
        ::sigprocmask(SIG_BLOCK, &set, nullptr);
    }
};

// Whether this call of the step is to fail (errno is then set); waits for a
// signal first when the step is to stall.
bool injectedFailure(Step step) {
    static Faults faults;
    const int index = static_cast<int>(step);
    const long call = ++faults.calls[index];
    if (index == faults.stallStep && call == 1) {
        sigset_t waiting;
        ::sigprocmask(SIG_SETMASK, nullptr, &waiting);
        sigdelset(&waiting, SIGUSR1);
        while (!resumed) ::sigsuspend(&waiting);
    }
    if (index != faults.failStep || call != faults.failCall) return false;
    errno = stepErrors[index];
    return true;
}
#else
constexpr bool injectedFailure(Step) { return false; }
#endif

void closeKeepingErrno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// A program started with a standard stream closed would otherwise find its
// output under that descriptor, where its own messages then go.
int aboveStandardStreams(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    closeKeepingErrno(fd);
    return moved;
}

// The temporary file that SIGTERM, SIGINT and SIGHUP remove before they end
// the process: its directory and its name there, recorded while the signals
// are held back, so that a handler finds either no file or the whole name.
constexpr int cleanupSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int cleanupSignalCount = sizeof cleanupSignals / sizeof cleanupSignals[0];
int armedDirectory = -1;
char armedName[NAME_MAX + 1];
volatile sig_atomic_t armed = 0;

// Async-signal-safe: the signal's own default action, so that the process
// ends as it would have without a handler of ours.
void endAsTheSignalWould(int sig) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
}

// Async-signal-safe: an unlink of the prepared name in its directory.
void removeTempAndEnd(int sig) {
    if (armed) ::unlinkat(armedDirectory, armedName, 0);
    endAsTheSignalWould(sig);
}

// Handlers of the cleanup signals for a stretch of the run, and the actions
// they replaced. A signal that the caller ignores (nohup) stays ignored: it
// ends nothing.
struct CleanupHandlers {
    struct sigaction previous[cleanupSignalCount];
    bool installed[cleanupSignalCount] = {};

    void install(void (*handler)(int)) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        for (int sig : cleanupSignals) sigaddset(&action.sa_mask, sig);
        for (int i = 0; i < cleanupSignalCount; ++i) {
            installed[i] = ::sigaction(cleanupSignals[i], nullptr, &previous[i]) == 0 &&
                           previous[i].sa_handler != SIG_IGN && ::sigaction(cleanupSignals[i], &action, nullptr) == 0;
        }
    }
    void restore() {
        for (int i = 0; i < cleanupSignalCount; ++i) {
            if (installed[i]) ::sigaction(cleanupSignals[i], &previous[i], nullptr);
            installed[i] = false;
        }
    }
};
CleanupHandlers tempHandlers;   // the temporary file's

// Holds the cleanup signals back while it lives.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : cleanupSignals) sigaddset(&set, sig);
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// Six characters for a temporary name, as mkstemp chooses them; O_EXCL, not
// the chance, makes the name unique.
void fillRandom(char* out) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t seed = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>((seed = seed * 6364136223846793005u + 1) >> 33);
    }
    for (int i = 0; i < 6; ++i) out[i] = letters[bytes[i] % (sizeof letters - 1)];
}

// The names that stand for a descriptor of the process itself. Opening one
// anew would open the file behind it from its start, and renaming over it
// would replace that file: cron's log, say, instead of appending to it.
std::optional<int> descriptorNamed(const std::string& name) {
    if (name == "/dev/stdin") return 0;
    if (name == "/dev/stdout") return 1;
    if (name == "/dev/stderr") return 2;
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.empty() || digits.size() > 9 || (digits[0] == '0' && digits.size() > 1) ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoi(digits);
    }
    return std::nullopt;
}

// The directory a name is in, for the calls that need the directory itself.
std::string directoryOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

// Whether an entry owned by `owner` in `directory` may have been put there
// for this process by someone else: the directory is sticky and anyone may
// write to it, and the entry is neither this process's (its effective user)
// nor the directory owner's.
bool plantedBy(const struct stat& directory, uid_t owner) {
    const bool shared = (directory.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return shared && owner != ::geteuid() && owner != directory.st_uid;
}

// Whether the link `link` (as lstat found it) may be followed. In a sticky
// directory that anyone may write to, another user may have planted it for
// this process to write through; the system follows such a link only for
// its owner or when it is the directory owner's, and so does this.
int refusalToFollow(const std::string& link, const struct stat& linkStat) {
    struct stat directory;
    if (::stat(directoryOf(link).c_str(), &directory) != 0) return errno;
    return plantedBy(directory, linkStat.st_uid) ? EACCES : 0;
}

// The same for the links among the directories of `name` (sticky/dir/out,
// dir another user's link), which the system follows on the way to the file.
int refusalOnTheWay(const std::string& name) {
    for (size_t slash = name.find('/', 1); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        const std::string directory = name.substr(0, slash);
        struct stat st;
        if (::lstat(directory.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
        if (const int refused = refusalToFollow(directory, st)) return refused;
    }
    return 0;
}

// The same file by identity: the one looked at is the one opened.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The name the link `link` (as lstat found it) leads to, or nothing (errno
// set) when it cannot be read. A relative target counts from the directory
// of its link.
std::optional<std::string> linkTarget(const std::string& link, const struct stat& linkStat) {
    std::string target(static_cast<size_t>(linkStat.st_size > 0 ? linkStat.st_size : 255) + 1, '\0');
    ssize_t length;
    while ((length = ::readlink(link.c_str(), target.data(), target.size())) >= 0 &&
           static_cast<size_t>(length) == target.size())
        target.resize(target.size() * 2);
    if (length <= 0) {
        if (length == 0) errno = ENOENT;
        return std::nullopt;
    }
    target.resize(static_cast<size_t>(length));
    const size_t slash = link.rfind('/');
    return target[0] == '/' || slash == std::string::npos ? target : link.substr(0, slash + 1) + target;
}

// What following a name's links to read it found, before it is opened.
struct LinkWalk {
    int refused = 0;       // EACCES: another user's link in a shared directory; ENAMETOOLONG
    bool exposed = false;  // it passed another user's entry there, which that user may swap
    bool found = false;    // the file it ends at
    struct stat end {};
};

// The rule of refusalToFollow for a file to read, whose links the system
// follows: each link of the chain, and each link to a directory on the way,
// is judged where it lies, so that another user's link cannot show root's
// files to that user. The library's platform layer reads its files by the
// same rule (configlib/src/platform_posix.cpp); neither may include the
// other's code.
LinkWalk walkLinks(const std::string& name) {
    LinkWalk walk;
    std::string current = name, previous;
    auto judge = [&walk](const std::string& entry, struct stat& st) {
        if (::lstat(entry.c_str(), &st) != 0) return false;
        struct stat directory;
        if (::stat(directoryOf(entry).c_str(), &directory) != 0) return true;
        if (!plantedBy(directory, st.st_uid)) return true;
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
        std::optional<std::string> next = linkTarget(current, st);
        if (!next) return walk;   // the open tells why
        previous = std::move(current);
        current = std::move(*next);
    }
    return walk;   // the open fails with ELOOP
}

// Where the walk passed another user's entry in a shared directory, what
// opens must be what it found: an entry swapped for a link meanwhile is
// refused as a changed name is.
int refusalAfterWalk(const LinkWalk& walk, const struct stat& opened) {
    return !walk.exposed || (walk.found && sameFile(walk.end, opened)) ? 0 : EAGAIN;
}

// Why a file to read is refused by its type: only a plain file is read.
int refusedType(mode_t mode) { return S_ISDIR(mode) ? EISDIR : S_ISREG(mode) ? 0 : EINVAL; }

// A directory opened for the names in it only, which needs no right to list it.
#if defined(O_PATH)
constexpr int kSearchOnly = O_PATH;
#elif defined(O_SEARCH)
constexpr int kSearchOnly = O_SEARCH;
#else
constexpr int kSearchOnly = O_RDONLY;
#endif

int writeProtectionAt(int directory, const char* name) {
    if (::faccessat(directory, name, F_OK, 0) != 0 || ::faccessat(directory, name, W_OK, 0) == 0) return 0;
    return errno;
}

}  // namespace

Destination resolveDestination(const std::string& name) {
    Destination destination;
    std::string current = name;
    // The links are followed here, not by the system, so that a dangling
    // link leads to the file it names (created then) and a descriptor's name
    // is met on the way. As many links as the system follows in one name.
    for (int links = 0; links <= 40; ++links) {
        if (const std::optional<int> descriptor = descriptorNamed(current)) {
            destination.kind = Destination::Kind::Descriptor;
            destination.descriptor = *descriptor;
            return destination;
        }
        if (const int refused = refusalOnTheWay(current)) {
            destination.error = refused;
            return destination;
        }
        struct stat st;
        const bool exists = ::lstat(current.c_str(), &st) == 0;
        if (!exists || !S_ISLNK(st.st_mode)) {
            // No file yet, or one to replace, or one to write in place; a
            // name that cannot be looked up fails where it is created.
            destination.path = current;
            if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) destination.kind = Destination::Kind::Special;
            return destination;
        }
        if (const int refused = refusalToFollow(current, st)) {
            destination.error = refused;
            return destination;
        }
        std::optional<std::string> next = linkTarget(current, st);
        if (!next) {
            destination.error = errno;
            return destination;
        }
        current = std::move(*next);
    }
    destination.error = ELOOP;
    return destination;
}

int writeProtection(const std::string& path) { return writeProtectionAt(AT_FDCWD, path.c_str()); }

int writeProtection(const TempFile& temp) {
    // Another user's file in a sticky directory that anyone may write to is
    // not replaced: the new file would keep its owner, who then reads what
    // this process wrote (the passwords of ostrel2json -s, as root).
    struct stat directory, existing;
    if (::fstat(temp.directory, &directory) == 0 &&
        ::fstatat(temp.directory, temp.targetName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        plantedBy(directory, existing.st_uid))
        return EACCES;
    return writeProtectionAt(temp.directory, temp.targetName.c_str());
}

std::optional<ExistingFile> existingFile(const TempFile& temp) {
    struct stat st;
    if (::fstatat(temp.directory, temp.targetName.c_str(), &st, 0) != 0) return std::nullopt;
    return ExistingFile{static_cast<unsigned>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first, second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && sameFile(first, second);
}

bool sameFile(int descriptor, const std::string& name) {
    struct stat first, second;
    return ::fstat(descriptor, &first) == 0 && ::stat(name.c_str(), &second) == 0 && sameFile(first, second);
}

unsigned defaultNewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

int openSpecial(const std::string& path) {
    const int fd = aboveStandardStreams(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd < 0) return -1;
    // Once open, writes wait for a slow reader as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        closeKeepingErrno(fd);
        return -1;
    }
    return fd;
}

bool isWritableDescriptor(int descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) return true;
    errno = EBADF;
    return false;
}

bool closeDescriptor(int descriptor) { return ::close(descriptor) == 0 || errno == EINTR; }

FILE* openPlainFile(const std::string& name) {
    std::string native = name;
    std::replace(native.begin(), native.end(), '\\', '/');
    return openPlainPath(native);
}

FILE* openPlainPath(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        errno = ENOENT;
        return nullptr;
    }
    // Opening a device or a pipe is an action of its own (a tape rewinds, a
    // writer waiting in open goes on): the name is taken without opening
    // what it names, that is looked at, and only a plain file is then opened
    // through that very descriptor, whatever the name stands for by then.
    // Without /proc (a chroot), or short of a second file handle, the name is
    // opened once more, without waiting, and must still be what was looked at.
    const LinkWalk walk = walkLinks(path);
    if (walk.refused) {
        errno = walk.refused;
        return nullptr;
    }
    struct stat looked;
    int fd = -1;
#ifdef O_PATH
    const int held = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (held < 0) return nullptr;
    int refused = ::fstat(held, &looked) != 0 ? errno : refusedType(looked.st_mode);
    if (!refused) refused = refusalAfterWalk(walk, looked);
    if (!refused) {
        char reopened[32];
        std::snprintf(reopened, sizeof reopened, "/proc/self/fd/%d", held);
        fd = ::open(reopened, O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno != ENOENT && errno != EMFILE && errno != ENFILE) refused = errno;
    }
    ::close(held);
#else
    int refused = ::stat(path.c_str(), &looked) != 0 ? errno : refusedType(looked.st_mode);
    if (!refused) refused = refusalAfterWalk(walk, looked);
#endif
    if (refused) {
        errno = refused;
        return nullptr;
    }
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Also what opened through /proc: a /proc that is none could lead anywhere.
    struct stat opened;
    if (::fstat(fd, &opened) != 0) refused = errno;
    else if (!(refused = refusedType(opened.st_mode)) && !sameFile(looked, opened)) refused = EAGAIN;
    // Once open, reads wait for the file as usual.
    if (!refused) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = refused ? nullptr : ::fdopen(fd, "rb");
    if (!file) {
        if (!refused) refused = errno;
        ::close(fd);
        errno = refused;
    }
    return file;
}

bool writeAll(int descriptor, const char* data, size_t size) {
    if (injectedFailure(Step::Write)) return false;
    while (size > 0) {
        const ssize_t n = ::write(descriptor, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool openTargetDirectory(const std::string& target, TempFile& temp) {
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // A name ending in "/", ".", ".." names a directory, never a file.
    if (base.empty() || base == "." || base == "..") {
        errno = EISDIR;
        return false;
    }
    const std::string directoryName = directoryOf(target);
    int directory = ::open(directoryName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool syncable = directory >= 0;
    // One may write into a directory one may not list, and not sync it then.
    if (directory < 0 && errno == EACCES)
        directory = ::open(directoryName.c_str(), kSearchOnly | O_DIRECTORY | O_CLOEXEC);
    if ((directory = aboveStandardStreams(directory)) < 0) return false;
    temp.directory = directory;
    temp.directorySyncable = syncable;
    temp.targetName = base;
    return true;
}

bool createTemp(TempFile& temp) {
    if (injectedFailure(Step::Create)) return false;
    // The temporary name fits wherever the target's name fits: its part of
    // the target's name is cut where the directory's limit requires.
    static constexpr size_t suffixSize = sizeof ".tmp-XXXXXX" - 1;
    const long limit = ::fpathconf(temp.directory, _PC_NAME_MAX);
    const size_t nameMax = limit > 0 && limit < NAME_MAX ? static_cast<size_t>(limit) : NAME_MAX;
    const size_t nameRoom = nameMax > suffixSize + 1 ? nameMax - suffixSize - 1 : 0;
    std::string name = "." + temp.targetName.substr(0, nameRoom) + ".tmp-XXXXXX";
    int fd = -1;
    // From before the file exists until its name is recorded for the
    // handler, the signals wait; then they find it.
    SignalsHeld held;
    tempHandlers.install(removeTempAndEnd);
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        fillRandom(name.data() + name.size() - 6);
        fd = ::openat(temp.directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd >= 0 && (fd = aboveStandardStreams(fd)) < 0) {
        const int saved = errno;
        ::unlinkat(temp.directory, name.c_str(), 0);
        errno = saved;
    }
    if (fd < 0) {
        const int saved = errno;
        tempHandlers.restore();
        errno = saved;
        return false;
    }
    name.copy(armedName, name.size());
    armedName[name.size()] = '\0';
    armedDirectory = temp.directory;
    armed = 1;
    temp.descriptor = fd;
    temp.name = name;
    temp.named = true;
    return true;
}

bool setOwnerAndMode(const TempFile& temp, const std::optional<ExistingFile>& replaced, unsigned mode) {
    if (injectedFailure(Step::Chmod)) return false;
    struct stat st;
    // Only root may give a file away; for anyone else the new file is theirs
    // already. The owner first: a change of owner can clear set-id bits.
    const bool otherOwner = replaced && ::fstat(temp.descriptor, &st) == 0 &&
                            (st.st_uid != replaced->owner || st.st_gid != replaced->group);
    // Where the process may not give the file away, it stays the process's.
    if (otherOwner && ::fchown(temp.descriptor, replaced->owner, replaced->group) != 0) {
    }
    return ::fchmod(temp.descriptor, static_cast<mode_t>(mode)) == 0;
}

// A file system that cannot sync (EINVAL) offers no more durability than
// what is done already.
bool syncFile(const TempFile& temp) {
    if (injectedFailure(Step::Sync)) return false;
    return ::fsync(temp.descriptor) == 0 || errno == EINVAL;
}

bool closeTemp(TempFile& temp) {
    const int injectedError = injectedFailure(Step::Close) ? errno : 0;
    const int fd = temp.descriptor;
    temp.descriptor = -1;
    // Closed also when it fails: the descriptor is gone either way.
    if (!closeDescriptor(fd)) return false;
    errno = injectedError;
    return injectedError == 0;
}

bool commitTemp(TempFile& temp) {
    if (injectedFailure(Step::Rename)) return false;
    // A signal during the rename waits for it; it then finds the file gone.
    SignalsHeld held;
    if (::renameat(temp.directory, temp.name.c_str(), temp.directory, temp.targetName.c_str()) != 0) return false;
    temp.named = false;
    armed = 0;
    return true;
}

bool syncDirectory(const TempFile& temp) {
    if (injectedFailure(Step::DirectorySync)) return false;
    return !temp.directorySyncable || ::fsync(temp.directory) == 0 || errno == EINVAL;
}

void endTemp(TempFile& temp) {
    if (temp.descriptor >= 0) ::close(temp.descriptor);
    {
        SignalsHeld held;
        if (temp.named) ::unlinkat(temp.directory, temp.name.c_str(), 0);
        armed = 0;
        tempHandlers.restore();
    }
    if (temp.directory >= 0) ::close(temp.directory);
    temp = TempFile{};
}

void ignoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// The stream is made with fopencookie, which the C libraries of Linux have.
#if defined(__linux__)
namespace {

// The buffer of standard error. Bytes count as in it once `errorsHeld`
// says so; whoever writes them out (the stream when the buffer is full, the
// end, exit, a signal's handler on any thread) holds `errorsWriting`, with
// the signals held back on its own thread, so that no byte goes out twice.
constexpr size_t kErrorBufferSize = 64 * 1024;
char errorBuffer[kErrorBufferSize];
std::atomic<size_t> errorsHeld{0};
std::atomic_flag errorsWriting = ATOMIC_FLAG_INIT;
FILE* bufferedError = nullptr;
CleanupHandlers errorHandlers;

// Async-signal-safe. A failed write is dropped, as one to stderr would be.
void writeErrorBytes(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(2, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void lockErrors() {
    while (errorsWriting.test_and_set(std::memory_order_acquire)) {
    }
}

// What the buffer holds, and then `data` when it is given.
void drainErrors(const char* data = nullptr, size_t size = 0) {
    const int saved = errno;
    SignalsHeld held;
    lockErrors();
    writeErrorBytes(errorBuffer, errorsHeld.load(std::memory_order_acquire));
    errorsHeld.store(0, std::memory_order_release);
    if (data) writeErrorBytes(data, size);
    errorsWriting.clear(std::memory_order_release);
    errno = saved;
}

ssize_t takeErrors(void*, const char* data, size_t size) {
    const size_t held = errorsHeld.load(std::memory_order_relaxed);
    if (size > kErrorBufferSize - held) {
        // Larger than the buffer: through at once, after what it holds.
        drainErrors(size >= kErrorBufferSize ? data : nullptr, size);
        if (size >= kErrorBufferSize) return static_cast<ssize_t>(size);
    }
    const size_t at = errorsHeld.load(std::memory_order_relaxed);
    std::memcpy(errorBuffer + at, data, size);
    errorsHeld.store(at + size, std::memory_order_release);
    return static_cast<ssize_t>(size);
}

// The buffer out, then the signal's own default action. A handler on
// another thread than a drain that is under way waits for it.
void writeErrorsAndEnd(int sig) {
    lockErrors();
    writeErrorBytes(errorBuffer, errorsHeld.load(std::memory_order_acquire));
    endAsTheSignalWould(sig);
}

void drainErrorsAtExit() {
    if (bufferedError) drainErrors();
}

}  // namespace

FILE* beginBufferedStandardError() {
    if (bufferedError) return bufferedError;
    static const bool registered = std::atexit(drainErrorsAtExit) == 0;
    if (!registered) return stderr;
    // What went to standard output before stays before it.
    std::fflush(stdout);
    std::fflush(stderr);
    const cookie_io_functions_t functions{nullptr, takeErrors, nullptr, nullptr};
    FILE* stream = ::fopencookie(nullptr, "w", functions);
    // Unbuffered, so that every byte is in our buffer, where a handler finds it.
    if (!stream || std::setvbuf(stream, nullptr, _IONBF, 0) != 0) {
        if (stream) std::fclose(stream);
        return stderr;
    }
    errorHandlers.install(writeErrorsAndEnd);
    bufferedError = stream;
    return stream;
}

void endBufferedStandardError() {
    if (!bufferedError) return;
    // Written out before the handlers go, so that a signal meanwhile still finds it.
    drainErrors();
    errorHandlers.restore();
    FILE* const stream = bufferedError;
    bufferedError = nullptr;
    std::fclose(stream);
}
#else
FILE* beginBufferedStandardError() { return stderr; }
void endBufferedStandardError() {}
#endif

}  // namespace ostrel::outputplatform

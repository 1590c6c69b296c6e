// SPDX-License-Identifier: MIT
// Preloaded (LD_PRELOAD) into a program by a test: when the program opens
// the name SWAP_ON_OPEN names, exactly as written, for the first time (or
// for the time SWAP_ON_OPEN_CALL counts), the file that SWAP_ON_OPEN_WITH
// names is renamed over it just before the open, as if another program had
// swapped the two between the program's look at the file and its open of
// it. With SWAP_ON_OPEN_NO_PROC set, every open of a name below
// /proc/self/fd/ fails (ENOENT), as where /proc is not mounted.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long opensOfName = 0;

void swapBefore(const char* path) {
    const char* name = std::getenv("SWAP_ON_OPEN");
    const char* with = std::getenv("SWAP_ON_OPEN_WITH");
    if (!name || !with || std::strcmp(path, name) != 0) return;
    const char* call = std::getenv("SWAP_ON_OPEN_CALL");
    if (++opensOfName == (call ? std::atol(call) : 1)) std::rename(with, name);
}

bool withoutProc(const char* path) {
    static const char prefix[] = "/proc/self/fd/";
    if (!std::getenv("SWAP_ON_OPEN_NO_PROC") || std::strncmp(path, prefix, sizeof prefix - 1) != 0) return false;
    errno = ENOENT;
    return true;
}

bool takesMode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

// The system's own function of that name, after the swap.
int openThrough(const char* symbol, const char* path, int flags, mode_t mode) {
    if (withoutProc(path)) return -1;
    swapBefore(path);
    return reinterpret_cast<int (*)(const char*, int, ...)>(::dlsym(RTLD_NEXT, symbol))(path, flags, mode);
}
int openAtThrough(const char* symbol, int directory, const char* path, int flags, mode_t mode) {
    if (withoutProc(path)) return -1;
    swapBefore(path);
    return reinterpret_cast<int (*)(int, const char*, int, ...)>(::dlsym(RTLD_NEXT, symbol))(directory, path, flags,
                                                                                              mode);
}

}  // namespace

// The mode argument that follows `flags` when the call creates a file.
#define MODE_AFTER(flags, mode)                                                     \
    mode_t mode = 0;                                                                \
    if (takesMode(flags)) {                                                         \
        va_list arguments;                                                          \
        va_start(arguments, flags);                                                 \
        mode = static_cast<mode_t>(va_arg(arguments, int));                         \
        va_end(arguments);                                                          \
    }

extern "C" {

int open(const char* path, int flags, ...) {
    MODE_AFTER(flags, mode)
    return openThrough("open", path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    MODE_AFTER(flags, mode)
    return openThrough("open64", path, flags, mode);
}
int openat(int directory, const char* path, int flags, ...) {
    MODE_AFTER(flags, mode)
    return openAtThrough("openat", directory, path, flags, mode);
}
int openat64(int directory, const char* path, int flags, ...) {
    MODE_AFTER(flags, mode)
    return openAtThrough("openat64", directory, path, flags, mode);
}

}  // extern "C"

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

std::string toNative(const std::string& configPath);

// Opens a plain file for reading; a directory, a pipe or a device is refused,
// as the configuration's home system refuses a directory. Binary and text
// mode are the same here.
FILE* openRead(const std::string& configPath);
FILE* openWrite(const std::string& configPath);   // creates or truncates

// Closes an opened file also when an exception passes by.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;
bool removeFile(const std::string& configPath);
// Renames without ever replacing an existing target.
bool renameNoReplace(const std::string& fromConfigPath, const std::string& toConfigPath);

// Whether two existing names are the same file (device and inode).
bool sameFile(const std::string& aConfigPath, const std::string& bConfigPath);

// Opens the directory for listing and closes it again.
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

// Memory that is filled soon and kept: asks for large pages where the system
// has them, so that filling it takes fewer page faults. Only a hint.
void adviseLargePages(void* memory, std::size_t size);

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

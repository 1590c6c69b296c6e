// File utilities offered to the programs that link the library: move, copy,
// existence and size, and 16-bit numbers and NUL-terminated strings on streams.
#include <cstdio>
#include <memory>
#include <new>

#include "ostrel/config.h"
#include "platform.h"

namespace ostrel {
namespace {

constexpr std::size_t copyBufferSize = 16384;

// Copies byte for byte. A target that was not completed is deleted, so a
// failure never leaves a truncated file behind under the target's name.
int copyContents(const std::string& source, const std::string& target) {
    // Opening the target for writing would empty the source itself.
    if (platform::sameFile(source, target)) return -1;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[copyBufferSize]);
    if (!buffer) return -1;
    platform::FileHandle in(platform::openRead(source));
    if (!in) return -1;
    FILE* out = platform::openWrite(target);
    if (out == nullptr) return -1;
    for (;;) {
        const std::size_t got = std::fread(buffer.get(), 1, copyBufferSize, in.get());
        if (got == 0) {
            bool failed = std::ferror(in.get()) != 0 || std::ferror(out) != 0;
            // The last buffered bytes reach the file only on closing: a failed
            // close is a lost tail, not a copy.
            if (std::fclose(out) != 0) failed = true;
            if (failed) {
                platform::removeFile(target);
                return -1;
            }
            return 0;
        }
        if (std::fwrite(buffer.get(), 1, got, out) < got) {
            std::fclose(out);
            platform::removeFile(target);
            return -1;
        }
    }
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

int moveFile(const std::string& source, const std::string& target) {
    if (platform::renameNoReplace(source, target)) return 0;
    // Across volumes, or onto an existing target: copy, and give up the
    // source only once the copy is complete.
    if (copyContents(source, target) != 0) return -1;
    platform::removeFile(source);
    return 0;
}

int copyFile(const std::string& source, const std::string& target) { return copyContents(source, target); }

int fileExists(const std::string& name) { return platform::findFirstFile(name).has_value() ? 1 : 0; }

int32_t fileSize(const std::string& name) {
    const std::optional<uint64_t> size = platform::findFirstFile(name);
    if (!size) return -1;
    return static_cast<int32_t>(static_cast<uint32_t>(*size));
}

int directoryExists(const std::string& name) {
    if (name.empty()) return 0;
    // Roots always exist; no need to ask the system.
    if (name.size() == 3 && isAsciiLetter(name[0]) && name[1] == ':' && isSeparator(name[2])) return 1;
    if (name.size() == 1 && isSeparator(name[0])) return 1;

    std::string path = name;
    if (isSeparator(path.back())) path.pop_back();
    for (char& c : path)
        if (c == '/') c = '\\';
    const platform::PathInfo info = platform::pathInfo(path);
    return info.exists && info.isDirectory ? 1 : 0;
}

int readUint16(FILE* stream) {
    // A byte past the end of the stream reads as 255.
    int low = std::fgetc(stream);
    if (low == EOF) low = 255;
    int high = std::fgetc(stream);
    if (high == EOF) high = 255;
    return low + 256 * high;
}

int writeUint16(FILE* stream, unsigned number) {
    const int low = static_cast<int>(number & 0xFF);
    const int high = static_cast<int>((number >> 8) & 0xFF);
    // Without the low byte the high one would land in its place.
    if (std::fputc(low, stream) == EOF) return -1;
    return std::fputc(high, stream) == EOF ? -1 : high;
}

int readNulTerminated(char* buffer, int bufferSize, FILE* stream) {
    if (buffer == nullptr || bufferSize < 1) return 0;
    int stored = 0;
    for (;;) {
        if (stored == bufferSize - 1) {
            buffer[stored] = '\0';
            return bufferSize;
        }
        const int c = std::fgetc(stream);
        if (c == EOF) {
            // The failed read leaves a 255 in its place, then the terminator;
            // both fit, since at least two places are still free here.
            buffer[stored++] = static_cast<char>(255);
            buffer[stored++] = '\0';
            return stored;
        }
        buffer[stored++] = static_cast<char>(c);
        if (c == 0) return stored;
    }
}

}  // namespace ostrel

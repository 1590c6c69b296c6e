// SPDX-License-Identifier: MIT
// File utilities offered to the programs that link the library: move, copy,
// existence and size, and 16-bit numbers and NUL-terminated strings on streams.
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "ostrel/config.h"
#include "platform.h"

namespace ostrel {
namespace {

constexpr std::size_t copyBufferSize = 16384;

// Copies byte for byte. A target that was not completed is deleted when it
// is a plain file this copy created or emptied, so a failure never leaves a
// truncated file behind under the target's name; a device, a pipe or a link
// is never deleted. `sourceIsPlain` tells the caller what it copied from.
int copyContents(const std::string& source, const std::string& target, bool& sourceIsPlain) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[copyBufferSize]);
    if (!buffer) return -1;
    platform::FileHandle in(platform::openCopySource(source));
    if (!in) return -1;
    sourceIsPlain = platform::isPlainFile(in.get());
    std::optional<platform::CopyTarget> out = platform::openCopyTarget(target, in.get());
    if (!out) return -1;
    bool failed = false;
    {
        // A pipe whose reader quit, or the file size limit, fails the copy
        // instead of ending the caller's process.
        platform::WriteSignalGuard signals;
        for (;;) {
            const std::size_t got = std::fread(buffer.get(), 1, copyBufferSize, in.get());
            if (got == 0) {
                failed = std::ferror(in.get()) != 0;
                break;
            }
            if (std::fwrite(buffer.get(), 1, got, out->file.get()) < got) {
                failed = true;
                break;
            }
        }
        // The last buffered bytes reach the file only on closing: a failed
        // close is a lost tail, not a copy.
        if (std::ferror(out->file.get()) != 0) failed = true;
        if (std::fclose(out->file.release()) != 0) failed = true;
    }
    if (failed) platform::discardCopyTarget(*out);
    return failed ? -1 : 0;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

int moveFile(const std::string& source, const std::string& target) {
    try {
        if (platform::renameNoReplace(source, target)) return 0;
        // Across volumes, or onto an existing target: copy, and give up the
        // source only once the copy is complete. A device or a pipe has given
        // its data; the node itself stays.
        bool sourceIsPlain = false;
        if (copyContents(source, target, sourceIsPlain) != 0) return -1;
        if (sourceIsPlain) platform::removeFile(source);
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int copyFile(const std::string& source, const std::string& target) {
    try {
        bool sourceIsPlain = false;
        return copyContents(source, target, sourceIsPlain);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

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

// SPDX-License-Identifier: MIT
// Finding and reading the configuration files: the read loop, the cleaning
// of each line, "include", and the policy of loadConfig on top.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "carbon.h"
#include "dispatch.h"
#include "loader.h"
#include "numbers.h"
#include "platform.h"

namespace ostrel {
namespace {

constexpr const char* kConfigVariable = "OSTREL";
constexpr const char* kDefaultName = "config";
// Each level keeps its file open and a stack frame; far more than any node
// needs, and well inside the open-file limit of a process.
constexpr int kMaxIncludeDepth = 200;

// The first byte of [p, end) that is one of the `Count` bytes given, or end.
template <size_t Count>
const char* findFirstOf(const char* p, const char* end, const char (&bytes)[Count]) {
#if defined(__SSE2__)
    __m128i wanted[Count];
    for (size_t i = 0; i < Count; ++i) wanted[i] = _mm_set1_epi8(bytes[i]);
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_cmpeq_epi8(block, wanted[0]);
        for (size_t i = 1; i < Count; ++i) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, wanted[i]));
        if (const int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; p != end; ++p)
        for (char byte : bytes)
            if (*p == byte) return p;
    return end;
}

// One physical line as the read loop sees it, found in one pass over its
// bytes: where it ends, where a NUL byte cuts it short, and its first "#".
struct RawLine {
    char* begin;
    size_t length;        // up to the line feed, or to a NUL byte before it
    const char* hash;     // the first "#" before that end, or nullptr
    const char* nul;      // the NUL byte that ends it early, or nullptr
    const char* feed;     // where the physical line ends (its line feed, or the end)
};

// Where lines come from: an open file, read in large blocks, or text in
// memory, copied in the same blocks. A line is handed out where it lies in
// the block, with a byte to spare after it, so that the tokenizer can end
// its tokens in place; it is valid until the next call.
class LineSource {
public:
    LineSource(FILE* file, std::vector<char>& buffer) : file_(file), buffer_(buffer) { prepare(); }
    LineSource(std::string_view text, std::vector<char>& buffer) : text_(text), buffer_(buffer) { prepare(); }
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    // The next physical line; false at the end, or when reading failed (see
    // failed()). A NUL byte ends the line's text: what follows it up to the
    // line feed is dropped, as a C string reader would see the line. A UTF-8
    // byte-order mark that starts the file is no part of its first line.
    bool next(RawLine& line) {
        if (!nextPhysical(line)) return false;
        if (atStart_) {
            atStart_ = false;
            if (std::string_view(line.begin, line.length).substr(0, 3) == "\xEF\xBB\xBF") {
                line.begin += 3;
                line.length -= 3;
            }
        }
        return true;
    }

    bool failed() const { return file_ && std::ferror(file_); }

private:
    static constexpr size_t kBlockSize = 128 * 1024;   // grown for a longer line

    bool nextPhysical(RawLine& line) {
        for (;;) {
            char* const start = buffer_.data() + position_;
            const char* const filled = buffer_.data() + filled_;
            static constexpr char kFirst[] = {'\n', '\0', '#'};
            const char* stop = findFirstOf(start, filled, kFirst);
            const char* hash = nullptr;
            if (stop != filled && *stop == '#') {
                hash = stop;
                static constexpr char kEnds[] = {'\n', '\0'};
                stop = findFirstOf(stop + 1, filled, kEnds);
            }
            const char* feed = stop;
            if (stop != filled && *stop == '\0') {
                const void* found = std::memchr(stop, '\n', static_cast<size_t>(filled - stop));
                feed = found ? static_cast<const char*>(found) : filled;
            }
            if (feed != filled || atEnd_) {
                if (feed == filled && start == filled) return false;
                line = {start, static_cast<size_t>(stop - start), hash, stop != feed ? stop : nullptr, feed};
                // The last line may lack its line feed.
                position_ = static_cast<size_t>(feed - buffer_.data()) + (feed != filled ? 1 : 0);
                return true;
            }
            refill();
        }
    }

    void prepare() {
        // One byte more than is ever filled: room for the terminator that
        // ends a last line without its line feed.
        if (buffer_.size() < kBlockSize + 1) buffer_.resize(kBlockSize + 1);
    }

    // Keeps the unfinished line, making room for a line longer than the
    // block, and reads what follows it.
    void refill() {
        const size_t kept = filled_ - position_;
        std::memmove(buffer_.data(), buffer_.data() + position_, kept);
        position_ = 0;
        filled_ = kept;
        if (filled_ == buffer_.size() - 1) buffer_.resize((buffer_.size() - 1) * 2 + 1);
        const size_t room = buffer_.size() - 1 - filled_;
        size_t n;
        if (file_) {
            n = std::fread(buffer_.data() + filled_, 1, room, file_);
        } else {
            n = std::min(room, text_.size());
            std::memcpy(buffer_.data() + filled_, text_.data(), n);
            text_.remove_prefix(n);
        }
        filled_ += n;
        if (n == 0) atEnd_ = true;   // the end of the file, or a failed read
    }

    FILE* file_ = nullptr;
    std::string_view text_;
    std::vector<char>& buffer_;
    size_t filled_ = 0;
    size_t position_ = 0;
    bool atEnd_ = false;
    bool atStart_ = true;
};

// What cleaning did to a line's "#", for the checks of what looks like a
// comment but is none.
enum class Hash : uint8_t { None, Cut, Kept };

// The line without its leading blanks, tabs and 0xFE bytes and its trailing
// white space, and without a comment: a "#" starts one at the start of the
// line, or when the first "#" of the line follows a blank; any other "#" is
// text. A line of nothing but white space becomes empty.
std::string_view prepareLine(const RawLine& raw, Hash& hash) {
    const char* begin = raw.begin;
    const char* end = raw.begin + raw.length;
    while (begin != end && (*begin == ' ' || *begin == '\t' || *begin == '\xFE')) ++begin;
    while (end != begin && isCSpace(end[-1])) --end;
    hash = Hash::None;
    // The first "#" of the line lies in what trimming left, or after it.
    if (raw.hash && raw.hash < end) {
        if (raw.hash == begin) return {};
        hash = raw.hash[-1] == ' ' ? Hash::Cut : Hash::Kept;
        if (hash == Hash::Cut) end = raw.hash;
    }
    return std::string_view(begin, static_cast<size_t>(end - begin));
}

// A lone "~" at the start of the line stands for $HOME.
bool startsWithHome(std::string_view line) {
    return !line.empty() && line[0] == '~' && (line.size() == 1 || line[1] == '/' || line[1] == '\\');
}

// The block buffer of the current nesting level.
std::vector<char>& readBuffer(LoadContext& ctx) {
    const size_t depth = static_cast<size_t>(ctx.includeDepth);
    if (ctx.readBuffers.size() <= depth) ctx.readBuffers.resize(depth + 1);
    return ctx.readBuffers[depth];
}

// For the checks, what cleaning found in a line (see LoadContext::LineFound).
LoadContext::LineFound lineFound(const RawLine& raw, Hash hash) {
    LoadContext::LineFound found;
    found.commentCut = hash == Hash::Cut;
    found.hashKept = hash == Hash::Kept;
    found.cutAtNul = raw.nul != nullptr;
    if (!raw.nul) return found;
    const char* end = raw.feed;
    found.tailBytes = static_cast<size_t>(end - raw.nul - 1);
    while (end != raw.nul + 1 && isCSpace(end[-1])) --end;
    found.tail = std::string_view(raw.nul + 1, static_cast<size_t>(end - raw.nul - 1));
    return found;
}

// Returns false when the file could not be read to its end; that is
// reported and fails the load, since what was not read cannot be checked.
bool parseConfigFile(LoadContext& ctx, LineSource& source, const std::string& fileName) {
    const int savedLineNumber = ctx.lineNumber;
    const std::string* const savedFileName = ctx.fileName;
    const LoadContext::LineFound savedLineFound = ctx.lineFound;   // of the include line, when this file is included
    ctx.lineNumber = 1;
    ctx.fileName = &fileName;
    RawLine raw;
    while (source.next(raw)) {
        Hash hash;
        const std::string_view line = prepareLine(raw, hash);
        if (ctx.options.checks) {
            ctx.lineFound = lineFound(raw, hash);
            // A line that is nothing before its NUL byte is no statement.
            if (line.empty() && ctx.lineFound.cutAtNul)
                sayOfLoad(ctx, Say::NulEndsLine, ctx.here(), "",
                          {.number = static_cast<int32_t>(ctx.lineFound.tailBytes)});
        }
        if (!line.empty()) {
            std::optional<std::string> home;
            if (startsWithHome(line)) home = platform::getEnv("HOME");
            if (home) {
                home->append(line.substr(1));
                dispatchLine(ctx, home->data(), home->size());
                ctx.currentKeyword = "";
            } else {
                // The line lies in the source's block, which is ours to cut.
                char* const begin = const_cast<char*>(line.data());
                begin[line.size()] = '\0';
                dispatchLine(ctx, begin, line.size());
                ctx.currentKeyword = "";   // it lay in the line
            }
        }
        ++ctx.lineNumber;
    }
    ctx.lineFound = savedLineFound;
    ctx.line = nullptr;
    const bool complete = !source.failed();
    if (!complete) {
        sayOfLoad(ctx, Say::CouldNotRead, ctx.here(), "", {.number = platform::lastErrorNumber()},
                  Diagnostic::Severity::Error);
        ctx.wasError = true;
    }
    ctx.linesRead += static_cast<uint64_t>(ctx.lineNumber - 1);
    ctx.lineNumber = savedLineNumber;
    ctx.fileName = savedFileName;
    return complete;
}

bool opens(const std::string& name) {
    return platform::FileHandle(platform::openRead(name)) != nullptr;
}

LoadResult finishLoad(LoadContext& ctx, std::unique_ptr<Config> config) {
    if (ctx.options.checks && config->linkCount > 0) checkLinkHadAka(ctx, config->linkCount - 1);
    if (!ctx.wasError) resolveCarbonAreas(ctx, *config);
    if (ctx.out) std::fflush(ctx.out);
    LoadResult result;
    result.config = std::move(config);
    result.wasError = ctx.wasError;
    result.opened = true;
    if (ctx.options.keepDiagnostics) result.diagnostics = diagnosticsOf(std::move(ctx.diagnostics));
    result.linesRead = ctx.linesRead;
    return result;
}

std::unique_ptr<Config> newConfig(const std::string& fileName) {
    auto config = std::make_unique<Config>();
    ++config->configFileCount;
    config->configFiles.add(config->arena) = Text::copy(config->arena, fileName);
    return config;
}

// A load of the main configuration from the source `makeSource` sets up on
// the block buffer it is given: the file's and the text's loads differ only
// there.
template <class MakeSource>
LoadResult loadFrom(const std::string& fileName, FILE* out, FILE* err, const LoadOptions& options,
                    MakeSource makeSource) {
    auto config = newConfig(fileName);
    LoadContext ctx(*config, out, err);
    ctx.options = options;
    ctx.filesRead.insert(fileName);
    ctx.diagnostics->files.push_back(fileName);
    {
        LineSource source = makeSource(readBuffer(ctx));
        parseConfigFile(ctx, source, fileName);
    }
    return finishLoad(ctx, std::move(config));
}

// Running out of memory ends a load. By the time this runs, the unwinding
// has released what the load had read, so the report itself has room.
LoadResult outOfMemory(const std::string& fileName, FILE* out, FILE* err, bool opened) {
    if (out) std::fflush(out);   // the load's earlier messages come first
    if (err) std::fputs("Out of memory!\n", err);
    LoadResult result;
    result.wasError = true;
    result.opened = opened;
    result.outOfMemory = true;
    // The one diagnostic left: the ones before went with the load's memory.
    try {
        auto store = std::make_unique<DiagnosticStore>();
        store->files.push_back(fileName);
        StoredDiagnostic& d = store->diagnostics.emplace_back();
        d.say = Say::OutOfMemory;
        d.kind = kindOf(Say::OutOfMemory);
        d.toStandardError = true;
        d.place.file = 0;
        result.diagnostics = diagnosticsOf(std::move(store));
    } catch (const std::bad_alloc&) {
    }
    return result;
}

// Why an include did not open: the name as written, the file the system
// looked for and, for a relative name, the directory it was looked for in.
// The directory is kept once per load, however many includes fail.
void cannotInclude(LoadContext& ctx, std::string_view written, int error) {
    if (!ctx.options.keepDiagnostics) return;   // a reason prints nothing
    const bool endsInBlanks = !written.empty() && (written.back() == ' ' || written.back() == '\t');
    DiagnosticStore& store = *ctx.diagnostics;
    if (platform::isRelativePath(std::string(written))) {
        if (store.directory.size == 0) {
            const std::optional<std::string> directory = platform::currentDirectory();
            store.directory = store.add(directory ? *directory : "(unknown)");
        }
        say(ctx, endsInBlanks ? Say::IncludeCannotOpenRelativeEndsInBlanks : Say::IncludeCannotOpenRelative,
            {.words = {written}, .number = error});
    } else {
        say(ctx, endsInBlanks ? Say::IncludeCannotOpenEndsInBlanks : Say::IncludeCannotOpen,
            {.words = {written}, .number = error});
    }
}

}  // namespace

int includeConfigFile(LoadContext& ctx, Value fileName) {
    if (!fileName) return parameterMissing(ctx);
    const std::string name = fileName;
    const std::string_view written(fileName);
    platform::FileHandle file(platform::openRead(name));
    if (!file) {
        // Each nesting level holds its file open: running out of handles is
        // a limit of this process, not a missing file, and says so.
        if (platform::lastErrorWasOpenFileLimit()) say(ctx, Say::TooManyOpenFiles, {.words = {written}});
        else cannotInclude(ctx, written, platform::lastErrorNumber());
        return 1;
    }
    if (ctx.filesRead.count(name) != 0) {
        say(ctx, Say::RecursiveInclude, {.words = {written}});
        return 0;
    }
    if (ctx.includeDepth >= kMaxIncludeDepth) {
        say(ctx, Say::TooManyNestedIncludes, {.words = {written}, .number = kMaxIncludeDepth});
        return 1;
    }
    appendTo(ctx, ctx.config.configFiles, ctx.config.configFileCount) = keep(ctx, name);
    ctx.diagnostics->files.push_back(name);
    const uint32_t savedFileIndex = ctx.fileIndex;
    ctx.fileIndex = ctx.config.configFileCount - 1;
    struct RestoreFileIndex {
        LoadContext& ctx;
        uint32_t index;
        ~RestoreFileIndex() { ctx.fileIndex = index; }
    } restoreFileIndex{ctx, savedFileIndex};
    ctx.filesRead.insert(name);
    ++ctx.includeDepth;
    bool complete;
    {
        LineSource source(file.get(), readBuffer(ctx));
        complete = parseConfigFile(ctx, source, name);
    }
    --ctx.includeDepth;
    return complete ? 0 : 1;
}

std::optional<std::string> locateConfigFile() {
    std::optional<std::string> variable = platform::getEnv(kConfigVariable);
    if (variable && opens(*variable)) return variable;
    if (opens(kDefaultName)) return std::string(kDefaultName);
    if (variable) {
        size_t backslash = variable->rfind('\\');
        if (backslash != std::string::npos) {
            std::string inDirectory = variable->substr(0, backslash + 1) + kDefaultName;
            if (opens(inDirectory)) return inDirectory;
        }
    }
    return std::nullopt;
}


LoadResult loadConfigFile(const std::string& fileName, FILE* out, FILE* err) {
    return loadConfigFileWith(fileName, out, err, LoadOptions{});
}

LoadResult loadConfigFileWith(const std::string& fileName, FILE* out, FILE* err, const LoadOptions& options) {
    bool opened = false;
    try {
        platform::FileHandle file(platform::openRead(fileName));
        if (!file) {
            LoadResult refused;
            refused.openError = platform::lastErrorNumber();   // for the caller to say why
            return refused;
        }
        opened = true;
        return loadFrom(fileName, out, err, options,
                        [&file](std::vector<char>& buffer) { return LineSource(file.get(), buffer); });
    } catch (const std::bad_alloc&) {
        return outOfMemory(fileName, out, err, opened);
    }
}

LoadResult loadConfigText(std::string_view text, const std::string& fileName, FILE* out, FILE* err) {
    return loadConfigTextWith(text, fileName, out, err, LoadOptions{});
}

LoadResult loadConfigTextWith(std::string_view text, const std::string& fileName, FILE* out, FILE* err,
                              const LoadOptions& options) {
    try {
        return loadFrom(fileName, out, err, options,
                        [text](std::vector<char>& buffer) { return LineSource(text, buffer); });
    } catch (const std::bad_alloc&) {
        return outOfMemory(fileName, out, err, true);
    }
}

std::unique_ptr<Config> loadConfig() { return loadConfig(stdout, stderr); }

std::unique_ptr<Config> loadConfig(FILE* out, FILE* err) {
    auto say = [out](const char* text) {
        if (out) std::fputs(text, out);
    };
    std::optional<std::string> fileName = locateConfigFile();
    if (!fileName) {
        say("Could not find Config-file\n");
        if (out) std::fflush(out);
        std::exit(1);
    }
    // The programs print no checks, so they load without them, and they
    // hand out the record alone, so the diagnostics need not be kept.
    LoadOptions options;
    options.checks = false;
    options.keepDiagnostics = false;
    LoadResult result = loadConfigFileWith(*fileName, out, err, options);
    // The load has said so on the error stream, as the programs do.
    if (result.outOfMemory) {
        if (out) std::fflush(out);
        std::exit(1);
    }
    if (!result.opened) {
        say("Could not find config-file!\n");
        return nullptr;
    }
    if (result.wasError) {
        say("Please correct above error(s) first!\n");
        if (out) std::fflush(out);
        std::exit(1);
    }
    return std::move(result.config);
}

}  // namespace ostrel

// Finding and reading the configuration files: the read loop, the cleaning
// of each line, "include", and the policy of loadConfig on top.
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

#include "handlers.h"
#include "platform.h"

namespace ostrel {
namespace {

constexpr const char* kConfigVariable = "OSTREL";
constexpr const char* kDefaultName = "config";
// Each level keeps its file open and a stack frame; far more than any node
// needs, and well inside the open-file limit of a process.
constexpr int kMaxIncludeDepth = 200;

// Where lines come from: an open file, read in large blocks, or text in
// memory. Lines are handed out as views into the block or the text, valid
// until the next call.
class LineSource {
public:
    explicit LineSource(FILE* file) : file_(file), buffer_(kBlockSize) {}
    explicit LineSource(std::string_view text) : text_(text) {}
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    // The next physical line without its line feed; false at the end, or
    // when reading failed (see failed()).
    // A NUL byte ends the line's text: what follows it up to the line feed
    // is dropped, as a C string reader would see the line. A UTF-8
    // byte-order mark that starts the file is no part of its first line.
    bool next(std::string_view& line) {
        if (!nextPhysical(line)) return false;
        if (atStart_) {
            atStart_ = false;
            if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
        }
        return true;
    }

    bool failed() const { return file_ && std::ferror(file_); }

private:
    static constexpr size_t kBlockSize = 128 * 1024;   // grown for a longer line
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

    bool nextPhysical(std::string_view& line) {
        if (!file_) {
            if (position_ >= text_.size()) return false;
            size_t end = text_.find('\n', position_);
            line = text_.substr(position_, end == std::string_view::npos ? end : end - position_);
            position_ = end == std::string_view::npos ? text_.size() : end + 1;
            cutAtNul(line);
            return true;
        }
        for (;;) {
            const char* start = buffer_.data() + position_;
            const size_t available = filled_ - position_;
            if (const void* feed = std::memchr(start, '\n', available)) {
                const size_t length = static_cast<size_t>(static_cast<const char*>(feed) - start);
                line = std::string_view(start, length);
                position_ += length + 1;
                cutAtNul(line);
                return true;
            }
            if (atEnd_) {
                if (available == 0) return false;
                line = std::string_view(start, available);   // the last line lacks its line feed
                position_ = filled_;
                cutAtNul(line);
                return true;
            }
            refill();
        }
    }

    static void cutAtNul(std::string_view& line) {
        const void* nul = std::memchr(line.data(), '\0', line.size());
        if (nul) line = line.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - line.data()));
    }

    // Keeps the unfinished line, making room for a line longer than the
    // block, and reads what follows it.
    void refill() {
        const size_t kept = filled_ - position_;
        std::memmove(buffer_.data(), buffer_.data() + position_, kept);
        position_ = 0;
        filled_ = kept;
        if (filled_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
        const size_t n = std::fread(buffer_.data() + filled_, 1, buffer_.size() - filled_, file_);
        filled_ += n;
        if (n == 0) atEnd_ = true;   // the end of the file, or a failed read
    }

    FILE* file_ = nullptr;
    std::vector<char> buffer_;
    size_t filled_ = 0;
    bool atEnd_ = false;
    bool atStart_ = true;
    std::string_view text_;
    size_t position_ = 0;
};

bool isTrailingSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Leading blanks, tabs and 0xFE bytes, and trailing white space, go; a line
// of nothing but white space becomes empty.
std::string_view trimLine(std::string_view line) {
    size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t' || line[start] == '\xFE')) ++start;
    size_t end = line.size();
    while (end > start && isTrailingSpace(line[end - 1])) --end;
    return line.substr(start, end - start);
}

// A "#" starts a comment at the start of the line, or when the first "#" of
// the line follows a blank; any other "#" is text.
std::string_view stripComment(std::string_view line) {
    if (!line.empty() && line[0] == '#') return {};
    size_t hash = line.find('#');
    if (hash != std::string_view::npos && hash > 0 && line[hash - 1] == ' ') return line.substr(0, hash);
    return line;
}

// A lone "~" at the start of the line stands for $HOME.
bool startsWithHome(std::string_view line) {
    return !line.empty() && line[0] == '~' && (line.size() == 1 || line[1] == '/' || line[1] == '\\');
}

// Returns false when the file could not be read to its end; that is
// reported and fails the load, since what was not read cannot be checked.
bool parseConfigFile(LoadContext& ctx, LineSource& source, const std::string& fileName) {
    const int savedLineNumber = ctx.lineNumber;
    ctx.lineNumber = 1;
    std::string_view raw;
    while (source.next(raw)) {
        const std::string_view line = stripComment(trimLine(raw));
        if (!line.empty()) {
            std::optional<std::string> home;
            if (startsWithHome(line)) home = platform::getEnv("HOME");
            if (home)
                dispatchLine(ctx, home->append(line.substr(1)));
            else
                dispatchLine(ctx, line);
        }
        ++ctx.lineNumber;
    }
    const bool complete = !source.failed();
    if (!complete) {
        // The reason's text from the thread-safe source: loads may run side by side.
        const std::string reason = std::generic_category().message(platform::lastErrorNumber());
        message(ctx, "Line %d: Could not read %s: %s!\n", ctx.lineNumber, fileName.c_str(), reason.c_str());
        ctx.wasError = true;
    }
    ctx.lineNumber = savedLineNumber;
    return complete;
}

bool isConfigFileRead(const std::string& fileName, const Config& config) {
    for (const std::string& read : config.configFiles)
        if (equalsNoCase(read, fileName)) return true;
    return false;
}

bool opens(const std::string& name) {
    return platform::FileHandle(platform::openRead(name)) != nullptr;
}

LoadResult finishLoad(LoadContext& ctx, std::unique_ptr<Config> config) {
    if (!ctx.wasError) resolveCarbonAreas(ctx, *config);
    if (ctx.out) std::fflush(ctx.out);
    LoadResult result;
    result.config = std::move(config);
    result.wasError = ctx.wasError;
    result.opened = true;
    return result;
}

std::unique_ptr<Config> newConfig(const std::string& fileName) {
    auto config = std::make_unique<Config>();
    appendTo(config->configFiles, config->configFileCount) = fileName;
    return config;
}

// Running out of memory ends a load. By the time this runs, the unwinding
// has released what the load had read, so the report itself has room.
LoadResult outOfMemory(FILE* out, FILE* err, bool opened) {
    if (out) std::fflush(out);   // the load's earlier messages come first
    if (err) std::fputs("Out of memory!\n", err);
    LoadResult result;
    result.wasError = true;
    result.opened = opened;
    result.outOfMemory = true;
    return result;
}

}  // namespace

int includeConfigFile(LoadContext& ctx, Value fileName) {
    if (!fileName) return parameterMissing(ctx);
    const std::string name = fileName;
    platform::FileHandle file(platform::openRead(name));
    if (!file) {
        // Each nesting level holds its file open: running out of handles is
        // a limit of this process, not a missing file, and says so.
        if (platform::lastErrorWasOpenFileLimit())
            message(ctx, "Line %d: Too many open files to include %s!\n", ctx.lineNumber, name.c_str());
        return 1;
    }
    if (isConfigFileRead(name, ctx.config)) {
        message(ctx, "Line %d: WARNING: recursive include of file %s detected and fixed!\n", ctx.lineNumber,
                name.c_str());
        return 0;
    }
    if (ctx.includeDepth >= kMaxIncludeDepth) {
        message(ctx, "Line %d: Too many nested includes (more than %d), %s not read!\n", ctx.lineNumber,
                kMaxIncludeDepth, name.c_str());
        return 1;
    }
    appendTo(ctx.config.configFiles, ctx.config.configFileCount) = name;
    ++ctx.includeDepth;
    bool complete;
    {
        LineSource source(file.get());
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
    bool opened = false;
    try {
        platform::FileHandle file(platform::openRead(fileName));
        if (!file) return {};
        opened = true;
        auto config = newConfig(fileName);
        LoadContext ctx(*config, out, err);
        {
            LineSource source(file.get());
            parseConfigFile(ctx, source, fileName);
        }
        file.reset();
        return finishLoad(ctx, std::move(config));
    } catch (const std::bad_alloc&) {
        return outOfMemory(out, err, opened);
    }
}

LoadResult loadConfigText(std::string_view text, const std::string& fileName, FILE* out, FILE* err) {
    return loadConfigTextWith(text, fileName, out, err, LoadOptions{});
}

LoadResult loadConfigTextWith(std::string_view text, const std::string& fileName, FILE* out, FILE* err,
                              const LoadOptions& options) {
    try {
        auto config = newConfig(fileName);
        LoadContext ctx(*config, out, err);
        ctx.options = options;
        LineSource source(text);
        parseConfigFile(ctx, source, fileName);
        return finishLoad(ctx, std::move(config));
    } catch (const std::bad_alloc&) {
        return outOfMemory(out, err, true);
    }
}

std::unique_ptr<Config> loadConfig() {
    std::optional<std::string> fileName = locateConfigFile();
    if (!fileName) {
        std::printf("Could not find Config-file\n");
        std::exit(1);
    }
    LoadResult result = loadConfigFile(*fileName);
    // The load has said so on standard error, as the programs do.
    if (result.outOfMemory) {
        std::fflush(stdout);
        std::exit(1);
    }
    if (!result.opened) {
        std::printf("Could not find config-file!\n");
        return nullptr;
    }
    if (result.wasError) {
        std::printf("Please correct above error(s) first!\n");
        std::fflush(stdout);
        std::exit(1);
    }
    return std::move(result.config);
}

}  // namespace ostrel

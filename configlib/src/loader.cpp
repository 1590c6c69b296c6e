// SPDX-License-Identifier: MIT
// Finding and reading the configuration files: the read loop, the cleaning
// of each line, "include", and the policy of loadConfig on top.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <thread>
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

// What a load reads its main file from: an opened file, or a text in memory.
struct Input {
    FILE* file = nullptr;
    std::string_view text;
};

constexpr uint64_t kNoOffset = UINT64_MAX;

// Where lines come from: an open file, read in large blocks, or text in
// memory, copied in the same blocks. A line is handed out where it lies in
// the block, with a byte to spare after it, so that the tokenizer can end
// its tokens in place; it is valid until the next call. A line longer than
// the block grows it, to no more than what is left of the file when that is
// known: a file of one huge line (no line feed at all) takes twice its size
// at most while the block grows, not three times.
//
// A source reads a whole file or text from its start, or a part of it: the
// lines that start in [begin, end), each read to its end. A part read apart
// from the others reads a file at its own offsets (platform::readAt), so that
// parts of one file can be read on several threads at once, and starts
// within a line when `atLineStart` is false: that line is the previous part's,
// and is passed over without being kept, however long it is.
//
// A read that fails ends the lines: the line it cut short is not handed out.
class LineSource {
public:
    LineSource(FILE* file, std::vector<char>& buffer) : file_(file), buffer_(buffer) {
        knownSize_ = platform::fileSize(file).value_or(kNoOffset);
        prepare();
    }
    LineSource(std::string_view text, std::vector<char>& buffer) : text_(text), buffer_(buffer) { prepare(); }
    LineSource(const Input& input, uint64_t begin, uint64_t end, bool atLineStart, std::vector<char>& buffer,
               size_t blockSize = kBlockSize)
        : file_(input.file), buffer_(buffer), atOffsets_(input.file != nullptr), end_(end) {
        if (file_) knownSize_ = platform::fileSize(file_).value_or(kNoOffset);
        // Read from the byte before, the rest of its line is passed over:
        // the line that starts at `begin` when that byte ends a line.
        const uint64_t from = atLineStart || begin == 0 ? begin : begin - 1;
        skipFirst_ = from != begin;
        atStart_ = begin == 0;
        bufferOffset_ = from;
        if (!file_) text_ = input.text.substr(static_cast<size_t>(std::min<uint64_t>(from, input.text.size())));
        prepare(blockSize);
    }
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    // The next physical line; false at the end, or when reading failed (see
    // failed()). A NUL byte ends the line's text: what follows it up to the
    // line feed is dropped, as a C string reader would see the line. A UTF-8
    // byte-order mark that starts the file is no part of its first line.
    bool next(RawLine& line) {
        if (skipFirst_) {
            skipFirst_ = false;
            if (!skipRestOfLine()) return false;
        }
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

    bool failed() const { return failed_; }
    // Why reading failed.
    int errorNumber() const { return error_; }
    // Where the line last handed out starts in the file or text.
    uint64_t lineOffset() const { return lineOffset_; }

    static constexpr size_t kBlockSize = 128 * 1024;   // grown for a longer line

private:
    // Never filled: room for the terminator that ends a last line without
    // its line feed, and the bytes the scans may read after it.
    static constexpr size_t kSpare = 1 + kLinePadding;

    bool nextPhysical(RawLine& line) {
        for (;;) {
            char* const start = buffer_.data() + position_;
            if (bufferOffset_ + position_ >= end_) return false;   // the next part's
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
                if (feed == filled && (start == filled || failed())) return false;
                line = {start, static_cast<size_t>(stop - start), hash, stop != feed ? stop : nullptr, feed};
                lineOffset_ = bufferOffset_ + position_;
                // The last line may lack its line feed.
                position_ = static_cast<size_t>(feed - buffer_.data()) + (feed != filled ? 1 : 0);
                return true;
            }
            refill();
        }
    }

    // Passes over the rest of the line that the byte before the part lies
    // in, keeping none of it: true when a line starts after it within the
    // part. A line feed at end - 1 or later ends a line whose successor is
    // the next part's, so nothing is looked at from there on.
    bool skipRestOfLine() {
        for (;;) {
            const uint64_t at = bufferOffset_ + position_;
            if (at + 1 >= end_) return false;
            const size_t look = static_cast<size_t>(std::min<uint64_t>(filled_ - position_, end_ - 1 - at));
            if (const void* feed = std::memchr(buffer_.data() + position_, '\n', look)) {
                position_ = static_cast<size_t>(static_cast<const char*>(feed) - buffer_.data()) + 1;
                return true;
            }
            position_ += look;
            if (position_ != filled_ || atEnd_) return false;
            refill();   // keeps nothing: the whole buffer was passed over
        }
    }

    void prepare(size_t blockSize = kBlockSize) {
        if (buffer_.size() < blockSize + kSpare) buffer_.resize(blockSize + kSpare);
    }

    // Keeps the unfinished line, making room for a line longer than the
    // block, and reads what follows it.
    void refill() {
        const size_t kept = filled_ - position_;
        std::memmove(buffer_.data(), buffer_.data() + position_, kept);
        bufferOffset_ += position_;
        position_ = 0;
        filled_ = kept;
        if (const size_t capacity = buffer_.size() - kSpare; filled_ == capacity) {
            // Doubled, or just large enough for the rest of the file and a
            // read that finds its end. (Nothing left means the file grew:
            // doubled then, so that a file that goes on growing costs
            // linear time.)
            const uint64_t left = bytesLeft();
            constexpr size_t kEndRoom = 4096;
            const size_t grown =
                left != 0 && left <= capacity ? capacity + static_cast<size_t>(left) + kEndRoom : capacity * 2;
            buffer_.resize(grown + kSpare);
        }
        const size_t room = buffer_.size() - kSpare - filled_;
        size_t n = 0;
        if (atOffsets_) {
            // A short read is no end: the rest of the room is read on, so
            // that each byte of a long line is scanned once.
            while (n < room) {
                const std::optional<size_t> read =
                    platform::readAt(file_, bufferOffset_ + filled_ + n, buffer_.data() + filled_ + n, room - n);
                if (!read) fail();
                if (!read || *read == 0) {
                    atEnd_ = true;
                    break;
                }
                n += *read;
            }
        } else if (file_) {
            const std::optional<size_t> read = platform::readOn(file_, buffer_.data() + filled_, room);
            if (!read) fail();
            n = read.value_or(0);
        } else {
            n = std::min(room, text_.size());
            std::memcpy(buffer_.data() + filled_, text_.data(), n);
            text_.remove_prefix(n);
        }
        filled_ += n;
        if (n == 0) atEnd_ = true;   // the end of the file, or a failed read
    }

    void fail() {
        failed_ = true;
        error_ = platform::lastErrorNumber();
    }

    // What is left to read of the file or text, as far as is known.
    uint64_t bytesLeft() const {
        if (!file_) return text_.size();
        const uint64_t at = bufferOffset_ + filled_;
        return knownSize_ == kNoOffset ? kNoOffset : knownSize_ > at ? knownSize_ - at : 0;
    }

    FILE* file_ = nullptr;
    std::string_view text_;
    std::vector<char>& buffer_;
    bool atOffsets_ = false;   // a file read at its own offsets
    bool failed_ = false;
    int error_ = 0;            // why reading failed
    uint64_t end_ = kNoOffset;
    uint64_t knownSize_ = kNoOffset;   // the file's size when reading began
    uint64_t bufferOffset_ = 0;   // where the buffer's first byte lies in the file or text
    uint64_t lineOffset_ = 0;
    size_t filled_ = 0;
    size_t position_ = 0;
    bool atEnd_ = false;
    bool atStart_ = true;
    bool skipFirst_ = false;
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
    if (found.commentCut) {
        // The "#" itself becomes the line's terminator.
        const char* end = raw.begin + raw.length;
        while (end != raw.hash + 1 && isCSpace(end[-1])) --end;
        found.comment = std::string_view(raw.hash + 1, static_cast<size_t>(end - raw.hash - 1));
    }
    if (!raw.nul) return found;
    const char* end = raw.feed;
    found.tailBytes = static_cast<size_t>(end - raw.nul - 1);
    while (end != raw.nul + 1 && isCSpace(end[-1])) --end;
    found.tail = std::string_view(raw.nul + 1, static_cast<size_t>(end - raw.nul - 1));
    return found;
}

// One physical line, cleaned (`line`, see prepareLine), checked and handed
// to the dispatcher.
void readLine(LoadContext& ctx, const RawLine& raw, std::string_view line, Hash hash) {
    if (ctx.options.checks) {
        ctx.lineFound = lineFound(raw, hash);
        ctx.lineFound.carriageReturn = line.find('\r') != std::string_view::npos;
        // A line that is nothing before its NUL byte is no statement.
        if (line.empty() && ctx.lineFound.cutAtNul)
            sayOfLoad(ctx, Say::NulEndsLine, ctx.here(), "", {.number = ctx.lineFound.tailBytes});
    }
    if (!line.empty()) {
        std::optional<std::string> home;
        if (startsWithHome(line)) home = platform::getEnv("HOME");
        ctx.paddedLine = true;
        if (home) {
            home->append(line.substr(1));
            const size_t length = home->size();
            home->append(kLinePadding, '\0');   // as after a line of the source
            dispatchLine(ctx, home->data(), length);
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

// Reads the lines of `source` in order, each after `before(line, source)`
// has looked at it cleaned: when that is false, the line stays unread and
// so does the rest, and the result is false.
template <class Before>
bool readLines(LoadContext& ctx, LineSource& source, Before before) {
    RawLine raw;
    while (source.next(raw)) {
        Hash hash;
        const std::string_view line = prepareLine(raw, hash);
        if (!before(line, source)) return false;
        readLine(ctx, raw, line, hash);
    }
    return true;
}

constexpr auto kEveryLine = [](std::string_view, const LineSource&) { return true; };

// How an opened file was when its reading began, to tell at its end
// whether another program wrote it meanwhile.
std::optional<platform::FileStamp> stampOf(FILE* file) {
    return file ? platform::fileStamp(file) : std::nullopt;
}

// The end of a file's lines (`source` the one that read its last lines, if
// any): a file not read to its end is reported and fails the load, since
// what was not read cannot be checked; so does a file that changed while it
// was read (written in place by another program, truncated by a log
// rotation), since what was read of it may mix its old and new lines (a
// run done again reads one of them). Returns false then.
bool endOfFile(LoadContext& ctx, const LineSource* source, FILE* file,
               const std::optional<platform::FileStamp>& stamp) {
    ctx.line = nullptr;
    const int error = source && source->failed() ? source->errorNumber() : 0;
    const bool changed = error == 0 && stamp && stampOf(file) != stamp;
    if (error != 0 || changed) {
        sayOfLoad(ctx, changed ? Say::ChangedWhileRead : Say::CouldNotRead, ctx.here(), "",
                  {.number = static_cast<uint64_t>(error)}, Diagnostic::Severity::Error);
        ctx.wasError = true;
    }
    ctx.linesRead += static_cast<uint64_t>(ctx.lineNumber - 1);
    return error == 0 && !changed;
}

// An included file. Returns false when it could not be read to its end.
bool parseConfigFile(LoadContext& ctx, LineSource& source, FILE* file, const std::string& fileName) {
    const std::optional<platform::FileStamp> stamp = stampOf(file);
    const int savedLineNumber = ctx.lineNumber;
    const std::string* const savedFileName = ctx.fileName;
    const LoadContext::LineFound savedLineFound = ctx.lineFound;   // of the include line
    ctx.lineNumber = 1;
    ctx.fileName = &fileName;
    readLines(ctx, source, kEveryLine);
    ctx.lineFound = savedLineFound;
    const bool complete = endOfFile(ctx, &source, file, stamp);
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
    if (ctx.options.keepDiagnostics) {
        dropEmptySlots(*ctx.diagnostics);
        result.diagnostics = diagnosticsOf(std::move(ctx.diagnostics));
    }
    result.linesRead = ctx.linesRead;
    return result;
}

std::unique_ptr<Config> newConfig(const std::string& fileName) {
    auto config = std::make_unique<Config>();
    ++config->configFileCount;
    config->configFiles.add(config->arena) = Text::copy(config->arena, fileName);
    return config;
}

// ---- the area statements in parts
//
// A hub's configuration is mostly area statements, at its end. Each reads
// the links, the own addresses and the settings that the statements before
// it gave, and changes nothing a later statement reads but the list of its
// kind. So from the first of them on the main file is cut at line
// boundaries into parts, one per thread, each read apart into a record and
// a load state of its own (an arena of its own too, so that the pages of
// each part are found and filled by its own thread) from the state the
// statements before the first part left, which stays as it is until every
// part is read. The parts then join in order: their lists are linked on to
// the record's, their arenas adopted, their diagnostics put in line and
// printed. A part stops at the first line that is no area statement (nor
// blank): that line and every line after it are read on the caller's thread,
// as are the lines of a part that failed (its memory, its thread, a read).
// With checks, a part knows the areas declared before the first part but not
// those of the parts before it: when one of them holds the name or the base
// of an area that the part took for the first, the part and everything
// after it are read again on the caller's thread.

// The statements a part takes: the area statements. Every line before the
// first of them is looked at too (the links of a hub, tens of thousands of
// lines), so the first letter picks the one keyword to compare.
bool isAreaStatement(std::string_view line) {
    auto is = [line](std::string_view keyword) {
        const size_t n = keyword.size();
        return line.size() >= n && (line.size() == n || line[n] == ' ' || line[n] == '\t') &&
               equalsNoCase(line.substr(0, n), keyword);
    };
    switch (line.empty() ? 0 : line[0] | 0x20) {   // ASCII letter case ignored
    case 'e': return is("echoarea");
    case 'l': return is("localarea");
    case 'f': return is("filearea");
    case 'b': return is("bbsarea");
    default: return false;
    }
}

// Blank lines and comments too: nothing at all.
bool isPartLine(std::string_view line) { return line.empty() || isAreaStatement(line); }

struct Part {
    uint64_t begin = 0;
    uint64_t end = kNoOffset;            // the last part reads to the end of the file
    std::unique_ptr<Config> config;      // its lists and its arena
    std::unique_ptr<LoadContext> ctx;
    uint64_t stoppedAt = kNoOffset;      // the first line it did not read
    int32_t lines = 0;                   // the lines it read
    uint64_t statementsBefore = 0;       // the statements the load had read before the first part
    bool failed = false;                 // read again on the caller's thread
};

// The least of the positions of the parts that stopped: the parts after it
// are not needed.
void noteStop(std::atomic<size_t>& firstStop, size_t index) {
    size_t seen = firstStop.load();
    while (index < seen && !firstStop.compare_exchange_weak(seen, index)) {
    }
}

// A part reads in smaller blocks than a whole file: the block is memory of
// every thread, and the read is no slower for it.
constexpr size_t kPartBlockSize = 32 * 1024;

// Reads one part, from the state of `shared`, which it only reads, into
// `buffer` when one is given (the first part's, on the caller's thread,
// takes the block buffer the main file was read into).
void readPart(const LoadContext& shared, const Input& input, Part& part, size_t index,
              std::atomic<size_t>& firstStop, std::vector<char>* buffer) noexcept {
    try {
        part.config = std::make_unique<Config>();
        Config& config = *part.config;
        // The links, addresses and settings, as handles of the shared record's.
        static_cast<ConfigFields&>(config) = static_cast<const ConfigFields&>(shared.config);
        config.echoarea = {};
        config.echoareaCount = 0;
        config.localarea = {};
        config.localareaCount = 0;
        config.filearea = {};
        config.fileareaCount = 0;
        config.bbsarea = {};
        config.bbsareaCount = 0;
        part.ctx = std::make_unique<LoadContext>(config, nullptr, nullptr);
        LoadContext& ctx = *part.ctx;
        ctx.options = shared.options;
        ctx.shared = &shared;
        ctx.diagnostics->files.push_back(shared.diagnostics->files.front());
        ctx.fileName = shared.fileName;
        ctx.fileIndex = LoadContext::kPartFile;
        ctx.lineNumber = 1;
        ctx.areaLinkDefaults = shared.areaLinkDefaults;
        ctx.areaLinkGroup = shared.areaLinkGroup;
        ctx.ownAddresses = shared.ownAddresses;
        ctx.statements = part.statementsBefore = shared.statements;
        ctx.failedInclude = shared.failedInclude;
        ctx.replacedAkas = shared.replacedAkas;
        std::copy(std::begin(shared.embeddedAreas), std::end(shared.embeddedAreas), std::begin(ctx.embeddedAreas));
        LineSource source(input, part.begin, part.end, index == 0, buffer ? *buffer : readBuffer(ctx),
                          kPartBlockSize);
        const bool whole = readLines(ctx, source, [&](std::string_view line, const LineSource& at) {
            if (isPartLine(line) && firstStop.load(std::memory_order_relaxed) >= index) return true;
            part.stoppedAt = at.lineOffset();
            return false;
        });
        part.lines = ctx.lineNumber - 1;
        part.failed = source.failed();
        // Its first names and bases are marked in firstInPart: the tables of
        // them are not needed to join it.
        ctx.areasByName = {};
        ctx.areasByBase = {};
        if (!whole || part.failed) noteStop(firstStop, index);
    } catch (...) {
        // Out of memory, most likely, or more messages held than a part may
        // hold (see say()): the caller's thread reads the part again once the
        // others have given back theirs, and says so if it must.
        part.failed = true;
        noteStop(firstStop, index);
    }
}

// Whether a part took an area for the first of its name or base that a part
// before it declared (see above).
bool meetsEarlierPart(const LoadContext& ctx, const LoadContext& part) {
    for (size_t i = 0; i < part.declaredAreas.size(); ++i) {
        const uint8_t first = part.firstInPart[i];
        const LoadContext::DeclaredArea& d = part.declaredAreas[i];
        if ((first & 1) && ctx.areasByName.first(d.name, [&](uint32_t at) {
                return equalsNoCase(ctx.declaredAreas[at].name, d.name);
            }) != FirstPositions<NoCaseHash>::kNone)
            return true;
        if ((first & 2) && ctx.areasByBase.first(d.fileName, [&](uint32_t at) {
                return ctx.declaredAreas[at].fileName == d.fileName;
            }) != FirstPositions<BytesHash>::kNone)
            return true;
    }
    return false;
}

// Joins a part that was read to the load: the next lines of the main file.
void joinPart(LoadContext& ctx, Part& part) {
    Config& config = ctx.config;
    Config& from = *part.config;
    LoadContext& read = *part.ctx;
    // The arena first: a list linked on is then never one of memory gone.
    config.arena.adopt(from.arena);
    config.echoarea.append(from.echoarea);
    config.localarea.append(from.localarea);
    config.filearea.append(from.filearea);
    config.bbsarea.append(from.bbsarea);
    config.echoareaCount += from.echoareaCount;
    config.localareaCount += from.localareaCount;
    config.fileareaCount += from.fileareaCount;
    config.bbsareaCount += from.bbsareaCount;

    // The part's lines are numbered from its first.
    const int32_t before = ctx.lineNumber - 1;
    auto rebase = [&](Place& place) {
        if (place.file == LoadContext::kPartFile) place = {ctx.fileIndex, place.line + before};
    };
    DiagnosticStore& store = *read.diagnostics;
    for (StoredDiagnostic& d : store.diagnostics) {
        rebase(d.place);
        rebase(d.other);
        rebase(d.another);
    }
    if (ctx.options.keepDiagnostics) {
        const size_t first = ctx.diagnostics->join(store);
        const std::vector<StoredDiagnostic>& joined = ctx.diagnostics->diagnostics;
        for (size_t i = first; i < joined.size(); ++i) print(ctx, joined[i]);
    } else {
        for (const StoredDiagnostic& d : store.diagnostics) print(ctx, store, d);
    }
    if (ctx.options.checks) {
        for (size_t i = 0; i < read.declaredAreas.size(); ++i) {
            LoadContext::DeclaredArea d = read.declaredAreas[i];
            Place place{d.file, d.line};
            rebase(place);
            d.file = place.file;
            d.line = place.line;
            const auto position = static_cast<uint32_t>(ctx.declaredAreas.size());
            ctx.declaredAreas.push_back(d);
            const uint8_t first = read.firstInPart[i];
            // It is the first of its name or base: no earlier one is the same.
            auto none = [](uint32_t) { return false; };
            if (first & 1) ctx.areasByName.firstOrAdd(d.name, position, none);
            if (first & 2) ctx.areasByBase.firstOrAdd(d.fileName, position, none);
        }
    }
    ctx.statements += read.statements - part.statementsBefore;
    ctx.wasError = ctx.wasError || read.wasError;
    ctx.lineNumber += part.lines;
}

// Where the caller's thread goes on after the parts: at a line of the file
// (or within one, the line after it then), or nowhere.
struct Resume {
    uint64_t offset = kNoOffset;
    bool atLineStart = true;
};

// The parts from `begin` (where the first area statement of the main file
// starts) to the end of the file, of `size` bytes.
Resume readInParts(LoadContext& ctx, const Input& input, uint64_t begin, uint64_t size, unsigned threads) {
    const uint64_t bytes = size - begin;
    const uint64_t fitting = bytes / std::max<uint64_t>(1, ctx.options.partBytes);
    const uint64_t count = std::min<uint64_t>(threads, fitting);
    if (count < 2) return {begin, true};
    std::vector<Part> parts(count);
    for (size_t k = 0; k < count; ++k) {
        parts[k].begin = begin + bytes / count * k;
        if (k + 1 < count) parts[k].end = begin + bytes / count * (k + 1);
    }
    std::atomic<size_t> firstStop{parts.size()};
    std::vector<std::thread> workers;
    workers.reserve(parts.size() - 1);
    for (size_t k = 1; k < parts.size(); ++k) {
        try {
            workers.emplace_back(readPart, std::cref(ctx), std::cref(input), std::ref(parts[k]), k,
                                 std::ref(firstStop), nullptr);
        } catch (...) {
            // No thread to be had: this part and the ones after it are read here.
            for (size_t rest = k; rest < parts.size(); ++rest) parts[rest].failed = true;
            noteStop(firstStop, k);
            break;
        }
    }
    readPart(ctx, input, parts[0], 0, firstStop, &readBuffer(ctx));
    for (std::thread& worker : workers) worker.join();

    LoadSettings::PartsReport* const report = ctx.options.report;
    if (report) *report = {static_cast<uint32_t>(parts.size()), 0, true};
    if (ctx.options.checks) {
        // The areas of every part, at once: no list or table grows on the way.
        size_t areas = ctx.declaredAreas.size(), names = 0, bases = 0;
        for (const Part& part : parts) {
            if (!part.ctx) continue;
            areas += part.ctx->declaredAreas.size();
            for (const uint8_t first : part.ctx->firstInPart) {
                names += first & 1;
                bases += first >> 1 & 1;
            }
        }
        ctx.declaredAreas.reserve(areas);
        ctx.areasByName.reserve(ctx.areasByName.size() + names);
        ctx.areasByBase.reserve(ctx.areasByBase.size() + bases);
    }
    for (size_t k = 0; k < parts.size(); ++k) {
        Part& part = parts[k];
        if (part.failed || (ctx.options.checks && k > 0 && meetsEarlierPart(ctx, *part.ctx)))
            return {part.begin, k == 0};
        joinPart(ctx, part);
        if (report) ++report->joined;
        const uint64_t stoppedAt = part.stoppedAt;
        part = Part();   // its memory goes now
        if (stoppedAt != kNoOffset) return {stoppedAt, true};
    }
    if (report) report->readOn = false;
    return {};
}

}  // namespace

unsigned loadThreads(const LoadOptions& options) {
    constexpr unsigned kMost = 64;
    constexpr unsigned kMostByDefault = 4;
    if (options.threads > 0) return std::min(options.threads, kMost);
    if (const std::optional<std::string> named = platform::getEnv("OSTREL_THREADS")) {
        // A count of 1 to 64 in decimal digits, else the machine's: a wrong
        // value does no harm.
        const std::optional<uint32_t> count =
            !named->empty() && named->size() <= 2 ? digitsOnlyWrapping(*named) : std::nullopt;
        if (count && *count >= 1 && *count <= kMost) return *count;
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostByDefault);
}

namespace {

// The main file: its lines up to the first area statement, then the rest in
// parts when it is large enough and the load may use threads, and what the
// parts leave on this thread. Returns false when it could not be read to its
// end.
bool readMainFile(LoadContext& ctx, const Input& input, LineSource& source, const std::string& fileName) {
    const std::optional<platform::FileStamp> stamp = stampOf(input.file);
    ctx.lineNumber = 1;
    ctx.fileName = &fileName;
    const unsigned threads = loadThreads(ctx.options);
    bool split = threads > 1;
    uint64_t splitAt = 0, size = 0;
    const bool whole = readLines(ctx, source, [&](std::string_view line, const LineSource& at) {
        if (!split || !isAreaStatement(line)) return true;
        split = false;   // the first area statement decides
        const std::optional<uint64_t> known =
            input.file ? platform::fileSize(input.file) : std::optional<uint64_t>(input.text.size());
        if (!known || *known < at.lineOffset() || *known - at.lineOffset() < ctx.options.partsFrom) return true;
        size = *known;
        splitAt = at.lineOffset();
        return false;
    });
    if (whole) return endOfFile(ctx, &source, input.file, stamp);
    const Resume resume = readInParts(ctx, input, splitAt, size, threads);
    if (resume.offset == kNoOffset) return endOfFile(ctx, nullptr, input.file, stamp);
    LineSource rest(input, resume.offset, kNoOffset, resume.atLineStart, readBuffer(ctx));
    readLines(ctx, rest, kEveryLine);
    return endOfFile(ctx, &rest, input.file, stamp);
}

// A load of the main configuration from a file or a text.
LoadResult loadFrom(const std::string& fileName, FILE* out, FILE* err, const LoadSettings& settings,
                    const Input& input) {
    auto config = newConfig(fileName);
    LoadContext ctx(*config, out, err);
    ctx.options = settings;
    ctx.filesRead.insert(fileName);
    ctx.diagnostics->files.push_back(fileName);
    {
        std::vector<char>& buffer = readBuffer(ctx);
        LineSource source = input.file ? LineSource(input.file, buffer) : LineSource(input.text, buffer);
        readMainFile(ctx, input, source, fileName);
    }
    ctx.lineFound = {};
    ctx.lineNumber = 0;
    ctx.fileName = nullptr;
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
            {.words = {written}, .number = static_cast<uint64_t>(error)});
    } else {
        say(ctx, endsInBlanks ? Say::IncludeCannotOpenEndsInBlanks : Say::IncludeCannotOpen,
            {.words = {written}, .number = static_cast<uint64_t>(error)});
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
        complete = parseConfigFile(ctx, source, file.get(), name);
    }
    --ctx.includeDepth;
    if (complete) return 0;
    ctx.fileIndex = savedFileIndex;   // the reason is the include line's
    say(ctx, Say::IncludeNotReadToEnd, {.words = {name}});
    return 1;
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
    return loadConfigFileWith(fileName, out, err, LoadSettings{});
}

LoadResult loadConfigFile(const std::string& fileName, FILE* out, FILE* err, const LoadOptions& options) {
    LoadSettings settings;
    static_cast<LoadOptions&>(settings) = options;
    return loadConfigFileWith(fileName, out, err, settings);
}

LoadResult loadConfigFileWith(const std::string& fileName, FILE* out, FILE* err, const LoadSettings& settings) {
    bool opened = false;
    try {
        platform::FileHandle file(platform::openRead(fileName));
        if (!file) {
            LoadResult refused;
            refused.openError = platform::lastErrorNumber();   // for the caller to say why
            return refused;
        }
        opened = true;
        return loadFrom(fileName, out, err, settings, Input{file.get(), {}});
    } catch (const std::bad_alloc&) {
        return outOfMemory(fileName, out, err, opened);
    }
}

LoadResult loadConfigText(std::string_view text, const std::string& fileName, FILE* out, FILE* err) {
    return loadConfigTextWith(text, fileName, out, err, LoadSettings{});
}

LoadResult loadConfigText(std::string_view text, const std::string& fileName, FILE* out, FILE* err,
                          const LoadOptions& options) {
    LoadSettings settings;
    static_cast<LoadOptions&>(settings) = options;
    return loadConfigTextWith(text, fileName, out, err, settings);
}

LoadResult loadConfigTextWith(std::string_view text, const std::string& fileName, FILE* out, FILE* err,
                              const LoadSettings& settings) {
    try {
        return loadFrom(fileName, out, err, settings, Input{nullptr, text});
    } catch (const std::bad_alloc&) {
        return outOfMemory(fileName, out, err, true);
    }
}

std::unique_ptr<Config> loadConfig() { return loadConfig(stdout, stderr); }

std::unique_ptr<Config> loadConfig(FILE* out, FILE* err) { return loadConfig(out, err, LoadOptions{}); }

std::unique_ptr<Config> loadConfig(FILE* out, FILE* err, const LoadOptions& loadOptions) {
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
    LoadOptions options = loadOptions;
    options.checks = false;
    options.keepDiagnostics = false;
    LoadResult result = loadConfigFile(*fileName, out, err, options);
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

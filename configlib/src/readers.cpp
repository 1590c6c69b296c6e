// Readers of plain values: the rest of the line, strings, the version,
// directories, numbers and names of existing files.
#include <climits>
#include <cstring>

#include "handlers.h"
#include "platform.h"

namespace ostrel {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal value of a run of digits, held at the largest 32-bit signed
// number when the run is longer than that.
int32_t digitRunValue(const char*& p) {
    int64_t value = 0;
    for (; isDigit(*p); ++p)
        if (value <= INT32_MAX) value = value * 10 + (*p - '0');
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// Skips the white space the C library's number conversions skip.
const char* skipSpace(const char* p) {
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    return p;
}

}  // namespace

Value restOfLine(LoadContext& ctx) {
    // The whole rest as one token: nothing is left to continue with.
    char* rest = ctx.tokenNext;
    ctx.tokenNext = nullptr;
    if (!rest || *rest == '\0') return nullptr;
    while (*rest == ' ' || *rest == '\t') ++rest;
    return rest;
}

int copyValue(LoadContext& ctx, Value value, Text& field) {
    if (!value) {
        message(ctx, "Line %d: There is a parameter missing after %s!\n", ctx.lineNumber, ctx.currentKeyword);
        return 1;
    }
    field = keep(ctx, value);
    return 0;
}

int parseVersion(LoadContext& ctx, Value value, Config& config) {
    if (!value) {
        message(ctx, "Line %d: There is a version number missing after %s!\n", ctx.lineNumber,
                ctx.currentKeyword);
        return 1;
    }
    const char* p = value;
    config.versionMajor = digitRunValue(p);
    if (*p) ++p;   // the separator, whatever it is
    config.versionMinor = digitRunValue(p);
    return 0;
}

Text keepDirectory(LoadContext& ctx, std::string_view directory) {
    if (!directory.empty() && directory.back() == '\\') return keep(ctx, directory);
    char* stored = ctx.config.arena.allocateArray<char>(directory.size() + 2);
    std::memcpy(stored, directory.data(), directory.size());
    stored[directory.size()] = '\\';
    stored[directory.size() + 1] = '\0';
    return Text(stored);
}

int parsePath(LoadContext& ctx, Value value, Text& field) {
    // An empty value names no directory at all: report it as a missing path.
    if (!value || !*value) {
        message(ctx, "Line %d: There is a path missing after %s!\n", ctx.lineNumber, ctx.currentKeyword);
        return 1;
    }
    field = keepDirectory(ctx, value);
    if (!platform::canListDirectory(field.c_str())) {
        message(ctx, "Line %d: Path %s not found!\n", ctx.lineNumber, field.c_str());
        return 1;
    }
    return 0;
}

int parseMsgBaseDir(LoadContext& ctx, Value value, Text& field) {
    if (value && equalsNoCase(value, "passthrough")) {
        field = keep(ctx, value);
        return 0;
    }
    return parsePath(ctx, value, field);
}

int parsePublic(LoadContext& ctx, Value value, Config& config) {
    if (!value || !*value) {
        message(ctx, "Line %d: There is a path missing after %s!\n", ctx.lineNumber, ctx.currentKeyword);
        return 1;
    }
    if (!platform::canListDirectory(value)) {
        message(ctx, "Line %d: Path %s not found!\n", ctx.lineNumber, value);
        return 1;
    }
    appendTo(ctx, config.publicDir, config.publicDirCount) = keepDirectory(ctx, value);
    return 0;
}

int parseUnsigned(LoadContext& ctx, Value value, uint32_t& field) {
    if (!value) return parameterMissing(ctx);
    const char* p = skipSpace(value);
    if (!isDigit(*p)) return 0;   // no number: the field keeps its value
    uint32_t number = 0;
    for (; isDigit(*p); ++p) number = number * 10u + static_cast<uint32_t>(*p - '0');
    field = number;
    return 0;
}

int parseOctal(LoadContext& ctx, Value value, uint32_t& field) {
    if (!value) return parameterMissing(ctx);
    const char* p = skipSpace(value);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '7') return 0;
    uint32_t number = 0;
    for (; *p >= '0' && *p <= '7'; ++p) number = number * 8u + static_cast<uint32_t>(*p - '0');
    field = negative ? 0u - number : number;
    return 0;
}

int parseExistingFile(LoadContext& ctx, Value value, Text& field) {
    std::string name;
    if (value) {
        if (*value == '"') {
            const char* start = value + 1;
            const char* end = std::strchr(start, '"');
            name.assign(start, end ? static_cast<size_t>(end - start) : std::strlen(start));
        } else {
            name.assign(value, std::strcspn(value, " \t"));
        }
    }
    // No value, an empty value and an empty quoted name all name no file.
    if (name.empty()) return parameterMissing(ctx);
    if (!fileExists(name)) {
        message(ctx, "Line %d: File not found %s!\n", ctx.lineNumber, name.c_str());
        return 2;
    }
    field = keep(ctx, name);
    return 0;
}

}  // namespace ostrel

// SPDX-License-Identifier: MIT
// Readers of plain values: the rest of the line, strings, the version,
// directories, numbers and names of existing files.
#include <cstring>

#include "numbers.h"
#include "platform.h"
#include "readers.h"

namespace ostrel {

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
    std::string_view text(value);
    config.versionMajor = takeDigitsHeldAtMax(text);
    if (!text.empty()) text.remove_prefix(1);   // the separator, whatever it is
    config.versionMinor = takeDigitsHeldAtMax(text);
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
    std::string_view text(value);
    skipNumberSpace(text);
    if (text.empty() || !isDigit(text.front())) return 0;   // no number, nor a signed one: the field keeps its value
    field = takeDigitsWrapping(text);
    return 0;
}

int parseOctal(LoadContext& ctx, Value value, uint32_t& field) {
    if (!value) return parameterMissing(ctx);
    if (const std::optional<uint32_t> number = convertWrapping(value, 8)) field = *number;   // else it keeps its value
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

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
        say(ctx, Say::ParameterMissingAfter);
        return 1;
    }
    field = keep(ctx, value);
    return 0;
}

int parseVersion(LoadContext& ctx, Value value, Config& config) {
    if (!value) {
        say(ctx, Say::VersionMissing);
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

namespace {

// The blanks and tabs a directory value ends in (before a comment: the
// line's own end is trimmed) are part of its name, which is most likely
// not what was meant.
size_t blanksAtEnd(std::string_view value) {
    const size_t kept = value.find_last_not_of(" \t");
    return kept == std::string_view::npos ? value.size() : value.size() - 1 - kept;
}

// The directory `shown` (as stored, or as written) does not exist; the
// reason says whether the blanks at the end of the value are why.
int pathNotFound(LoadContext& ctx, std::string_view shown, std::string_view written) {
    const size_t blanks = blanksAtEnd(written);
    if (blanks == 0) {
        say(ctx, Say::PathNotFound, {.words = {shown}});
        return 1;
    }
    std::string without(written.substr(0, written.size() - blanks));
    if (without.empty() || without.back() != '\\') without += '\\';
    const bool foundWithout = !without.empty() && platform::canListDirectory(without);
    say(ctx, foundWithout ? Say::PathNotFoundButWithoutBlanks : Say::PathNotFoundEndsInBlanks,
        {.words = {shown, without}});
    return 1;
}

}  // namespace

int parsePath(LoadContext& ctx, Value value, Text& field) {
    // An empty value names no directory at all: report it as a missing path.
    if (!value || !*value) {
        say(ctx, Say::PathMissing);
        return 1;
    }
    field = keepDirectory(ctx, value);
    if (!platform::canListDirectory(field.c_str())) return pathNotFound(ctx, field.view(), value);
    if (blanksAtEnd(value) > 0) say(ctx, Say::DirectoryEndsInBlanks, {.words = {field.view()}});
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
        say(ctx, Say::PathMissing);
        return 1;
    }
    if (!platform::canListDirectory(value)) return pathNotFound(ctx, value, value);
    if (blanksAtEnd(value) > 0) say(ctx, Say::DirectoryEndsInBlanks, {.words = {value}});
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
    std::string_view name;
    if (value) {
        if (*value == '"') {
            const char* start = value + 1;
            const char* end = std::strchr(start, '"');
            name = std::string_view(start, end ? static_cast<size_t>(end - start) : std::strlen(start));
        } else {
            name = std::string_view(value, std::strcspn(value, " \t"));
        }
    }
    // No value, an empty value and an empty quoted name all name no file.
    if (name.empty()) return parameterMissing(ctx);
    if (!fileExists(std::string(name))) {
        say(ctx, Say::FileNotFound, {.words = {name}});
        return 2;
    }
    field = keep(ctx, name);
    return 0;
}

}  // namespace ostrel

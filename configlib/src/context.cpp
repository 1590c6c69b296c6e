#include <cstdarg>
#include <cstring>

#include "context.h"

namespace ostrel {

void message(LoadContext& ctx, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(ctx.out, format, args);
    va_end(args);
}

void errorMessage(LoadContext& ctx, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(ctx.err, format, args);
    va_end(args);
}

int parameterMissing(LoadContext& ctx, bool toStandardError) {
    (toStandardError ? errorMessage : message)(ctx, "Line %d: Parameter missing after %s!\n", ctx.lineNumber,
                                               ctx.currentKeyword.c_str());
    return 1;
}

int parametersMissing(LoadContext& ctx) {
    message(ctx, "Line %d: There are parameters missing after %s!\n", ctx.lineNumber, ctx.currentKeyword.c_str());
    return 1;
}

namespace {

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }
bool isBlank(char c) { return c == ' '; }

template <bool (*IsDelimiter)(char)>
char* scanToken(LoadContext& ctx, char* p) {
    while (IsDelimiter(*p)) ++p;
    if (*p == '\0') {
        ctx.tokenNext = nullptr;
        return nullptr;
    }
    char* end = p + 1;
    while (*end != '\0' && !IsDelimiter(*end)) ++end;
    ctx.tokenEnd = end;
    if (*end == '\0') {
        ctx.tokenNext = nullptr;   // the run reached the end: nothing is left to continue with
    } else {
        *end = '\0';
        ctx.tokenNext = end + 1;
    }
    return p;
}

}  // namespace

char* nextToken(LoadContext& ctx, char* text, const char* delimiters) {
    char* p = text ? text : ctx.tokenNext;
    if (!p) return nullptr;
    // The two sets the statements use, without a search of the set per character.
    if (delimiters[0] == ' ' && delimiters[1] == '\t' && delimiters[2] == '\0') return scanToken<isBlankOrTab>(ctx, p);
    if (delimiters[0] == ' ' && delimiters[1] == '\0') return scanToken<isBlank>(ctx, p);
    p += std::strspn(p, delimiters);
    if (*p == '\0') {
        ctx.tokenNext = nullptr;
        return nullptr;
    }
    char* end = p + std::strcspn(p, delimiters);
    ctx.tokenEnd = end;
    if (*end == '\0') {
        ctx.tokenNext = nullptr;
    } else {
        *end = '\0';
        ctx.tokenNext = end + 1;
    }
    return p;
}

char* nextWord(LoadContext& ctx, char* text) {
    char* p = text ? text : ctx.tokenNext;
    return p ? scanToken<isBlankOrTab>(ctx, p) : nullptr;
}

}  // namespace ostrel

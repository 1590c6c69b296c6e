#include <cstdarg>
#include <cstring>
#include <string_view>

#include "context.h"

namespace ostrel {

// A null stream discards what would go to it.
void message(LoadContext& ctx, const char* format, ...) {
    if (!ctx.out) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(ctx.out, format, args);
    va_end(args);
}

void errorMessage(LoadContext& ctx, const char* format, ...) {
    if (!ctx.err) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(ctx.err, format, args);
    va_end(args);
}

int parameterMissing(LoadContext& ctx, bool toStandardError) {
    (toStandardError ? errorMessage : message)(ctx, "Line %d: Parameter missing after %s!\n", ctx.lineNumber,
                                               ctx.currentKeyword);
    return 1;
}

int parametersMissing(LoadContext& ctx) {
    message(ctx, "Line %d: There are parameters missing after %s!\n", ctx.lineNumber, ctx.currentKeyword);
    return 1;
}

namespace {

// Character classes of the two delimiter sets the statements use, so that
// a scan costs one table look-up per character.
enum : uint8_t { kText = 0, kDelimiter = 1, kEnd = 2 };

struct DelimiterTable {
    uint8_t of[256] = {};
    constexpr explicit DelimiterTable(std::string_view delimiters) {
        for (char c : delimiters) of[static_cast<unsigned char>(c)] = kDelimiter;
        of[0] = kEnd;
    }
};
constexpr DelimiterTable kBlankOrTab(" \t");
constexpr DelimiterTable kBlank(" ");

char* scanToken(LoadContext& ctx, char* p, const DelimiterTable& table) {
    auto classOf = [&table](const char* c) { return table.of[static_cast<unsigned char>(*c)]; };
    while (classOf(p) == kDelimiter) ++p;
    if (*p == '\0') {
        ctx.tokenNext = nullptr;
        return nullptr;
    }
    char* end = p + 1;
    while (classOf(end) == kText) ++end;
    ctx.tokenEnd = end;
    if (*end == '\0') {
        ctx.tokenNext = nullptr;   // the run reached the end: nothing is left to continue with
    } else {
        cutAt(ctx, end);
        ctx.tokenNext = end + 1;
    }
    return p;
}

}  // namespace

char* nextToken(LoadContext& ctx, char* text, const char* delimiters) {
    char* p = text ? text : ctx.tokenNext;
    if (!p) return nullptr;
    // The two sets the statements use, without a search of the set per character.
    if (delimiters[0] == ' ' && delimiters[1] == '\t' && delimiters[2] == '\0') return scanToken(ctx, p, kBlankOrTab);
    if (delimiters[0] == ' ' && delimiters[1] == '\0') return scanToken(ctx, p, kBlank);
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
        cutAt(ctx, end);
        ctx.tokenNext = end + 1;
    }
    return p;
}

char* peekWord(LoadContext& ctx) {
    char* p = ctx.tokenNext;
    if (!p) return nullptr;
    while (kBlankOrTab.of[static_cast<unsigned char>(*p)] == kDelimiter) ++p;
    if (*p == '\0') {
        ctx.tokenNext = nullptr;   // as nextWord would find
        return nullptr;
    }
    return p;
}

void takeWord(LoadContext& ctx, char* end) {
    ctx.tokenEnd = end;
    if (*end == '\0') {
        ctx.tokenNext = nullptr;
    } else {
        cutAt(ctx, end);
        ctx.tokenNext = end + 1;
    }
}

char* nextWord(LoadContext& ctx, char* text) {
    char* p = text ? text : ctx.tokenNext;
    return p ? scanToken(ctx, p, kBlankOrTab) : nullptr;
}

}  // namespace ostrel

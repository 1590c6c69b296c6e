// SPDX-License-Identifier: MIT
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "context.h"

namespace ostrel {

namespace {

// Measures first with a null buffer, then writes into a string of that exact length. The first
// pass uses up the list it is given, so it runs on a copy and `args` stays fresh for the second. A
// format failure or an empty result gives an empty string.
std::string formatted(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The extra byte is the terminator, which lands on the string's own.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

// Where a statement's own message starts after its "Line <n>: " (one of the
// language's messages spells it "Lind"), or npos.
size_t afterLinePrefix(std::string_view text) {
    if (text.substr(0, 5) != "Line " && text.substr(0, 5) != "Lind ") return std::string_view::npos;
    size_t i = 5;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > 5 && text.substr(i, 2) == ": " ? i + 2 : std::string_view::npos;
}

// Classifies by the finished text, not by the caller: only a text with the line prefix counts as
// the statement's own message.
Diagnostic& lineMessage(LoadContext& ctx, bool toStandardError, std::string text) {
    const bool ofStatement = afterLinePrefix(text) != std::string_view::npos;
    return report(ctx, ofStatement ? Diagnostic::Kind::Message : Diagnostic::Kind::Note, std::move(text),
                  toStandardError);
}

}  // namespace

// The returned reference points into `ctx.diagnostics`, so it holds only until the next diagnostic
// is appended; callers adjust the entry at once. Kind::Message requires a text with the line
// prefix, whose length is stripped below.
Diagnostic& report(LoadContext& ctx, Diagnostic::Kind kind, std::string text, bool toStandardError) {
    Diagnostic& d = ctx.diagnostics.emplace_back();
    d.kind = kind;
    // Until the dispatcher knows how the statement went.
    d.severity = kind == Diagnostic::Kind::Failure ? Diagnostic::Severity::Error : Diagnostic::Severity::Warning;
    if (ctx.fileName) d.file = *ctx.fileName;
    d.line = kind == Diagnostic::Kind::Note ? 0 : ctx.lineNumber;
    d.keyword = ctx.currentKeyword;
    d.toStandardError = toStandardError;
    // `shown` is a view of `text`, so it must be copied into `d.message` before `text` is moved
    // away.
    std::string_view shown = text;
    if (kind == Diagnostic::Kind::Message) shown.remove_prefix(afterLinePrefix(text));
    if (!shown.empty() && shown.back() == '\n') shown.remove_suffix(1);
    d.message = shown;
    d.text = std::move(text);
    // A null stream discards what would go to it.
    if (FILE* stream = toStandardError ? ctx.err : ctx.out) std::fputs(d.text.c_str(), stream);
    return d;
}

void check(LoadContext& ctx, std::string text) {
    Diagnostic& d = ctx.diagnostics.emplace_back();
    d.kind = Diagnostic::Kind::Check;
    d.severity = Diagnostic::Severity::Warning;
    if (ctx.fileName) d.file = *ctx.fileName;
    d.line = ctx.lineNumber;
    d.keyword = ctx.currentKeyword;
    d.message = std::move(text);
}

// Copies the file name and keyword, because the keyword lies in the line's buffer and a place is
// kept after that line is done.
LoadContext::Place placeHere(const LoadContext& ctx) {
    return {ctx.fileName ? *ctx.fileName : std::string(), ctx.lineNumber, ctx.currentKeyword};
}

Diagnostic& message(LoadContext& ctx, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatted(format, args);
    va_end(args);
    return lineMessage(ctx, false, std::move(text));
}

Diagnostic& errorMessage(LoadContext& ctx, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatted(format, args);
    va_end(args);
    return lineMessage(ctx, true, std::move(text));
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
        // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
        for (char c : delimiters) of[static_cast<unsigned char>(c)] = kDelimiter;
        // The terminator has a class of its own, so it stops both the loop over delimiters and the
        // loop over text without a separate test.
        of[0] = kEnd;
    }
};
constexpr DelimiterTable kBlankOrTab(" \t");
constexpr DelimiterTable kBlank(" ");

// With "ab  cd", the first call cuts at index 2 and continues from 3; the second skips the blank
// there, returns index 4 and, having met the terminator, leaves nothing to continue with.
char* scanToken(LoadContext& ctx, char* p, const DelimiterTable& table) {
    auto classOf = [&table](const char* c) { return table.of[static_cast<unsigned char>(*c)]; };
    while (classOf(p) == kDelimiter) ++p;
    if (*p == '\0') {
        ctx.tokenNext = nullptr;
        return nullptr;
    }
    char* end = p + 1;
    while (classOf(end) == kText) ++end;
    takeWord(ctx, end);
    return p;
}

}  // namespace

// Once the text is used up `tokenNext` is null, so continuing requests keep returning nullptr
// until a new text is given.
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
    takeWord(ctx, p + std::strcspn(p, delimiters));
    return p;
}

// Neither cuts nor advances past the word, so repeated calls return the same start until takeWord
// is called. The word is not yet terminated: it runs on into the rest of the line.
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

// The terminator test comes before the cut, which would make every end look like the end of the
// line. Only one delimiter is stepped over; the next request skips further ones.
void takeWord(LoadContext& ctx, char* end) {
    ctx.tokenEnd = end;
    if (*end == '\0') {
        ctx.tokenNext = nullptr;   // the run reached the end: nothing is left to continue with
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

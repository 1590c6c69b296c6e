// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "context.h"

namespace ostrel {

namespace {

// A new diagnostic of the message: its kind from its row, its severity as
// far as it is known before its statement is done.
StoredDiagnostic& newDiagnostic(LoadContext& ctx, Say what) {
    StoredDiagnostic& d = ctx.diagnostics->diagnostics.emplace_back();
    d.say = what;
    d.kind = kindOf(what);
    d.severity = d.kind == Diagnostic::Kind::Check || d.kind == Diagnostic::Kind::Unknown
                     ? Diagnostic::Severity::Warning
                     : Diagnostic::Severity::Error;
    return d;
}

// A part of a load that keeps no diagnostics holds them only to print them
// when it joins. Past this much it gives up (PartHoldsTooMuch), and the
// caller's thread reads it again, printing each message at once: a line of
// a million bad options held to the join would take a gigabyte.
constexpr size_t kMostHeldByPart = size_t{4} << 20;
struct PartHoldsTooMuch {};

void checkHeldByPart(const LoadContext& ctx) {
    if (!ctx.shared || ctx.options.keepDiagnostics) return;
    const DiagnosticStore& store = *ctx.diagnostics;
    if (store.text.size() + store.diagnostics.size() * sizeof(StoredDiagnostic) > kMostHeldByPart)
        throw PartHoldsTooMuch{};
}

}  // namespace

void say(LoadContext& ctx, Say what, const Facts& facts, bool toStandardError) {
    const Diagnostic::Kind kind = kindOf(what);
    if (kind == Diagnostic::Kind::Check && !ctx.options.checks) return;
    // A reason prints nothing: unkept, it would be dropped at once.
    if (kind == Diagnostic::Kind::Reason && !ctx.options.keepDiagnostics) return;
    DiagnosticStore& store = *ctx.diagnostics;
    const auto position = static_cast<uint32_t>(store.diagnostics.size());
    if (!ctx.options.keepDiagnostics && kind == Diagnostic::Kind::Message && !ctx.secretStatement && !ctx.shared) {
        // Unkept, a message is printed now: held to the end of its statement,
        // a line of a million bad options would hold a million of them. A
        // part keeps its messages to be printed when it joins.
        const size_t textSize = store.text.size();
        StoredDiagnostic& d = newDiagnostic(ctx, what);
        d.toStandardError = toStandardError;
        d.place = ctx.here();
        d.number = facts.number;
        d.keyword = store.add(ctx.currentKeyword);
        for (size_t i = 0; i < std::size(facts.words); ++i) d.words[i] = store.add(facts.words[i]);
        print(ctx, d);
        store.truncate(position, textSize);
        return;
    }
    StoredDiagnostic& d = newDiagnostic(ctx, what);
    d.toStandardError = toStandardError;
    d.place = ctx.here();
    d.number = facts.number;
    d.other = facts.other;
    d.another = facts.another;
    for (size_t i = 0; i < std::size(facts.words); ++i) {
        const std::string_view word = facts.words[i];
        // A text of the line is kept with the statement, once.
        const std::less_equal<const char*> notAfter;
        if (ctx.line && !word.empty() && notAfter(ctx.line, word.data()) &&
            notAfter(word.data() + word.size(), ctx.line + ctx.lineLength)) {
            d.words[i] = {static_cast<uint32_t>(word.data() - ctx.line), static_cast<uint32_t>(word.size())};
            d.inLine |= static_cast<uint8_t>(1u << i);
        } else {
            d.words[i] = store.add(word);
        }
    }
    ctx.pending.push_back(position);
    checkHeldByPart(ctx);
}

void sayOfLoad(LoadContext& ctx, Say what, Place place, std::string_view keyword, const Facts& facts,
               Diagnostic::Severity severity, uint32_t slot) {
    if (kindOf(what) == Diagnostic::Kind::Check && !ctx.options.checks) return;
    DiagnosticStore& store = *ctx.diagnostics;
    const size_t position = store.diagnostics.size();
    const size_t textSize = store.text.size();
    StoredDiagnostic& d = newDiagnostic(ctx, what);
    d.severity = severity;
    d.code = severity == Diagnostic::Severity::Error ? 1 : 0;
    d.place = place;
    d.keyword = store.add(keyword);
    d.number = facts.number;
    d.other = facts.other;
    d.another = facts.another;
    for (size_t i = 0; i < std::size(facts.words); ++i) d.words[i] = store.add(facts.words[i]);
    print(ctx, d);
    // Unkept, it goes once it is printed; it is the last one. A part keeps
    // it to be printed when it joins.
    if (!ctx.options.keepDiagnostics && !ctx.shared) {
        store.truncate(position, textSize);
    } else if (slot != kNoSlot) {
        store.diagnostics[slot] = d;
        store.diagnostics.pop_back();
    }
}

uint32_t reserveFinding(LoadContext& ctx) {
    if (!ctx.options.keepDiagnostics) return kNoSlot;
    std::vector<StoredDiagnostic>& all = ctx.diagnostics->diagnostics;
    all.emplace_back();   // Say::Count: empty
    return static_cast<uint32_t>(all.size() - 1);
}

void dropEmptySlots(DiagnosticStore& store) {
    std::erase_if(store.diagnostics, [](const StoredDiagnostic& d) { return d.say == Say::Count; });
}

void print(LoadContext& ctx, const StoredDiagnostic& d) { print(ctx, *ctx.diagnostics, d); }

void print(LoadContext& ctx, const DiagnosticStore& store, const StoredDiagnostic& d) {
    // A null stream discards what would go to it (and a part has none).
    FILE* stream = d.toStandardError ? ctx.err : ctx.out;
    if (!stream) return;
    // What went to standard output before stays before it where both
    // streams end up in one log (cron's mail, 2>&1).
    if (stream != ctx.out && ctx.out) std::fflush(ctx.out);
    ctx.printed.clear();
    appendClassicText(store, d, ctx.printed);
    if (!ctx.printed.empty()) std::fwrite(ctx.printed.data(), 1, ctx.printed.size(), stream);
}

int parameterMissing(LoadContext& ctx, bool toStandardError) {
    say(ctx, Say::ParameterMissing, {}, toStandardError);
    return 1;
}

int parametersMissing(LoadContext& ctx) {
    say(ctx, Say::ParametersMissing);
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

char* nextToken(LoadContext& ctx, char* text, const char* delimiters) {
    char* p = text ? text : ctx.tokenNext;
    if (!p) return nullptr;
    // The two sets the statements use, without a search of the set per character.
    if (delimiters[0] == ' ' && delimiters[1] == '\t' && delimiters[2] == '\0') return nextWord(ctx, p);
    if (delimiters[0] == ' ' && delimiters[1] == '\0') return scanToken(ctx, p, kBlank);
    p += std::strspn(p, delimiters);
    if (*p == '\0') {
        ctx.tokenNext = nullptr;
        return nullptr;
    }
    takeWord(ctx, p + std::strcspn(p, delimiters));
    return p;
}

}  // namespace ostrel

// SPDX-License-Identifier: MIT
// The keyword table: one row per keyword, in the documented order, naming the
// keyword, what it acts on and how its value is read. Rows whose target is a
// field are built from a pointer to member and one generic reader per value
// kind, so the compiler checks that the reader fits the field; rows of a
// statement with a handler of its own name the handler. Whether a row needs a
// current link follows from the member's class, or from the handler's target.
#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "dispatch.h"
#include "handlers.h"
#include "numbers.h"

namespace ostrel {
namespace {

enum class Scope : uint8_t { Config, Link };

using Action = int (*)(LoadContext&);

struct Row {
    constexpr Row(std::string_view k, Scope s, Action a) : keyword(k), scope(s), secret(isPasswordKeyword(k)), action(a) {}
    std::string_view keyword;
    Scope scope;
    bool secret;     // the value is a password: never repeated in a message
    Action action;
};

template <class M>
struct MemberOf;
template <class C, class F>
struct MemberOf<F C::*> {
    using Class = C;
    using Field = F;
};
template <auto M>
using ClassOf = typename MemberOf<decltype(M)>::Class;
template <auto M>
using FieldOf = typename MemberOf<decltype(M)>::Field;

template <class C>
C& target(LoadContext& ctx) {
    if constexpr (std::is_same_v<C, Link>)
        return ctx.config.link.back();   // the current link; the dispatcher checked there is one
    else
        return ctx.config;
}

template <class C>
constexpr Scope scopeOf() {
    return std::is_same_v<C, Link> ? Scope::Link : Scope::Config;
}

template <auto M, int (*Reader)(LoadContext&, Value, FieldOf<M>&)>
int readInto(LoadContext& ctx) {
    return Reader(ctx, restOfLine(ctx), target<ClassOf<M>>(ctx).*M);
}

template <auto M>
int setFlag(LoadContext& ctx) {
    target<ClassOf<M>>(ctx).*M = 1;   // reads nothing: "pause off" pauses too
    return 0;
}

// One row per value kind.
template <auto M, int (*Reader)(LoadContext&, Value, FieldOf<M>&)>
constexpr Row field(std::string_view keyword) {
    return {keyword, scopeOf<ClassOf<M>>(), &readInto<M, Reader>};
}
template <auto M>
constexpr Row string(std::string_view keyword) { return field<M, copyValue>(keyword); }
template <auto M>
constexpr Row path(std::string_view keyword) { return field<M, parsePath>(keyword); }
template <auto M>
constexpr Row file(std::string_view keyword) { return field<M, parseExistingFile>(keyword); }
template <auto M>
constexpr Row unsignedNumber(std::string_view keyword) { return field<M, parseUnsigned>(keyword); }
template <auto M>
constexpr Row octal(std::string_view keyword) { return field<M, parseOctal>(keyword); }
template <auto M>
constexpr Row flag(std::string_view keyword) { return {keyword, scopeOf<ClassOf<M>>(), &setFlag<M>}; }
template <auto M>
constexpr Row password(std::string_view keyword) { return field<M, parseLinkPassword>(keyword); }

// The handler of a statement of its own takes the rest of the line and acts
// on the record or on the current link, which makes its row a per-link one;
// the include statement's acts on the load alone.
template <class Handler>
struct HandlerShape;
template <class C>
struct HandlerShape<int (*)(LoadContext&, Value, C&)> {
    using Target = C;
    template <auto H>
    static int call(LoadContext& ctx) { return H(ctx, restOfLine(ctx), target<C>(ctx)); }
};
template <>
struct HandlerShape<int (*)(LoadContext&, Value)> {
    using Target = Config;
    template <auto H>
    static int call(LoadContext& ctx) { return H(ctx, restOfLine(ctx)); }
};
template <auto H>
constexpr Row statement(std::string_view keyword) {
    using Shape = HandlerShape<decltype(H)>;
    return {keyword, scopeOf<typename Shape::Target>(), &Shape::template call<H>};
}

// Statements whose handler takes something else: the area, the list or the
// kind of rule the statement fills, or a word it reads itself.
constexpr Row handler(std::string_view keyword, Action action) { return {keyword, Scope::Config, action}; }
constexpr Row linkHandler(std::string_view keyword, Action action) { return {keyword, Scope::Link, action}; }

template <CarbonKind Kind>
int carbonRule(LoadContext& ctx) { return addCarbon(ctx, restOfLine(ctx), ctx.config, Kind); }

template <List<Route> ConfigFields::*Rules, uint32_t ConfigFields::*Count>
int routeRule(LoadContext& ctx) {
    return parseRoute(ctx, restOfLine(ctx), ctx.config.*Rules, ctx.config.*Count);
}

template <Area ConfigFields::*Embedded>
int singleArea(LoadContext& ctx) { return parseArea(ctx, restOfLine(ctx), ctx.config, ctx.config.*Embedded); }

template <auto M>
int onOrOff(LoadContext& ctx) { return parseOnOrOff(ctx, target<ClassOf<M>>(ctx).*M); }

constexpr Row keywordTable[] = {
    statement<parseVersion>("version"),
    string<&Config::name>("name"),
    string<&Config::location>("location"),
    string<&Config::sysop>("sysop"),
    statement<addAddress>("address"),
    path<&Config::inbound>("inbound"),
    path<&Config::protinbound>("protinbound"),
    path<&Config::listinbound>("listinbound"),
    path<&Config::localinbound>("localinbound"),
    path<&Config::tempinbound>("tempinbound"),
    path<&Config::outbound>("outbound"),
    path<&Config::ticoutbound>("ticoutbound"),
    statement<parsePublic>("public"),
    path<&Config::logfiledir>("logfiledir"),
    path<&Config::dupehistorydir>("dupehistorydir"),
    path<&Config::nodelistdir>("nodelistdir"),
    path<&Config::fileareabasedir>("fileareabasedir"),
    path<&Config::passfileareadir>("passfileareadir"),
    field<&Config::msgbasedir, parseMsgBaseDir>("msgbasedir"),
    path<&Config::magic>("magic"),
    path<&Config::semadir>("semadir"),
    path<&Config::badfilesdir>("badfilesdir"),
    handler("netmailarea", &singleArea<&Config::netMailArea>),
    handler("netarea", &singleArea<&Config::netMailArea>),
    handler("dupearea", &singleArea<&Config::dupearea>),
    handler("badarea", &singleArea<&Config::badarea>),
    statement<addEchoArea>("echoarea"),
    statement<addFileArea>("filearea"),
    statement<addBbsArea>("bbsarea"),
    statement<addLocalArea>("localarea"),
    statement<addRemap>("remap"),
    statement<parseLink>("link"),
    statement<parseMainPassword>("password"),
    statement<parseLinkAka>("aka"),
    statement<parseLinkOuraka>("ouraka"),
    field<&Link::autoareacreate, parseOnOnly>("autoareacreate"),
    field<&Link::autofilecreate, parseOnOnly>("autofilecreate"),
    field<&Link::forwardrequests, parseOnOnly>("forwardrequests"),
    linkHandler("frequestfromuplink", &onOrOff<&Link::frequestfromuplink>),
    field<&Link::forwardpkts, parseSecureOrOn>("forwardpkts"),
    field<&Link::allowemptypktpwd, parseSecureOrOn>("allowemptypktpwd"),
    string<&Link::autoareacreatedefaults>("autoareacreatedefaults"),
    string<&Link::autofilecreatedefaults>("autofilecreatedefaults"),
    field<&Link::areafix, parseOffOnly>("areafix"),
    field<&Link::filefix, parseOffOnly>("filefix"),
    flag<&Link::pause>("pause"),
    field<&Link::autopause, parseDigits>("autopause"),
    string<&Link::remoterobotname>("remoterobotname"),
    field<&Link::exportSetting, parseOptionalFlag>("export"),
    field<&Link::importSetting, parseOptionalFlag>("import"),
    field<&Link::mandatorySetting, parseOptionalFlag>("mandatory"),
    field<&Link::mandatorySetting, parseOptionalFlag>("manual"),
    field<&Link::optgrp, copyLinkText>("optgrp"),
    unsignedNumber<&Link::level>("level"),
    unsignedNumber<&Link::arcmailsize>("arcmailsize"),
    password<&Link::pktpwd>("pktpwd"),
    password<&Link::ticpwd>("ticpwd"),
    password<&Link::areafixpwd>("areafixpwd"),
    password<&Link::filefixpwd>("filefixpwd"),
    password<&Link::bbspwd>("bbspwd"),
    password<&Link::sessionpwd>("sessionpwd"),
    field<&Link::handle, copyLinkText>("handle"),
    field<&Link::echomailflavour, parseEchomailFlavour>("echomailflavour"),
    handler("route", &routeRule<&Config::route, &Config::routeCount>),
    handler("routefile", &routeRule<&Config::routefile, &Config::routefileCount>),
    handler("routemail", &routeRule<&Config::routemail, &Config::routemailCount>),
    statement<addPack>("pack"),
    statement<addUnpack>("unpack"),
    statement<setLinkPacker>("packer"),
    file<&Config::intab>("intab"),
    file<&Config::outtab>("outtab"),
    file<&Config::areafixhelp>("areafixhelp"),
    file<&Config::filefixhelp>("filefixhelp"),
    file<&Link::forwardrequestfile>("forwardrequestfile"),
    string<&Link::autoareacreatefile>("autoareacreatefile"),
    string<&Link::autofilecreatefile>("autofilecreatefile"),
    string<&Config::echotosslog>("echotosslog"),
    string<&Config::importlog>("importlog"),
    string<&Config::linkwithimportlog>("linkwithimportlog"),
    file<&Config::fileareaslog>("fileareaslog"),
    file<&Config::filenewareaslog>("filenewareaslog"),
    file<&Config::longnamelist>("longnamelist"),
    file<&Config::filearclist>("filearclist"),
    file<&Config::filepasslist>("filepasslist"),
    file<&Config::filedupelist>("filedupelist"),
    file<&Config::msgidfile>("msgidfile"),
    string<&Config::loglevels>("loglevels"),
    statement<includeConfigFile>("include"),
    field<&Link::accessgrp, parseGroupOnce>("accessgrp"),
    field<&Link::linkgrp, parseGroupOnce>("linkgrp"),
    handler("carbonto", &carbonRule<CarbonKind::To>),
    handler("carbonfrom", &carbonRule<CarbonKind::From>),
    handler("carbonkludge", &carbonRule<CarbonKind::Kludge>),
    handler("carbonsubj", &carbonRule<CarbonKind::Subj>),
    handler("carbontext", &carbonRule<CarbonKind::Text>),
    statement<setCarbonArea>("carbonarea"),
    statement<setCarbonReason>("carbonreason"),
    string<&Config::lockfile>("lockfile"),
    path<&Config::tempoutbound>("tempoutbound"),
    flag<&Config::areafixfrompkt>("areafixfrompkt"),
    flag<&Config::areafixkillreports>("areafixkillreports"),
    flag<&Config::areafixkillrequests>("areafixkillrequests"),
    flag<&Config::filefixkillreports>("filefixkillreports"),
    flag<&Config::filefixkillrequests>("filefixkillrequests"),
    flag<&Config::createdirs>("createdirs"),
    flag<&Config::longdirnames>("longdirnames"),
    flag<&Config::splitdirs>("splitdirs"),
    flag<&Config::adddlc>("adddlc"),
    flag<&Config::filesingledescline>("filesingledescline"),
    flag<&Config::filecheckdest>("filecheckdest"),
    string<&Config::publicgroup>("publicgroup"),
    flag<&Config::logechotoscreen>("logechotoscreen"),
    flag<&Config::separatebundles>("separatebundles"),
    flag<&Config::carbonandquit>("carbonandquit"),
    flag<&Config::carbonkeepsb>("carbonkeepsb"),
    string<&Config::reportto>("reportto"),
    unsignedNumber<&Config::defarcmailsize>("defarcmailsize"),
    unsignedNumber<&Config::areafixmsgsize>("areafixmsgsize"),
    string<&Config::afterunpack>("afterunpack"),
    string<&Config::beforepack>("beforepack"),
    string<&Config::areafixsplitstr>("areafixsplitstr"),
    unsignedNumber<&Config::filedescpos>("filedescpos"),
    unsignedNumber<&Config::dlcdigits>("dlcdigits"),
    unsignedNumber<&Config::filemaxdupeage>("filemaxdupeage"),
    octal<&Config::filefileumask>("filefileumask"),
    octal<&Config::filedirumask>("filedirumask"),
    string<&Config::filelocalpwd>("filelocalpwd"),
    string<&Config::fileldescstring>("fileldescstring"),
};
static_assert(std::size(keywordTable) == 128);

// Every password keyword is a secret row of the table.
constexpr bool everyPasswordHasItsRow() {
    size_t secretRows = 0;
    for (const Row& row : keywordTable) secretRows += row.secret;
    return secretRows == std::size(kPasswordKeywords);
}
static_assert(everyPasswordHasItsRow());

// Lookup by a hash of the lower-cased keyword, so a line costs one probe or
// two instead of a walk through the table.
constexpr unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

constexpr uint32_t keywordHash(std::string_view word) {
    uint32_t h = 2166136261u;
    for (unsigned char c : word) h = (h ^ lower(c)) * 16777619u;
    return h;
}

constexpr size_t kSlots = 512;   // a power of two, well above four times the rows

struct KeywordIndex {
    std::array<int16_t, kSlots> slot{};
    constexpr KeywordIndex() {
        for (auto& s : slot) s = -1;
        for (size_t i = 0; i < std::size(keywordTable); ++i) {
            size_t h = keywordHash(keywordTable[i].keyword) & (kSlots - 1);
            while (slot[h] >= 0) h = (h + 1) & (kSlots - 1);
            slot[h] = static_cast<int16_t>(i);
        }
    }
    const Row* find(std::string_view word) const {
        for (size_t h = keywordHash(word) & (kSlots - 1); slot[h] >= 0; h = (h + 1) & (kSlots - 1))
            if (equalsNoCase(keywordTable[slot[h]].keyword, word)) return &keywordTable[slot[h]];
        return nullptr;
    }
};
constexpr KeywordIndex keywordIndex;

// A line as reported, with everything after a password's separator shown
// as "***"; `separator` is npos (or the line's end) when nothing is hidden.
std::string shownLine(std::string_view line, size_t separator) {
    if (separator >= line.size()) return std::string(line);
    std::string shown(line.substr(0, separator + 1));
    return shown += "***";
}

}  // namespace

size_t NoCaseHash::operator()(std::string_view text) const { return keywordHash(text); }

bool NoCaseEqual::operator()(std::string_view a, std::string_view b) const { return equalsNoCase(a, b); }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

namespace {

// Puts back the bytes the tokenizer cut in [line, line + length): blanks,
// except where a cut of another byte was noted since `firstCut`.
void restoreLine(LoadContext& ctx, char* line, size_t length, size_t firstCut) {
    for (char* p = line; (p = static_cast<char*>(std::memchr(p, '\0', static_cast<size_t>(line + length - p))));)
        *p++ = ' ';
    for (size_t i = firstCut; i < ctx.cuts.size(); ++i) *ctx.cuts[i].at = ctx.cuts[i].was;
}

}  // namespace

size_t editDistance(std::string_view a, std::string_view b, size_t limit) {
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
    std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        size_t best = current[0];
        for (size_t j = 1; j <= b.size(); ++j) {
            const bool same = lower(static_cast<unsigned char>(a[i - 1])) == lower(static_cast<unsigned char>(b[j - 1]));
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            best = std::min(best, current[j]);
        }
        if (best > limit) return limit + 1;
        std::swap(previous, current);
    }
    return previous[b.size()];
}

namespace {

// The length of the shortest start of `word` within `limit` edits of
// `keyword`, or npos. Only starts up to `limit` longer than the keyword can
// be that near, so the table stays small whatever the word's length.
size_t shortestPrefixWithin(std::string_view word, std::string_view keyword, size_t limit) {
    word = word.substr(0, std::min(word.size(), keyword.size() + limit));
    std::vector<size_t> previous(keyword.size() + 1), current(keyword.size() + 1);
    for (size_t j = 0; j <= keyword.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= word.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= keyword.size(); ++j) {
            const bool same = lower(static_cast<unsigned char>(word[i - 1])) == lower(static_cast<unsigned char>(keyword[j - 1]));
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
        }
        if (current[keyword.size()] <= limit) return i;
        std::swap(previous, current);
    }
    return std::string_view::npos;
}

// The known keyword nearest to an unknown one, within two edits; the first
// in table order of the nearest. Empty when none is that near.
std::string_view nearestKeyword(std::string_view word) {
    constexpr size_t kLimit = 2;
    std::string_view nearest;
    size_t distance = kLimit + 1;
    for (const Row& row : keywordTable) {
        const size_t d = editDistance(word, row.keyword, kLimit);
        if (d < distance) {
            distance = d;
            nearest = row.keyword;
        }
    }
    return nearest;
}

// A byte of what may be a keyword: printable ASCII but "=" and ":", which
// other configuration syntaxes put between a keyword and its value.
bool isKeywordByte(char c) { return c > ' ' && c < '\x7F' && c != '=' && c != ':'; }

}  // namespace

UnknownLine readUnknownLine(std::string_view line, std::string_view token) {
    UnknownLine read;
    read.keyword = token;
    const size_t tokenAt = static_cast<size_t>(token.data() - line.data());
    // The bytes in front may be a token of their own (a mark and a blank).
    size_t start = tokenAt;
    while (start < line.size() && !isKeywordByte(line[start])) ++start;
    size_t end = start;
    while (end < line.size() && isKeywordByte(line[end])) ++end;
    const std::string_view word = line.substr(start, end - start);

    // Where the shown part of a line that may hold a password ends.
    size_t cut = std::string_view::npos;
    for (std::string_view password : kPasswordKeywords)
        if (word.size() >= password.size() && equalsNoCase(word.substr(0, password.size()), password)) {
            cut = start + password.size();
            read.keyword = line.substr(start, password.size());
            read.nearest = password;
            read.runsOn = true;
            read.afterOtherBytes = start > tokenAt;
            break;
        }
    if (cut == std::string_view::npos)
        for (std::string_view password : kPasswordKeywords)
            if (editDistance(word, password, 2) <= 2) {
                cut = end;
                read.keyword = word;
                break;
            }
    // A misspelt one run on into its value: the shortest start of the word
    // that is within two edits of one.
    if (cut == std::string_view::npos) {
        size_t shortest = std::string_view::npos;
        for (std::string_view password : kPasswordKeywords)
            shortest = std::min(shortest, shortestPrefixWithin(word, password, 2));
        if (shortest != std::string_view::npos) {
            cut = start + shortest;
            read.keyword = word.substr(0, shortest);
        }
    }
    if (cut != std::string_view::npos) {
        size_t shown = cut;
        if (shown < line.size() && (isCSpace(line[shown]) || line[shown] == '=' || line[shown] == ':')) ++shown;
        if (shown < line.size()) {
            read.masked = true;
            read.shownUpTo = shown;
        }
        if (!read.nearest.empty()) return read;
    }

    const std::string_view nearest = nearestKeyword(word);
    if (!nearest.empty() && equalsNoCase(word, nearest)) {
        // A known keyword with other bytes before it or joined to its value.
        read.keyword = word;
        read.nearest = nearest;
        read.afterOtherBytes = start > tokenAt;
        read.runsOn = end < line.size() && line[end] != ' ' && line[end] != '\t';
        return read;
    }
    read.nearest = read.masked ? nearest : nearestKeyword(token);
    return read;
}

int dispatchLine(LoadContext& ctx, char* line, size_t length) {
    // An included file's lines note their cuts after this line's and take
    // them away again.
    const size_t firstCut = ctx.cuts.size();
    struct DropCuts {
        LoadContext& ctx;
        size_t first;
        ~DropCuts() { ctx.cuts.resize(first); }
    } dropCuts{ctx, firstCut};
    const size_t firstDiagnostic = ctx.diagnostics.size();
    // Unkept, a statement's diagnostics (and those of the lines it included)
    // go once it is done with them: they have been printed by then.
    struct DropDiagnostics {
        LoadContext& ctx;
        size_t first;
        ~DropDiagnostics() {
            if (!ctx.options.keepDiagnostics && ctx.diagnostics.size() > first)
                ctx.diagnostics.erase(ctx.diagnostics.begin() + static_cast<std::ptrdiff_t>(first), ctx.diagnostics.end());
        }
    } dropDiagnostics{ctx, firstDiagnostic};

    char* keyword = nextToken(ctx, line, " \t");
    if (!keyword) return 0;
    const size_t keywordLength = static_cast<size_t>(ctx.tokenEnd - keyword);
    const std::string_view keywordRead(keyword, keywordLength);
    ctx.currentKeyword = keyword;
    // Where the value starts in the line: after the keyword and the one
    // separator that ended it.
    const size_t keywordEnd = static_cast<size_t>(keyword - line) + keywordLength;

    const Row* row = keywordIndex.find(keywordRead);
    if (!row) {
        restoreLine(ctx, line, length, firstCut);
        const std::string_view read(line, length);
        const UnknownLine unknownLine = readUnknownLine(read, read.substr(static_cast<size_t>(keyword - line), keywordLength));
        std::string shown(read.substr(0, unknownLine.masked ? unknownLine.shownUpTo : read.size()));
        if (unknownLine.masked) shown += "***";
        Diagnostic& unknown = message(ctx, "Unrecognized line(%d): %s\n", ctx.lineNumber, shown.c_str());
        unknown.kind = Diagnostic::Kind::Unknown;
        unknown.line = ctx.lineNumber;
        unknown.keyword = unknownLine.keyword;
        unknown.statement = shown;
        unknown.suggestion = unknownLine.nearest;
        return 0;
    }

    int result;
    if (row->scope == Scope::Link && ctx.config.linkCount == 0) {
        message(ctx, "Line %d: You must define a link first before you use %s!\n", ctx.lineNumber, keyword);
        result = 1;
    } else {
        result = row->action(ctx);
        ctx.currentKeyword = keyword;   // an included file's lines had theirs
    }
    const bool ownDiagnostics = ctx.diagnostics.size() != firstDiagnostic;
    if (result == 0 && !ownDiagnostics) return 0;

    const std::string keywordText(keywordRead);
    restoreLine(ctx, line, length, firstCut);
    const std::string statement =
        shownLine(std::string_view(line, length), row->secret ? keywordEnd : std::string_view::npos);
    // The statement's own diagnostics learn how it went; those of the lines
    // of a file it included are of those lines.
    for (size_t i = firstDiagnostic; i < ctx.diagnostics.size(); ++i) {
        Diagnostic& d = ctx.diagnostics[i];
        if (d.line != ctx.lineNumber || !ctx.fileName || d.file != *ctx.fileName) continue;
        d.statement = statement;
        d.keyword = keywordText;
        if (d.kind != Diagnostic::Kind::Message) continue;
        d.code = result;
        d.severity = result != 0 ? Diagnostic::Severity::Error : Diagnostic::Severity::Warning;
    }
    if (result == 0) return 0;

    Diagnostic& failure = report(ctx, Diagnostic::Kind::Failure,
                                 "Error " + std::to_string(result) + " (line " + std::to_string(ctx.lineNumber) +
                                     "): " + statement + "\n");
    failure.code = result;
    failure.keyword = keywordText;
    failure.statement = statement;
    ctx.wasError = true;
    return result;
}

}  // namespace ostrel

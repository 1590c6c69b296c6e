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
#include <optional>
#include <type_traits>

#include "dispatch.h"
#include "handlers.h"
#include "numbers.h"

namespace ostrel {
namespace {

enum class Scope : uint8_t { Config, Link };

using Action = int (*)(LoadContext&);

struct Row {
    constexpr Row(std::string_view k, Scope s, Action a, bool t = false)
        : keyword(k), scope(s), secret(isPasswordKeyword(k)), text(t), action(a) {}
    std::string_view keyword;
    Scope scope;
    bool secret;     // the value is a password: never repeated in a message
    bool text;       // the value is the rest of the line, kept as written: trailing blanks and all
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

// The readers that keep the rest of the line as a text. A specialisation,
// not a comparison of function addresses, which GCC cannot make in a
// constant expression once sanitizers are on.
template <auto Reader>
constexpr bool keepsText = false;
template <>
constexpr bool keepsText<&copyValue> = true;
template <>
constexpr bool keepsText<&parseLinkPassword> = true;
template <>
constexpr bool keepsText<&copyLinkText> = true;
template <>
constexpr bool keepsText<&parseGroupOnce> = true;

// One row per value kind.
template <auto M, int (*Reader)(LoadContext&, Value, FieldOf<M>&)>
constexpr Row field(std::string_view keyword) {
    return {keyword, scopeOf<ClassOf<M>>(), &readInto<M, Reader>, keepsText<Reader>};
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

// A statement whose value is a text kept as written.
constexpr Row text(Row row) {
    row.text = true;
    return row;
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
    text(statement<parseLink>("link")),
    text(statement<parseMainPassword>("password")),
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
    text(statement<addPack>("pack")),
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
    text(handler("carbonto", &carbonRule<CarbonKind::To>)),
    text(handler("carbonfrom", &carbonRule<CarbonKind::From>)),
    text(handler("carbonkludge", &carbonRule<CarbonKind::Kludge>)),
    text(handler("carbonsubj", &carbonRule<CarbonKind::Subj>)),
    text(handler("carbontext", &carbonRule<CarbonKind::Text>)),
    text(statement<setCarbonArea>("carbonarea")),
    text(statement<setCarbonReason>("carbonreason")),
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

constexpr size_t rowOf(std::string_view keyword) {
    for (size_t i = 0; i < std::size(keywordTable); ++i)
        if (keywordTable[i].keyword == keyword) return i;
    return std::size(keywordTable);
}
// The rows the checks tell apart.
constexpr size_t kLinkRow = rowOf("link");
constexpr size_t kAkaRow = rowOf("aka");
constexpr size_t kIncludeRow = rowOf("include");
constexpr size_t kAccessgrpRow = rowOf("accessgrp");
constexpr size_t kLinkgrpRow = rowOf("linkgrp");
constexpr size_t kMandatoryRow = rowOf("mandatory");
constexpr size_t kManualRow = rowOf("manual");
static_assert(kManualRow < std::size(keywordTable) && kLinkgrpRow < std::size(keywordTable));

// Lookup by a hash of the lower-cased keyword, so a line costs one probe or
// two instead of a walk through the table.
constexpr unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

constexpr bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

constexpr uint32_t keywordHash(std::string_view word) {
    uint32_t h = 2166136261u;
    for (char c : word) h = (h ^ lower(static_cast<unsigned char>(c))) * 16777619u;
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

}  // namespace

bool NoCaseEqual::operator()(std::string_view a, std::string_view b) const { return equalsNoCase(a, b); }

bool equalsNoCase(std::string_view a, std::string_view b) { return sameNoCase(a, b); }

namespace {

// Puts back the bytes the tokenizer cut in [line, line + length): blanks,
// except where a cut of another byte was noted since `firstCut`.
void restoreLine(LoadContext& ctx, char* line, size_t length, size_t firstCut) {
    for (char* p = line; (p = static_cast<char*>(std::memchr(p, '\0', static_cast<size_t>(line + length - p))));)
        *p++ = ' ';
    for (size_t i = firstCut; i < ctx.cuts.size(); ++i) *ctx.cuts[i].at = ctx.cuts[i].was;
}

// The rows of the edit distance table are as long as a keyword: on the
// stack, but for a longer text.
constexpr size_t kStackRow = 64;

// Levenshtein distance of `a` to `b`, ASCII letter case ignored, with rows
// of b.size() + 1 at `previous` and `current`; with `prefix`, the length of
// the shortest nonempty start of `a` within `limit` of `b`. Above `limit`
// (npos for a start) once no longer start of `a` can come within it, as
// the smallest entry of a row never shrinks in the next.
size_t distanceRows(std::string_view a, std::string_view b, size_t limit, size_t* previous, size_t* current,
                    bool prefix) {
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        size_t best = current[0];
        const unsigned char c = lower(static_cast<unsigned char>(a[i - 1]));
        for (size_t j = 1; j <= b.size(); ++j) {
            const bool same = c == lower(static_cast<unsigned char>(b[j - 1]));
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            best = std::min(best, current[j]);
        }
        if (prefix && current[b.size()] <= limit) return i;
        if (best > limit) return prefix ? std::string_view::npos : limit + 1;
        std::swap(previous, current);
    }
    return prefix ? std::string_view::npos : previous[b.size()];
}

size_t distance(std::string_view a, std::string_view b, size_t limit, bool prefix) {
    if (b.size() < kStackRow) {
        std::array<size_t, kStackRow> previous, current;
        return distanceRows(a, b, limit, previous.data(), current.data(), prefix);
    }
    std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
    return distanceRows(a, b, limit, previous.data(), current.data(), prefix);
}

}  // namespace

size_t editDistance(std::string_view a, std::string_view b, size_t limit) {
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
    return distance(a, b, limit, false);
}

namespace {

// The length of the shortest start of `word` within `limit` edits of
// `keyword`, or npos. Only starts up to `limit` longer than the keyword can
// be that near, so the table stays small whatever the word's length.
size_t shortestPrefixWithin(std::string_view word, std::string_view keyword, size_t limit) {
    return distance(word.substr(0, std::min(word.size(), keyword.size() + limit)), keyword, limit, true);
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

constexpr bool startsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && sameNoCase(text.substr(0, start.size()), start);
}

bool isPasswordKeywordNoCase(std::string_view word) {
    for (std::string_view password : kPasswordKeywords)
        if (sameNoCase(word, password)) return true;
    return false;
}

// The next word of `line` from `at`, past the bytes that are no keyword bytes.
std::string_view wordFrom(std::string_view line, size_t at) {
    while (at < line.size() && !isKeywordByte(line[at])) ++at;
    size_t end = at;
    while (end < line.size() && isKeywordByte(line[end])) ++end;
    return line.substr(at, end - at);
}

// Where in `word` a name of a password ends (one of kPasswordParts or a
// password keyword, in any letter case: PacketPassword, link_password): at
// the first place one starts, the longest that starts there. npos for none.
constexpr size_t endOfPasswordName(std::string_view word) {
    for (size_t i = 0; i < word.size(); ++i) {
        const std::string_view from = word.substr(i);
        size_t longest = 0;
        for (std::string_view name : kPasswordKeywords)
            if (startsWithNoCase(from, name)) longest = std::max(longest, name.size());
        for (std::string_view name : kPasswordParts)
            if (startsWithNoCase(from, name)) longest = std::max(longest, name.size());
        if (longest > 0) return i + longest;
    }
    return std::string_view::npos;
}

// A start of a password keyword long enough to mean one (passw, sessio,
// filelocal), or one of the short names people give a password.
constexpr bool isStartOfPasswordKeyword(std::string_view word) {
    for (std::string_view name : kPasswordShortNames)
        if (sameNoCase(word, name)) return true;
    if (word.size() < 5) return false;
    for (std::string_view password : kPasswordKeywords)
        if (word.size() < password.size() && startsWithNoCase(password, word)) return true;
    return false;
}

// The keywords of the table that are no password but hold a name of one or
// start like one (allowemptypktpwd, areafix).
constexpr bool namesPassword(const Row& row) {
    return !row.secret &&
           (endOfPasswordName(row.keyword) != std::string_view::npos || isStartOfPasswordKeyword(row.keyword));
}
constexpr size_t kNamingCount = [] {
    size_t count = 0;
    for (const Row& row : keywordTable) count += namesPassword(row);
    return count;
}();
constexpr auto kKeywordsNamingPassword = [] {
    std::array<std::string_view, kNamingCount> keywords{};
    size_t i = 0;
    for (const Row& row : keywordTable)
        if (namesPassword(row)) keywords[i++] = row.keyword;
    return keywords;
}();

// Whether `word` is within two edits of one of them: a misspelling of that
// keyword, whose value is no password.
bool isMisspeltKnownNamingPassword(std::string_view word) {
    for (std::string_view keyword : kKeywordsNamingPassword)
        if (editDistance(word, keyword, 2) <= 2) return true;
    return false;
}

// The end of the word after `word` in `line` when the two spell a password
// keyword ("pass word", "pas<NUL>sword"), of as much of it as completes it;
// npos if they do not.
size_t endOfJoinedPassword(std::string_view line, std::string_view word) {
    const std::string_view next = wordFrom(line, static_cast<size_t>(word.data() - line.data()) + word.size());
    for (std::string_view password : kPasswordKeywords)
        if (word.size() < password.size() && startsWithNoCase(password, word) &&
            startsWithNoCase(next, password.substr(word.size())))
            return static_cast<size_t>(next.data() - line.data()) + password.size() - word.size();
    return std::string_view::npos;
}

}  // namespace

UnknownLine readUnknownLine(std::string_view line, std::string_view token, bool words) {
    UnknownLine read;
    read.keyword = token;
    const size_t tokenAt = static_cast<size_t>(token.data() - line.data());
    // The bytes in front may be a token of their own (a mark and a blank).
    const std::string_view word = wordFrom(line, tokenAt);
    const size_t start = static_cast<size_t>(word.data() - line.data());
    const size_t end = start + word.size();
    // A known keyword is what it is, however its line is spelt after it.
    const Row* known = keywordIndex.find(word);

    // Where the shown part of a line that may hold a password ends.
    size_t cut = std::string_view::npos;
    for (std::string_view password : kPasswordKeywords)
        if (startsWithNoCase(word, password)) {
            cut = start + password.size();
            read.keyword = line.substr(start, password.size());
            read.nearest = password;
            read.runsOn = true;
            read.afterOtherBytes = start > tokenAt;
            break;
        }
    if (cut == std::string_view::npos && !known && !word.empty()) {
        auto cutAt = [&](size_t at) {
            cut = at;
            read.keyword = line.substr(start, at - start);
        };
        bool near = false;
        for (std::string_view password : kPasswordKeywords) near = near || editDistance(word, password, 2) <= 2;
        const size_t named = near ? std::string_view::npos : endOfPasswordName(word);
        std::optional<bool> misspeltKnown;
        auto isMisspeltKnown = [&] {
            if (!misspeltKnown) misspeltKnown = isMisspeltKnownNamingPassword(word);
            return *misspeltKnown;
        };
        size_t joined = std::string_view::npos;
        if (near) {
            cutAt(end);
        } else if (named != std::string_view::npos && !isMisspeltKnown()) {
            cutAt(start + named);
        } else if ((joined = endOfJoinedPassword(line, word)) != std::string_view::npos) {
            cut = joined;
            read.keyword = word;
        } else if (isStartOfPasswordKeyword(word) && !isMisspeltKnown()) {
            cutAt(end);
        } else {
            // A misspelt one run on into its value: the shortest start of the
            // word that is within two edits of one.
            size_t shortest = std::string_view::npos;
            for (std::string_view password : kPasswordKeywords)
                shortest = std::min(shortest, shortestPrefixWithin(word, password, 2));
            if (shortest != std::string_view::npos) cutAt(start + shortest);
        }
        read.restHidden = cut < end;
    }
    // A later word that is a password keyword (set password SECRET).
    if (cut == std::string_view::npos)
        for (std::string_view later = wordFrom(line, end); !later.empty();
             later = wordFrom(line, static_cast<size_t>(later.data() - line.data()) + later.size()))
            if (isPasswordKeywordNoCase(later)) {
                cut = static_cast<size_t>(later.data() - line.data()) + later.size();
                // What is shown names it.
                if (tokenAt + token.size() > cut) read.keyword = word;
                break;
            }
    if (cut != std::string_view::npos) {
        read.passwordLike = true;
        size_t shown = cut;
        if (shown < line.size() &&
            (isCSpace(line[shown]) || line[shown] == '=' || line[shown] == ':' || line[shown] == '\0'))
            ++shown;
        if (shown < line.size()) {
            read.masked = true;
            read.shownUpTo = shown;
        }
        if (!read.nearest.empty()) return read;
    }
    if (!words || read.restHidden) return read;

    if (known) {
        // A known keyword with other bytes before it or joined to its value.
        read.keyword = word;
        read.nearest = known->keyword;
        read.afterOtherBytes = start > tokenAt;
        read.runsOn = end < line.size() && line[end] != ' ' && line[end] != '\t';
        return read;
    }
    read.nearest = nearestKeyword(read.masked || word == token ? word : token);
    return read;
}

namespace {

// How ostrel-check words an unknown line.
Say sayOfUnknown(const UnknownLine& unknown) {
    if (unknown.afterOtherBytes) return Say::KeywordAfterOtherBytes;
    if (unknown.runsOn) return Say::KeywordRunsOn;
    if (unknown.restHidden) return Say::UnknownKeywordHidden;
    return unknown.nearest.empty() ? Say::UnknownKeyword : Say::UnknownKeywordNear;
}

// What a NUL byte cut off the line, as the statement shows it after "\0":
// masked as an unknown line would be, for it may be one.
void appendTail(std::string& shown, std::string_view tail) {
    shown += '\0';
    const size_t start = std::min(tail.find_first_not_of(" \t"), tail.size());
    const std::string_view rest = tail.substr(start);
    const UnknownLine read = readUnknownLine(tail, rest.substr(0, rest.find_first_of(" \t")), false);
    shown.append(tail.substr(0, read.masked ? read.shownUpTo : tail.size()));
    if (read.masked) shown += "***";
}

// The statement's diagnostics learn their statement and how it went, and
// print; a failure adds its error line. `visible` bytes of the statement
// are the line's own: a text a diagnostic names past them lay in what is
// masked, and is shown as masked.
void completeStatement(LoadContext& ctx, size_t firstPending, std::string_view statement, size_t visible,
                       Span keyword, int result) {
    DiagnosticStore& store = *ctx.diagnostics;
    // Unkept, the diagnostics go once they are printed: all of them once no
    // statement around this one (an include) still has some to print. A
    // part of the file read apart keeps them to print when it joins.
    struct DropUnkept {
        DiagnosticStore& store;
        bool drop;
        ~DropUnkept() {
            if (drop) store.truncate(0, 0);
        }
    } dropUnkept{store, !ctx.options.keepDiagnostics && firstPending == 0 && !ctx.shared};
    const Span shown = ctx.options.keepDiagnostics ? store.addStatement(statement) : store.add(statement);
    auto rebase = [&](Span& span) {
        if (span.at + span.size <= visible) span.at += shown.at;
        else span = store.add("***");
    };
    bool explained = false;
    for (size_t i = firstPending; i < ctx.pending.size(); ++i) {
        StoredDiagnostic& d = store.diagnostics[ctx.pending[i]];
        d.statement = shown;
        d.keyword = keyword;
        rebase(d.keyword);
        for (size_t w = 0; w < std::size(d.words); ++w)
            if (d.inLine & (1u << w)) rebase(d.words[w]);
        d.inLine = 0;
        if (d.kind == Diagnostic::Kind::Message || d.kind == Diagnostic::Kind::Reason) {
            d.code = result;
            d.severity = result != 0 ? Diagnostic::Severity::Error : Diagnostic::Severity::Warning;
            explained = true;
        }
        print(ctx, d);
    }
    if (result == 0) return;
    auto add = [&](Say what) -> StoredDiagnostic& {
        StoredDiagnostic& d = store.diagnostics.emplace_back();
        d.say = what;
        d.kind = kindOf(what);
        d.code = result;
        d.place = ctx.here();
        d.statement = shown;
        d.keyword = keyword;
        rebase(d.keyword);
        return d;
    };
    // Every failure has a reason; this says so should one lack it.
    if (!explained) add(Say::FailureWithoutReason);
    print(ctx, add(Say::Failure));
}

// The checks of likely mistakes in a statement that was read as a keyword
// of the table: `value` is what follows the keyword, in the line as read
// when the line holds a "#" (else as the tokenizer left it).
void checkStatement(LoadContext& ctx, size_t rowIndex, std::string_view value, int result,
                    const LoadContext::LineFound& found) {
    const Row& row = keywordTable[rowIndex];
    for (size_t at = found.hashKept ? value.find('#') : std::string_view::npos; at != std::string_view::npos;
         at = value.find('#', at + 1)) {
        if (at == 0 || (value[at - 1] != ' ' && value[at - 1] != '\t')) continue;
        if (row.secret) say(ctx, Say::CommentInPassword);
        else say(ctx, Say::CommentInValue, {.words = {value.substr(at)}});
        break;
    }
    // A cut comment leaves the blank before it at the end of the value.
    if (found.commentCut && row.text && value.find_first_not_of(std::string_view(" \t\0", 3)) != std::string_view::npos)
        say(ctx, Say::BlankBeforeComment);

    if (rowIndex == kIncludeRow && result != 0 && !ctx.failedInclude) ctx.failedInclude = ctx.here();
    if (rowIndex == kAkaRow && result != 0 && ctx.config.linkCount == 0) noteAkaWithoutLink(ctx, value);
    if (rowIndex == kLinkRow) {
        if (result != 0) ctx.suspectLink = ctx.seenHere();
        return;
    }
    if (row.scope != Scope::Link || result != 0 || ctx.config.linkCount == 0) return;
    // accessgrp and linkgrp refuse a second value of their own.
    if (rowIndex == kAccessgrpRow || rowIndex == kLinkgrpRow) return;
    if (ctx.given.empty()) ctx.given.resize(std::size(keywordTable));
    LoadContext::Given& given = ctx.given[rowIndex == kManualRow ? kMandatoryRow : rowIndex];
    const uint32_t current = ctx.config.linkCount - 1;
    if (given.link == current) {
        const bool suspect = ctx.suspectLink.place && ctx.suspectLink.statement > given.seen.statement;
        say(ctx, suspect ? Say::KeywordRepeatedAfterSuspect : Say::KeywordRepeated,
            {.words = {ctx.config.link.back().name.view()},
             .other = given.seen.place,
             .another = suspect ? ctx.suspectLink.place : Place{}});
    } else if (rowIndex == kAkaRow && ctx.suspectLink.place && ctx.suspectLink.statement > ctx.currentLink.statement) {
        // The link's first aka, but a line since its link line may have been
        // meant as another link's: the aka would be that link's.
        say(ctx, Say::AkaAfterSuspect,
            {.words = {ctx.config.link.back().name.view()},
             .other = ctx.currentLink.place,
             .another = ctx.suspectLink.place});
    }
    given = {current, ctx.seenHere()};
}

}  // namespace

std::vector<std::string_view> knownKeywords() {
    std::vector<std::string_view> keywords;
    for (const Row& row : keywordTable) keywords.push_back(row.keyword);
    return keywords;
}

void checkLinkHadAka(LoadContext& ctx, uint32_t position) {
    if (ctx.given.size() > kAkaRow && ctx.given[kAkaRow].link == position) return;
    sayOfLoad(ctx, Say::LinkWithoutAka, ctx.currentLink.place, "link", {.words = {ctx.config.link[position].name.view()}},
              Diagnostic::Severity::Warning, ctx.currentLinkSlot);
}

namespace {

// A line of a file whose lines end in a carriage return alone holds the
// lines after it, and one of them may be a password's: the part of `read`
// (up to `visible`) that is shown, up to where such an inner line's
// password begins.
size_t visibleBeforeInnerPassword(std::string_view read, size_t visible) {
    for (size_t at = read.find('\r'); at < visible; at = read.find('\r', at + 1)) {
        const std::string_view inner = read.substr(at + 1, read.find('\r', at + 1) - at - 1);
        const size_t begin = inner.find_first_not_of(" \t");
        if (begin == std::string_view::npos) continue;
        const std::string_view token = inner.substr(begin, inner.find_first_of(" \t", begin) - begin);
        const UnknownLine unknown = readUnknownLine(inner, token, false);
        if (unknown.passwordLike) return std::min(visible, at + 1 + (unknown.masked ? unknown.shownUpTo : inner.size()));
    }
    return visible;
}

}  // namespace

int dispatchLine(LoadContext& ctx, char* line, size_t length) {
    // An included file's lines note their cuts after this line's and take
    // them away again.
    const size_t firstCut = ctx.cuts.size();
    // This statement's diagnostics are those said from here on, the ones of
    // the lines it includes apart.
    const size_t firstPending = ctx.pending.size();
    struct Restore {
        LoadContext& ctx;
        size_t firstCut, firstPending;
        ~Restore() {
            ctx.cuts.resize(firstCut);
            ctx.pending.resize(firstPending);
        }
    } restore{ctx, firstCut, firstPending};
    ctx.line = line;
    ctx.lineLength = length;
    if (ctx.options.checks) ++ctx.statements;
    // What the checks look at in the line (the read loop keeps it for the
    // line while an include reads others).
    const LoadContext::LineFound& found = ctx.lineFound;

    char* keyword = nextToken(ctx, line, " \t");
    if (!keyword) return 0;
    const size_t keywordLength = static_cast<size_t>(ctx.tokenEnd - keyword);
    const std::string_view keywordRead(keyword, keywordLength);
    ctx.currentKeyword = keyword;
    const size_t keywordAt = static_cast<size_t>(keyword - line);
    // Where the value starts in the line: after the keyword and the one
    // separator that ended it.
    const size_t keywordEnd = keywordAt + keywordLength;
    const Span keywordSpan{static_cast<uint32_t>(keywordAt), static_cast<uint32_t>(keywordLength)};

    const Row* row = keywordIndex.find(keywordRead);
    if (!row) {
        restoreLine(ctx, line, length, firstCut);
        // What a NUL byte cut off is read with the line, for it may be the
        // rest of a word (pas<NUL>sword).
        std::string withTail;
        if (found.cutAtNul) withTail.append(line, length).append(1, '\0').append(found.tail);
        const std::string_view read = found.cutAtNul ? std::string_view(withTail) : std::string_view(line, length);
        const UnknownLine unknown =
            readUnknownLine(read, read.substr(keywordAt, keywordLength), ctx.options.keepDiagnostics);
        say(ctx, sayOfUnknown(unknown), {.words = {unknown.keyword, unknown.nearest}});
        if (ctx.options.checks) {
            ctx.lastUnknown = ctx.seenHere();
            if (editDistance(unknown.keyword, "link", 2) <= 2) ctx.suspectLink = ctx.seenHere();
            if (found.cutAtNul) say(ctx, Say::NulEndsLine, {.number = found.tailBytes});
            if (found.carriageReturn) say(ctx, Say::CarriageReturnInLine);
        }
        const size_t shownOfLine = unknown.masked ? unknown.shownUpTo : read.size();
        const size_t visible = visibleBeforeInnerPassword(read, shownOfLine);
        std::string shown(read.substr(0, visible));
        // Blanks cut off after a NUL byte may still be a password's value.
        if (unknown.masked || visible < shownOfLine || (unknown.passwordLike && found.cutAtNul && found.tail.empty()))
            shown += "***";
        completeStatement(ctx, firstPending, shown, visible, keywordSpan, 0);
        return 0;
    }

    int result;
    // Its messages wait for the statement, which masks what they name, when
    // the line may hold a password.
    const bool hidesPart = row->secret || (std::memchr(line, '\r', length) &&
                                           visibleBeforeInnerPassword({line, length}, length) < length);
    ctx.secretStatement = hidesPart;
    if (row->scope == Scope::Link && ctx.config.linkCount == 0) {
        say(ctx, Say::NoLinkYet);
        result = 1;
    } else {
        result = row->action(ctx);
        ctx.secretStatement = hidesPart;
        // An included file's lines had theirs.
        ctx.currentKeyword = keyword;
        ctx.line = line;
        ctx.lineLength = length;
    }
    if (ctx.options.checks) {
        // Only a "#" kept as text needs the line as it was read.
        if (found.hashKept) restoreLine(ctx, line, length, firstCut);
        checkStatement(ctx, static_cast<size_t>(row - keywordTable),
                       std::string_view(line, length).substr(std::min(keywordEnd + 1, length)), result, found);
        if (found.cutAtNul) say(ctx, Say::NulEndsLine, {.number = found.tailBytes});
        if (found.carriageReturn) say(ctx, Say::CarriageReturnInLine);
        // Whether the link gets an aka is known once the next link starts:
        // its finding then goes after the line's own.
        if (row == keywordTable + kLinkRow && result == 0) ctx.currentLinkSlot = reserveFinding(ctx);
    }
    if (result == 0 && ctx.pending.size() == firstPending) return 0;

    restoreLine(ctx, line, length, firstCut);
    const std::string_view read(line, length);
    // A password's value shows as "***", whatever follows the keyword.
    const size_t visible =
        row->secret ? std::min(keywordEnd + 1, length) : visibleBeforeInnerPassword(read, length);
    std::string shown(read.substr(0, visible));
    if ((row->secret || visible < length) && (visible < length || found.cutAtNul)) {
        if (visible == length && found.cutAtNul) shown += '\0';
        shown += "***";
    } else if (found.cutAtNul) {
        appendTail(shown, found.tail);
    }
    completeStatement(ctx, firstPending, shown, visible, keywordSpan, result);
    if (result != 0) ctx.wasError = true;
    return result;
}

}  // namespace ostrel

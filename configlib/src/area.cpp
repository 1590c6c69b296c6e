// SPDX-License-Identifier: MIT
// Message areas: the netmail, dupe and bad areas, echo and local areas, the
// option words of their statements, their link words and the lookup by name.
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "address.h"
#include "area.h"
#include "links.h"
#include "numbers.h"

namespace ostrel {
namespace {

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// One call of an option on a message area (Area) or a file area (FileArea):
// where it reads its words and what it changes. The options a file area
// takes are the message-area options of the same name, made for both kinds
// from one definition, field for field of the same name.
template <class A>
struct OptionCall {
    LoadContext& ctx;
    A& area;
    std::string_view option;   // the option word as written, without its "-"
    char* nextWord() { return ostrel::nextWord(ctx); }
    int fail(Say what, std::string_view word = {}) {
        say(ctx, what, {.words = {option, word}});
        return 1;
    }
};

// Options taking a number: the reader, then the message for a missing word
// and for a wrong one (by default the reasons of an option without a message
// of its own).
template <class A>
int numberOption(OptionCall<A>& c, std::optional<int32_t> (*reader)(std::string_view), int32_t& field,
                 Say missing = Say::OptionNeedsNumber, Say wrong = Say::OptionWrongNumber) {
    const char* word = c.nextWord();
    if (!word) return c.fail(missing);
    const std::string_view taken(word, static_cast<size_t>(c.ctx.tokenEnd - word));
    const std::optional<int32_t> number = reader(taken);
    if (!number) return c.fail(wrong, taken);
    field = *number;
    return 0;
}

struct OptionRow;
const OptionRow* findOption(std::string_view word);

// An option's value that is the address of a known link was most likely
// meant as a link word: the option took it, and the link is not on the area.
// One that is an option was most likely meant as one, and the option's own
// value is missing.
template <class A>
void checkValueIsNoLink(OptionCall<A>& c, const char* word, bool group) {
    if (!c.ctx.options.checks) return;
    const std::string_view value(word, static_cast<size_t>(c.ctx.tokenEnd - word));
    if (value.size() > 1 && value[0] == '-' && findOption(value.substr(1))) {
        say(c.ctx, Say::OptionTookOption, {.words = {value, {}, c.option}});
        return;
    }
    if (!isAreaLinkWord(word)) return;
    const Link* link = findLinkWhileLoading(c.ctx, word);
    if (!link) return;
    const std::string_view address(word, static_cast<size_t>(c.ctx.tokenEnd - word));
    if (group) {
        say(c.ctx, Say::GroupTookLinkAddress,
            {.words = {address, link->name.view()}, .number = static_cast<unsigned char>(word[0])});
    } else {
        say(c.ctx, Say::OptionTookLinkAddress, {.words = {address, link->name.view(), c.option}});
    }
}

template <class A, Text A::*Field>
int textOption(OptionCall<A>& c) {
    const char* word = c.nextWord();
    if (!word) return c.fail(Say::OptionNeedsWord);
    checkValueIsNoLink(c, word, false);
    c.area.*Field = keep(c.ctx, std::string_view(word, static_cast<size_t>(c.ctx.tokenEnd - word)));
    return 0;
}

template <class A, uint8_t A::*Flag>
int flagOption(OptionCall<A>& c) {
    c.area.*Flag = 1;
    return 0;
}

// A message area's flags are bit-fields, which have no pointer to member:
// each is set through a function of its own.
template <void (*Set)(Area&)>
int areaFlagOption(OptionCall<Area>& c) {
    Set(c.area);
    return 0;
}

template <class A>
int akaOption(OptionCall<A>& c) {
    const char* word = c.nextWord();
    if (!word) return c.fail(Say::OptionNeedsAddress);
    c.area.useAka = findOwnAddressWhileLoading(c.ctx, word);
    if (!c.area.useAka)
        return c.fail(Say::AkaNotOwn, std::string_view(word, static_cast<size_t>(c.ctx.tokenEnd - word)));
    return 0;
}

template <class A>
int levelReadOption(OptionCall<A>& c) {
    return numberOption(c, digitsOnlyHeldAtMax, c.area.levelRead, Say::LevelReadMissing, Say::LevelReadWrong);
}

template <class A>
int levelWriteOption(OptionCall<A>& c) {
    return numberOption(c, digitsOnlyHeldAtMax, c.area.levelWrite, Say::LevelWriteMissing, Say::LevelWriteWrong);
}

template <class A>
int groupOption(OptionCall<A>& c) {
    const char* word = c.nextWord();
    if (!word) return c.fail(Say::OptionNeedsGroup);
    checkValueIsNoLink(c, word, true);
    c.area.group = word[0];
    return 0;
}

template <class A>
int descriptionOption(OptionCall<A>& c) {
    c.area.description = parseAreaDescription(c.ctx);
    return c.area.description ? 0 : 1;
}

using AreaCall = OptionCall<Area>;

int msgBaseOption(AreaCall& c) {
    const char* word = c.nextWord();
    if (!word) return c.fail(Say::MsgBaseMissing);
    const bool passthrough = c.area.msgBaseType == MsgBaseType::Passthrough;
    MsgBaseType type;
    if (equalsNoCase(word, "Squish")) {
        if (passthrough) say(c.ctx, Say::SquishPassthrough);
        type = MsgBaseType::Squish;
    } else if (equalsNoCase(word, "Jam")) {
        if (passthrough) say(c.ctx, Say::JamPassthrough);
        type = MsgBaseType::Jam;
    } else if (equalsNoCase(word, "Msg")) {
        if (passthrough) say(c.ctx, Say::MsgPassthrough);
        type = MsgBaseType::Msg;
    } else {
        return c.fail(Say::MsgBaseNotValid, std::string_view(word, static_cast<size_t>(c.ctx.tokenEnd - word)));
    }
    c.area.msgBaseType = type;   // a passthrough area keeps its absent file name
    return 0;
}

int dupeCheckOption(AreaCall& c) {
    const char* word = c.nextWord();
    if (!word) return c.fail(Say::DupeCheckMissing);
    if (equalsNoCase(word, "off"))
        c.area.dupeCheck = DupeCheckMode::Off;
    else if (equalsNoCase(word, "move"))
        c.area.dupeCheck = DupeCheckMode::Move;
    else if (equalsNoCase(word, "del"))
        c.area.dupeCheck = DupeCheckMode::Del;
    else
        return c.fail(Say::DupeCheckWrong, std::string_view(word, static_cast<size_t>(c.ctx.tokenEnd - word)));
    return 0;
}

// An option word, what it does to a message area, and to a file area when
// file areas take it too.
struct OptionRow {
    std::string_view word;   // compared whole, ASCII case ignored
    int (*forArea)(OptionCall<Area>&);
    int (*forFileArea)(OptionCall<FileArea>&) = nullptr;
};

constexpr OptionRow kAreaOptions[] = {
    {"b", msgBaseOption},
    {"p",
     [](AreaCall& c) {
         return numberOption(c, autoBaseClamped, c.area.purge, Say::PurgeMissing, Say::PurgeWrong);
     }},
    {"$m", [](AreaCall& c) { return numberOption(c, autoBaseClamped, c.area.max); }},
    {"a", &akaOption<Area>, &akaOption<FileArea>},
    {"lr", &levelReadOption<Area>, &levelReadOption<FileArea>},
    {"lw", &levelWriteOption<Area>, &levelWriteOption<FileArea>},
    {"tinysb", &areaFlagOption<[](Area& a) { a.tinySB = 1; }>},
    {"h", &areaFlagOption<[](Area& a) { a.optionH = 1; }>, &flagOption<FileArea, &FileArea::optionH>},
    {"manual", &areaFlagOption<[](Area& a) { a.manual = 1; }>, &flagOption<FileArea, &FileArea::manual>},
    {"nopause", &areaFlagOption<[](Area& a) { a.noPause = 1; }>, &flagOption<FileArea, &FileArea::noPause>},
    {"mandatory", &areaFlagOption<[](Area& a) { a.mandatory = 1; }>},
    {"dosfile", &areaFlagOption<[](Area& a) { a.dosFile = 1; }>},
    {"dupeCheck", dupeCheckOption},
    {"dupesize", [](AreaCall& c) { return numberOption(c, autoBaseClamped, c.area.dupeSize); }},
    {"dupehistory", [](AreaCall& c) { return numberOption(c, autoBaseClamped, c.area.dupeHistory); }},
    {"g", &groupOption<Area>, &groupOption<FileArea>},
    {"r", &textOption<Area, &Area::optionR>, &textOption<FileArea, &FileArea::optionR>},
    {"w", &textOption<Area, &Area::optionW>, &textOption<FileArea, &FileArea::optionW>},
    {"l", &textOption<Area, &Area::optionL>, &textOption<FileArea, &FileArea::optionL>},
    {"ccoff", &areaFlagOption<[](Area& a) { a.ccOff = 1; }>},
    {"keepsb", &areaFlagOption<[](Area& a) { a.keepSB = 1; }>},
    {"$", [](AreaCall&) { return 0; }},
    {"d", &descriptionOption<Area>, &descriptionOption<FileArea>},
};

// The rows whose word begins with each letter (case ignored), as bits in
// row order: an option word is compared with those alone.
struct OptionIndex {
    uint32_t rows[256] = {};
    constexpr OptionIndex() {
        static_assert(std::size(kAreaOptions) <= 32);
        for (size_t i = 0; i < std::size(kAreaOptions); ++i) {
            const char first = lower(kAreaOptions[i].word[0]);
            const char upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - ('a' - 'A')) : first;
            rows[static_cast<unsigned char>(first)] |= uint32_t{1} << i;
            rows[static_cast<unsigned char>(upper)] |= uint32_t{1} << i;
        }
    }
};
constexpr OptionIndex kOptionIndex;

const OptionRow* findOption(std::string_view word) {
    if (word.empty()) return nullptr;
    for (uint32_t rows = kOptionIndex.rows[static_cast<unsigned char>(word[0])]; rows; rows &= rows - 1) {
        const OptionRow& row = kAreaOptions[__builtin_ctz(rows)];
        if (row.word.size() == word.size() && equalsNoCase(word, row.word)) return &row;
    }
    return nullptr;
}

int noSuchOption(LoadContext& ctx, std::string_view option, std::string_view ofWhat) {
    if (option.empty()) say(ctx, Say::NoOptionAfterDash);
    else say(ctx, Say::NoSuchOption, {.words = {option, ofWhat}});
    return 1;
}

}  // namespace

int areaNameMissing(LoadContext& ctx) {
    say(ctx, Say::AreaNameMissing);
    return 1;
}

void wrongAreaToken(LoadContext& ctx, const char* word) {
    say(ctx, Say::WrongToken, {.words = {std::string_view(word, static_cast<size_t>(ctx.tokenEnd - word))}});
}

// A link word begins with a digit and matches "*:*/*" or "*:*/*.*". In
// either pattern each star takes any run and each other character is
// literal, so "*:*/*" matches exactly the texts with a ':' somewhere and a
// '/' somewhere after it; a text matching "*:*/*.*" has those too, so it
// matches "*:*/*" as well. The test is therefore one scan for a ':' and then
// for a '/' after it.
bool isAreaLinkWord(const char* word) {
    if (!isDigit(word[0])) return false;
    const char* colon = std::strchr(word + 1, ':');
    return colon && std::strchr(colon + 1, '/');
}

namespace {

// What a link gives a new area link, as bits. What a link with an optgrp
// gives depends on the area's group: the bits keep whether its settings
// apply for the group it was last worked out for (LoadContext::areaLinkGroup).
constexpr uint8_t kDefaultsKnown = 0x80;
constexpr uint8_t kHasOptgrp = 0x01;
constexpr uint8_t kExportOff = 0x02;
constexpr uint8_t kImportOff = 0x04;
constexpr uint8_t kMandatory = 0x08;
constexpr uint8_t kAppliesForGroup = 0x10;

uint8_t areaLinkDefaultsOf(const Link& link, char group) {
    uint8_t bits = kDefaultsKnown;
    if (link.optgrp) bits |= kHasOptgrp;
    if (!link.optgrp || link.optgrp.view().find(group) != std::string_view::npos) bits |= kAppliesForGroup;
    if (link.exportSetting && !*link.exportSetting) bits |= kExportOff;
    if (link.importSetting && !*link.importSetting) bits |= kImportOff;
    if (link.mandatorySetting && *link.mandatorySetting) bits |= kMandatory;
    return bits;
}

// What a settled link gives, worked out on its first use (and for another
// group than the last, with an optgrp); the current link is read each time.
[[gnu::noinline]] AreaLink areaLinkReadingTheLink(LoadContext& ctx, const LinkIndex::Found& found, char group) {
    if (found.position + 1 < ctx.config.linkCount) {
        std::vector<uint8_t>& known = ctx.areaLinkDefaults;
        if (known.size() <= found.position) {
            known.resize(ctx.config.linkCount, 0);
            ctx.areaLinkGroup.resize(ctx.config.linkCount, 0);
        }
        known[found.position] = areaLinkDefaultsOf(*found.link, group);
        ctx.areaLinkGroup[found.position] = group;
    }
    return makeAreaLink(*found.link, group);
}

// makeAreaLink without reading the link again for every word: a link that
// is no longer the current one cannot change, so what it gives is kept.
inline AreaLink areaLinkFor(LoadContext& ctx, const LinkIndex::Found& found, char group) {
    const std::vector<uint8_t>& known = ctx.areaLinkDefaults;
    const uint8_t bits = found.position < known.size() ? known[found.position] : 0;
    if (!bits || ((bits & kHasOptgrp) && ctx.areaLinkGroup[found.position] != group) ||
        found.position + 1 >= ctx.config.linkCount)
        return areaLinkReadingTheLink(ctx, found, group);
    AreaLink areaLink;
    areaLink.link = found.link;
    if (bits & kAppliesForGroup) {
        areaLink.exportOn = (bits & kExportOff) ? 0 : 1;
        areaLink.importOn = (bits & kImportOff) ? 0 : 1;
        areaLink.mandatory = (bits & kMandatory) ? 1 : 0;
    }
    return areaLink;
}

// For the checks: one link named twice on one area statement (reported
// once, at its second entry).
[[gnu::noinline]] void checkListedOnce(LoadContext& ctx, const LinkIndex::Found& found) {
    if (ctx.lastAreaOfLink.size() <= found.position) ctx.lastAreaOfLink.resize(ctx.config.linkCount, 0);
    uint64_t& last = ctx.lastAreaOfLink[found.position];
    if (last == ctx.statements) {
        say(ctx, Say::LinkTwiceOnArea, {.words = {formatAddress(found.link->aka), found.link->name.view(),
                                                  ctx.areaName.view()}});
        last = ctx.statements + (uint64_t{1} << 63);   // said once
    } else if (last != ctx.statements + (uint64_t{1} << 63)) {
        last = ctx.statements;
    }
}

}  // namespace

bool addAreaLink(LoadContext& ctx, char*& word, char group, std::vector<AreaLink>& downlinks) {
    const std::string_view linkWord(word, static_cast<size_t>(ctx.tokenEnd - word));
    const LinkIndex::Found found = findLinkAtWhileLoading(ctx, linkWord);
    if (!found.link) {
        sayNoLinkHas(ctx, linkWord, false);
        return false;
    }
    if (ctx.options.checks) checkListedOnce(ctx, found);
    downlinks.push_back(areaLinkFor(ctx, found, group));
    AreaLink& areaLink = downlinks.back();
    // The per-link options directly after the link word; the first word that
    // is none is read again from the top by the caller.
    word = nextWord(ctx);
    while (word && word[0] == '-' && parseAreaLinkOption(areaLink, word + 1) == 0) word = nextWord(ctx);
    return true;
}

int parseAreaOption(LoadContext& ctx, std::string_view option, Area& area) {
    const OptionRow* row = findOption(option);
    if (!row) return noSuchOption(ctx, option, "an area");
    OptionCall<Area> call{ctx, area, option};
    return row->forArea(call);
}

int parseFileAreaOption(LoadContext& ctx, std::string_view option, FileArea& area) {
    const OptionRow* row = findOption(option);
    if (!row || !row->forFileArea) return noSuchOption(ctx, option, "a file area");
    OptionCall<FileArea> call{ctx, area, option};
    return row->forFileArea(call);
}

namespace {

// The description's words, from `first` to the blank or terminator `last`
// after its closing quote, joined by one blank each, without the opening
// quote and the closing one; a lone quote leaves nothing.
Text joinDescription(LoadContext& ctx, const char* first, const char* last, bool singleBlanks) {
    if (last - first < 2) return keep(ctx, "");
    const char* const end = last - 1;
    if (singleBlanks) return keep(ctx, std::string_view(first + 1, static_cast<size_t>(end - first - 1)));
    char* text = ctx.config.arena.allocateArray<char>(static_cast<size_t>(end - first));
    size_t joined = 0;
    for (const char* q = first + 1; q < end; ++q)
        if (*q != ' ' || joined == 0 || text[joined - 1] != ' ') text[joined++] = *q;   // words hold no blanks
    text[joined] = '\0';
    return Text(text);
}

#if defined(__SSE2__)
// A description of the usual kind on a padded line: its end found 16 bytes
// at a time, its words no longer together than they may be. Nothing, and
// the tokenizer as it was, for any other: the plain reading below takes it.
std::optional<Text> readDescriptionPadded(LoadContext& ctx) {
    const char* const first = scan::skipBlanksOnlyPadded(ctx.tokenNext);
    // The first quote followed by a blank or the terminator ends the last
    // word. The words may take 80 bytes, blanks aside: a span that short
    // holds no more.
    constexpr ptrdiff_t kMostWords = 80;
    const char* quote = nullptr;
    for (const char* block = first; !quote && block - first < kMostWords; block += 16) {
        const unsigned ends = scan::byteBits(block, '"') & scan::blankOrEndBits(block + 1);
        const unsigned nul = scan::byteBits(block, '\0');
        // A terminator before it: no closing quote, which the plain reading reports.
        if (nul && (!ends || __builtin_ctz(nul) < __builtin_ctz(ends))) return std::nullopt;
        if (ends) quote = block + __builtin_ctz(ends);
    }
    if (!quote || quote - first >= kMostWords) return std::nullopt;
    // Two blanks in a row between the words: they are joined by one.
    bool singleBlanks = true;
    for (const char* at = first; at < quote && singleBlanks; at += 16) {
        const ptrdiff_t pairs = quote - at - 1;   // the pairs of bytes before the quote
        const unsigned within = pairs >= 16 ? 0xFFFFu : (1u << pairs) - 1;
        singleBlanks = !(scan::byteBits(at, ' ') & scan::byteBits(at + 1, ' ') & within);
    }
    char* const last = const_cast<char*>(quote) + 1;
    takeWord(ctx, last);
    return joinDescription(ctx, first, last, singleBlanks);
}
#endif

}  // namespace

// The words of a description are separated by blanks only (a tab is part of
// a word) and run up to the first word that ends in a quote. This reads them
// in one pass over the line, leaving the tokenizer where taking them one by
// one would.
Text parseAreaDescription(LoadContext& ctx) {
#if defined(__SSE2__)
    if (ctx.paddedLine && ctx.tokenNext)
        if (std::optional<Text> read = readDescriptionPadded(ctx)) return *read;
#endif
    char* p = ctx.tokenNext;
    const char* first = nullptr;   // where the first word starts
    const char* last = nullptr;    // where the latest word ends
    bool singleBlanks = true;      // no run of blanks between two words
    size_t length = 0;             // the words' own characters, quotes included, blanks not
    for (;;) {
        if (p) {
            const char* afterLast = p;
            while (*p == ' ') ++p;
            if (*p == '\0') p = nullptr;
            else if (first && p != afterLast) singleBlanks = false;
        }
        if (!p) {
            ctx.tokenNext = nullptr;
            // The line ends before the closing quote: a comment may have cut it.
            say(ctx, ctx.lineFound.commentCut ? Say::DescriptionCutAtComment
                     : first                  ? Say::DescriptionUnclosed
                                              : Say::DescriptionMissing,
                {.words = {ctx.lineFound.comment}});
            return Text();
        }
        char* word = p;
        while (*p != '\0' && *p != ' ') ++p;
        length += static_cast<size_t>(p - word);
        if (length > 80) {
            takeWord(ctx, p);
            say(ctx, Say::DescriptionTooLarge);
            return Text();
        }
        if (!first) first = word;
        last = p;
        if (p[-1] == '"') {
            takeWord(ctx, p);
            break;
        }
        p = *p == '\0' ? nullptr : p + 1;   // past the blank that ends the word
    }
    return joinDescription(ctx, first, last, singleBlanks);
}

AreaLink makeAreaLink(const Link& link, char group) {
    AreaLink areaLink;
    areaLink.link = &link;
    const bool groupsApply = !link.optgrp || link.optgrp.view().find(group) != std::string_view::npos;
    if (groupsApply) {
        if (link.exportSetting && !*link.exportSetting) areaLink.exportOn = 0;
        if (link.importSetting && !*link.importSetting) areaLink.importOn = 0;
        if (link.mandatorySetting && *link.mandatorySetting) areaLink.mandatory = 1;
    }
    return areaLink;
}

int parseAreaLinkOption(AreaLink& areaLink, const char* option) {
    // "r", "w" and "mn", ASCII case ignored.
    const char first = lower(option[0]);
    if (first == 'r' && option[1] == '\0')
        areaLink.importOn = 0;
    else if (first == 'w' && option[1] == '\0')
        areaLink.exportOn = 0;
    else if (first == 'm' && lower(option[1]) == 'n' && option[2] == '\0')
        areaLink.mandatory = 1;
    else
        return 1;
    return 0;
}

namespace {

// The per-link options after a link word. Returns the first word taken that
// is none, or nullptr when the next word (if any) does not begin with '-'
// and so was left for the caller to look at.
char* takeLinkOptions(LoadContext& ctx, AreaLink& areaLink) {
    for (;;) {
        const char* start = peekWord(ctx);
        if (!start || *start != '-') return nullptr;
        char* word = nextWord(ctx);
        if (parseAreaLinkOption(areaLink, word + 1) != 0) return word;
    }
}

// The checks of a message area just declared: a name that an earlier area
// has (a lookup finds only that one; the programs would write both) and a
// message base that an earlier area has (both would write it). A second
// statement of an embedded area replaces that area, so it is no second
// declaration of its own name.
void checkDeclaredArea(LoadContext& ctx, const Config& config, const Area& area) {
    if (!ctx.options.checks) return;
    using Declared = LoadContext::DeclaredArea;
    const int slot = &area == &config.netMailArea ? 0 : &area == &config.dupearea ? 1 : &area == &config.badarea ? 2 : -1;
    const Declared declared{area.areaName.view(), area.fileName.view(), ctx.fileIndex, ctx.lineNumber};
    auto placeOf = [](const Declared& d) { return Place{d.file, d.line}; };
    const Declared* sameName = nullptr;
    const Declared* sameBase = nullptr;
    auto isSameName = [&declared](const Declared& d) { return equalsNoCase(d.name, declared.name); };
    auto isSameBase = [&declared](const Declared& d) { return d.fileName == declared.fileName; };
    // An echo or local area is kept as the first of its name and base
    // unless an earlier one is.
    const auto position = static_cast<uint32_t>(ctx.declaredAreas.size());
    const bool listed = slot < 0;
    if (listed) {
        ctx.declaredAreas.push_back(declared);
        if (ctx.shared) ctx.firstInPart.push_back(0);
    }
    // In a part of the file read apart, the statements before the part come
    // first; the parts before it are looked at when it joins (firstInPart).
    auto earlier = [&](auto table, std::string_view key, auto same, uint8_t bit) -> const Declared* {
        if (const LoadContext* shared = ctx.shared) {
            const uint32_t at = (shared->*table).first(key, [&](uint32_t p) { return same(shared->declaredAreas[p]); });
            if (at != FirstPositions<NoCaseHash>::kNone) return &shared->declaredAreas[at];
        }
        auto& positions = ctx.*table;
        auto sameAt = [&](uint32_t p) { return same(ctx.declaredAreas[p]); };
        const uint32_t at = listed ? positions.firstOrAdd(key, position, sameAt) : positions.first(key, sameAt);
        if (at != positions.kNone) return &ctx.declaredAreas[at];
        if (listed && ctx.shared) ctx.firstInPart[position] |= bit;
        return nullptr;
    };
    sameName = earlier(&LoadContext::areasByName, declared.name, isSameName, 1);
    if (!declared.fileName.empty()) sameBase = earlier(&LoadContext::areasByBase, declared.fileName, isSameBase, 2);
    for (int other = 0; other < 3; ++other) {
        const Declared& embedded = ctx.embeddedAreas[other];
        if (other == slot || embedded.name.empty()) continue;
        if (!sameName && equalsNoCase(embedded.name, declared.name)) sameName = &embedded;
        if (!sameBase && !declared.fileName.empty() && embedded.fileName == declared.fileName) sameBase = &embedded;
    }
    if (sameName) say(ctx, Say::AreaDeclaredTwice, {.words = {declared.name}, .other = placeOf(*sameName)});
    if (sameBase)
        say(ctx, Say::MessageBaseShared,
            {.words = {sameBase->name, declared.name, declared.fileName}, .other = placeOf(*sameBase)});
    if (!listed) ctx.embeddedAreas[slot] = declared;
}

// An area statement on an area in the state of a default-constructed one.
int fillArea(LoadContext& ctx, Value value, Config& config, Area& area) {
    area.msgBaseType = MsgBaseType::Msg;
    area.dupeSize = 10;
    area.dupeHistory = 7;
    area.group = '0';
    area.useAka = config.address.empty() ? nullptr : &config.address.front();

    const char* name = nextWord(ctx, value);
    if (!name) return areaNameMissing(ctx);
    area.areaName = keep(ctx, std::string_view(name, static_cast<size_t>(ctx.tokenEnd - name)));
    const bool checks = ctx.options.checks;
    if (checks) {
        ctx.areaName = area.areaName;
        if (config.address.empty()) say(ctx, Say::AreaBeforeAddress, {.words = {area.areaName.view()}});
    }

    const char* base = nextWord(ctx);
    if (!base) {
        say(ctx, Say::FileNameMissing);
        return 2;
    }
    if (equalsNoCase(std::string_view(base, static_cast<size_t>(ctx.tokenEnd - base)), "Passthrough"))
        area.msgBaseType = MsgBaseType::Passthrough;
    else
        area.fileName = keep(ctx, std::string_view(base, static_cast<size_t>(ctx.tokenEnd - base)));
    checkDeclaredArea(ctx, config, area);

    std::vector<AreaLink>& links = startAreaLinks(ctx);
    auto finish = [&](int result) { return storeAreaLinks(ctx, area, result); };
    int errors = 0;
    // `word` is a word already taken and not yet handled; without one the
    // next word is looked at first, so that a link word in the usual address
    // form is read in the same pass that finds its end.
    char* word = nullptr;
    for (;;) {
        if (!word) {
            char* start = peekWord(ctx);
            if (!start) break;
            AddressNumbers numbers;
            char* end = !ctx.options.fastPaths || !isDigit(*start) ? nullptr
                        : ctx.paddedLine                           ? readPlainAddressWordPadded(start, numbers)
                                                                   : readPlainAddressWord(start, numbers);
            if (!end) {
                word = nextWord(ctx);
                continue;
            }
            // Such a word is a link word: it begins with a digit and has a
            // ':' with a '/' after it.
            takeWord(ctx, end);
            const LinkIndex::Found found = ctx.linksByAddress().first(numbers);
            if (!found.link) {
                sayNoLinkHas(ctx, std::string_view(start, static_cast<size_t>(end - start)), false);
                return finish(errors + 1);
            }
            if (checks) checkListedOnce(ctx, found);
            links.push_back(areaLinkFor(ctx, found, area.group));
            word = takeLinkOptions(ctx, links.back());
            continue;
        }
        if (word[0] == '-') {
            errors += parseAreaOption(ctx, std::string_view(word + 1, static_cast<size_t>(ctx.tokenEnd - word - 1)), area);
            word = nullptr;
            continue;
        }
        if (!isAreaLinkWord(word)) {
            wrongAreaToken(ctx, word);
            ++errors;
            word = nullptr;
            continue;
        }
        if (!addAreaLink(ctx, word, area.group, links)) return finish(errors + 1);
        if (!word) break;   // the statement ended after the link's options
    }
    return finish(errors);
}

}  // namespace

int parseArea(LoadContext& ctx, Value value, Config& config, Area& area) {
    if (!value) return parametersMissing(ctx);
    // Each statement builds its area from nothing.
    area = Area{};
    return fillArea(ctx, value, config, area);
}

int addEchoArea(LoadContext& ctx, Value value, Config& config) {
    if (!value) return parametersMissing(ctx);
    return fillArea(ctx, value, config, appendTo(ctx, config.echoarea, config.echoareaCount));
}

int addLocalArea(LoadContext& ctx, Value value, Config& config) {
    if (!value) return parametersMissing(ctx);
    return fillArea(ctx, value, config, appendTo(ctx, config.localarea, config.localareaCount));
}

const Area& findEchoArea(const Config& config, std::string_view name) {
    for (const Area& area : config.echoarea)
        if (area.areaName && equalsNoCase(area.areaName.view(), name)) return area;
    return config.badarea;
}

}  // namespace ostrel

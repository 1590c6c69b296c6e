// SPDX-License-Identifier: MIT
// Links: the "link" statement and the statements that describe the current
// link, the last one declared.
#include <algorithm>
#include <string_view>

#include "address.h"
#include "dispatch.h"
#include "links.h"
#include "numbers.h"

namespace ostrel {
namespace {

constexpr size_t kPasswordMax = 8;

bool is(Value value, std::string_view word) { return value && equalsNoCase(value, word); }

template <class Field>
int readSecureOrOn(LoadContext& ctx, Value value, Field& field) {
    if (!value) return parametersMissing(ctx);
    if (equalsNoCase(value, "secure")) {
        field = 1;
    } else if (equalsNoCase(value, "on")) {
        field = 2;
    } else {
        say(ctx, Say::SecureOrOn, {.words = {value}});
        return 2;
    }
    return 0;
}

}  // namespace

void LinkIndex::grow() {
    std::vector<Slot> old = std::move(slots_);
    const size_t size = old.empty() ? kFirstSlotCount : old.size() * 2;
    slots_.assign(size, Slot{{}, kEmpty, nullptr});
    mask_ = size - 1;
    for (const Slot& slot : old) {
        if (slot.position == kEmpty) continue;
        size_t i = slotOf(slot.key);
        while (slots_[i].position != kEmpty) i = (i + 1) & mask_;
        slots_[i] = slot;
    }
}

void LinkIndex::add(const Address& aka, uint32_t position, Link& link) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    const Key key = keyOf(aka);
    Slot& slot = slots_[slotFor(key)];
    if (slot.position != kEmpty) return;   // an earlier link has it and stays the first
    slot = Slot{key, position, &link};
    ++used_;
}

void LinkIndex::remove(const Address& aka, uint32_t position) {
    if (slots_.empty()) return;
    const size_t i = slotFor(keyOf(aka));
    if (slots_[i].position == kEmpty) return;
    if (slots_[i].position != position) return;   // an earlier link is the first and stays
    // Backward-shift deletion keeps every probe run unbroken without tombstones.
    size_t hole = i;
    for (size_t j = (i + 1) & mask_; slots_[j].position != kEmpty; j = (j + 1) & mask_) {
        const size_t home = slotOf(slots_[j].key);
        // Move j into the hole unless its home lies cyclically in (hole, j].
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (stays) continue;
        slots_[hole] = slots_[j];
        hole = j;
    }
    slots_[hole].position = kEmpty;
    slots_[hole].link = nullptr;
    --used_;
}

namespace {

// The checks of an aka: the address it replaces, and another link that
// has the address it gives.
void noteAkaReplaced(LoadContext& ctx, const Link& link, uint32_t position) {
    if (position >= ctx.akaSeen.size() || !ctx.akaSeen[position].place) return;
    const LoadContext::Seen& first = ctx.akaSeen[position];
    const bool suspect = ctx.suspectLink.place && ctx.suspectLink.statement > first.statement;
    ctx.replacedAkas[{link.aka.zone, link.aka.net, link.aka.node, link.aka.point}] = {
        &link, ctx.here(), suspect ? ctx.suspectLink.place : Place{}};
}

void checkAkaOfOtherLink(LoadContext& ctx, const Link& link, uint32_t position, std::string_view written) {
    if (ctx.akaSeen.size() <= position) ctx.akaSeen.resize(position + 1);
    ctx.akaSeen[position] = ctx.seenHere();
    const LinkIndex::Found first = ctx.links.first(link.aka);
    if (!first.link || first.position == position || !ctx.akaSeen[first.position].place) return;
    say(ctx, Say::LinksShareAddress,
        {.words = {link.name.view(), first.link->name.view(), written}, .other = ctx.akaSeen[first.position].place});
}

// The akas that had no link, as the area statements see them: a part of the
// file reads those of the load it is a part of (no part holds an aka).
const std::map<std::array<uint32_t, 4>, LoadContext::AkaWithoutLink>& akasWithoutLink(const LoadContext& ctx) {
    return ctx.shared ? ctx.shared->akasWithoutLink : ctx.akasWithoutLink;
}

// The message of an area or of a route, naming a line that may have been
// meant as the link or none.
Say oneOf(bool ofRoute, Place suspect, Say area, Say areaAfterSuspect, Say route, Say routeAfterSuspect) {
    if (ofRoute) return suspect ? routeAfterSuspect : route;
    return suspect ? areaAfterSuspect : area;
}

}  // namespace

void sayNoLinkHas(LoadContext& ctx, std::string_view word, bool ofRoute) {
    Facts facts{.words = {word}};
    Say what = ofRoute ? Say::RouteLinkNotFound : Say::LinkForAreaNotFound;
    if (ctx.options.checks) {
        const AddressNumbers n = addressNumbersOf(word, ctx.options.fastPaths);
        const auto replaced = ctx.replacedAkas.find({n.zone, n.net, n.node, n.point});
        if (replaced != ctx.replacedAkas.end()) {
            const LoadContext::Replaced& r = replaced->second;
            what = oneOf(ofRoute, r.suspect, Say::LinkForAreaNotFoundAkaReplaced,
                         Say::LinkForAreaNotFoundAkaReplacedAfterSuspect, Say::RouteLinkNotFoundAkaReplaced,
                         Say::RouteLinkNotFoundAkaReplacedAfterSuspect);
            facts.words[1] = r.link->name.view();
            facts.other = r.by;
            facts.another = r.suspect;
        } else if (const auto without = akasWithoutLink(ctx).find({n.zone, n.net, n.node, n.point});
                   without != akasWithoutLink(ctx).end()) {
            const LoadContext::AkaWithoutLink& w = without->second;
            what = oneOf(ofRoute, w.suspect, Say::LinkForAreaNotFoundAkaWithoutLink,
                         Say::LinkForAreaNotFoundAkaWithoutLinkAfterSuspect, Say::RouteLinkNotFoundAkaWithoutLink,
                         Say::RouteLinkNotFoundAkaWithoutLinkAfterSuspect);
            facts.other = w.aka;
            facts.another = w.suspect;
        } else if (ctx.failedInclude) {
            what = ofRoute ? Say::RouteLinkNotFoundAfterFailedInclude : Say::LinkForAreaNotFoundAfterFailedInclude;
            facts.other = ctx.failedInclude;
        }
    }
    say(ctx, what, facts);
}

void noteAkaWithoutLink(LoadContext& ctx, std::string_view value) {
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    if (value.empty()) return;   // it named no address
    // The line that may have been meant as the link: one near "link", or
    // else an unknown line right before this one.
    Place suspect = ctx.suspectLink.place;
    if (!suspect && ctx.lastUnknown.place && ctx.lastUnknown.statement + 1 == ctx.statements)
        suspect = ctx.lastUnknown.place;
    const AddressNumbers n = addressNumbersOf(value, ctx.options.fastPaths);
    ctx.akasWithoutLink.try_emplace({n.zone, n.net, n.node, n.point}, LoadContext::AkaWithoutLink{ctx.here(), suspect});
}

LinkIndex::Found findLinkAtWhileLoading(LoadContext& ctx, std::string_view text) {
    return ctx.linksByAddress().first(addressNumbersOf(text, ctx.options.fastPaths));   // the domain plays no part
}

Link* findLinkWhileLoading(LoadContext& ctx, std::string_view text) { return findLinkAtWhileLoading(ctx, text).link; }

int parseLink(LoadContext& ctx, Value value, Config& config) {
    if (!value) {
        say(ctx, Say::LinkNameMissing);
        return 1;
    }
    if (ctx.options.checks) {
        // No later line can give the link before this one its aka.
        if (config.linkCount > 0) checkLinkHadAka(ctx, config.linkCount - 1);
        ctx.currentLink = ctx.seenHere();
        if (config.addressCount == 0) say(ctx, Say::LinkBeforeAddress, {.words = {value}});
    }
    Link& link = appendTo(ctx, config.link, config.linkCount);
    link.name = keep(ctx, value);
    link.handle = link.name;
    link.areafix = 1;
    link.filefix = 1;
    link.frequestfromuplink = 1;
    // Fixed now: a later "address" statement does not change it.
    if (config.addressCount > 0) link.ouraka = &config.address.front();
    ctx.links.add(link.aka, config.linkCount - 1, link);
    return 0;
}

int parseLinkPassword(LoadContext& ctx, Value value, Text& field) {
    const std::string_view text = value ? std::string_view(value) : std::string_view();   // none: empty
    field = keep(ctx, text.substr(0, kPasswordMax));
    // The cut password stays; the error line tells the sysop it was too long.
    if (text.size() <= kPasswordMax) return 0;
    say(ctx, Say::PasswordTooLong);
    return 1;
}

int parseMainPassword(LoadContext& ctx, Value value, Link& link) {
    const int result = parseLinkPassword(ctx, value, link.password);
    // A specific password not given shares the main one's text.
    for (Text* specific : {&link.pktpwd, &link.ticpwd, &link.areafixpwd, &link.filefixpwd, &link.bbspwd, &link.sessionpwd})
        if (!*specific) *specific = link.password;
    return result;
}

// "aka" always succeeds; without an address it has nothing to read and
// leaves the link's address as it was.
int parseLinkAka(LoadContext& ctx, Value value, Link& link) {
    if (!value) return 0;
    // Only the current link, the last one, changes its address.
    const uint32_t position = ctx.config.linkCount - 1;
    if (ctx.options.checks) noteAkaReplaced(ctx, link, position);
    ctx.links.remove(link.aka, position);
    readAddress(ctx, value, link.aka);
    ctx.links.add(link.aka, position, link);
    if (ctx.options.checks) checkAkaOfOtherLink(ctx, link, position, value);
    return 0;
}

// Without an address "ouraka" names no own address: none, and the line fails.
int parseLinkOuraka(LoadContext& ctx, Value value, Link& link) {
    link.ouraka = value ? findOwnAddressWhileLoading(ctx, value) : nullptr;
    if (link.ouraka) return 0;
    if (value) say(ctx, Say::OurakaNotOwn, {.words = {value}});
    else say(ctx, Say::OurakaMissing);
    return 2;
}

namespace {

// A statement that takes one word alone, which sets the field to `set`;
// any other value, or none, fails with 2 and says which word it takes.
int takeOnly(LoadContext& ctx, Value value, int32_t& field, std::string_view word, int32_t set, Say other, Say none) {
    if (!is(value, word)) {
        if (value) say(ctx, other, {.words = {value}});
        else say(ctx, none);
        return 2;
    }
    field = set;
    return 0;
}

}  // namespace

int parseOnOnly(LoadContext& ctx, Value value, int32_t& field) {
    return takeOnly(ctx, value, field, "on", 1, Say::OnlyOn, Say::OnlyOnMissing);
}

int parseOffOnly(LoadContext& ctx, Value value, int32_t& field) {
    return takeOnly(ctx, value, field, "off", 0, Say::OnlyOff, Say::OnlyOffMissing);
}

int parseOnOrOff(LoadContext& ctx, int32_t& field) {
    const Value word = nextWord(ctx);
    if (!word) {
        say(ctx, Say::OnOrOffMissing);
        return 1;
    }
    if (equalsNoCase(word, "on")) {
        field = 1;
    } else if (equalsNoCase(word, "off")) {
        field = 0;
    } else {
        say(ctx, Say::OnOrOff, {.words = {word}});
        return 2;
    }
    return 0;
}

int parseSecureOrOn(LoadContext& ctx, Value value, int32_t& field) { return readSecureOrOn(ctx, value, field); }
int parseSecureOrOn(LoadContext& ctx, Value value, uint8_t& field) { return readSecureOrOn(ctx, value, field); }

int parseOptionalFlag(LoadContext& ctx, Value value, std::optional<bool>& field) {
    if (!value) return parameterMissing(ctx);
    field = equalsNoCase(value, "on");   // any other word, misspellings too, is off
    return 0;
}

int parseDigits(LoadContext& ctx, Value value, int32_t& field) {
    if (!value) return parameterMissing(ctx);
    const std::optional<uint32_t> number = digitsOnlyWrapping(value);
    if (!number) return parameterMissing(ctx);
    field = static_cast<int32_t>(*number);
    return 0;
}

int copyLinkText(LoadContext& ctx, Value value, Text& field) {
    if (!value) return parameterMissing(ctx);
    field = keep(ctx, value);
    return 0;
}

int parseEchomailFlavour(LoadContext& ctx, Value value, Flavour& field) {
    if (!value) return parameterMissing(ctx);
    static constexpr struct {
        std::string_view word;
        Flavour flavour;
    } flavours[] = {
        {"hold", Flavour::Hold},     {"normal", Flavour::Normal},       {"direct", Flavour::Direct},
        {"crash", Flavour::Crash},   {"immediate", Flavour::Immediate},
    };
    for (const auto& entry : flavours)
        if (equalsNoCase(value, entry.word)) {
            field = entry.flavour;
            return 0;
        }
    say(ctx, Say::UnknownFlavour, {.words = {value}});
    return 2;
}

int parseGroupOnce(LoadContext& ctx, Value value, Text& field) {
    if (!value) return parameterMissing(ctx, true);
    if (field) {
        say(ctx, Say::DuplicateParameter, {}, true);
        return 1;
    }
    field = keep(ctx, value);
    return 0;
}

const Link* findLink(const Config& config, std::string_view text) {
    const AddressNumbers wanted = addressNumbersOf(text);
    Address address;
    address.zone = wanted.zone;
    address.net = wanted.net;
    address.node = wanted.node;
    address.point = wanted.point;
    return findLinkByAddress(config, address);
}

int isLinkOfArea(const Link& link, const Area& area) {
    for (const AreaLink& entry : area.downlinks)
        if (entry.link == &link) return 1;
    return 0;
}

}  // namespace ostrel

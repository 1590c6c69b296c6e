// Links: the "link" statement and the statements that describe the current
// link, the last one declared.
#include <string_view>

#include "handlers.h"

namespace ostrel {
namespace {

constexpr size_t kPasswordMax = 8;

bool is(Value value, std::string_view word) { return value && equalsNoCase(value, word); }

template <class Field>
int readSecureOrOn(LoadContext& ctx, Value value, Field& field) {
    if (!value) return parametersMissing(ctx);
    if (equalsNoCase(value, "secure"))
        field = 1;
    else if (equalsNoCase(value, "on"))
        field = 2;
    else
        return 2;
    return 0;
}

}  // namespace

size_t LinkIndex::KeyHash::operator()(const Key& k) const {
    uint64_t h = (uint64_t{k.zone} << 32 | k.net) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t{k.node} << 32 | k.point) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    return static_cast<size_t>(h ^ (h >> 29));
}

void LinkIndex::add(const Address& aka, uint32_t position) { positions_[keyOf(aka)].push_back(position); }

void LinkIndex::remove(const Address& aka, uint32_t position) {
    auto it = positions_.find(keyOf(aka));
    if (it == positions_.end()) return;
    std::vector<uint32_t>& list = it->second;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == position) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    if (list.empty()) positions_.erase(it);
}

std::optional<uint32_t> LinkIndex::first(const Address& address) const {
    auto it = positions_.find(keyOf(address));
    if (it == positions_.end()) return std::nullopt;
    return it->second.front();
}

Link* findLinkWhileLoading(LoadContext& ctx, std::string_view text) {
    Address wanted;
    parseAddress(text, wanted);
    std::optional<uint32_t> position = ctx.links.first(wanted);
    return position ? &ctx.config.link[*position] : nullptr;
}

int parseLink(LoadContext& ctx, Value value, Config& config) {
    if (!value) {
        message(ctx, "Line %d: There is a name missing after %s!\n", ctx.lineNumber, ctx.currentKeyword.c_str());
        return 1;
    }
    Link& link = appendTo(config.link, config.linkCount);
    link.name = value;
    link.handle = link.name;
    link.areafix = 1;
    link.filefix = 1;
    link.frequestfromuplink = 1;
    // Fixed now: a later "address" statement does not change it.
    if (config.addressCount > 0) link.ouraka = &config.address.front();
    ctx.links.add(link.aka, config.linkCount - 1);
    return 0;
}

int parseLinkPassword(LoadContext&, Value value, MaybeString& field) {
    const std::string_view text = value ? std::string_view(value) : std::string_view();   // none: empty
    field.emplace(text.substr(0, kPasswordMax));
    // The cut password stays; the error line tells the sysop it was too long.
    return text.size() > kPasswordMax ? 1 : 0;
}

int parseMainPassword(LoadContext& ctx, Value value, Link& link) {
    const int result = parseLinkPassword(ctx, value, link.password);
    for (MaybeString* specific :
         {&link.pktpwd, &link.ticpwd, &link.areafixpwd, &link.filefixpwd, &link.bbspwd, &link.sessionpwd})
        if (!specific->has_value()) *specific = link.password;
    return result;
}

// "aka" always succeeds; without an address it has nothing to read and
// leaves the link's address as it was.
int parseLinkAka(LoadContext& ctx, Value value, Link& link) {
    if (!value) return 0;
    // Only the current link, the last one, changes its address.
    const uint32_t position = ctx.config.linkCount - 1;
    ctx.links.remove(link.aka, position);
    parseAddress(value, link.aka);
    ctx.links.add(link.aka, position);
    return 0;
}

// Without an address "ouraka" names no own address: none, and the line fails.
int parseLinkOuraka(LoadContext&, Value value, Config& config, Link& link) {
    link.ouraka = value ? findOwnAddress(config, value) : nullptr;
    return link.ouraka ? 0 : 2;
}

int parseOnOnly(LoadContext&, Value value, int32_t& field) {
    if (!is(value, "on")) return 2;
    field = 1;
    return 0;
}

int parseOffOnly(LoadContext&, Value value, int32_t& field) {
    if (!is(value, "off")) return 2;
    field = 0;
    return 0;
}

int parseOnOrOff(LoadContext& ctx, int32_t& field) {
    const Value word = nextWord(ctx);
    if (!word) return 1;
    if (equalsNoCase(word, "on"))
        field = 1;
    else if (equalsNoCase(word, "off"))
        field = 0;
    else
        return 2;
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
    const std::string_view text(value);
    if (text.find_first_not_of("0123456789") != std::string_view::npos) return parameterMissing(ctx);
    uint32_t number = 0;   // a longer run wraps in 32 bits rather than overflowing
    for (char c : text) number = number * 10u + static_cast<uint32_t>(c - '0');
    field = static_cast<int32_t>(number);
    return 0;
}

int parseOptgrp(LoadContext& ctx, Value value, MaybeString& field) {
    if (!value) return parameterMissing(ctx);
    field = value;
    return 0;
}

int parseHandle(LoadContext& ctx, Value value, Config& config) {
    if (!value) return parameterMissing(ctx);
    config.link.back().handle = value;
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
    message(ctx, "Line %d: Unknown echomail flavour %s!\n", ctx.lineNumber, value);
    return 2;
}

int parseGroupOnce(LoadContext& ctx, Value value, Config& config, int which) {
    Link& link = config.link.back();
    MaybeString& field = which == 0 ? link.accessgrp : link.linkgrp;
    if (!value) return parameterMissing(ctx, true);
    if (field) {
        errorMessage(ctx, "Line %d: Duplicate parameter after %s!\n", ctx.lineNumber, ctx.currentKeyword.c_str());
        return 1;
    }
    field = value;
    return 0;
}

Link* findLink(const Config& config, std::string_view text) {
    Address wanted;
    parseAddress(text, wanted);
    return findLinkByAddress(config, wanted);
}

int isLinkOfArea(const Link& link, const Area& area) {
    for (const AreaLink& entry : area.downlinks)
        if (entry.link == &link) return 1;
    return 0;
}

}  // namespace ostrel

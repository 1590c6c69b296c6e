// SPDX-License-Identifier: MIT
// Message areas (area.cpp): their statements, the option words of message
// and file areas, and what the statements of message and file areas share.
#pragma once

#include <vector>

#include "context.h"

namespace ostrel {

int parseArea(LoadContext& ctx, Value value, Config& config, Area& area);
int addEchoArea(LoadContext& ctx, Value value, Config& config);
int addLocalArea(LoadContext& ctx, Value value, Config& config);
// The option word after its "-" (of `option.size()` bytes) and what it takes.
int parseAreaOption(LoadContext& ctx, std::string_view option, Area& area);
// The message-area options that file areas take, on a file area; any other
// word is refused as no option.
int parseFileAreaOption(LoadContext& ctx, std::string_view option, FileArea& area);
int parseAreaLinkOption(AreaLink& areaLink, const char* option);
// Takes the description words after "-d" from the current statement;
// nothing after a failure, whose message is printed.
Text parseAreaDescription(LoadContext& ctx);
// The per-link flags of a new area link, from the link's settings and the
// area's group at the moment the link word is read.
AreaLink makeAreaLink(const Link& link, char group);
// What message and file areas share: the report of a missing name (returns
// 1) and of a word that is neither option nor link, the test for a link word,
// and the link word itself with the per-link options after it (`word` is
// the word the tokenizer returned last). addAreaLink
// appends the entry and leaves `word` at the first word it did not take; it
// returns false, having printed the report, when no link has the address.
int areaNameMissing(LoadContext& ctx);
void wrongAreaToken(LoadContext& ctx, const char* word);
bool isAreaLinkWord(const char* word);
bool addAreaLink(LoadContext& ctx, char*& word, char group, std::vector<AreaLink>& downlinks);

// The links of a message or file area statement are gathered in the load's
// scratch list and stored once, at their exact number, however the
// statement ends: startAreaLinks empties the list, storeAreaLinks stores
// what it holds into the area and passes the statement's result on.
inline std::vector<AreaLink>& startAreaLinks(LoadContext& ctx) {
    ctx.areaLinks.clear();
    return ctx.areaLinks;
}
template <class A>
int storeAreaLinks(LoadContext& ctx, A& area, int result) {
    area.downlinks.assign(ctx.config.arena, ctx.areaLinks.data(), ctx.areaLinks.size());
    area.downlinkCount = static_cast<uint32_t>(ctx.areaLinks.size());
    return result;
}

}  // namespace ostrel

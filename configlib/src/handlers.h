// The statement handlers the keyword table routes to. Every handler gets the
// load context (line number, keyword, message sinks), the statement's value
// where it reads one, and its target; it returns 0 for success or the
// positive code of its failure, having printed its own message, if any.
#pragma once

#include "context.h"

namespace ostrel {

// ---- readers of plain values (readers.cpp)
Value restOfLine(LoadContext& ctx);
int copyValue(LoadContext& ctx, Value value, Text& field);
int parseVersion(LoadContext& ctx, Value value, Config& config);
int parsePath(LoadContext& ctx, Value value, Text& field);
int parseMsgBaseDir(LoadContext& ctx, Value value, Text& field);
int parsePublic(LoadContext& ctx, Value value, Config& config);
int parseUnsigned(LoadContext& ctx, Value value, uint32_t& field);
int parseOctal(LoadContext& ctx, Value value, uint32_t& field);
int parseExistingFile(LoadContext& ctx, Value value, Text& field);
// A directory kept in the record as stored: with a backslash at its end.
Text keepDirectory(LoadContext& ctx, std::string_view directory);

// ---- loading (loader.cpp)
int includeConfigFile(LoadContext& ctx, Value fileName);

// ---- dispatch (dispatch.cpp)
// `line` is the prepared line, terminated at `length`; it is cut into
// tokens in place and put back as it was when it is shown in a message.
int dispatchLine(LoadContext& ctx, char* line, size_t length);

// ---- addresses (address.cpp)
int addAddress(LoadContext& ctx, Value value, Config& config);
// parseAddress without its one-pass reading of the usual form: every text
// the long way. Both must give the same; the tests hold them to it.
void parseAddressInGeneral(std::string_view text, Address& address, Arena& arena);
// parseAddress for a statement, the domain kept in the record: the general
// reading when the load says so.
void readAddress(LoadContext& ctx, std::string_view text, Address& address);
// findOwnAddress for the statements of the configuration being loaded,
// through the load's index of its own addresses.
const Address* findOwnAddressWhileLoading(LoadContext& ctx, std::string_view text);
// The numbers of an address text, as parseAddress reads them from a
// cleared record (with `fastPaths` false, by the general reading alone).
AddressNumbers addressNumbersOf(std::string_view text, bool fastPaths = true);
// The four numbers of an address in its usual text form: zone:net/node or
// zone:net/node.point, each number one to nine digits, optionally followed
// by "@domain". For such text they are what parseAddress reads, found in one
// pass without copying the domain; `domainStart` is where the domain begins
// after the "@", or npos. False for any other text: parseAddress reads it.
bool readPlainAddress(std::string_view text, AddressNumbers& numbers, size_t& domainStart);
// The same for the word of a statement that starts at `word` (ended by a
// blank, a tab or the terminator): where the word ends, or nullptr when it
// has another form.
char* readPlainAddressWord(char* word, AddressNumbers& numbers);

// ---- links (link.cpp); each acts on the current link, the last one
int parseLink(LoadContext& ctx, Value value, Config& config);
int parseLinkPassword(LoadContext& ctx, Value value, Text& field);
// "password": the main password, and the specific ones still unset.
int parseMainPassword(LoadContext& ctx, Value value, Link& link);
int parseLinkAka(LoadContext& ctx, Value value, Link& link);
int parseLinkOuraka(LoadContext& ctx, Value value, Config& config, Link& link);
int parseOnOnly(LoadContext& ctx, Value value, int32_t& field);     // autoareacreate, ...
int parseOffOnly(LoadContext& ctx, Value value, int32_t& field);    // areafix, filefix
int parseOnOrOff(LoadContext& ctx, int32_t& field);                 // frequestfromuplink: reads one word
int parseSecureOrOn(LoadContext& ctx, Value value, int32_t& field); // allowemptypktpwd
int parseSecureOrOn(LoadContext& ctx, Value value, uint8_t& field); // forwardpkts
int parseOptionalFlag(LoadContext& ctx, Value value, std::optional<bool>& field);
int parseDigits(LoadContext& ctx, Value value, int32_t& field);
int parseOptgrp(LoadContext& ctx, Value value, Text& field);
int parseHandle(LoadContext& ctx, Value value, Config& config);
int parseEchomailFlavour(LoadContext& ctx, Value value, Flavour& field);
int parseGroupOnce(LoadContext& ctx, Value value, Config& config, int which);
// findLink for the statements of the configuration being loaded, through
// the load's index of links by address.
Link* findLinkWhileLoading(LoadContext& ctx, std::string_view text);
// The same with the link's position.
LinkIndex::Found findLinkAtWhileLoading(LoadContext& ctx, std::string_view text);

// ---- message areas (area.cpp)
int parseArea(LoadContext& ctx, Value value, Config& config, Area& area);
int addEchoArea(LoadContext& ctx, Value value, Config& config);
int addLocalArea(LoadContext& ctx, Value value, Config& config);
// The option word after its "-" (of `option.size()` bytes) and what it takes.
int parseAreaOption(LoadContext& ctx, std::string_view option, Area& area);
int parseAreaLinkOption(AreaLink& areaLink, const char* option);
// Takes the description words after "-d" from the current statement;
// nothing after a failure, whose message is printed.
Text parseAreaDescription(LoadContext& ctx);
// The per-link flags of a new area link, from the link's settings and the
// area's group at the moment the link word is read.
AreaLink makeAreaLink(Link& link, char group);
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

// ---- file and BBS areas (filearea.cpp)
int parseFileArea(LoadContext& ctx, Value value, Config& config, FileArea& area);
int addFileArea(LoadContext& ctx, Value value, Config& config);
// The message-area options that file areas take, on a file area; any other
// word is refused as no option.
int parseFileAreaOption(LoadContext& ctx, std::string_view option, FileArea& area);
int parseBbsArea(LoadContext& ctx, Value value, Config& config, BbsArea& area);
int addBbsArea(LoadContext& ctx, Value value, Config& config);

// ---- routes (route.cpp)
int parseRoute(LoadContext& ctx, Value value, Config& config, List<Route>& list, uint32_t& count);

// ---- packers (pack.cpp)
int addPack(LoadContext& ctx, Value value, Config& config);
int addUnpack(LoadContext& ctx, Value value, Config& config);
int setLinkPacker(LoadContext& ctx, Value value, Config& config, Link& link);

// ---- carbon copies (carbon.cpp)
int addCarbon(LoadContext& ctx, Value value, Config& config, CarbonKind kind);
int setCarbonArea(LoadContext& ctx, Value value, Config& config);
int setCarbonReason(LoadContext& ctx, Value value, Config& config);
void resolveCarbonAreas(LoadContext& ctx, Config& config);

// ---- remap rules (remap.cpp)
int addRemap(LoadContext& ctx, Value value, Config& config);

}  // namespace ostrel

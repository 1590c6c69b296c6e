// SPDX-License-Identifier: MIT
// Addresses (address.cpp): the "address" statement, and the readings of an
// address text that the statements of links, areas and remap rules use.
#pragma once

#include "context.h"

namespace ostrel {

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
// The same for a word of a line that has kLinePadding bytes after its
// terminator which may be read (scan.h): 16 bytes at a time.
char* readPlainAddressWordPadded(char* word, AddressNumbers& numbers);

}  // namespace ostrel

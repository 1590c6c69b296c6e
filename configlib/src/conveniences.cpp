// SPDX-License-Identifier: MIT
// For the node's other programs: the version, native paths, the quiet load,
// the masking of passwords, the strict address reading and the lookups from
// a link to its areas.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "conveniences.h"
#include "diagnostics.h"
#include "dispatch.h"
#include "numbers.h"
#include "platform.h"

namespace ostrel {
namespace {

// A longer domain makes the strict reading refuse the whole address; one of exactly 31 characters
// still passes.
constexpr size_t kDomainMax = 31;

bool isDomainCharacter(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '_';
}

// A run of decimal digits at `at` that is below 2^32; `at` moves past it.
std::optional<uint32_t> takeNumber(std::string_view text, size_t& at) {
    const size_t start = at;
    uint64_t value = 0;
    while (at < text.size() && isDigit(text[at])) {
        value = value * 10 + static_cast<uint64_t>(text[at] - '0');
        // Tested after each digit, so value is below 2^32 before the next multiplication and the
        // 64-bit sum cannot overflow: 4294967295 passes, 4294967296 is refused at its last digit.
        if (value > UINT32_MAX) return std::nullopt;
        ++at;
    }
    // No digit at all is a refusal, not a zero, so "2:/1" has no net.
    if (at == start) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// Moves `at` only on a match, so after a refusal the caller can try another character at the same
// place, as with the optional "." and "@".
bool take(std::string_view text, size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

// The first entry that matches wins, and entries without a link are passed over. The result points
// into the area's own downlinks, so it lasts no longer than they do.
template <class AreaType>
const AreaLink* findEntry(const AreaType& area, const Address& address) {
    for (const AreaLink& entry : area.downlinks)
        if (entry.link && compareAddress(entry.link->aka, address) == 0) return &entry;
    return nullptr;
}

}  // namespace

const char* version() { return OSTREL_VERSION_STRING; }

std::string nativePath(std::string_view storedPath) { return platform::nativePath(std::string(storedPath)); }

std::string maskPasswords(std::string_view line) {
    // A line of blanks alone gives npos here; the minimum turns it into the line's length, so that
    // substr yields an empty rest instead of throwing.
    const size_t start = std::min(line.find_first_not_of(" \t"), line.size());
    const std::string_view rest = line.substr(start);
    const UnknownLine read = readUnknownLine(line, rest.substr(0, rest.find_first_of(" \t")), false);
    if (!read.masked) return std::string(line);
    // shownUpTo counts from the start of the line, leading blanks included. The three stars do not
    // vary with the length of what they hide.
    return std::string(line.substr(0, read.shownUpTo)) + "***";
}

std::string notReadReason(const std::optional<std::string>& fileName, int openError) {
    if (!fileName) return "no configuration file found ($OSTREL, then ./config)";
    // An openError of 0 means that no reason is known, and the text then ends after the file name.
    return "cannot open " + *fileName + (openError ? ": " + reasonOf(openError) : "");
}

LoadResult loadConfigQuietly(const std::string& fileName) { return loadConfigFile(fileName, nullptr, nullptr); }

LoadResult loadConfigQuietly(const std::string& fileName, const LoadOptions& options) {
    return loadConfigFile(fileName, nullptr, nullptr, options);
}

LoadResult loadConfigQuietly() {
    if (const std::optional<std::string> fileName = locateConfigFile()) return loadConfigQuietly(*fileName);
    LoadResult none;
    // Marks the empty result as a failed open, so a caller who tests openError does not take it
    // for a configuration that was read.
    none.openError = ENOENT;
    return none;
}

std::optional<StrictAddress> readStrictAddress(std::string_view text) {
    StrictAddress read;
    size_t at = 0;
    // Only point starts with a value: an address without "." has the point 0, while the other
    // three must be read.
    std::optional<uint32_t> zone, net, node, point = 0;
    if (!(zone = takeNumber(text, at)) || !take(text, at, ':') || !(net = takeNumber(text, at)) ||
        !take(text, at, '/') || !(node = takeNumber(text, at)))
        return std::nullopt;
    // Once the dot is there a number must follow: "2:5020/1" gives the point 0, but "2:5020/1." is
    // refused.
    if (take(text, at, '.') && !(point = takeNumber(text, at))) return std::nullopt;
    if (take(text, at, '@')) {
        const std::string_view domain = text.substr(at);
        if (domain.empty() || domain.size() > kDomainMax) return std::nullopt;
        for (char c : domain)
            if (!isDomainCharacter(c)) return std::nullopt;
        // This is a view into the caller's text, which must outlive the result.
        read.domain = domain;
        at = text.size();
    }
    // Whatever is left over, a trailing blank included, refuses the address.
    if (at != text.size()) return std::nullopt;
    read.numbers.zone = *zone;
    read.numbers.net = *net;
    read.numbers.node = *node;
    read.numbers.point = *point;
    return read;
}

bool parseAddressStrict(std::string_view text, Address& address, Arena& arena) {
    const std::optional<StrictAddress> read = readStrictAddress(text);
    if (!read) return false;
    Address parsed = read->numbers;
    // The domain still points into text, so it is copied into the arena. The address is assigned
    // only after that, and a refused text leaves it as it was.
    if (read->domain) parsed.domain = Text::copy(arena, *read->domain);
    address = parsed;
    return true;
}

std::vector<const Area*> areasOfLink(const Config& config, const Link& link) {
    std::vector<const Area*> areas;
    // The order of the result is fixed: netmail, dupe and bad area, then the echoareas and the
    // local areas in the order of their lists. The pointers lead into config and hold only as long
    // as its areas stay in place.
    for (const Area* area : {&config.netMailArea, &config.dupearea, &config.badarea})
        if (isLinkOfArea(link, *area)) areas.push_back(area);
    for (const List<Area>* list : {&config.echoarea, &config.localarea})
        for (const Area& area : *list)
            if (isLinkOfArea(link, area)) areas.push_back(&area);
    return areas;
}

std::vector<const FileArea*> fileAreasOfLink(const Config& config, const Link& link) {
    std::vector<const FileArea*> areas;
    for (const FileArea& area : config.filearea)
        if (isLinkOfFileArea(link, area)) areas.push_back(&area);
    return areas;
}

const AreaLink* findAreaLink(const Area& area, const Address& address) { return findEntry(area, address); }
const AreaLink* findAreaLink(const FileArea& fileArea, const Address& address) { return findEntry(fileArea, address); }

}  // namespace ostrel

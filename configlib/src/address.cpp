// SPDX-License-Identifier: MIT
// Network addresses: the text form zone:net/node.point@domain, the node's own
// addresses and the lookups by address.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "address.h"
#include "numbers.h"

namespace ostrel {
namespace {

// Longest zone part, number part and domain the text form carries.
constexpr size_t kPartMax = 31;
constexpr size_t kDomainMax = 31;

// A part read as the C library would convert it, but wrapping in 32 bits
// instead of overflowing; only its first kPartMax characters count.
uint32_t numberOf(std::string_view part) { return convertWrapping(part.substr(0, kPartMax), 10).value_or(0); }

bool sameAddress(const Address& a, const Address& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}
bool sameAddress(const Address& a, const AddressNumbers& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

}  // namespace

bool readPlainAddress(std::string_view text, AddressNumbers& numbers, size_t& domainStart) {
    const char* p = text.data();
    const char* const end = p + text.size();
    // One decimal run of one to nine digits, ended by `ender` (or, for the
    // last part, by the end or an '@'): no wrapping, and far below the part
    // length the general reading cuts at.
    auto run = [&p, end](uint32_t& value) {
        const char* const limit = end - p > 10 ? p + 10 : end;
        const char* const start = p;
        uint32_t v = 0;
        unsigned d;
        while (p != limit && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9) {
            v = v * 10u + d;
            ++p;
        }
        value = v;
        const auto digits = p - start;
        return digits > 0 && digits <= 9;
    };
    if (!run(numbers.zone) || p == end || *p++ != ':') return false;
    if (!run(numbers.net) || p == end || *p++ != '/') return false;
    if (!run(numbers.node)) return false;
    numbers.point = 0;
    if (p != end && *p == '.') {
        ++p;
        if (!run(numbers.point)) return false;
    }
    if (p == end) {
        domainStart = std::string_view::npos;
        return true;
    }
    if (*p != '@') return false;
    domainStart = static_cast<size_t>(p - text.data()) + 1;
    return true;
}

char* readPlainAddressWord(char* word, AddressNumbers& numbers) {
    char* p = word;
    auto run = [&p](uint32_t& value) {
        const char* const start = p;
        uint32_t v = 0;
        for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p) v = v * 10u + d;
        value = v;
        const auto digits = p - start;
        return digits > 0 && digits <= 9;
    };
    if (!run(numbers.zone) || *p++ != ':') return nullptr;
    if (!run(numbers.net) || *p++ != '/') return nullptr;
    if (!run(numbers.node)) return nullptr;
    numbers.point = 0;
    if (*p == '.') {
        ++p;
        if (!run(numbers.point)) return nullptr;
    }
    if (*p == '@')
        while (*p != '\0' && *p != ' ' && *p != '\t') ++p;   // the domain plays no part
    return *p == '\0' || *p == ' ' || *p == '\t' ? p : nullptr;
}

namespace {

// The value of 1 to 8 decimal digits at `p`, 8 bytes of which may be read:
// the digits shifted to the top of a word, as the low digits of an 8-digit
// number whose others are 0, and then combined in pairs, fours and eights.
uint32_t digitsValue(const char* p, unsigned count) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    v = (v & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - count));
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>(v * 10000 + (v >> 32));
}

}  // namespace

char* readPlainAddressWordPadded(char* word, AddressNumbers& numbers) {
#if defined(__SSE2__)
    // Which of the first 16 bytes are digits; the usual form has its numbers
    // there, and anything else is read the plain way.
    const __m128i value = _mm_sub_epi8(scan::load16(word), _mm_set1_epi8('0'));
    const auto digits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(value, _mm_set1_epi8(9)), value)));
    unsigned at = 0;
    auto run = [&](uint32_t& field) {
        const auto count = static_cast<unsigned>(__builtin_ctz(~(digits >> at)));
        if (count == 0 || count > 9 || at + count >= 16) return false;
        field = count == 9 ? static_cast<uint32_t>(word[at] - '0') * 100000000u + digitsValue(word + at + 1, 8)
                           : digitsValue(word + at, count);
        at += count;
        return true;
    };
    if (!run(numbers.zone) || word[at++] != ':' || !run(numbers.net) || word[at++] != '/' || !run(numbers.node))
        return readPlainAddressWord(word, numbers);
    numbers.point = 0;
    if (word[at] == '.' && (++at, !run(numbers.point))) return readPlainAddressWord(word, numbers);
    char* p = word + at;
    if (*p == '@') p = const_cast<char*>(scan::wordEndPadded(p));   // the domain plays no part
    return *p == '\0' || *p == ' ' || *p == '\t' ? p : nullptr;
#else
    return readPlainAddressWord(word, numbers);
#endif
}

namespace {

// Where the domain of an address text is: a piece of the text, or none.
struct DomainPart {
    bool present = false;
    std::string_view text;
    void set(std::string_view part) {
        present = true;
        text = part;
    }
};

// The general reading of an address text; the numbers go into `address`,
// the domain's place in the text into `domain`.
void readInGeneral(std::string_view text, Address& address, DomainPart& domain) {
    domain = {};

    // A zone part that is not a number is taken for a domain ("fidonet:...").
    const size_t zoneEnd = std::min(text.find_first_of(": "), text.size());
    const std::string_view zonePart = text.substr(0, std::min(zoneEnd, kPartMax));
    if (!zonePart.empty() && isDigit(zonePart.front()))
        address.zone = numberOf(zonePart);
    else
        domain.set(zonePart);
    // Pass over the ':' or blank; text without either has nothing left.
    std::string_view rest = text.substr(std::min(zoneEnd + 1, text.size()));

    // Without a '/' the text gives no net ("2:345" is zone and node).
    if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
        address.net = numberOf(rest.substr(0, slash));
        rest.remove_prefix(slash + 1);
    }

    const size_t nodeEnd = rest.find_first_of(".@");
    address.node = numberOf(rest.substr(0, nodeEnd));
    if (nodeEnd == std::string_view::npos) {
        address.point = 0;
        return;
    }
    const char ender = rest[nodeEnd];
    rest.remove_prefix(nodeEnd + 1);
    if (ender == '.') {
        const size_t at = rest.find('@');
        address.point = numberOf(rest.substr(0, at));
        domain = {};
        if (at == std::string_view::npos) return;
        rest.remove_prefix(at + 1);
    } else {
        address.point = 0;
    }
    domain.set(rest.substr(0, kDomainMax));
}

// The usual form in one pass, else the general reading.
void readAddress(std::string_view text, Address& address, DomainPart& domain) {
    AddressNumbers numbers;
    size_t domainStart;
    if (!readPlainAddress(text, numbers, domainStart)) return readInGeneral(text, address, domain);
    address.zone = numbers.zone;
    address.net = numbers.net;
    address.node = numbers.node;
    address.point = numbers.point;
    domain = {};
    if (domainStart != std::string_view::npos) domain.set(text.substr(domainStart, kDomainMax));
}

void keepDomain(const DomainPart& domain, Address& address, Arena& arena) {
    address.domain = domain.present ? Text::copy(arena, domain.text) : Text();
}

}  // namespace

void parseAddress(std::string_view text, Address& address, Arena& arena) {
    DomainPart domain;
    readAddress(text, address, domain);
    keepDomain(domain, address, arena);
}

void parseAddressInGeneral(std::string_view text, Address& address, Arena& arena) {
    DomainPart domain;
    readInGeneral(text, address, domain);
    keepDomain(domain, address, arena);
}

void readAddress(LoadContext& ctx, std::string_view text, Address& address) {
    if (ctx.options.fastPaths)
        parseAddress(text, address, ctx.config.arena);
    else
        parseAddressInGeneral(text, address, ctx.config.arena);
}

AddressNumbers addressNumbersOf(std::string_view text, bool fastPaths) {
    Address address;
    DomainPart domain;
    if (fastPaths)
        readAddress(text, address, domain);
    else
        readInGeneral(text, address, domain);
    return {address.zone, address.net, address.node, address.point};
}

std::string formatAddress(const Address& address) {
    char text[48];   // four 10-digit numbers and their separators
    if (address.point != 0)
        std::snprintf(text, sizeof text, "%u:%u/%u.%u", static_cast<unsigned>(address.zone),
                      static_cast<unsigned>(address.net), static_cast<unsigned>(address.node),
                      static_cast<unsigned>(address.point));
    else
        std::snprintf(text, sizeof text, "%u:%u/%u", static_cast<unsigned>(address.zone),
                      static_cast<unsigned>(address.net), static_cast<unsigned>(address.node));
    return text;
}

int compareAddress(const Address& a, const Address& b) {
    return (a.zone != b.zone) + (a.net != b.net) + (a.node != b.node) + (a.point != b.point);
}

int addAddress(LoadContext& ctx, Value value, Config& config) {
    std::string_view word = value ? std::string_view(value) : std::string_view();
    word.remove_prefix(std::min(word.find_first_not_of(" \t"), word.size()));
    word = word.substr(0, word.find_first_of(" \t"));
    if (word.empty()) {
        say(ctx, Say::AddressMissing);
        return 1;
    }
    Address& address = appendTo(ctx, config.address, config.addressCount);
    readAddress(ctx, word, address);
    // The first of equal addresses is the one a lookup finds.
    ctx.ownAddresses.try_emplace(AddressNumbers{address.zone, address.net, address.node, address.point}, &address);
    return 0;
}

const Address* findOwnAddressWhileLoading(LoadContext& ctx, std::string_view text) {
    const auto found = ctx.ownAddresses.find(addressNumbersOf(text, ctx.options.fastPaths));
    return found == ctx.ownAddresses.end() ? nullptr : found->second;
}

const Address* findOwnAddress(const Config& config, std::string_view text) {
    const AddressNumbers wanted = addressNumbersOf(text);
    for (const Address& own : config.address)
        if (sameAddress(own, wanted)) return &own;
    return nullptr;
}

int isOwnAddress(const Config& config, const Address& address) {
    for (const Address& own : config.address)
        if (sameAddress(own, address)) return 1;
    return 0;
}

const Link* findLinkByAddress(const Config& config, const Address& address) {
    for (const Link& link : config.link)
        if (sameAddress(link.aka, address)) return &link;
    return nullptr;
}

}  // namespace ostrel

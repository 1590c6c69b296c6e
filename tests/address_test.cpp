// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "handlers.h"
#include "ostrel/config.h"
#include "support/load.h"

using namespace ostrel;
using testing_support::loadText;

namespace {

// Checks how address text is parsed, printed, compared and looked up. Parse cases go through
// parse(), which runs both parsers on prefilled records and returns a Parts, whose operator==
// tells an absent domain from an empty one. The later tests load short configuration texts with
// loadText and check the stored addresses and what the lookups return. A Parts owns its domain
// string, so it can outlive the Arena the address was parsed with.
struct Parts {
    uint32_t zone, net, node, point;
    std::optional<std::string> domain;
    bool operator==(const Parts&) const = default;
};

// Turns an absent domain into nullopt and a present but empty one into "". The expectations keep
// the two apart: "2:345/678.7" gives nullopt, "2:345/678.7@" gives "".
Parts partsOf(const Address& a) {
    return {a.zone, a.net, a.node, a.point, a.domain ? std::optional<std::string>(a.domain.view()) : std::nullopt};
}

// GoogleTest finds this overload through argument-dependent lookup and uses it in failure
// messages. The quotes keep an empty domain distinguishable from an absent one.
void PrintTo(const Parts& p, std::ostream* os) {
    *os << p.zone << ":" << p.net << "/" << p.node << "." << p.point << " domain "
        << (p.domain ? "\"" + *p.domain + "\"" : std::string("absent"));
}

// Parses from a record that is not cleared, so parts the text leaves alone
// show as 9, 99, 999 or 9999. The general reading must give what
// parseAddress gives, its one-pass reading of the usual form included.
Parts parse(std::string_view text) {
    Arena arena;
    Address a{9, 99, 999, 9999, Text()};
    parseAddress(text, a, arena);
    // Starts from the same values as the first record, so a part that only one of the two parsers
    // leaves alone shows up as a difference.
    Address general{9, 99, 999, 9999, Text()};
    parseAddressInGeneral(text, general, arena);
    EXPECT_EQ(partsOf(general), partsOf(a)) << "the general reading of \"" << text << "\"";
    return partsOf(a);
}

// 26 letters, 10 digits and 4 capitals make 40 characters, more than the 31 that are kept of a
// domain; the kept part ends with the digit 4.
const std::string kDomain40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
// Must stay below kDomain40 and above kParseCases, because namespace-scope objects of one file are
// initialized from top to bottom.
const std::string kDomain31 = kDomain40.substr(0, 31);

struct ParseCase {
    std::string text;
    Parts expected;
};

// Numbers wrap modulo 2^32: 99999999999 less 23 times 4294967296 is 1215752191, and -1 becomes
// 4294967295. A 99 in an expected row is the start value of a net the text did not give, as in
// "2:345", where 345 goes to the node.
const ParseCase kParseCases[] = {
    {"2:345/678", {2, 345, 678, 0, std::nullopt}},
    {"2:345/678.7", {2, 345, 678, 7, std::nullopt}},
    {"2:345/678.7@othernet", {2, 345, 678, 7, "othernet"}},
    {"2:345/678@othernet", {2, 345, 678, 0, "othernet"}},
    {"2:345/678.0", {2, 345, 678, 0, std::nullopt}},
    {"2:345/678.7@", {2, 345, 678, 7, ""}},
    {"2:345", {2, 99, 345, 0, std::nullopt}},
    {":345/678", {9, 345, 678, 0, ""}},
    {"2:345/*", {2, 345, 0, 0, std::nullopt}},
    {"2 345/678", {2, 345, 678, 0, std::nullopt}},
    {"2:345/678@" + kDomain40, {2, 345, 678, 0, kDomain31}},
    // A zone part that is no number is a domain, unless an '@' replaces it.
    {"fidonet:2/3", {9, 2, 3, 0, "fidonet"}},
    {"fidonet:2/3.4", {9, 2, 3, 4, std::nullopt}},
    {"fidonet:2/3@other", {9, 2, 3, 0, "other"}},
    {"fidonet:2/3@" + kDomain40, {9, 2, 3, 0, kDomain31}},
    {"-1:2/3", {9, 2, 3, 0, "-1"}},
    {"2:-1/-2.-3", {2, 4294967295u, 4294967294u, 4294967293u, std::nullopt}},
    {"2: 345/ +678", {2, 345, 678, 0, std::nullopt}},
    // Malformed text.
    {"", {9, 99, 0, 0, ""}},
    {"::::", {9, 99, 0, 0, ""}},
    {"1:2/3.4.5@", {1, 2, 3, 4, ""}},
    {"99999999999:1/1", {1215752191u, 1, 1, 0, std::nullopt}},
    {"345/678", {345, 99, 0, 0, std::nullopt}},
    {"@@@", {9, 99, 0, 0, "@@@"}},
    {kDomain40 + ":1/2", {9, 1, 2, 0, kDomain31}},
    // Only the first 31 characters of a number part are read.
    {"2:345/" + std::string(31, '0') + "678", {2, 345, 0, 0, std::nullopt}},
};

TEST(ParseAddress, ExampleAndMalformedTexts) {
    for (const auto& c : kParseCases) EXPECT_EQ(parse(c.text), c.expected) << "text \"" << c.text << "\"";
}

// Each text is read as a view into a longer buffer whose tail would change
// the result if the parser looked past the view.
TEST(ParseAddress, StaysInsideTheView) {
    for (const auto& c : kParseCases) {
        // The buffer must live until parse returns, since taking a substr of a string_view copies
        // nothing.
        const std::string buffer = c.text + ":7/8.9@beyond";
        EXPECT_EQ(parse(std::string_view(buffer).substr(0, c.text.size())), c.expected) << "text \"" << c.text << "\"";
    }
}

TEST(ParseAddress, LongTextsOfEveryShape) {
    const size_t length = 100000;
    for (const char* pattern : {"9", ":", "/", ".", "@", " ", "1:2/3.4@", "@.", "x"}) {
        std::string text;
        while (text.size() < length) text += pattern;
        // Cuts a last repetition that overshoots. The present patterns have 1, 2 or 8 characters
        // and reach 100000 exactly; a pattern of 3 would need the cut.
        text.resize(length);
        // An exact-size heap block without a terminator, so a sanitizer sees
        // any read past it; the tail check catches it without one.
        auto exact = std::make_unique<char[]>(length);
        std::copy(text.begin(), text.end(), exact.get());
        const Parts alone = parse(std::string_view(exact.get(), length));
        const std::string buffer = text + ":7/8.9@beyond";
        EXPECT_EQ(parse(std::string_view(buffer).substr(0, length)), alone) << "pattern " << pattern;
        if (alone.domain) {
            // An absent domain has no length to check; a present one obeys the same limit of 31 as
            // kDomain31.
            EXPECT_LE(alone.domain->size(), 31u) << "pattern " << pattern;
        }
    }
}

TEST(FormatAddress, PointOnlyWhenNotZeroAndNeverTheDomain) {
    const struct {
        Address address;
        const char* text;
    } cases[] = {
        {{2, 345, 678, 0, Text()}, "2:345/678"},
        {{2, 345, 678, 1, Text()}, "2:345/678.1"},
        {{2, 345, 678, 1, Text("othernet")}, "2:345/678.1"},
        {{0, 0, 0, 0, Text()}, "0:0/0"},
        {{4294967295u, 4294967295u, 4294967295u, 4294967295u, Text()},
         "4294967295:4294967295/4294967295.4294967295"},
        // Numbers of 2^31 and more are unsigned in both forms.
        {{4294967295u, 3000000000u, 1, 0, Text()}, "4294967295:3000000000/1"},
        {{2147483648u, 3000000000u, 1, 4000000000u, Text()}, "2147483648:3000000000/1.4000000000"},
    };
    // 2147483648 is 2^31 and would print as -2147483648 if it passed through a signed 32-bit
    // number.
    for (const auto& c : cases) EXPECT_EQ(formatAddress(c.address), c.text);
}

// The result is a count from 0 to 4, not an ordering: 2:345/678 and 3:345/679 differ in zone and
// node, which gives 2.
TEST(CompareAddress, CountsDifferingPartsIgnoringDomains) {
    const struct {
        const char* a;
        const char* b;
        int differing;
    } cases[] = {
        {"2:345/678.5@othernet", "2:345/678.5@anothernet", 0},
        {"2:345/678", "2:345/678.0", 0},
        {"2:345/678", "2:345/678.1", 1},
        {"2:345/678", "3:345/679", 2},
        {"1:2/3.4", "5:6/7.8", 4},
    };
    for (const auto& c : cases) {
        Arena arena;
        Address a, b;
        parseAddress(c.a, a, arena);
        parseAddress(c.b, b, arena);
        EXPECT_EQ(compareAddress(a, b), c.differing) << c.a << " vs " << c.b;
        // Swapping the arguments must give the same count.
        EXPECT_EQ(compareAddress(b, a), c.differing) << c.b << " vs " << c.a;
    }
}

TEST(AddressStatement, AddsTheFirstWordOnly) {
    auto loaded = loadText("address 2:345/678.1@fido 2:345/9\nAddress\t2:345/678\naddress 2:345/678\n");
    EXPECT_EQ(loaded.out, "");
    EXPECT_FALSE(loaded.result.wasError);
    const Config& config = loaded.config();
    ASSERT_EQ(config.addressCount, 3u);
    ASSERT_EQ(config.address.size(), 3u);
    EXPECT_EQ(partsOf(config.address[0]), (Parts{2, 345, 678, 1, "fido"}));
    EXPECT_EQ(partsOf(config.address[1]), (Parts{2, 345, 678, 0, std::nullopt}));
    EXPECT_EQ(partsOf(config.address[2]), (Parts{2, 345, 678, 0, std::nullopt}));
}

TEST(AddressStatement, MissingAddressIsAnError) {
    auto loaded = loadText("name Node\nADDRESS\naddress 2:345/6\n");
    EXPECT_EQ(loaded.out, "Line 2: There is an address missing after ADDRESS!\nError 1 (line 2): ADDRESS\n");
    EXPECT_TRUE(loaded.result.wasError);
    EXPECT_EQ(loaded.config().addressCount, 1u);
}

// Equality ignores the domain and takes a missing point as 0, so "2:345/678.0@x" matches the first
// and the third record, and the first one is returned.
TEST(OwnAddressLookups, FirstEqualAddressWins) {
    auto loaded = loadText("address 2:345/678\naddress 2:345/678.1\naddress 2:345/678.0@other\n");
    const Config& config = loaded.config();
    EXPECT_EQ(findOwnAddress(config, "2:345/678.1"), &config.address[1]);
    EXPECT_EQ(findOwnAddress(config, "2:345/678.0@x"), &config.address[0]);
    EXPECT_EQ(findOwnAddress(config, "2:345/679"), nullptr);
    EXPECT_EQ(findOwnAddress(Config{}, "2:345/678"), nullptr);

    Arena arena;
    Address probe;
    parseAddress("2:345/678.1@elsewhere", probe, arena);
    EXPECT_EQ(isOwnAddress(config, probe), 1);
    parseAddress("2:345/678.2", probe, arena);
    EXPECT_EQ(isOwnAddress(config, probe), 0);
}

// Links A and B have the same four numbers, so a probe with yet another domain finds A. The point
// counts: 2:345/7 does not match the aka 2:345/7.1.
TEST(LinkByAddress, FirstLinkWithThatAka) {
    auto loaded = loadText("link A\naka 2:345/6@fido\nlink B\naka 2:345/6\nlink C\naka 2:345/7.1\n");
    Config& config = loaded.config();
    Arena arena;
    Address probe;
    parseAddress("2:345/6.0@other", probe, arena);
    EXPECT_EQ(findLinkByAddress(config, probe), &config.link[0]);
    parseAddress("2:345/7.1", probe, arena);
    EXPECT_EQ(findLinkByAddress(config, probe), &config.link[2]);
    parseAddress("2:345/7", probe, arena);
    EXPECT_EQ(findLinkByAddress(config, probe), nullptr);
    EXPECT_EQ(findLinkByAddress(Config{}, probe), nullptr);
}

}  // namespace

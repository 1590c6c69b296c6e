// SPDX-License-Identifier: MIT
// What the C++ header offers other programs beyond the record: texts as
// string views, ordered addresses and their strict reading, native paths,
// the quiet load, the lookups from a link to its areas, and the version.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ostrel/config.h"
#include "ostrel/ostrel.h"
#include "support/load.h"

using namespace ostrel;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

size_t lengthOf(std::string_view text) { return text.size(); }

// A Text is a std::string_view wherever one is taken, and every comparison
// that compiled before still means what it did.
TEST(Conveniences, TextActsAsAStringView) {
    Arena arena;
    const Text text = Text::copy(arena, "x");
    const Text same = Text::copy(arena, "x");
    const Text other = Text::copy(arena, "y");
    const Text empty = Text::copy(arena, "");
    const Text absent;
    const std::string x = "x";
    const std::string_view view = "x";

    EXPECT_EQ(lengthOf(text), 1u);
    EXPECT_EQ(lengthOf(absent), 0u);
    std::string_view converted = text;
    EXPECT_EQ(converted, "x");
    EXPECT_TRUE(text == "x");
    EXPECT_TRUE("x" == text);
    EXPECT_TRUE(text == x);
    EXPECT_TRUE(x == text);
    EXPECT_TRUE(text == view);
    EXPECT_TRUE(view == text);
    EXPECT_TRUE(text == same);
    EXPECT_TRUE(text != other);
    EXPECT_TRUE(text != "y");
    EXPECT_TRUE("y" != text);
    EXPECT_TRUE(other != x);
    // Absent equals no string, not even the empty one; empty does.
    EXPECT_FALSE(absent == "");
    EXPECT_FALSE("" == absent);
    EXPECT_FALSE(absent == std::string());
    EXPECT_TRUE(empty == "");
    EXPECT_TRUE(empty == std::string());
    EXPECT_FALSE(absent == empty);
    EXPECT_TRUE(absent == Text());

    std::ostringstream out;
    out << text << '|' << absent << '|' << empty << '|' << other;
    EXPECT_EQ(out.str(), "x|||y");
}

// A null C string, as a C caller or the C functions hand one out for an
// absent text, is the absent text: no crash, and the same answer as the
// Text it would make.
TEST(Conveniences, ANullCStringIsTheAbsentText) {
    Arena arena;
    const char* const null = nullptr;
    const Text absent;
    for (const Text& text : {Text::copy(arena, "x"), Text::copy(arena, "")}) {
        SCOPED_TRACE('"' + std::string(text.view()) + '"');
        EXPECT_FALSE(text == null);
        EXPECT_FALSE(null == text);
        EXPECT_TRUE(text != null);
        EXPECT_TRUE(null != text);
    }
    EXPECT_TRUE(absent == null);
    EXPECT_TRUE(null == absent);
    EXPECT_FALSE(absent != null);
    EXPECT_FALSE(null != absent);
    EXPECT_TRUE(absent == nullptr);
    EXPECT_EQ(Text(null), absent);
    EXPECT_FALSE(Text::copy(arena, null));
    // What the C functions give for a passthrough area's absent path
    // compares as the record's own field, and so does a path they give.
    TempDir dir;
    const std::string name = dir.write("config", "address 2:5020/1\nechoarea PASS Passthrough\nechoarea FOO foo\n");
    const LoadResult loaded = loadConfigQuietly(name);
    ASSERT_TRUE(loaded);
    ostrel_config* const c = ostrel_load(name.c_str());
    ASSERT_FALSE(ostrel_failed(c));
    ASSERT_EQ(ostrel_area_path(ostrel_echoarea_at(c, 0)), nullptr);
    EXPECT_TRUE(loaded.config->echoarea[0].fileName == ostrel_area_path(ostrel_echoarea_at(c, 0)));
    EXPECT_TRUE(loaded.config->echoarea[1].fileName == ostrel_area_path(ostrel_echoarea_at(c, 1)));
    EXPECT_FALSE(loaded.config->echoarea[1].fileName == ostrel_area_path(ostrel_echoarea_at(c, 0)));
    ostrel_free(c);
}

TEST(Conveniences, TextsAreKeysOfUnorderedContainers) {
    Arena arena;
    const Text absent;
    std::unordered_set<Text> set{Text::copy(arena, "FIDO"), Text::copy(arena, "FIDO"), Text::copy(arena, "LOCAL"),
                                 Text::copy(arena, ""), absent};
    EXPECT_EQ(set.size(), 4u);   // absent and empty are two keys
    EXPECT_EQ(set.count(Text::copy(arena, "LOCAL")), 1u);
    EXPECT_EQ(set.count(Text::copy(arena, "local")), 0u);
    EXPECT_EQ(std::hash<Text>()(Text::copy(arena, "FIDO")), std::hash<std::string_view>()("FIDO"));

    std::unordered_map<Text, int> counts;
    for (const char* name : {"a", "b", "a"}) ++counts[Text::copy(arena, name)];
    EXPECT_EQ(counts[Text::copy(arena, "a")], 2);
}

// Equality and order take all five parts: the numbers, then the domain,
// absent before any, then by its bytes.
TEST(Conveniences, AddressesCompareInAllFiveParts) {
    Arena arena;
    auto address = [&arena](uint32_t zone, uint32_t net, uint32_t node, uint32_t point, const char* domain) {
        Address a{zone, net, node, point, {}};
        if (domain) a.domain = Text::copy(arena, domain);
        return a;
    };
    // In ascending order.
    const std::vector<Address> ordered = {
        address(1, 9, 9, 9, "z"),   address(2, 1, 9, 9, nullptr),  address(2, 5020, 1, 0, nullptr),
        address(2, 5020, 1, 0, ""), address(2, 5020, 1, 0, "fidonet"), address(2, 5020, 1, 0, "othernet"),
        address(2, 5020, 1, 1, nullptr), address(2, 5020, 2, 0, nullptr), address(4294967295, 0, 0, 0, nullptr),
        address(4294967295, 0, 0, 0, "\xE4"),
    };
    for (size_t i = 0; i < ordered.size(); ++i) {
        for (size_t j = 0; j < ordered.size(); ++j) {
            const Address& a = ordered[i];
            const Address& b = ordered[j];
            EXPECT_EQ(a == b, i == j) << i << " " << j;
            EXPECT_EQ(a != b, i != j) << i << " " << j;
            EXPECT_EQ(a < b, i < j) << i << " " << j;
            EXPECT_EQ(a <= b, i <= j) << i << " " << j;
            EXPECT_EQ(a > b, i > j) << i << " " << j;
            EXPECT_EQ(a >= b, i >= j) << i << " " << j;
        }
    }
    EXPECT_TRUE(address(2, 5020, 1, 0, "fidonet") == address(2, 5020, 1, 0, "fidonet"));
    // The lookups' comparison still ignores the domain.
    EXPECT_EQ(compareAddress(ordered[2], ordered[4]), 0);

    std::vector<Address> shuffled(ordered.rbegin(), ordered.rend());
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_TRUE(std::equal(shuffled.begin(), shuffled.end(), ordered.begin(), ordered.end()));
    const std::set<Address> unique(ordered.begin(), ordered.end());
    EXPECT_EQ(unique.size(), ordered.size());
}

// The strict reading takes the whole text as exactly one address, and
// refuses what the lenient reading would make something of.
TEST(Conveniences, StrictAddressesAreWholeAddresses) {
    const struct {
        const char* text;
        uint32_t zone, net, node, point;
        const char* domain;   // null: none
    } accepted[] = {
        {"2:5020/9999", 2, 5020, 9999, 0, nullptr},
        {"2:5020/9999.0", 2, 5020, 9999, 0, nullptr},
        {"2:5020/9999.12", 2, 5020, 9999, 12, nullptr},
        {"0:0/0", 0, 0, 0, 0, nullptr},
        {"02:05020/09", 2, 5020, 9, 0, nullptr},
        {"4294967295:4294967295/4294967295.4294967295", 4294967295, 4294967295, 4294967295, 4294967295, nullptr},
        {"2:5020/1@fidonet", 2, 5020, 1, 0, "fidonet"},
        {"2:5020/1.5@fido-net.org_x", 2, 5020, 1, 5, "fido-net.org_x"},
        {"1:1/1@abcdefghijklmnopqrstuvwxyz01234", 1, 1, 1, 0, "abcdefghijklmnopqrstuvwxyz01234"},
    };
    for (const auto& row : accepted) {
        Arena arena;
        Address a;
        ASSERT_TRUE(parseAddressStrict(row.text, a, arena)) << row.text;
        EXPECT_EQ(a.zone, row.zone) << row.text;
        EXPECT_EQ(a.net, row.net) << row.text;
        EXPECT_EQ(a.node, row.node) << row.text;
        EXPECT_EQ(a.point, row.point) << row.text;
        if (row.domain) EXPECT_EQ(a.domain, row.domain) << row.text;
        else EXPECT_FALSE(a.domain) << row.text;
    }
    const std::string refused[] = {
        "2:5020/9999xyz", "2:5020/9999 ", " 2:5020/9999", "2:5020/9999\n", "2:5020", "5020/9999", "2:5020/",
        "2:5020/9999.", "2:5020/9999.1.2", "2:5020/9999@", "2:5020/9999@a b", "2:5020/9999@x@y",
        "1:1/1@abcdefghijklmnopqrstuvwxyz012345", "4294967296:1/1", "1:1/99999999999", "+2:1/1", "-2:1/1",
        "2:-1/1", "2::1/1", "2:5020/*", "fidonet:2:5020/1", "", std::string("2:5020/1\0x", 10), "\xB2:1/1",
    };
    for (const std::string& text : refused) {
        Arena arena;
        Address a{7, 7, 7, 7, Text::copy(arena, "kept")};
        EXPECT_FALSE(parseAddressStrict(text, a, arena)) << text;
        EXPECT_EQ(a, (Address{7, 7, 7, 7, a.domain})) << text;
        EXPECT_EQ(a.domain, "kept") << text;
    }
    // Where the lenient reading finds an address.
    Arena arena;
    Address lenient;
    parseAddress("2:5020/9999xyz", lenient, arena);
    EXPECT_EQ(formatAddress(lenient), "2:5020/9999");
}

TEST(Conveniences, NativePathsAreWhatTheSystemTakes) {
    const struct {
        const char* stored;
        const char* native;
    } rows[] = {
        {"spool\\in\\", "spool/in/"},
        {"c:\\mail\\netmail", "c:/mail/netmail"},
        {"/var/spool/fido/in\\", "/var/spool/fido/in/"},
        {"\\", "/"},
        {"", ""},
        {"/already/native/", "/already/native/"},
    };
    for (const auto& row : rows) EXPECT_EQ(nativePath(row.stored), row.native) << row.stored;
    EXPECT_EQ(nativePath(Text()), "");

    // A stored directory, as the load keeps it, is a directory to the
    // system, and a name appended lands inside it.
    TempDir dir;
    fs::create_directories(dir.path() / "spool" / "in");
    const std::string inbound = (dir.path() / "spool").string() + "\\in";
    Loaded loaded = loadText("inbound " + inbound + "\n");
    ASSERT_FALSE(loaded.result.wasError) << loaded.out;
    const Text stored = loaded.config().inbound;
    EXPECT_EQ(stored, inbound + "\\");
    EXPECT_FALSE(fs::is_directory(stored.view()));
    const std::string native = nativePath(stored);
    EXPECT_TRUE(fs::is_directory(native));
    std::ofstream(native + "packet.pkt") << "x";
    EXPECT_TRUE(fs::exists(dir.path() / "spool" / "in" / "packet.pkt"));
}

// A line shows as the error lines show an unknown one: masked exactly when
// the load masks it.
TEST(Conveniences, PasswordsAreMaskedAsInTheErrorLines) {
    const struct {
        const char* line;
        const char* shown;
    } rows[] = {
        {"password SEKRIT", "password ***"},
        {"  PktPwd\tSEKRIT", "  PktPwd\t***"},
        {"areafixpwd=SEKRIT", "areafixpwd=***"},
        {"sessionpwdSEKRIT", "sessionpwd***"},
        {"areafixpw SEKRIT", "areafixpw ***"},
        {"\xEF\xBB\xBFpassword SEKRIT", "\xEF\xBB\xBFpassword ***"},
        {"filelocalpwd", "filelocalpwd"},
        {"pass SEKRIT", "pass ***"},
        {"passive SEKRIT", "passive SEKRIT"},
        {"sysop Jane", "sysop Jane"},
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(maskPasswords(row.line), row.shown) << row.line;
        const Loaded loaded = loadText("link L\n" + std::string(row.line) + "\n");
        if (loaded.out.rfind("Unrecognized line(2): ", 0) == 0) {
            EXPECT_EQ(loaded.out, "Unrecognized line(2): " + maskPasswords(row.line) + "\n");
        }
    }
}

// The quiet load prints nothing, and its result is true only for a load
// that succeeded.
TEST(Conveniences, TheQuietLoadPrintsNothingAndTellsSuccess) {
    TempDir dir;
    const std::string good = dir.write("good", "sysop Me\naddress 2:5020/1\nlocaton here\n");
    const std::string bad = dir.write("bad", "sysop Me\naddress\naccessgrp x\n");
    const std::string missing = dir.str() + "/missing";

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    LoadResult goodResult = loadConfigQuietly(good);
    LoadResult badResult = loadConfigQuietly(bad);
    LoadResult missingResult = loadConfigQuietly(missing);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");

    EXPECT_TRUE(goodResult);
    EXPECT_EQ(goodResult.diagnostics.size(), 1u);   // the unknown keyword: a warning
    EXPECT_FALSE(badResult);
    EXPECT_TRUE(badResult.config);   // still there, as with loadConfigFile
    EXPECT_FALSE(badResult.diagnostics.empty());
    EXPECT_FALSE(missingResult);
    EXPECT_FALSE(missingResult.opened);
    if (LoadResult again = loadConfigQuietly(good)) EXPECT_EQ(again.config->sysop, "Me");
    else ADD_FAILURE() << "the good configuration does not load";

    // Without a name: as the programs find it.
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    ::unsetenv("OSTREL");
    LoadResult none = loadConfigQuietly();
    ::setenv("OSTREL", good.c_str(), 1);
    LoadResult found = loadConfigQuietly();
    ::unsetenv("OSTREL");
    fs::current_path(old);
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.opened);
    EXPECT_EQ(none.openError, ENOENT);
    EXPECT_TRUE(found);
}

TEST(Conveniences, TheAreasOfALinkAndItsEntryInAnArea) {
    Loaded loaded = loadText(
        "address 2:345/6\n"
        "link One\n"
        "aka 2:345/1\n"
        "link Two\n"
        "aka 2:345/2\n"
        "link Three\n"
        "aka 2:345/3\n"
        "netmailarea NETMAIL netmail 2:345/2\n"
        "echoarea FIRST first 2:345/1 2:345/2\n"
        "echoarea SECOND second 2:345/2\n"
        "echoarea THIRD third 2:345/1\n"
        "localarea LOCAL local 2:345/2\n"
        "filearea FILES passthrough 2:345/2 2:345/3\n");
    ASSERT_FALSE(loaded.result.wasError) << loaded.out;
    const Config& config = loaded.config();
    const Link& one = config.link[0];
    const Link& two = config.link[1];
    const Link& three = config.link[2];

    auto names = [](const auto& areas) {
        std::vector<std::string> found;
        for (const auto* area : areas) found.emplace_back(area->areaName.view());
        return found;
    };
    EXPECT_EQ(names(areasOfLink(config, one)), (std::vector<std::string>{"FIRST", "THIRD"}));
    EXPECT_EQ(names(areasOfLink(config, two)), (std::vector<std::string>{"NETMAIL", "FIRST", "SECOND", "LOCAL"}));
    EXPECT_EQ(names(areasOfLink(config, three)), std::vector<std::string>{});
    EXPECT_EQ(names(fileAreasOfLink(config, three)), std::vector<std::string>{"FILES"});
    EXPECT_EQ(names(fileAreasOfLink(config, one)), std::vector<std::string>{});
    // A link of another record is no link of this one, whatever its address.
    const Link copy = two;
    EXPECT_EQ(names(areasOfLink(config, copy)), std::vector<std::string>{});

    const Area& first = config.echoarea[0];
    Arena arena;
    Address address{2, 345, 2, 0, {}};
    const AreaLink* entry = findAreaLink(first, address);
    ASSERT_EQ(entry, &first.downlinks[1]);
    EXPECT_EQ(entry->link, &two);
    address.domain = Text::copy(arena, "fidonet");   // ignored, as the lookups do
    EXPECT_EQ(findAreaLink(first, address), entry);
    EXPECT_EQ(findAreaLink(first, Address{2, 345, 3, 0, {}}), nullptr);
    EXPECT_EQ(findAreaLink(first, Address{2, 345, 2, 1, {}}), nullptr);
    EXPECT_EQ(findAreaLink(config.filearea[0], Address{2, 345, 3, 0, {}}), &config.filearea[0].downlinks[1]);
    EXPECT_EQ(findAreaLink(config.badarea, address), nullptr);
}

TEST(Conveniences, TheVersionIsTheHeaders) {
    const std::string expected = std::to_string(OSTREL_VERSION_MAJOR) + "." + std::to_string(OSTREL_VERSION_MINOR) +
                                 "." + std::to_string(OSTREL_VERSION_PATCH);
    EXPECT_EQ(expected, OSTREL_VERSION_STRING);
    EXPECT_EQ(version(), expected);
    EXPECT_STREQ(ostrel_version(), version());
    EXPECT_EQ(expected, OSTREL_VERSION);   // the programs' --version
}

}  // namespace

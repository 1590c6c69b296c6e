// SPDX-License-Identifier: MIT
// The GoldEd writer on records built by hand: one areadef line per area, the
// header, the order of the areas and what is left out.
#include <gtest/gtest.h>

#include <string>

#include "golded.h"
#include "support/records.h"

using namespace ostrel;
using testing_support::fill;
using testing_support::makeArea;

namespace {

// The writer appends to a string. Starting from an empty one means that an empty result is an area
// for which nothing was written.
std::string areaLine(const Area& area, GoldedKind kind) {
    std::string out;
    writeGoldedArea(out, area, kind);
    return out;
}

// makeArea takes an own address by pointer, so these are named constants and not temporaries. The
// second differs in its point number, which the writer prints after the dot: 2:345/6.7.
const Address node{2, 345, 6, 0, {}};
const Address point{2, 345, 6, 7, {}};

TEST(GoldedArea, LinePerBaseKindAndField) {
    // This area has a description and a group, where most rows rely on the defaults: the area name
    // in place of a missing description and 0 in place of a missing group.
    Area squish = makeArea("FOO", "c:\\mail\\foo", MsgBaseType::Squish, &point);
    squish.description = Text("Foo talk");
    squish.group = 'A';
    Area noGroup = makeArea("RAW", "raw", MsgBaseType::Msg, &node);
    // A group of zero is printed as the digit 0, not as a NUL character.
    noGroup.group = 0;
    Area emptyDescription = makeArea("E", "e", MsgBaseType::Msg, &node);
    // An empty description is not a missing one: it is printed as empty quotes, without falling
    // back to the area name.
    emptyDescription.description = Text("");
    struct Case {
        Area area;
        GoldedKind kind;
        const char* line;
    } cases[] = {
        {squish, GoldedKind::Echo, "areadef FOO \"Foo talk\" A echo Squish c:\\mail\\foo 2:345/6.7\n"},
        {makeArea("NETMAIL", "net", MsgBaseType::Msg, &node), GoldedKind::Net,
         "areadef NETMAIL \"NETMAIL\" 0 net Opus net 2:345/6.0\n"},
        {makeArea("J", "j", MsgBaseType::Jam, &node), GoldedKind::Local, "areadef J \"J\" 0 local Jam j 2:345/6.0\n"},
        {noGroup, GoldedKind::Echo, "areadef RAW \"RAW\" 0 echo Opus raw 2:345/6.0\n"},
        {emptyDescription, GoldedKind::Echo, "areadef E \"\" 0 echo Opus e 2:345/6.0\n"},
        // Declared before any "address": no own address.
        {makeArea("EARLY", "early", MsgBaseType::Msg, nullptr), GoldedKind::Echo,
         "areadef EARLY \"EARLY\" 0 echo Opus early 0:0/0.0\n"},
        // Nothing GoldEd could read: no line at all.
        {Area{}, GoldedKind::Net, ""},
        {makeArea("PASS", nullptr, MsgBaseType::Passthrough, &node), GoldedKind::Local, ""},
        {makeArea("PASS", nullptr, MsgBaseType::Squish, &node), GoldedKind::Echo, ""},
    };
    // The kind gives the word echo, net or local and the message base gives the format, where Msg
    // is written as Opus. A missing file name suppresses the line even when the base is Squish.
    for (const Case& c : cases) EXPECT_EQ(areaLine(c.area, c.kind), c.line);
}

struct GoldedConfigTest : ::testing::Test {
    Config config;
    void SetUp() override {
        config.sysop = Text("John Doe");
        // The addresses have to be filled in first, because the areas below take pointers to them.
        fill(config, config.address, config.addressCount, {node, point});
        config.netMailArea = makeArea("NETMAIL", "netmail", MsgBaseType::Msg, &config.address[0]);
        config.badarea = makeArea("BAD", "bad", MsgBaseType::Squish, &config.address[0]);
        // THRU has neither a base nor a file name and stands between two ordinary areas, so
        // leaving it out must not disturb their order.
        fill(config, config.echoarea, config.echoareaCount, {makeArea("E1", "e1", MsgBaseType::Jam, &config.address[1]),
                           makeArea("THRU", nullptr, MsgBaseType::Passthrough, &config.address[0]),
                           makeArea("E2", "e2", MsgBaseType::Msg, &config.address[0])});
        // L1 is a passthrough area with a file name, and is expected in the output with the format
        // Opus.
        fill(config, config.localarea, config.localareaCount, {makeArea("L1", "l1", MsgBaseType::Passthrough, &config.address[0]),
                            makeArea("L2", "l2", MsgBaseType::Squish, &config.address[0])});
    }
};

// The order is fixed: net area, bad area, echo areas, local areas. The bad area counts as local.
const char* const goldedAreas =
    "areadef NETMAIL \"NETMAIL\" 0 net Opus netmail 2:345/6.0\n"
    "areadef BAD \"BAD\" 0 local Squish bad 2:345/6.0\n"
    "areadef E1 \"E1\" 0 echo Jam e1 2:345/6.7\n"
    "areadef E2 \"E2\" 0 echo Opus e2 2:345/6.0\n"
    "areadef L1 \"L1\" 0 local Opus l1 2:345/6.0\n"
    "areadef L2 \"L2\" 0 local Squish l2 2:345/6.0\n";

// The undeclared dupe area and the passthrough echo area give no line; a
// local area is written whatever its base, as long as it has a file name.
TEST_F(GoldedConfigTest, HeaderThenAreasInOrder) {
    std::string out;
    writeGoldedConfig(config, false, out);
    // The user name and the address list are each followed by a blank line.
    EXPECT_EQ(out, std::string("username John Doe\n\nAddress 2:345/6.0\nAddress 2:345/6.7\n\n") + goldedAreas);
}

// With the flag set, the header is left out and text already in the string stays in front.
TEST_F(GoldedConfigTest, AreasOnlyAppendsToWhatIsThere) {
    std::string out = "defaults\n";
    writeGoldedConfig(config, true, out);
    EXPECT_EQ(out, std::string("defaults\n") + goldedAreas);
}

TEST(GoldedConfig, EmptyRecordGivesBareHeader) {
    Config config;
    std::string out;
    writeGoldedConfig(config, false, out);
    // The user name line is written even without a name. The two blank lines are the ones that
    // would enclose the addresses, and the undeclared net area adds nothing.
    EXPECT_EQ(out, "username \n\n\n");
}

}  // namespace

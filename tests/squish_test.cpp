// SPDX-License-Identifier: MIT
// The Squish writer on records built by hand: the pieces of an area line in
// their order and under their conditions, and the order of the areas.
#include <gtest/gtest.h>

#include <string>

#include "squish.h"
#include "support/records.h"

using namespace ostrel;
using testing_support::fill;
using testing_support::makeArea;

namespace {

// Checks the text that writeSquishArea and writeSquishConfig append to a string, comparing whole
// lines, blanks and line end included. The two area tests run tables of cases that pair a record
// and a kind of line with the expected text: the first goes through areaLine, which asks for no
// links, the second calls the writer with its link argument set. The config tests then fill a
// whole Config, or leave it empty, to fix the order of the lines. Records hold pointers to
// addresses and links, so what they point to must live until the writer has run.
std::string areaLine(const Area& area, SquishKind kind) {
    std::string out;
    writeSquishArea(out, area, kind);
    return out;
}

// The two differ in the point alone. -p writes the point even when it is zero: 2:345/6.0 for the
// first, 2:345/6.7 for the second.
const Address node{2, 345, 6, 0, {}};
const Address point{2, 345, 6, 7, {}};

TEST(SquishArea, PiecesInOrderUnderTheirConditions) {
    // Has every optional piece set, so its one line fixes their order: path, -$, name, group,
    // days, messages, address.
    Area full = makeArea("FOO", "c:\\mail\\foo", MsgBaseType::Squish, &point);
    full.description = Text("Foo talk");
    full.group = 'A';
    full.purge = 14;
    full.max = 500;
    // With no path, -0 stands in its place and no -$ follows; the description and the maximum are
    // still written.
    Area thru = makeArea("THRU", nullptr, MsgBaseType::Passthrough, &node);
    thru.description = Text("passing");
    thru.max = 20;
    Area noGroup = makeArea("G", "g", MsgBaseType::Msg, &node);
    noGroup.group = 0;
    // A negative purge comes out as an unsigned 32-bit number: 4294967296 - 3 = 4294967293.
    Area negative = makeArea("NEG", "neg", MsgBaseType::Msg, &node);
    negative.purge = -3;
    // Among the cases, a null address (EARLY) is written as 0:0/0.0, and an area left at its
    // defaults gives no text at all, not even a line end.
    struct Case {
        Area area;
        SquishKind kind;
        const char* line;
    } cases[] = {
        {full, SquishKind::EchoArea, "EchoArea FOO c:\\mail\\foo -$ -$n\"Foo talk\" -$gA -$d14 -$m500 -p2:345/6.7\n"},
        {thru, SquishKind::EchoArea, "EchoArea THRU -0 -$n\"passing\" -$m20 -p2:345/6.0\n"},
        {makeArea("J", "j", MsgBaseType::Jam, &node), SquishKind::LocalArea, "LocalArea J j -p2:345/6.0\n"},
        {makeArea("M", "m", MsgBaseType::Msg, &node), SquishKind::NetArea, "NetArea M m -p2:345/6.0\n"},
        {makeArea("D", "d", MsgBaseType::Msg, &node), SquishKind::DupeArea, "DupeArea D d -p2:345/6.0\n"},
        {makeArea("B", "b", MsgBaseType::Msg, &node), SquishKind::BadArea, "BadArea B b -p2:345/6.0\n"},
        {noGroup, SquishKind::EchoArea, "EchoArea G g -p2:345/6.0\n"},
        {negative, SquishKind::EchoArea, "EchoArea NEG neg -$d4294967293 -p2:345/6.0\n"},
        {makeArea("EARLY", "early", MsgBaseType::Squish, nullptr), SquishKind::EchoArea,
         "EchoArea EARLY early -$ -p0:0/0.0\n"},
        // "Passthrough -b Squish": no message base to name, so still passthrough.
        {makeArea("P", nullptr, MsgBaseType::Squish, &node), SquishKind::EchoArea, "EchoArea P -0 -p2:345/6.0\n"},
        {Area{}, SquishKind::DupeArea, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(areaLine(c.area, c.kind), c.line);
}

// -l: an EchoArea line ends with its links, each as short as the address
// before it allows; the other kinds of line get none.
TEST(SquishArea, LinksInTheShortForm) {
    Config config;
    // Taken in order, neighbours differ first in the point, then in node, point, net and zone, so
    // each length of the short form comes up. The last differs from the one before it only in its
    // domain.
    const Address akas[] = {{2, 5020, 1, 0, {}}, {2, 5020, 1, 5, {}}, {2, 5020, 1, 6, {}},
                            {2, 5020, 7, 0, {}}, {2, 5020, 7, 1, {}}, {2, 5030, 7, 0, {}},
                            {1, 5030, 7, 0, {}}, {1, 5030, 7, 0, {Text("x")}}};
    for (const Address& aka : akas) config.link.add(config.arena).aka = aka;
    Area area = makeArea("FOO", "foo", MsgBaseType::Squish, &node);
    // Copies the area and adds a downlink for each index in the order given, repeats included.
    // Each downlink points into config.link, which is complete by then.
    auto linked = [&](std::initializer_list<size_t> links) {
        Area a = area;
        for (size_t i : links) a.downlinks.add(config.arena).link = &config.link[i];
        return a;
    };
    // In the case {4, 2}, 2:5020/7.1 comes first and is whole; 2:5020/1.6 shares its zone and net
    // but not its node, so 1.6 is left.
    struct Case {
        Area area;
        SquishKind kind;
        const char* line;
    } cases[] = {
        {linked({}), SquishKind::EchoArea, "EchoArea FOO foo -$ -p2:345/6.0\n"},
        {linked({0, 1, 2, 3, 4, 5, 6}), SquishKind::EchoArea,
         "EchoArea FOO foo -$ -p2:345/6.0 2:5020/1 .5 .6 7 .1 2:5030/7 1:5030/7\n"},
        // A point first is whole; the node after a point of it is the node
        // alone; an address twice is written twice; domains never.
        {linked({1, 0, 0, 7, 4}), SquishKind::EchoArea,
         "EchoArea FOO foo -$ -p2:345/6.0 2:5020/1.5 1 1 1:5030/7 2:5020/7.1\n"},
        {linked({4, 2}), SquishKind::EchoArea, "EchoArea FOO foo -$ -p2:345/6.0 2:5020/7.1 1.6\n"},
        {linked({0, 1}), SquishKind::LocalArea, "LocalArea FOO foo -$ -p2:345/6.0\n"},
        {linked({0, 1}), SquishKind::NetArea, "NetArea FOO foo -$ -p2:345/6.0\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        writeSquishArea(out, c.area, c.kind, true);
        EXPECT_EQ(out, c.line);
    }
    // Without -l, no links.
    EXPECT_EQ(areaLine(linked({0, 1}), SquishKind::EchoArea), "EchoArea FOO foo -$ -p2:345/6.0\n");
}

TEST(SquishConfig, SingleAreasFirstThenEchoAndLocalAreas) {
    Config config;
    fill(config, config.address, config.addressCount, {node});
    // Taken after the address array is filled, since the areas below point into that array.
    const Address* aka = &config.address[0];
    config.netMailArea = makeArea("NET", "net", MsgBaseType::Msg, aka);
    config.dupearea = makeArea("DUPES", "dupes", MsgBaseType::Msg, aka);
    config.badarea = makeArea("BAD", nullptr, MsgBaseType::Passthrough, aka);
    fill(config, config.echoarea, config.echoareaCount, {makeArea("E1", nullptr, MsgBaseType::Passthrough, aka),
                       makeArea("E2", "e2", MsgBaseType::Squish, aka)});
    fill(config, config.localarea, config.localareaCount, {makeArea("L1", "l1", MsgBaseType::Jam, aka)});
    // Text already in the string must stay in front: the writer appends and does not start afresh.
    std::string out = "defaults\n";
    writeSquishConfig(config, out);
    EXPECT_EQ(out,
              "defaults\n"
              "NetArea NET net -p2:345/6.0\n"
              "DupeArea DUPES dupes -p2:345/6.0\n"
              "BadArea BAD -0 -p2:345/6.0\n"
              "EchoArea E1 -0 -p2:345/6.0\n"
              "EchoArea E2 e2 -$ -p2:345/6.0\n"
              "LocalArea L1 l1 -p2:345/6.0\n");
}

// Single areas left at their defaults are passed over just as empty lists are, so the string stays
// empty.
TEST(SquishConfig, NoAreasNoLines) {
    Config config;
    std::string out;
    writeSquishConfig(config, out);
    EXPECT_EQ(out, "");
}

}  // namespace

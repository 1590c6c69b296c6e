// SPDX-License-Identifier: MIT
// The Msged writer on records built by hand: the two forms of an area line,
// the header and the order of the areas.
#include <gtest/gtest.h>

#include <string>

#include "msged.h"
#include "support/records.h"

using namespace ostrel;
using testing_support::fill;
using testing_support::makeArea;

namespace {

// The writer appends to its argument, so starting from an empty string leaves exactly what one
// area adds, which may be nothing.
std::string areaLine(const Area& area, MsgedForm form) {
    std::string out;
    writeMsgedArea(out, area, form);
    return out;
}

// Has static lifetime, so the areas below can keep pointing to it. Its zero point is still written
// out, as "2:345/6.0".
const Address node{2, 345, 6, 0, {}};

// The netmail form leaves the place of the second name empty, which gives two spaces before the
// address; the echo form repeats the name there. A Jam area has no base word in front, and an area
// without an address gets 0:0/0.0.
TEST(MsgedArea, FormsAndBaseWords) {
    struct Case {
        Area area;
        MsgedForm form;
        const char* line;
    } cases[] = {
        {makeArea("NETMAIL", "c:\\net", MsgBaseType::Msg, &node), MsgedForm::Netmail,
         "Fido mp8u \"NETMAIL\" c:\\net  2:345/6.0\n"},
        {makeArea("NETMAIL", "net", MsgBaseType::Squish, &node), MsgedForm::Netmail,
         "Squish mp8u \"NETMAIL\" net  2:345/6.0\n"},
        {makeArea("FOO", "foo", MsgBaseType::Squish, &node), MsgedForm::Echo, "Squish e8u \"FOO\" foo FOO 2:345/6.0\n"},
        {makeArea("J", "j", MsgBaseType::Jam, &node), MsgedForm::Echo, "e8u \"J\" j J 2:345/6.0\n"},
        {makeArea("EARLY", "early", MsgBaseType::Msg, nullptr), MsgedForm::Echo,
         "Fido e8u \"EARLY\" early EARLY 0:0/0.0\n"},
        // Nothing Msged could read: no line at all.
        {Area{}, MsgedForm::Netmail, ""},
        {makeArea("NETMAIL", nullptr, MsgBaseType::Passthrough, &node), MsgedForm::Netmail, ""},
        {makeArea("P", nullptr, MsgBaseType::Jam, &node), MsgedForm::Echo, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(areaLine(c.area, c.form), c.line);
}

TEST(MsgedConfig, HeaderTossLogThenLocalBeforeEchoAreas) {
    Config config;
    config.sysop = Text("John Doe");
    fill(config, config.address, config.addressCount, {node, Address{2, 345, 6, 7, {}}});
    config.echotosslog = Text("c:\\log\\toss.log");
    // Taken after the list is filled, so that it points at the stored element.
    const Address* aka = &config.address[0];
    config.netMailArea = makeArea("NETMAIL", "net", MsgBaseType::Msg, aka);
    config.dupearea = makeArea("DUPES", "dupes", MsgBaseType::Squish, aka);
    fill(config, config.echoarea, config.echoareaCount, {makeArea("E1", "e1", MsgBaseType::Msg, aka),
                       makeArea("THRU", nullptr, MsgBaseType::Passthrough, aka)});
    // The local areas are filled in after the echo areas, yet L1 must come out before E1. The
    // passthrough areas THRU and L2 must leave no trace, which comparing the whole text checks.
    fill(config, config.localarea, config.localareaCount, {makeArea("L1", "l1", MsgBaseType::Jam, aka),
                        makeArea("L2", nullptr, MsgBaseType::Passthrough, aka)});
    std::string out;
    writeMsgedConfig(config, out);
    EXPECT_EQ(out,
              "Name \"John Doe\"\n\n"
              "Address 2:345/6.0\n"
              "Address 2:345/6.7\n"
              "\n"
              "tossLog c:\\log\\toss.log\n"
              "Fido mp8u \"NETMAIL\" net  2:345/6.0\n"
              "Squish e8u \"DUPES\" dupes DUPES 2:345/6.0\n"
              "e8u \"L1\" l1 L1 2:345/6.0\n"
              "Fido e8u \"E1\" e1 E1 2:345/6.0\n");
}

// With no addresses, the two line feeds after the name line are the blank line below it and the
// one that closes the address list. No tossLog line appears when no log is set.
TEST(MsgedConfig, EmptyRecordGivesBareHeader) {
    Config config;
    std::string out;
    writeMsgedConfig(config, out);
    EXPECT_EQ(out, "Name \"\"\n\n\n");
}

}  // namespace

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <random>

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "context.h"
#include "ostrel/config.h"
#include "support/load.h"
#include "support/records.h"

using namespace ostrel;
using testing_support::loadText;

namespace {

// A present but empty text shows as "" in quotes and an absent one as none, so the cases can tell
// "password" without a value from a password that was not given at all.
std::string show(const Text& s) { return s ? "\"" + std::string(s.view()) + "\"" : "none"; }
// Three states: the statement was not given, or it was given and turned the setting on or off.
std::string show(const std::optional<bool>& b) { return b ? (*b ? "on" : "off") : "absent"; }
std::string show(int64_t n) { return std::to_string(n); }
// The domain is added here, so expected addresses carry it as in 2:345/7.1@fido. An address
// without a domain shows bare, and a new link's address shows as 0:0/0.
std::string show(const Address& a) { return formatAddress(a) + (a.domain ? "@" + std::string(a.domain.view()) : ""); }
// Names the own address by its place in the list, found by comparing pointers. A copy with equal
// numbers would not match, so the cases also prove that the link refers to the list's element
// itself.
std::string showOuraka(const Config& config, const Link& link) {
    for (size_t i = 0; i < config.address.size(); ++i)
        if (link.ouraka == &config.address[i]) return "address[" + std::to_string(i) + "]";
    // "elsewhere" keeps a pointer outside the address list apart from a null one. Without it a
    // dangling or copied address would pass as "none".
    return link.ouraka ? "elsewhere" : "none";
}

// Every case starts with two own addresses and one link, so its statements
// begin on line 4.
const char* const kPreamble = "address 2:345/6\naddress 2:345/6.1\nlink Uplink\n";

// One row of the table: the statements to load, how to read the result, and what must be stored
// and printed. err comes last with a default, so a row that expects nothing there can leave it
// out.
struct StatementCase {
    const char* statements;
    // Takes the whole config as well as the link, because some rows need the address list or an
    // earlier link. Lambdas with auto parameters convert to it too.
    std::function<std::string(const Config&, const Link&)> field;   // of the last link
    std::string stored;
    std::string out;
    std::string err = "";
};

const auto password = [](const Config&, const Link& l) { return show(l.password); };
const auto pktpwd = [](const Config&, const Link& l) { return show(l.pktpwd); };
// Shows the seven passwords in the order password, pktpwd, ticpwd, areafixpwd, filefixpwd, bbspwd,
// sessionpwd. The expected strings in the table follow this order, so a new field here changes
// each row that uses it.
const auto allPasswords = [](const Config&, const Link& l) {
    return show(l.password) + " " + show(l.pktpwd) + " " + show(l.ticpwd) + " " + show(l.areafixpwd) + " " +
           show(l.filefixpwd) + " " + show(l.bbspwd) + " " + show(l.sessionpwd);
};
// Shows the address with its domain, so a second aka without one also proves that the first one's
// domain is gone.
const auto aka = [](const Config&, const Link& l) { return show(l.aka); };
const auto ouraka = [](const Config& c, const Link& l) { return showOuraka(c, l); };

// A general password fills the fields without their own value, whichever statement comes first. A
// password of nine characters is an error, yet its first eight are stored: 123456789 leaves
// 12345678. Other failures keep what was there, as "autopause 30" followed by "autopause 12a"
// leaves 30. The number 4294967297 is 2 to the 32nd plus 1 and is stored as 1, without an error.
// manual and mandatory write the same setting, so the later one wins. A second accessgrp is
// refused and the first stays.
const StatementCase kStatementCases[] = {
    {"password secret", allPasswords, R"("secret" "secret" "secret" "secret" "secret" "secret" "secret")", ""},
    {"password 123456789", allPasswords,
     R"("12345678" "12345678" "12345678" "12345678" "12345678" "12345678" "12345678")",
     "Error 1 (line 4): password ***\n"},
    {"password", allPasswords, R"("" "" "" "" "" "" "")", ""},
    {"pktpwd own\npassword general", allPasswords,
     R"("general" "own" "general" "general" "general" "general" "general")", ""},
    {"password general\nticpwd own", allPasswords,
     R"("general" "general" "own" "general" "general" "general" "general")", ""},
    {"password 12345678", password, R"("12345678")", ""},
    {"sessionpwd 123456789", allPasswords, R"(none none none none none none "12345678")",
     "Error 1 (line 4): sessionpwd ***\n"},
    {"pktpwd", pktpwd, R"("")", ""},

    {"aka 2:345/7.1@fido", aka, "2:345/7.1@fido", ""},
    {"aka 2:345/7.1@fido\naka 3:4", aka, "3:345/4", ""},
    {"aka 2:345/7\naka", aka, "2:345/7", ""},
    {"", ouraka, "address[0]", ""},
    {"ouraka 2:345/6.1@any", ouraka, "address[1]", ""},
    {"ouraka 2:345/7", ouraka, "none", "Error 2 (line 4): ouraka 2:345/7\n"},
    {"ouraka", ouraka, "none", "Error 2 (line 4): ouraka\n"},

    {"autoareacreate ON", [](auto&, auto& l) { return show(l.autoareacreate); }, "1", ""},
    {"autoareacreate off", [](auto&, auto& l) { return show(l.autoareacreate); }, "0",
     "Error 2 (line 4): autoareacreate off\n"},
    {"autofilecreate on", [](auto&, auto& l) { return show(l.autofilecreate); }, "1", ""},
    {"autofilecreate", [](auto&, auto& l) { return show(l.autofilecreate); }, "0",
     "Error 2 (line 4): autofilecreate\n"},
    {"forwardrequests on now", [](auto&, auto& l) { return show(l.forwardrequests); }, "0",
     "Error 2 (line 4): forwardrequests on now\n"},
    {"frequestfromuplink off on", [](auto&, auto& l) { return show(l.frequestfromuplink); }, "0", ""},
    {"frequestfromuplink OFF\nfrequestfromuplink On", [](auto&, auto& l) { return show(l.frequestfromuplink); },
     "1", ""},
    {"frequestfromuplink", [](auto&, auto& l) { return show(l.frequestfromuplink); }, "1",
     "Error 1 (line 4): frequestfromuplink\n"},
    {"frequestfromuplink maybe off", [](auto&, auto& l) { return show(l.frequestfromuplink); }, "1",
     "Error 2 (line 4): frequestfromuplink maybe off\n"},
    {"areafix on", [](auto&, auto& l) { return show(l.areafix); }, "1", "Error 2 (line 4): areafix on\n"},
    {"areafix Off", [](auto&, auto& l) { return show(l.areafix); }, "0", ""},
    {"filefix off", [](auto&, auto& l) { return show(l.filefix); }, "0", ""},
    {"filefix", [](auto&, auto& l) { return show(l.filefix); }, "1", "Error 2 (line 4): filefix\n"},
    {"pause off", [](auto&, auto& l) { return show(l.pause); }, "1", ""},

    {"forwardpkts Secure", [](auto&, auto& l) { return show(l.forwardpkts); }, "1", ""},
    {"forwardpkts on", [](auto&, auto& l) { return show(l.forwardpkts); }, "2", ""},
    {"forwardpkts yes", [](auto&, auto& l) { return show(l.forwardpkts); }, "0",
     "Error 2 (line 4): forwardpkts yes\n"},
    {"allowemptypktpwd secure\nallowemptypktpwd ON", [](auto&, auto& l) { return show(l.allowemptypktpwd); }, "2",
     ""},
    {"allowemptypktpwd", [](auto&, auto& l) { return show(l.allowemptypktpwd); }, "0",
     "Line 4: There are parameters missing after allowemptypktpwd!\nError 1 (line 4): allowemptypktpwd\n"},

    {"export yes", [](auto&, auto& l) { return show(l.exportSetting); }, "off", ""},
    {"import ON", [](auto&, auto& l) { return show(l.importSetting); }, "on", ""},
    {"manual on\nmandatory off", [](auto&, auto& l) { return show(l.mandatorySetting); }, "off", ""},
    {"mandatory off\nmanual on", [](auto&, auto& l) { return show(l.mandatorySetting); }, "on", ""},
    {"Export", [](auto&, auto& l) { return show(l.exportSetting); }, "absent",
     "Line 4: Parameter missing after Export!\nError 1 (line 4): Export\n"},

    {"autopause 30", [](auto&, auto& l) { return show(l.autopause); }, "30", ""},
    {"autopause 30\nautopause 12a", [](auto&, auto& l) { return show(l.autopause); }, "30",
     "Line 5: Parameter missing after autopause!\nError 1 (line 5): autopause 12a\n"},
    {"autopause -5", [](auto&, auto& l) { return show(l.autopause); }, "0",
     "Line 4: Parameter missing after autopause!\nError 1 (line 4): autopause -5\n"},
    {"autopause", [](auto&, auto& l) { return show(l.autopause); }, "0",
     "Line 4: Parameter missing after autopause!\nError 1 (line 4): autopause\n"},
    {"autopause 4294967297", [](auto&, auto& l) { return show(l.autopause); }, "1", ""},

    {"optgrp AB c", [](auto&, auto& l) { return show(l.optgrp); }, R"("AB c")", ""},
    {"optgrp", [](auto&, auto& l) { return show(l.optgrp); }, "none",
     "Line 4: Parameter missing after optgrp!\nError 1 (line 4): optgrp\n"},
    {"level 5\narcmailsize 300", [](auto&, auto& l) { return show(l.level) + " " + show(l.arcmailsize); }, "5 300",
     ""},
    {"handle Joe  Doe", [](auto&, auto& l) { return std::string(l.name.view()) + "/" + std::string(l.handle.view()); }, "Uplink/Joe  Doe", ""},
    {"handle", [](auto&, auto& l) { return std::string(l.handle.view()); }, "Uplink",
     "Line 4: Parameter missing after handle!\nError 1 (line 4): handle\n"},

    {"echomailflavour Crash", [](auto&, auto& l) { return show(static_cast<int>(l.echomailflavour)); }, "2", ""},
    {"echomailflavour hold\necHomailflavour NORMAL",
     [](auto&, auto& l) { return show(static_cast<int>(l.echomailflavour)); }, "0", ""},
    {"echomailflavour direct", [](auto&, auto& l) { return show(static_cast<int>(l.echomailflavour)); }, "3", ""},
    {"echomailflavour immediate", [](auto&, auto& l) { return show(static_cast<int>(l.echomailflavour)); }, "4",
     ""},
    {"echomailflavour hold\nechomailflavour fast",
     [](auto&, auto& l) { return show(static_cast<int>(l.echomailflavour)); }, "1",
     "Line 5: Unknown echomail flavour fast!\nError 2 (line 5): echomailflavour fast\n"},
    {"echomailflavour", [](auto&, auto& l) { return show(static_cast<int>(l.echomailflavour)); }, "0",
     "Line 4: Parameter missing after echomailflavour!\nError 1 (line 4): echomailflavour\n"},

    {"accessgrp A\naccessgrp B", [](auto&, auto& l) { return show(l.accessgrp); }, R"("A")",
     "Error 1 (line 5): accessgrp B\n", "Line 5: Duplicate parameter after accessgrp!\n"},
    {"linkgrp", [](auto&, auto& l) { return show(l.linkgrp); }, "none", "Error 1 (line 4): linkgrp\n",
     "Line 4: Parameter missing after linkgrp!\n"},
    {"linkgrp x y\naccessgrp x\nlink Second\nlinkgrp z",
     [](const Config& c, auto& l) { return show(c.link[0].linkgrp) + show(c.link[0].accessgrp) + show(l.linkgrp); },
     R"("x y""x""z")", ""},
    {"remoterobotname Area Fix", [](auto&, auto& l) { return show(l.remoterobotname); }, R"("Area Fix")", ""},
};

// Runs each row as a load of its own, so no row sees settings left by another. The statements are
// streamed into each check to name the row that failed.
TEST(LinkStatements, StoredValueCodeAndMessages) {
    for (const auto& c : kStatementCases) {
        auto loaded = loadText(std::string(kPreamble) + c.statements + "\n");
        const Config& config = loaded.config();
        // This must stop the test, since back() on an empty list in the next check is undefined.
        ASSERT_FALSE(config.link.empty()) << c.statements;
        // The last link is Uplink unless the row declares another. The row with "link Second"
        // reads the first link through the config to show that both keep their own groups.
        EXPECT_EQ(c.field(config, config.link.back()), c.stored) << c.statements;
        EXPECT_EQ(loaded.out, c.out) << c.statements;
        // The messages for duplicate or missing groups go to err while their error line goes to
        // out, so the two streams are compared apart.
        EXPECT_EQ(loaded.err, c.err) << c.statements;
        // In these rows a failed statement leaves an error line in out, so the expected text also
        // tells whether the load must report an error. The text in err does not count for this.
        EXPECT_EQ(loaded.result.wasError, !c.out.empty()) << c.statements;
    }
}

// The first link comes before the two addresses and the second after them, which shows that the
// own address is chosen when the link statement is read. The two blanks before the name are
// dropped and the one inside it stays.
TEST(LinkStatement, Defaults) {
    auto loaded = loadText("link  My Uplink\naddress 2:345/6\naddress 2:345/7\nlink Second\n");
    EXPECT_EQ(loaded.out, "");
    const Config& config = loaded.config();
    // The count is stored beside the list, so both are checked; they must agree after each load.
    ASSERT_EQ(config.linkCount, 2u);
    ASSERT_EQ(config.link.size(), 2u);
    const Link& first = config.link[0];
    EXPECT_EQ(first.name, "My Uplink");
    // Without a handle statement the handle is the link's name.
    EXPECT_EQ(first.handle, "My Uplink");
    // areafix, filefix and frequestfromuplink start on, unlike autoareacreate. A config that does
    // not mention them depends on these values.
    EXPECT_EQ(first.areafix, 1);
    EXPECT_EQ(first.filefix, 1);
    EXPECT_EQ(first.frequestfromuplink, 1);
    EXPECT_EQ(first.autoareacreate, 0);
    // Absent, not empty: a general password that was never given must stay different from one
    // given without a value.
    EXPECT_EQ(show(first.password), "none");
    EXPECT_EQ(show(first.aka), "0:0/0");
    // Declared before any own address: none, also after later ones.
    EXPECT_EQ(first.ouraka, nullptr);
    // With two addresses to choose from, the link takes the first, 2:345/6, and not the latest
    // one.
    EXPECT_EQ(config.link[1].ouraka, &config.address[0]);
}

// The second statement shows that the failed link left nothing behind: pktpwd still finds no link
// to act on. Its value is masked in the error line although the password itself is not what
// failed.
TEST(LinkStatement, MissingNameAddsNoLink) {
    auto loaded = loadText("link\npktpwd x\n");
    EXPECT_EQ(loaded.out,
              "Line 1: There is a name missing after link!\nError 1 (line 1): link\n"
              "Line 2: You must define a link first before you use pktpwd!\nError 1 (line 2): pktpwd ***\n");
    EXPECT_EQ(loaded.config().linkCount, 0u);
}

// A failed password statement must not show the password in its error line.
TEST(LinkStatement, ErrorLinesHidePasswords) {
    // The mask replaces the whole value, inner blanks included, and leaves the word as it was
    // typed with one separator after it: a tab stays a tab, three blanks become one. With no value
    // there is nothing to mask, so "password" stays bare. In the rows with a link the values are
    // longer than eight characters, which is what makes them fail.
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        {"pktpwd secret", "Line 1: You must define a link first before you use pktpwd!\n"
                          "Error 1 (line 1): pktpwd ***\n"},
        {"password", "Line 1: You must define a link first before you use password!\n"
                     "Error 1 (line 1): password\n"},
        {"link L\nTicPwd\t123456789", "Error 1 (line 2): TicPwd\t***\n"},
        {"link L\npassword   toolongsecret", "Error 1 (line 2): password ***\n"},
        {"link L\nareafixpwd 9 chars!!", "Error 1 (line 2): areafixpwd ***\n"},
        {"link L\nfilefixpwd 123456789\nbbspwd 123456789", "Error 1 (line 2): filefixpwd ***\n"
                                                          "Error 1 (line 3): bbspwd ***\n"},
    };
    // The texts have no line feed at their end, so the last statement of each is also read without
    // one.
    for (const auto& c : cases) EXPECT_EQ(loadText(c.text).out, c.out) << c.text;
}

// The current link carries over in both directions. The included file starts with Second as the
// last link, and when reading returns to the outer text the last link is Third, declared inside
// the include.
TEST(LinkStatement, ActsOnTheLastLinkAlsoFromAnIncludedFile) {
    testing_support::TempDir dir;
    // The first two statements change Second, declared by the including text; the handle goes to
    // the new link Third.
    const std::string included = dir.write("links.cfg", "pktpwd inner\naka 2:5/6\nlink Third\nhandle Cee\n");
    auto loaded = loadText("link First\nlink Second\ninclude " + included + "\nticpwd outer\n");
    EXPECT_EQ(loaded.out, "");
    const Config& config = loaded.config();
    ASSERT_EQ(config.linkCount, 3u);
    // First is no longer the last link when the include is read, so it keeps its defaults.
    EXPECT_EQ(show(config.link[0].pktpwd), "none");
    EXPECT_EQ(show(config.link[0].aka), "0:0/0");
    EXPECT_EQ(show(config.link[1].pktpwd), R"("inner")");
    EXPECT_EQ(show(config.link[1].aka), "2:5/6");
    EXPECT_EQ(config.link[2].handle, "Cee");
    // ticpwd follows the include and lands on Third. Second must stay without one, as the last
    // check shows.
    EXPECT_EQ(show(config.link[2].ticpwd), R"("outer")");
    EXPECT_EQ(show(config.link[1].ticpwd), "none");
}

// A's first address is replaced by its second, so 2:345/6 leads to B, then also to C, and the
// earlier link B wins. Point 0 equals no point, so 6.0 matches 6, while 9.1 is a different address
// from 9 and belongs to D.
TEST(FindLink, FirstLinkWhoseAkaEqualsIgnoringDomains) {
    auto loaded = loadText(
        "link A\naka 2:345/6@fido\naka 2:345/9\nlink B\naka 2:345/6.0@other\nlink C\naka 2:345/6\n"
        "link D\naka 2:345/9.1\n");
    Config& config = loaded.config();
    // The row with @fido finds B, whose domain is @other: domains are ignored on both sides. An
    // unknown address and an empty text both give null.
    const struct {
        const char* text;
        const Link* found;
    } cases[] = {
        {"2:345/9", &config.link[0]},   // A's address after its second "aka"
        {"2:345/6.0", &config.link[1]},
        {"2:345/6@fido", &config.link[1]},
        {"2:345/9.1", &config.link[3]},
        {"2:345/8", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(findLink(config, c.text), c.found) << c.text;
    // A config without links gives null. The temporary lives until the end of the statement, and
    // no pointer into it is kept.
    EXPECT_EQ(findLink(Config{}, "2:345/6"), nullptr);
}

// Every lookup works on a record the caller may only read, and hands out
// what it finds for reading only, whatever the record the caller holds.
template <class Record>
using LookupResults = std::tuple<decltype(findLink(std::declval<Record&>(), "")),
                                 decltype(findLinkByAddress(std::declval<Record&>(), Address{})),
                                 decltype(findOwnAddress(std::declval<Record&>(), "")),
                                 decltype(findEchoArea(std::declval<Record&>(), "")),
                                 decltype(findFileArea(std::declval<Record&>(), ""))>;
// Checked at compile time, as declval builds no record. findEchoArea returns a reference where the
// others return pointers, so its callers have no null to test for.
static_assert(std::is_same_v<LookupResults<const Config>,
                             std::tuple<const Link*, const Link*, const Address*, const Area&, const FileArea*>>);
// Holds for a caller with a writable Config too: an added overload that hands out writable results
// would stop the build here.
static_assert(std::is_same_v<LookupResults<Config>, LookupResults<const Config>>);

// The same lookups at run time, compared by address, so each must return the element in the config
// and not an equal copy.
TEST(Lookups, OnARecordForReading) {
    auto loaded = loadText("address 2:345/1\nlink A\naka 2:345/6\nechoarea FOO foo\nfilearea F f\n");
    const Config& config = loaded.config();
    Arena arena;
    Address six;
    // findLinkByAddress takes a parsed address where findLink takes its text; both must lead to
    // the same link.
    parseAddress("2:345/6", six, arena);
    EXPECT_EQ(findLink(config, "2:345/6"), &config.link[0]);
    EXPECT_EQ(findLinkByAddress(config, six), &config.link[0]);
    EXPECT_EQ(findOwnAddress(config, "2:345/1"), &config.address[0]);
    EXPECT_EQ(&findEchoArea(config, "foo"), &config.echoarea[0]);
    EXPECT_EQ(findFileArea(config, "f"), &config.filearea[0]);
}

// Twenty addresses 2:1/n for the index's first table: most of them start
// their probe in its last slots and the rest in its first ones, so that runs
// of probes cross the table's end, where removal must shift entries back
// around it. Chosen by the slot the index gives them under this process's
// key.
std::vector<unsigned long> nodesAcrossTheTableEnd() {
    const LinkIndex index;
    const size_t slots = LinkIndex::kFirstSlotCount;
    struct Group {
        size_t wanted;
        std::vector<unsigned long> nodes;
    } atEnd{14, {}}, atStart{4, {}}, elsewhere{2, {}};
    for (uint32_t node = 1; atEnd.nodes.size() + atStart.nodes.size() + elsewhere.nodes.size() < 20; ++node) {
        const size_t home = index.homeSlotIn(slots, AddressNumbers{2, 1, node, 0});
        Group& group = home >= slots - 4 ? atEnd : home < 2 ? atStart : elsewhere;
        if (group.nodes.size() < group.wanted) group.nodes.push_back(node);
    }
    std::vector<unsigned long> nodes = atEnd.nodes;
    nodes.insert(nodes.end(), atStart.nodes.begin(), atStart.nodes.end());
    nodes.insert(nodes.end(), elsewhere.nodes.begin(), elsewhere.nodes.end());
    return nodes;
}

// The statements of a load find links through an index by address; it must
// give what walking the links would, whatever order links appear and change
// their addresses in. Many short loads: an address leaves the index only
// while no earlier link has it, which in one long load soon stops happening.
TEST(FindLink, LinkWordsWhileLoadingAgreeWithWalkingTheLinks) {
    std::minstd_rand random(7);
    const std::vector<unsigned long> nodes = nodesAcrossTheTableEnd();
    auto addressText = [&](unsigned long n) { return "2:1/" + std::to_string(nodes[n]); };
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> akas;   // each link's address as the statements leave it
        std::vector<int> expected;       // the link each area's word must find
        std::string text = "address 2:1/100\n";
        for (int step = 0; step < 60; ++step) {
            const auto choice = random() % 10;
            if (choice < 2 || akas.empty()) {
                text += "link L" + std::to_string(akas.size()) + "\n";
                akas.push_back("0:0/0");   // a new link's address is all zero
            } else if (choice < 6) {
                akas.back() = addressText(random() % nodes.size());
                text += "aka " + akas.back() + "\n";
            } else {
                const std::string word =
                    random() % 8 == 0 ? std::string("0:0/0") : addressText(random() % nodes.size());
                int first = -1;
                for (size_t i = 0; i < akas.size() && first < 0; ++i)
                    if (akas[i] == word) first = static_cast<int>(i);
                if (first < 0) continue;   // a word naming no link would fail the load
                expected.push_back(first);
                text += "echoarea A" + std::to_string(expected.size()) + " /m " + word + "\n";
            }
        }
        auto loaded = loadText(text);
        ASSERT_EQ(loaded.out, "") << text;
        Config& config = loaded.config();
        ASSERT_EQ(config.echoarea.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(config.echoarea[i].downlinks.size(), 1u);
            ASSERT_EQ(config.echoarea[i].downlinks[0].link, &config.link[static_cast<size_t>(expected[i])]) << text;
        }
    }
}

// The links have no aka and so share the address 0:0/0. B must still give 0, which shows that the
// link itself is compared and not its address.
TEST(IsLinkOfArea, TrueOnlyForADownlink) {
    auto loaded = loadText("link A\nlink B\nlink C\n");
    Config& config = loaded.config();
    Area area;
    // The area is built by hand and is not part of the config. C comes before A, so a match at the
    // second entry is covered as well as one at the first.
    testing_support::fill(config, area.downlinks, area.downlinkCount,
                          {AreaLink{&config.link[2]}, AreaLink{&config.link[0]}});
    EXPECT_EQ(isLinkOfArea(config.link[0], area), 1);
    EXPECT_EQ(isLinkOfArea(config.link[1], area), 0);
    EXPECT_EQ(isLinkOfArea(config.link[2], area), 1);
    // An area without downlinks gives 0.
    EXPECT_EQ(isLinkOfArea(config.link[0], Area{}), 0);
}

// A link's own address, an area's links and its own address keep naming the
// same elements while every list grows far past any first allocation.
TEST(LinkReferences, StayValidWhileListsGrow) {
    const int count = 3000;
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i), half = std::to_string(i / 2);
        text += "address 2:1/" + n + "\nlink L" + n + "\naka 3:" + n + "/1\nouraka 2:1/" + half + "\n";
        text += "echoarea E" + n + " c:\\mail\\e" + n + " 3:" + half + "/1 3:" + n + "/1\n";
    }
    auto loaded = loadText(text);
    EXPECT_EQ(loaded.out, "");
    const Config& config = loaded.config();
    ASSERT_EQ(config.addressCount, static_cast<uint32_t>(count));
    ASSERT_EQ(config.linkCount, static_cast<uint32_t>(count));
    ASSERT_EQ(config.echoareaCount, static_cast<uint32_t>(count));
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        const Link& link = config.link[i];
        const Area& area = config.echoarea[i];
        ASSERT_EQ(link.ouraka, &config.address[i / 2]) << i;
        ASSERT_EQ(formatAddress(*link.ouraka), "2:1/" + std::to_string(i / 2)) << i;
        ASSERT_EQ(findLink(config, "3:" + std::to_string(i) + "/1"), &link) << i;
        ASSERT_EQ(area.useAka, &config.address[0]) << i;
        ASSERT_EQ(area.downlinks.size(), 2u) << i;
        ASSERT_EQ(area.downlinks[0].link, &config.link[i / 2]) << i;
        ASSERT_EQ(area.downlinks[1].link, &link) << i;
        ASSERT_EQ(isLinkOfArea(link, area), 1) << i;
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/load.h"

using testing_support::loadText;

namespace {

// The flavour's number is the index, so the names must stand in the order of the enum, and a new
// flavour needs its entry here.
const char* flavourName(ostrel::Flavour f) {
    static const char* const names[] = {"normal", "hold", "crash", "direct", "immediate"};
    return names[static_cast<int>(f)];
}

// Indexed like the flavours; the first entry, "-", stands for a rule without a routing word.
const char* viaName(ostrel::RouteVia v) {
    static const char* const names[] = {"-", "host", "hub", "boss", "noroute"};
    return names[static_cast<int>(v)];
}

// One rule as "flavour enc target via pattern", so a table row reads like
// the statement it comes from.
std::vector<std::string> describe(const ostrel::List<ostrel::Route>& rules) {
    // The order of the list is kept, so the comparison also checks that rules come in the order of
    // their patterns. A rule without a target shows "-", which keeps the null pointer from being
    // followed.
    std::vector<std::string> lines;
    for (const auto& r : rules)
        lines.push_back(std::string(flavourName(r.flavour)) + (r.enc ? " enc " : " noenc ") +
                        (r.target ? std::string(r.target->name.view()) : "-") + " " + viaName(r.routeVia) + " " +
                        std::string(r.pattern.view()));
    return lines;
}

// The targets in the table are found through this address, and the messages there count on exactly
// two lines coming first.
const char* const links = "link Uplink\naka 2:345/6\n";   // the statement is line 3

// The rules and the messages are checked apart from each other, as a statement can give both: one
// bad target is reported and a later good one still leads to a rule.
struct RouteCase {
    const char* statement;
    std::vector<std::string> rules;
    const char* out;
};

// Without a routing word the first address names the link and each later one makes a rule. In the
// enc case the rule for 2:345/7 is set to enc; the one for 2:345/8 starts as its copy and is then
// set to noenc, which 2:345/9 inherits. Addresses without a point gain ".0", wildcard patterns
// stay as written. Words that are not known are skipped, and a statement that ends before any
// pattern gives neither rule nor message.
TEST(Route, StatementsGiveRulesOrMessages) {
    const RouteCase cases[] = {
        {"route crash 2:345/6 2:345/*", {"crash noenc Uplink - 2:345/*"}, ""},
        // A routing word first: the address is a pattern, no link is looked up.
        {"route hub 2:345/6", {"normal noenc - hub 2:345/6.0"}, ""},
        {"route host boss 2:*", {"normal noenc - boss 2:*"}, ""},
        {"route no-route 2:345/7", {"normal noenc - noroute 2:345/7.0"}, ""},
        {"route direct 2:345/6 2:345/7 2:345/8.* 2:345/9.1 3:*",
         {"direct noenc Uplink - 2:345/7.0", "direct noenc Uplink - 2:345/8.*",
          "direct noenc Uplink - 2:345/9.1", "direct noenc Uplink - 3:*"},
         ""},
        // A word after a pattern changes that pattern's rule, and the next
        // rule is copied from it.
        {"route crash 2:345/6 2:345/7 hold 2:345/8", {"hold noenc Uplink - 2:345/7.0", "hold noenc Uplink - 2:345/8.0"}, ""},
        {"route 2:345/6 2:345/7 enc 2:345/8 noenc 2:345/9",
         {"normal enc Uplink - 2:345/7.0", "normal noenc Uplink - 2:345/8.0", "normal noenc Uplink - 2:345/9.0"},
         ""},
        {"route enc noenc CRASH 2:345/6 2:345/7", {"crash noenc Uplink - 2:345/7.0"}, ""},
        {"ROUTE Immediate 2:345/6 ?:*", {"immediate noenc Uplink - ?:*"}, ""},
        {"route\tcrash\tfoo 2:345/6 2:345/7", {"crash noenc Uplink - 2:345/7.0"}, ""},
        {"route crash 2:345/6", {}, ""},
        {"route crash", {}, ""},
        // A target that names no link leaves the rule wanting one.
        {"route crash 2:999/9 2:345/7", {},
         "Line 3: Link not found in Route statement!\n"
         "Line 3: Link not found in Route statement!\n"
         "Error 2 (line 3): route crash 2:999/9 2:345/7\n"},
        {"route crash 2:999/9 2:345/6 2:345/*", {"crash noenc Uplink - 2:345/*"},
         "Line 3: Link not found in Route statement!\n"
         "Error 2 (line 3): route crash 2:999/9 2:345/6 2:345/*\n"},
        {"route", {}, "Line 3: Parameter missing after route!\nError 1 (line 3): route\n"},
        {"Route  ", {}, "Line 3: Parameter missing after Route!\nError 1 (line 3): Route\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // The record is new for every case, so no rule is left over from the one before.
        auto loaded = loadText(std::string(links) + c.statement + "\n");
        EXPECT_EQ(loaded.out, c.out);
        // In this table a message always means an error, so the flag is derived from the expected
        // output instead of having a column.
        EXPECT_EQ(loaded.result.wasError, *c.out != '\0');
        EXPECT_EQ(describe(loaded.config().route), c.rules);
        EXPECT_EQ(loaded.config().routeCount, loaded.config().route.size());
    }
}

// The three keywords share one syntax but must not share a list. Links are added between the
// statements because a rule points at its link: the pointers hold only if growing the link list
// moves no element.
TEST(Route, EachKeywordFillsItsOwnListAndTargetsSurviveLaterLinks) {
    auto loaded = loadText(
        "link Uplink\naka 2:345/6\n"
        "routefile crash 2:345/6 2:345/*\n"
        "routemail hold 2:345/6 1:* 2:*\n"
        "link Other\naka 2:345/7\n"
        "link Third\naka 2:345/8\n"
        "route direct 2:345/8 3:*\n");
    // Later checks index into the lists, so a load with any message stops the test here.
    ASSERT_EQ(loaded.out, "");
    const auto& config = loaded.config();
    EXPECT_EQ(describe(config.routefile), std::vector<std::string>{"crash noenc Uplink - 2:345/*"});
    EXPECT_EQ(describe(config.routemail),
              (std::vector<std::string>{"hold noenc Uplink - 1:*", "hold noenc Uplink - 2:*"}));
    EXPECT_EQ(describe(config.route), std::vector<std::string>{"direct noenc Third - 3:*"});
    EXPECT_EQ(config.routefileCount, 1u);
    EXPECT_EQ(config.routemailCount, 2u);
    EXPECT_EQ(config.routeCount, 1u);
    // Comparing addresses, not names, shows that the rule refers to the element now in the list.
    // This target was set when only one link existed, two more came after it.
    EXPECT_EQ(config.routefile[0].target, &config.link[0]);
    EXPECT_EQ(config.route[0].target, &config.link[2]);
}

}  // namespace

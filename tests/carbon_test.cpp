// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "support/load.h"

using testing_support::loadText;

namespace {

// The statements carbonto, carbonfrom, carbonkludge, carbonsubj and carbontext each open a new
// rule, while carbonarea and carbonreason fill in the rule opened last. The text rule is given an
// area twice, first and then echo.two: the later name replaces the earlier, so no warning mentions
// first.
TEST(Carbon, RulesAreCompletedAndBoundAfterLoading) {
    auto loaded = loadText(
        "badarea BAD c:\\bad\n"
        "echoarea AREA.ONE c:\\echo\n"
        "localarea AREA.ONE c:\\local\n"
        "localarea LOC.ONLY c:\\loc\n"
        "carbonto John Q Public\n"
        "carbonreason  for the boss\n"
        "carbonarea area.one\n"
        "carbonfrom Sysop\n"
        "carbonarea loc.only\n"
        "carbonkludge MSGID\n"
        "carbonarea nowhere\n"
        "carbonsubj Re: meeting\n"
        "carbontext secret\n"
        "carbonarea first\n"
        "carbonarea echo.two\n"
        // Resolved after the whole file: an area declared later is found.
        "echoarea ECHO.TWO c:\\two\n"
        "carbonandquit yes\n"
        "carbonkeepsb\n");
    EXPECT_FALSE(loaded.result.wasError);
    // Warnings come in rule order and leave wasError unset. The kludge rule names an area nobody
    // declares; the subject rule names none, so its warning shows an empty name.
    EXPECT_EQ(loaded.out,
              "Could not find area \"nowhere\" for carbon copy. Use BadArea\n"
              "Could not find area \"\" for carbon copy. Use BadArea\n");
    auto& config = loaded.config();
    // An assertion that stops the test, since the loop below indexes the rules by position.
    ASSERT_EQ(config.carbon.size(), 5u);
    EXPECT_EQ(config.carbonCount, 5u);

    struct Expected {
        ostrel::CarbonKind kind;
        const char* value;
        const char* carbonarea;   // nullptr: absent
        // Compared by address: a rule must point into the loaded configuration itself, not at an
        // equal copy of the area.
        const ostrel::Area* area;
        int isEchoArea;
    };
    // AREA.ONE is both an echo and a local area, and the echo area wins; names match without
    // regard to case. LOC.ONLY is the second local area, hence localarea[1].
    const Expected expected[] = {
        {ostrel::CarbonKind::To, "John Q Public", "area.one", &config.echoarea[0], 1},
        {ostrel::CarbonKind::From, "Sysop", "loc.only", &config.localarea[1], 0},
        {ostrel::CarbonKind::Kludge, "MSGID", "nowhere", &config.badarea, 0},
        {ostrel::CarbonKind::Subj, "Re: meeting", nullptr, &config.badarea, 0},
        {ostrel::CarbonKind::Text, "secret", "echo.two", &config.echoarea[1], 1},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const auto& rule = config.carbon[i];
        EXPECT_EQ(rule.kind, expected[i].kind);
        EXPECT_EQ(rule.value, expected[i].value);
        EXPECT_EQ(static_cast<bool>(rule.carbonarea), expected[i].carbonarea != nullptr);
        if (expected[i].carbonarea) {
            EXPECT_EQ(rule.carbonarea.view(), expected[i].carbonarea);
        }
        EXPECT_EQ(rule.area, expected[i].area);
        EXPECT_EQ(rule.isEchoArea, expected[i].isEchoArea);
    }
    EXPECT_EQ(config.carbon[0].carbonreason, "for the boss");
    EXPECT_FALSE(config.carbon[1].carbonreason);
    // A switch reads as 1 both with the value yes and with no value at all.
    EXPECT_EQ(config.carbonandquit, 1);
    EXPECT_EQ(config.carbonkeepsb, 1);
}

struct FailCase {
    const char* text;
    const char* out;
};

TEST(Carbon, FailedStatementsReportAndSkipTheBinding) {
    const FailCase cases[] = {
        // The rule above has no area, but no warning follows a failed load.
        {"carbonto Sysop\ncarbonsubj\n",
         "Line 2: There are parameters missing after carbonsubj!\nError 1 (line 2): carbonsubj\n"},
        {"carbonto Sysop\nCarbonArea\n",
         "Line 2: There are parameters missing after CarbonArea!\nError 1 (line 2): CarbonArea\n"},
        {"carbonto Sysop\ncarbonreason\n",
         "Line 2: There are parameters missing after carbonreason!\nError 1 (line 2): carbonreason\n"},
        {"carbonarea FOO\ncarbonto Sysop\n",
         "Line 1: There is no carbon rule before carbonarea!\nError 1 (line 1): carbonarea FOO\n"},
        {"carbonreason why\n",
         "Line 1: There is no carbon rule before carbonreason!\nError 1 (line 1): carbonreason why\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto loaded = loadText(c.text);
        EXPECT_TRUE(loaded.result.wasError);
        EXPECT_EQ(loaded.out, c.out);
        for (const auto& rule : loaded.config().carbon) {
            // After a successful load even a rule without an area points at badarea, so a null
            // pointer here shows that the binding step did not run.
            EXPECT_EQ(rule.area, nullptr);
            EXPECT_FALSE(static_cast<bool>(rule.carbonarea));
            EXPECT_FALSE(static_cast<bool>(rule.carbonreason));
        }
    }
}

}  // namespace

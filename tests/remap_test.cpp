// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "support/load.h"

using testing_support::loadText;

namespace {

// All four parts are written even when the point is 0, so 2:345/6 in a statement is expected as
// "2:345/6.0".
std::string parts(const ostrel::Address& a) {
    return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
           std::to_string(a.point);
}

// A statement that is refused has null for the name and both addresses, and the test goes by the
// name alone. One that is accepted has an empty out.
struct RemapCase {
    const char* statement;
    const char* name;   // "(any)" for an absent name; nullptr: no rule
    const char* oldAddress;
    const char* newAddress;
    const char* out;
};

// Commas and tabs separate the fields, and a run of them counts as one. Blanks do not end a name,
// so "John Q Public" stays whole, but one ends the last address and the rest is ignored. A * as
// old address is stored as 0:0/0.0.
TEST(Remap, Statements) {
    const RemapCase cases[] = {
        {"remap Sysop,*,2:345/6", "Sysop", "0:0/0.0", "2:345/6.0", ""},
        {"remap *,2:345/7,2:345/6", "(any)", "2:345/7.0", "2:345/6.0", ""},
        {"remap John Q Public,2:345/7.1,2:345/6", "John Q Public", "2:345/7.1", "2:345/6.0", ""},
        {"remap Sysop\t2:345/7\t2:345/6", "Sysop", "2:345/7.0", "2:345/6.0", ""},
        {"remap ,Sysop,,2:345/7,\t 2:345/6.3 2:345/9", "Sysop", "2:345/7.0", "2:345/6.3", ""},
        {"remap Sysop,*,\t 2:345/6 2:345/9", "Sysop", "0:0/0.0", "2:345/6.0", ""},
        // A written zone of 0 is "any address"; with a name the rule stands.
        {"remap Sysop,0:345/7,2:345/6", "Sysop", "0:345/7.0", "2:345/6.0", ""},
        {"remap *,*,2:345/6", nullptr, nullptr, nullptr,
         "Line 1: At least one of the Parameters must not be *\nError 1 (line 1): remap *,*,2:345/6\n"},
        {"remap *,0:345/7,2:345/6", nullptr, nullptr, nullptr,
         "Line 1: At least one of the Parameters must not be *\nError 1 (line 1): remap *,0:345/7,2:345/6\n"},
        {"remap Sysop", nullptr, nullptr, nullptr,
         "Line 1: Address or * missing after remap!\nError 1 (line 1): remap Sysop\n"},
        {"remap Sysop,*", nullptr, nullptr, nullptr,
         "Line 1: Address missing after remap!\nError 1 (line 1): remap Sysop,*\n"},
        {"remap ,,\t,", nullptr, nullptr, nullptr,
         "Line 1: Missing Name or * after remap!\nError 1 (line 1): remap ,,\t,\n"},
        {"REMAP", nullptr, nullptr, nullptr,
         "Line 1: There are all parameters missing after REMAP!\nError 1 (line 1): REMAP\n"},
    };
    // Each statement is loaded into a new record, so its rule can only be the first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        auto loaded = loadText(std::string(c.statement) + "\n");
        EXPECT_EQ(loaded.out, c.out);
        const auto& config = loaded.config();
        EXPECT_EQ(config.remapCount, config.remap.size());
        // This has to stop the test on a mismatch, since the element read below would not exist in
        // an empty list.
        ASSERT_EQ(config.remap.size(), c.name ? 1u : 0u);
        if (!c.name) continue;
        const auto& rule = config.remap[0];
        // An absent name is turned into "(any)" before comparing, so it cannot pass for an empty
        // one.
        EXPECT_EQ(rule.name ? rule.name.view() : "(any)", c.name);
        EXPECT_EQ(parts(rule.oldAddress), c.oldAddress);
        EXPECT_EQ(parts(rule.newAddress), c.newAddress);
    }
}

}  // namespace

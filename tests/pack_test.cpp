// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "support/load.h"

using testing_support::loadText;

namespace {

// Gives two upper-case digits per byte with single spaces between, such as "50 4B"; an empty list
// gives an empty string.
std::string hex(const ostrel::List<uint8_t>& bytes) {
    std::string text;
    // Room for the longest piece: a space, two digits and the terminating zero.
    char buffer[4];
    for (uint8_t b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%s%02X", text.empty() ? "" : " ", b);
        text += buffer;
    }
    return text;
}

struct PackCase {
    const char* statement;
    const char* packer;   // nullptr: no rule added
    // Read only when `packer` is set, so a refused statement can leave it null.
    const char* call;
    const char* out;
};

TEST(Pack, Statements) {
    const PackCase cases[] = {
        {"pack zip pkzip -a $a $f", "zip", "pkzip -a $a $f", ""},
        {"pack\tZip\t pkzip  -a\t$a $f", "Zip", "pkzip  -a\t$a $f", ""},
        // The checks are case-sensitive, and a rule that fails them is kept.
        {"pack zip pkzip -a $A $f", "zip", "pkzip -a $A $f",
         "Line 1: $a missing in pack statement pack!\nError 2 (line 1): pack zip pkzip -a $A $f\n"},
        {"pack zip pkzip -a $a", "zip", "pkzip -a $a",
         "Line 1: $f missing in pack statement pack!\nError 2 (line 1): pack zip pkzip -a $a\n"},
        {"pack zip", nullptr, nullptr, "Line 1: Parameter missing after pack!\nError 1 (line 1): pack zip\n"},
        {"PACK", nullptr, nullptr, "Line 1: Parameter missing after PACK!\nError 1 (line 1): PACK\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        auto loaded = loadText(std::string(c.statement) + "\n");
        EXPECT_EQ(loaded.out, c.out);
        const auto& config = loaded.config();
        // The separate count must agree with the list, also when no rule was added.
        EXPECT_EQ(config.packCount, config.pack.size());
        if (!c.packer) {
            EXPECT_TRUE(config.pack.empty());
            continue;
        }
        ASSERT_EQ(config.pack.size(), 1u);
        // The name is compared as written: "Zip" stays "Zip", though lookups by name ignore case.
        EXPECT_EQ(config.pack[0].packer, c.packer);
        EXPECT_EQ(config.pack[0].call, c.call);
    }
}

struct UnpackCase {
    const char* statement;
    bool added;   // whether a rule entered the list
    int32_t offset;
    // Both byte strings are in the form hex() gives. A digit sets its half of the mask byte to F,
    // a "?" sets both halves to 0: "1F?B" becomes code 1F 0B with mask FF 0F.
    const char* matchCode;
    const char* mask;
    const char* out;   // the handler's message; the error line follows it
    int code;
};

TEST(Unpack, Statements) {
    // Offsets follow the C prefixes: 0x10 is 16, 010 is 8, and 08 is refused because 8 is no octal
    // digit. Checks run from left to right, so "5 50G0" keeps the offset 5 but stores no code
    // bytes, while "12k" leaves the offset at 0.
    const UnpackCase cases[] = {
        {"unpack \"pkunzip -o $a\" 0 504B0304", true, 0, "50 4B 03 04", "FF FF FF FF", "", 0},
        {"unpack unarj$a 0x10 ?0ea", true, 16, "00 EA", "0F FF", "", 0},
        {"unpack \"unzip $a\" 0xA 504B", true, 10, "50 4B", "FF FF", "", 0},
        {"unpack x$a -2 1F?B", true, -2, "1F 0B", "FF 0F", "", 0},
        {"unpack x$a 010 ??", true, 8, "00", "00", "", 0},
        {"unpack x$a +0X1f 00 ignored words", true, 31, "00", "FF", "", 0},
        {"unpack\t\"a b $a\"\t0\tab", true, 0, "AB", "FF", "", 0},
        // Beyond the 32-bit range the offset is clamped.
        {"unpack x$a 99999999999999999999 00", true, INT32_MAX, "00", "FF", "", 0},
        {"unpack x$a -2147483648 00", true, INT32_MIN, "00", "FF", "", 0},
        {"unpack x$a -0x80000001 00", true, INT32_MIN, "00", "FF", "", 0},
        {"unpack x$a 12k 00", true, 0, "", "", "Line 1: Number is wrong for offset in unpack!\n", 1},
        {"unpack x$a 08 00", true, 0, "", "", "Line 1: Number is wrong for offset in unpack!\n", 1},
        {"unpack x$a 0x 00", true, 0, "", "", "Line 1: Number is wrong for offset in unpack!\n", 1},
        {"unpack x$a - 00", true, 0, "", "", "Line 1: Number is wrong for offset in unpack!\n", 1},
        {"unpack x$a 5 50G0", true, 5, "", "",
         "Line 1: matchCode can't contain G in in unpack statement unpack!\n", 1},
        {"UNPACK x$a 5 50g", true, 5, "", "",
         "Line 1: matchCode can't contain g in in unpack statement UNPACK!\n", 1},
        {"unpack x$a 5 504", true, 5, "", "",
         "Line 1: matchCode must be byte-aligned in unpack statement unpack!\n", 1},
        {"unpack \"pkunzip $a\"", true, 0, "", "",
         "Line 1: offset or match code missing in unpack statement unpack!\n", 1},
        // An unclosed quote runs to the end of the line.
        {"unpack \"pkunzip $a 0 50", true, 0, "", "",
         "Line 1: offset or match code missing in unpack statement unpack!\n", 1},
        {"unpack x$a 0", true, 0, "", "", "Line 1: offset or match code missing in unpack statement unpack!\n", 1},
        // "$a" is checked before the offset is looked at.
        {"unpack \"pkunzip -o\" 12k 50", true, 0, "", "", "Line 1: $a missing in unpack statement unpack!\n", 2},
        {"unpack", false, 0, "", "", "Line 1: Parameter missing after unpack!\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        auto loaded = loadText(std::string(c.statement) + "\n");
        std::string out = c.out;
        // Code 0 stands for success, which prints nothing. Otherwise the error line repeats the
        // statement exactly as written, tabs and case included.
        if (c.code) out += "Error " + std::to_string(c.code) + " (line 1): " + c.statement + "\n";
        EXPECT_EQ(loaded.out, out);
        const auto& config = loaded.config();
        EXPECT_EQ(config.unpackCount, config.unpack.size());
        // A faulty statement still leaves a rule in the list; just the one without any parameter
        // adds none. The size must be certain before element 0 is read below.
        ASSERT_EQ(config.unpack.size(), c.added ? 1u : 0u);
        if (!c.added) continue;
        const auto& rule = config.unpack[0];
        EXPECT_EQ(rule.offset, c.offset);
        EXPECT_EQ(hex(rule.matchCode), c.matchCode);
        EXPECT_EQ(hex(rule.mask), c.mask);
        // One size serves both lists, so code and mask must have the same length, including zero
        // after an error.
        EXPECT_EQ(rule.codeSize, rule.matchCode.size());
        EXPECT_EQ(rule.codeSize, rule.mask.size());
    }
}

TEST(Unpack, CallIsTheQuotedTextOrTheFirstWord) {
    auto loaded = loadText(
        "unpack \"pkunzip -o $a\" 0 50\n"
        "unpack unarj$a 0 50\n");
    // Stops before the two rules are indexed if either statement was reported.
    ASSERT_EQ(loaded.out, "");
    EXPECT_EQ(loaded.config().unpack[0].call, "pkunzip -o $a");
    EXPECT_EQ(loaded.config().unpack[1].call, "unarj$a");
}

TEST(Packer, FindsTheFirstPackerAboveIgnoringCase) {
    auto loaded = loadText(
        "pack zip first $a $f\n"
        "pack ZIP second $a $f\n"
        "link A\n"
        "packer ZIP\n"
        "packer rar\n"
        "packer arj\n"
        "link B\n"
        "packer arj\n"
        "pack arj later $a $f\n"
        "packer\n");
    EXPECT_EQ(loaded.out,
              "Line 5: Packer rar not found for packer statement!\n"
              "Error 2 (line 5): packer rar\n"
              "Line 6: Packer arj not found for packer statement!\n"
              "Error 2 (line 6): packer arj\n"
              "Line 8: Packer arj not found for packer statement!\n"
              "Error 2 (line 8): packer arj\n"
              "Line 10: Parameter missing after packer!\n"
              "Error 1 (line 10): packer\n");
    const auto& config = loaded.config();
    // A failed choice keeps the earlier one.
    EXPECT_EQ(config.link[0].packer, &config.pack[0]);
    // Link B's one choice failed and there was no earlier one to keep; link A's packer must not
    // carry over to it.
    EXPECT_EQ(config.link[1].packer, nullptr);
}

}  // namespace

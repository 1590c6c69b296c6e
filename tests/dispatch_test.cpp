// SPDX-License-Identifier: MIT
// The keyword table and the uniform reporting of statements.
#include <gtest/gtest.h>

#include "support/load.h"

using namespace ostrel;
using testing_support::loadText;

namespace {

TEST(Dispatch, KeywordsMatchWholeAndIgnoringCase) {
    auto loaded = loadText("NAME  My Node\nLocation\tTab City\ninbounds x\nfiledescstring x\nfileldescstring ok\n");
    EXPECT_EQ(loaded.config().name, "My Node");
    EXPECT_EQ(loaded.config().location, "Tab City");
    EXPECT_EQ(loaded.config().fileldescstring, "ok");
    EXPECT_EQ(loaded.out, "Unrecognized line(3): inbounds x\nUnrecognized line(4): filedescstring x\n");
    EXPECT_FALSE(loaded.result.wasError);
}

TEST(Dispatch, LastValueWins) {
    auto loaded = loadText("sysop First\nsysop Second\n");
    EXPECT_EQ(loaded.config().sysop, "Second");
}

TEST(Dispatch, PerLinkKeywordsNeedALink) {
    // Every keyword acting on a link, before any link exists.
    const char* keywords[] = {
        "password", "aka", "ouraka", "autoareacreate", "autofilecreate", "forwardrequests", "frequestfromuplink",
        "forwardpkts", "allowemptypktpwd", "autoareacreatedefaults", "autofilecreatedefaults", "areafix",
        "filefix", "pause", "autopause", "remoterobotname", "export", "import", "mandatory", "manual", "optgrp",
        "level", "arcmailsize", "pktpwd", "ticpwd", "areafixpwd", "filefixpwd", "bbspwd", "sessionpwd", "handle",
        "echomailflavour", "packer", "forwardrequestfile", "autoareacreatefile", "autofilecreatefile",
        "accessgrp", "linkgrp"};
    for (const char* keyword : keywords) {
        auto loaded = loadText(std::string("\n") + keyword + " value\n");
        const std::string_view k = keyword;
        const bool secret = k == "password" || k == "pktpwd" || k == "ticpwd" || k == "areafixpwd" ||
                            k == "filefixpwd" || k == "bbspwd" || k == "sessionpwd";
        EXPECT_EQ(loaded.out, std::string("Line 2: You must define a link first before you use ") + keyword +
                                  "!\nError 1 (line 2): " + keyword + (secret ? " ***" : " value") + "\n")
            << keyword;
        EXPECT_TRUE(loaded.result.wasError);
        EXPECT_EQ(loaded.config().linkCount, 0u);
    }
}

TEST(Dispatch, UnknownKeywordIsNoError) {
    auto loaded = loadText("\n\n\n\n\n\n\n\n\n\n\nfrobnicate all the things\n");
    EXPECT_EQ(loaded.out, "Unrecognized line(12): frobnicate all the things\n");
    EXPECT_FALSE(loaded.result.wasError);
}

// A line that would be a password statement but for a separator other than
// a blank or tab, bytes in front, or a misspelt keyword, is no statement; it
// is reported with its value masked as a password's error line is. Every
// other unknown line is reported as it is.
TEST(Dispatch, UnrecognizedPasswordLinesAreMasked) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::string line;
        std::string shown;
    };
    const Case cases[] = {
        {"password\vSecret1", "password\v***"},
        {"PktPwd\fSecret1 more words", "PktPwd\f***"},
        {"ticpwd\rSecret1", "ticpwd\r***"},
        {"areafixpwd\v\vSecret1", "areafixpwd\v***"},
        {mark + "filefixpwd Secret1", mark + "filefixpwd ***"},
        {mark + mark + "bbspwd\tSecret1", mark + mark + "bbspwd\t***"},
        {mark + "sessionpwd\vSecret1", mark + "sessionpwd\v***"},
        {mark + "  password Secret1", mark + "  password ***"},
        {"\xBF" + std::string("password Secret1"), "\xBFpassword ***"},
        // The "=" or ":" of another configuration syntax.
        {"password=Secret1", "password=***"},
        {"PKTPWD: Secret1", "PKTPWD:***"},
        {"filelocalpwd\vSecret1", "filelocalpwd\v***"},
        // A keyword run on into its value shows as the password keyword alone.
        {"passwords Secret1", "password***"},
        {"pktpwdSecret1", "pktpwd***"},
        {"password\xC2\xA0Secret1", "password***"},
        // Misspelt, and after bytes that are no printable ASCII.
        {"xpassword\vSecret1", "xpassword\v***"},
        {"areafixpw Secret1", "areafixpw ***"},
        {"pasword=Secret1", "pasword=***"},
        {"pktpwSecret1", "pktp***"},
        {"\xC3password Secret1", "\xC3password ***"},
        // Nothing to hide, or no password keyword: as it is.
        {mark + "password", mark + "password"},
        {"password=", "password="},
        {"aka\v2:5020/1", "aka\v2:5020/1"},
        {mark + "sysop Me", mark + "sysop Me"},
        {"passage Secret1", "passage Secret1"},
    };
    for (const Case& c : cases) {
        // The first line is no line of its own: a mark there would be skipped.
        auto loaded = loadText("link L\n" + c.line + "\n");
        EXPECT_EQ(loaded.out, "Unrecognized line(2): " + c.shown + "\n") << c.line;
        EXPECT_FALSE(loaded.result.wasError) << c.line;
        EXPECT_FALSE(loaded.config().link[0].password) << c.line;
    }
}

TEST(Dispatch, ErrorLineShowsThePreparedLine) {
    auto loaded = loadText("  \tsysop # only a comment\nname   # blanks only\n");
    EXPECT_EQ(loaded.out, "Line 1: There is a parameter missing after sysop!\nError 1 (line 1): sysop \n");
    EXPECT_EQ(loaded.config().name, "");   // blanks after the keyword's separator are an empty value
}

}  // namespace

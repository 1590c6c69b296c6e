// SPDX-License-Identifier: MIT
// Passwords never show: every secret field of the record, and every line
// that looks like a password statement however it is spelt or separated,
// through every output of every program.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "dispatch.h"
#include "support/load.h"

using namespace ostrel;
using namespace testing_support;

namespace {

// The names of the secret fields of every record.
template <class... Records>
std::vector<std::string> secretFieldsOf() {
    std::set<std::string> names;
    auto collect = [&names](const auto& record) {
        forEachField(record, [&names](std::string_view name, const auto&, FieldRole role = FieldRole::Value) {
            if (role == FieldRole::Secret) names.emplace(name);
        });
    };
    (collect(Records{}), ...);
    return {names.begin(), names.end()};
}

std::vector<std::string> secretFieldNames() {
    return secretFieldsOf<Config, Address, Link, AreaLink, Area, FileArea, BbsArea, Route, Pack, Unpack, Carbon,
                          Remap>();
}

TEST(Secrets, TheSecretFieldsAreThePasswordKeywords) {
    std::vector<std::string> keywords(std::begin(kPasswordKeywords), std::end(kPasswordKeywords));
    std::sort(keywords.begin(), keywords.end());
    EXPECT_EQ(secretFieldNames(), keywords);
}

// What a person pastes or a control byte between a keyword and its value,
// and the same run on without any.
const std::vector<std::string> badSeparators = {
    "=", ":", "= ", "\v", "\f", "\r", "\x01", "\x1B", "\xC2\xA0", "\xE2\x80\x83", "",
};

// A keyword misspelt by one or two edits: a letter dropped, one added, two
// swapped, and the last two dropped.
std::vector<std::string> misspellingsOf(const std::string& keyword) {
    const size_t middle = keyword.size() / 2;
    std::string swapped = keyword;
    std::swap(swapped[middle], swapped[middle + 1]);
    return {keyword.substr(0, keyword.size() - 1), keyword.substr(0, middle) + "x" + keyword.substr(middle), swapped,
            keyword.substr(0, keyword.size() - 2)};
}

struct HostileLine {
    std::string line;
    std::string secret;
};

// Every password keyword with every bad separator and every single byte; in
// capitals, after a byte-order mark, a pasted no-break space and every
// single byte; every misspelling with a blank, a tab and every bad
// separator. Each with a secret of its own.
std::vector<HostileLine> hostileLines() {
    std::vector<HostileLine> lines;
    auto add = [&lines](const std::string& keyword, const std::string& separator) {
        const std::string secret = "SEKRIT" + std::to_string(lines.size());
        lines.push_back({keyword + separator + secret, secret});
    };
    for (std::string_view password : kPasswordKeywords) {
        const std::string keyword(password);
        for (const std::string& separator : badSeparators) add(keyword, separator);
        std::string upper = keyword;
        for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
        add(upper, "=");
        add("\xEF\xBB\xBF" + keyword, " ");
        add("\xC2\xA0" + keyword, "\t");
        add(keyword + keyword.back(), " ");
        for (const std::string& misspelt : misspellingsOf(keyword)) {
            add(misspelt, " ");
            add(misspelt, "\t");
            for (const std::string& separator : badSeparators) add(misspelt, separator);
        }
        // Every byte right after it and right before it, but those that make
        // the line a statement or no line (a blank, a tab, a line end, a NUL
        // byte; in front, the 0xFE that a line loses there) or a comment.
        for (int byte = 1; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            if (c == ' ' || c == '\t' || c == '\n') continue;
            add(keyword, std::string(1, c));
            if (c != '#' && c != '\xFE') add(std::string(1, c) + keyword, " ");
        }
    }
    return lines;
}

// A node with a link, for the lines after it.
const std::string node = "address 2:5020/1\nlink L\naka 2:5020/2\n";

// No text of any diagnostic holds `secret`.
void expectNoTextHolds(const Diagnostics& all, const std::string& secret) {
    for (size_t i = 0; i < all.size(); ++i) {
        const Diagnostic d = all[i];
        for (const std::string* text : {&d.keyword, &d.message, &d.statement, &d.suggestion, &d.text})
            EXPECT_EQ(text->find(secret), std::string::npos) << *text;
        EXPECT_EQ(all.finding(i).find(secret), std::string::npos);
    }
}

// Each line alone: no diagnostic and no printed text holds its secret, the
// line is shown masked, and what is shown as its keyword is part of it.
TEST(Secrets, UnknownLinesThatMayHoldAPasswordAreMasked) {
    for (const HostileLine& hostile : hostileLines()) {
        SCOPED_TRACE(hostile.line);
        const auto loaded = loadText(node + hostile.line + "\n");
        EXPECT_EQ(loaded.out.find(hostile.secret), std::string::npos) << loaded.out;
        EXPECT_EQ(loaded.out.rfind("Unrecognized line(4): ", 0), 0u) << loaded.out;
        const Diagnostics& all = loaded.result.diagnostics;
        // A carriage return inside the line has a warning of its own.
        ASSERT_EQ(all.size(), hostile.line.find('\r') == std::string::npos ? 1u : 2u);
        expectNoTextHolds(all, hostile.secret);
        const Diagnostic d = all[0];
        EXPECT_EQ(d.statement.substr(d.statement.size() - 3), "***");
        EXPECT_NE(hostile.line.find(d.keyword), std::string::npos) << d.keyword;
        EXPECT_FALSE(loaded.config().link[0].password);
    }
}

// Unknown lines, and what every output shows of each: the statement (a NUL
// byte in it as it stands; the converters' line stops there) and
// ostrel-check's message, whose suggestion names nothing hidden. The secrets
// are "SEKRIT"; what holds none is shown whole.
struct ShownLine {
    std::string line;
    std::string shown;
    std::string message;
};

const std::vector<ShownLine> shownLines = {
    // A password named inside the first word, or by a later word.
    {"PacketPassword SEKRIT", "PacketPassword ***", "unknown keyword PacketPassword"},
    {"link_password = SEKRIT", "link_password ***", "unknown keyword link_password"},
    {"UplinkPwd:SEKRIT more", "UplinkPwd:***", "unknown keyword UplinkPwd"},
    {"xpasswordSEKRIT", "xpassword***",
     "unknown keyword beginning xpassword (the rest is hidden: it may hold a password)"},
    {"filelocalpwd_x SEKRIT", "filelocalpwd***",
     "keyword filelocalpwd is not followed by a blank or a tab, so the line is not read"},
    {"set password SEKRIT", "set password ***", "unknown keyword set"},
    {"set PktPwd=SEKRIT", "set PktPwd=***", "unknown keyword set"},
    {"\xEF\xBB\xBFlink x password\xC2\xA0SEKRIT", "\xEF\xBB\xBFlink x password***",
     "keyword link comes after bytes that are no blank or tab (such as a byte-order mark), so the line is not read"},
    // A start of a password keyword, and the short names.
    {"pwd SEKRIT", "pwd ***", "unknown keyword pwd"},
    {"pw SEKRIT", "pw ***", "unknown keyword pw"},
    {"PASS SEKRIT", "PASS ***", "unknown keyword PASS; did you mean pause?"},
    {"passw SEKRIT", "passw ***", "unknown keyword passw; did you mean pause?"},
    {"sessio SEKRIT", "sessio ***", "unknown keyword sessio"},
    {"filelocal SEKRIT", "filelocal ***", "unknown keyword filelocal"},
    // Two words that spell one, also split by a NUL byte.
    {"pass word SEKRIT", "pass word ***", "unknown keyword pass; did you mean pause?"},
    {"pass\tword SEKRIT", "pass\tword ***", "unknown keyword pass; did you mean pause?"},
    {std::string("pas\0sword SEKRIT", 16), std::string("pas\0sword ***", 13),
     "unknown keyword pas; did you mean pause?"},
    {"session pwdSEKRIT", "session pwd***", "unknown keyword session; did you mean version?"},
    // Run on into the value: the suggestion would be read from the value.
    {"bbsdir/SEKRIT", "bbsd***", "unknown keyword beginning bbsd (the rest is hidden: it may hold a password)"},
    {"pktpwSEKRIT", "pktp***", "unknown keyword beginning pktp (the rest is hidden: it may hold a password)"},
    {"bbsdarea x", "bbsd***", "unknown keyword beginning bbsd (the rest is hidden: it may hold a password)"},
    {"pktpwX", "pktpwX", "unknown keyword pktpwX; did you mean pktpwd?"},
    // Nothing that names a password.
    {"passthroughdir /var/spool", "passthroughdir /var/spool", "unknown keyword passthroughdir"},
    {"pktsize 512", "pktsize 512", "unknown keyword pktsize"},
    {"passive on", "passive on", "unknown keyword passive"},
    {"ticket on", "ticket on", "unknown keyword ticket"},
    {"passage x", "passage x", "unknown keyword passage"},
    {"sessions 5", "sessions 5", "unknown keyword sessions"},
    {"frobnicate all", "frobnicate all", "unknown keyword frobnicate"},
    {"echomailflavor crash", "echomailflavor crash", "unknown keyword echomailflavor; did you mean echomailflavour?"},
    {"sysop\vMe", "sysop\vMe", "keyword sysop is not followed by a blank or a tab, so the line is not read"},
    {"bbsarea\x01x", "bbsarea\x01x", "keyword bbsarea is not followed by a blank or a tab, so the line is not read"},
    {"allowemptypktpwd\von", "allowemptypktpwd\von",
     "keyword allowemptypktpwd is not followed by a blank or a tab, so the line is not read"},
    // A misspelt keyword that names a password but takes none.
    {"allowemptypktpwdx on", "allowemptypktpwdx on",
     "unknown keyword allowemptypktpwdx; did you mean allowemptypktpwd?"},
    {"areafi off", "areafi off", "unknown keyword areafi; did you mean areafix?"},
    {"allowemptypktpwdSEKRIT", "allowemptypktpwd***",
     "unknown keyword beginning allowemptypktpwd (the rest is hidden: it may hold a password)"},
    {"aka\v2:5020/1 pass", "aka\v2:5020/1 pass",
     "keyword aka is not followed by a blank or a tab, so the line is not read"},
};

std::string classic(const std::string& statement) { return statement.substr(0, statement.find('\0')); }

TEST(Secrets, UnknownLinesShowTheSameInEveryView) {
    for (const ShownLine& row : shownLines) {
        SCOPED_TRACE(escapeControlBytes(row.line));
        const auto loaded = loadText(node + row.line + "\n");
        EXPECT_EQ(loaded.out, "Unrecognized line(4): " + classic(row.shown) + "\n");
        const Diagnostics& all = loaded.result.diagnostics;
        ASSERT_GE(all.size(), 1u);
        const Diagnostic d = all[0];
        EXPECT_EQ(d.statement, row.shown);
        EXPECT_EQ(d.message, row.message);
        EXPECT_EQ(all.finding(0), "config:4: warning: " + escapeControlBytes(row.message));
        EXPECT_NE(row.shown.find(d.keyword), std::string::npos) << d.keyword;
        if (row.message.find("the rest is hidden") != std::string::npos) {
            EXPECT_EQ(d.suggestion, "");
        }
        expectNoTextHolds(all, "SEKRIT");
        EXPECT_EQ(maskPasswords(row.line), row.shown);
    }
}

struct Output {
    std::string name;
    std::string text;
};

// Everything a program prints and writes.
Output runProgram(const TempDir& dir, const std::string& name, const std::string& command, const std::string& file) {
    RunResult r = run("cd " + shellQuote(dir.str()) + " && OSTREL=config " + command + " 2>&1");
    std::string text = r.out;
    if (!file.empty() && std::filesystem::exists(dir.path() / file)) text += readFile((dir.path() / file).string());
    return {name, text};
}

std::vector<Output> everyOutput(const TempDir& dir) {
    const std::string json = shellQuote(OSTREL2JSON_PATH);
    std::vector<Output> outputs = {
        runProgram(dir, "ostrel2golded", shellQuote(OSTREL2GOLDED_PATH) + " out.gld", "out.gld"),
        runProgram(dir, "ostrel2squish", shellQuote(OSTREL2SQUISH_PATH) + " out.sq", "out.sq"),
        runProgram(dir, "ostrel2msged", shellQuote(OSTREL2MSGED_PATH) + " out.msg", "out.msg"),
        runProgram(dir, "ostrel2json", json + " out.json", "out.json"),
        runProgram(dir, "ostrel2json -", json + " -", ""),
        runProgram(dir, "ostrel-check", shellQuote(OSTREL_CHECK_PATH) + " config", ""),
        runProgram(dir, "ostrel-check --format=json", shellQuote(OSTREL_CHECK_PATH) + " --format=json config", ""),
        runProgram(dir, "ostrel2squish -n", shellQuote(OSTREL2SQUISH_PATH) + " -n -l out.sq", ""),
        // The dry runs against a file of the passwords that -s wrote: with
        // -s or without, its lines are not shown.
        runProgram(dir, "ostrel2json -n",
                   json + " -s full.json >/dev/null 2>&1; OSTREL=config " + json + " -n full.json", ""),
        runProgram(dir, "ostrel2json -s -n", json + " -s -n full.json", ""),
    };
    // The configuration read as another program's file: what is not
    // imported is shown, masked as the converters mask it. (In an AREAS.BBS
    // every line is an area, and no keyword a password.)
    for (const char* format : {"squish", "golded", "msged"})
        outputs.push_back(runProgram(dir, std::string("ostrel-import --from=") + format,
                                     shellQuote(OSTREL_IMPORT_PATH) + " --from=" + format + " -o imported config",
                                     "imported"));
    return outputs;
}

// The whole table in one configuration, beside statements that set every
// secret field of the record: each program loads it, and none shows a
// secret anywhere. The same once more with the statements failing.
TEST(Secrets, NoProgramShowsOne) {
    std::string config = "address 2:5020/1\nlink L\naka 2:5020/2\nechoarea A a 2:5020/2\n";
    for (const HostileLine& hostile : hostileLines()) config += hostile.line + "\n";
    for (const ShownLine& row : shownLines) config += row.line + "\n";
    // What a NUL byte cuts off a password's line: no statement reads it, but
    // ostrel-check shows it. (A filelocalpwd with nothing before the NUL byte
    // has no value: that statement fails, below.)
    std::string failing;
    const std::string nul(1, '\0');
    for (std::string_view password : kPasswordKeywords)
        for (const std::string& keyword : {std::string(password), misspellingsOf(std::string(password))[0]}) {
            (keyword == "filelocalpwd" ? failing : config) += keyword + nul + "SEKRITnul\n";
            config += keyword + " x" + nul + " SEKRITnul\n";
        }
    // A file whose lines end in a carriage return alone: a password's line
    // is inside another line, unknown or failing.
    for (std::string_view password : kPasswordKeywords) {
        config += "frob x\r" + std::string(password) + " SEKRITcr\r\n";
        failing += "echoarea B b -b Foo\r" + std::string(password) + " SEKRITcr\rsysop Me\n";
    }
    // Last, so that the record keeps these values.
    int set = 0;
    for (const std::string& field : secretFieldNames())
        config += field + " SEKRIT" + std::to_string(set++ % 10) + "x\n";
    // Too long, and before any link: the statements fail.
    for (std::string_view password : kPasswordKeywords)
        if (password != "filelocalpwd") failing += std::string(password) + " SEKRITtoolong\n";
    failing += "link L\npassword SEKRITtoolong\n";

    for (const std::string* text : {&config, &failing}) {
        TempDir dir;
        dir.write("config", *text);
        for (const Output& output : everyOutput(dir)) {
            SCOPED_TRACE(output.name);
            EXPECT_NE(output.text.find("***"), std::string::npos) << output.text;
            EXPECT_EQ(output.text.find("SEKRIT"), std::string::npos) << output.text;
        }
        // The first loads, so that the files written hold the secrets' masks.
        EXPECT_EQ(std::filesystem::exists(dir.path() / "out.json"), text == &config);
    }
}

// The programs show the table's lines as the library does: the converters
// the classic line, ostrel-check each finding and its statement.
TEST(Secrets, TheProgramsShowUnknownLinesAsTheLibraryDoes) {
    std::string config = node;
    for (const ShownLine& row : shownLines) config += row.line + "\n";
    TempDir dir;
    dir.write("config", config);
    std::string unrecognized, findings;
    int line = 4;
    for (const ShownLine& row : shownLines) {
        unrecognized += "Unrecognized line(" + std::to_string(line) + "): " + classic(row.shown) + "\n";
        findings += "config:" + std::to_string(line) + ": warning: " + escapeControlBytes(row.message) + "\n";
        if (row.line.find('\0') != std::string::npos)
            findings += "config:" + std::to_string(line) + ": warning: a NUL byte ends the line: the " +
                        std::to_string(row.line.size() - row.line.find('\0') - 1) + " bytes after it are not read\n";
        findings += "    " + escapeControlBytes(row.shown) + "\n";
        ++line;
    }
    for (const char* program : {OSTREL2SQUISH_PATH, OSTREL2GOLDED_PATH, OSTREL2MSGED_PATH, OSTREL2JSON_PATH}) {
        const Output output = runProgram(dir, program, shellQuote(program) + " out", "");
        EXPECT_NE(output.text.find(unrecognized), std::string::npos) << program << "\n" << output.text;
    }
    const Output checked = runProgram(dir, "ostrel-check", shellQuote(OSTREL_CHECK_PATH) + " config", "");
    EXPECT_EQ(checked.text.rfind(findings, 0), 0u) << checked.text;
}

}  // namespace

// SPDX-License-Identifier: MIT
// ostrel2json and its writer: every field by name and order, references as
// positions, secrets, lossless bytes, and the program's course.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json.h"
#include "support/load.h"

using namespace ostrel;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Prints one line "path = value" per leaf of the document, in document order,
// with the values as Python's own JSON text. Reading the file as ASCII and
// refusing repeated keys makes the parser check those properties too.
const std::string flattenScript = std::string(testing_support::jsonPython) + R"PY(
def walk(path, value):
    if isinstance(value, dict) and value:
        for key, item in value.items():
            walk(path + '.' + key if path else key, item)
    elif isinstance(value, list) and value:
        for index, item in enumerate(value):
            walk('%s[%d]' % (path, index), item)
    else:
        print(path, '=', json.dumps(value))
with open(sys.argv[1], encoding='ascii') as f:
    walk('', json.load(f, object_pairs_hook=pairs))
)PY";

// The check is an EXPECT because an ASSERT cannot stand in a function that returns a value. If the
// script refuses the document, the failure is recorded with the script's standard error, and the
// caller still goes on with whatever was printed up to then.
std::string flattenFile(const std::string& path) {
    RunResult r = run("python3 -c " + shellQuote(flattenScript) + " " + shellQuote(path));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// The directory object lives until flattenFile has returned, so the file is still there while
// Python reads it.
std::string flatten(const std::string& json) {
    TempDir dir;
    return flattenFile(dir.write("out.json", json));
}

std::string toJson(const Config& config, bool withSecrets) {
    std::string out;
    writeJson(config, withSecrets, out);
    return out;
}

// Lines of the flattened document that start with `prefix`.
std::vector<std::string> linesStartingWith(const std::string& flat, const std::string& prefix) {
    // A search that finds no further newline gives npos, and substr then takes the rest, so a last
    // line without a newline still counts. For "a = 1\nb = 2" the first round takes bytes 0 to 4
    // and moves start to 6; the second takes the rest and sets start to 11, the size, which ends
    // the loop. A closing newline adds no empty line.
    std::vector<std::string> found;
    size_t start = 0;
    while (start < flat.size()) {
        size_t end = flat.find('\n', start);
        std::string line = flat.substr(start, end - start);
        // Searching backwards from position 0 can match at the very start of the line and nowhere
        // else, so a prefix further inside a line does not count.
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
        start = end == std::string::npos ? flat.size() : end + 1;
    }
    return found;
}

// Every field holds a value of its own, so that a field written under the
// wrong name or in the wrong place shows; references point at elements
// other than the first.
void fillEveryField(Config& c) {
    c.versionMajor = 1;
    c.versionMinor = 2;
    c.name = Text("name");
    c.location = Text("location");
    c.sysop = Text("sysop");
    // Both addresses, and below both packers, are added before anything points at one of them.
    // Keep that order when adding elements, so that no pointer depends on where a growing list
    // puts them.
    c.address.add(c.arena) = {2, 345, 6, 0, Text()};
    c.address.add(c.arena) = {21, 3450, 60, 7, Text("fidonet")};
    c.publicDir.add(c.arena) = Text("c:\\pub\\");
    c.pack.add(c.arena) = {Text("zip"), Text("zip -a $a $f")};
    c.pack.add(c.arena) = {Text("arj"), Text("arj a $a $f")};

    Link& l = c.link.add(c.arena);
    l.aka = {2, 345, 1, 3, Text("aka.domain")};
    // Index 1 rather than 0 here and for the packer: a writer that gave position 0 for every
    // reference would otherwise pass.
    l.ouraka = &c.address[1];
    l.name = Text("link name");
    l.password = Text("password");
    l.pktpwd = Text("pktpwd");
    l.ticpwd = Text("ticpwd");
    l.areafixpwd = Text("afixpwd");
    l.filefixpwd = Text("ffixpwd");
    l.bbspwd = Text("bbspwd");
    l.sessionpwd = Text("sesspwd");
    l.handle = Text("handle");
    l.autoareacreate = 11;
    l.autofilecreate = 12;
    l.areafix = 13;
    l.filefix = 14;
    l.forwardrequests = 15;
    l.frequestfromuplink = 16;
    l.allowemptypktpwd = 17;
    // 200 does not fit a signed byte. Read as one it would come out as 200 - 256 = -56, which the
    // expected text would show.
    l.forwardpkts = 200;
    l.packer = &c.pack[1];
    l.echomailflavour = Flavour::Immediate;
    l.linkgrp = Text("linkgrp");
    l.accessgrp = Text("accessgrp");
    l.autoareacreatefile = Text("autoareacreatefile");
    l.autofilecreatefile = Text("autofilecreatefile");
    l.autoareacreatedefaults = Text("autoareacreatedefaults");
    l.autofilecreatedefaults = Text("autofilecreatedefaults");
    l.forwardrequestfile = Text("forwardrequestfile");
    l.remoterobotname = Text("remoterobotname");
    l.pause = 18;
    // A negative value, to show that the sign is kept; the level below is over 2147483647 and
    // would turn negative if it passed through a signed 32-bit integer.
    l.autopause = -19;
    l.level = 4000000000u;
    l.arcmailsize = 21;
    l.exportSetting = true;
    l.importSetting = false;
    l.optgrp = Text("AB");
    // This link exists mainly to be pointed at as position 1. Its other fields keep their
    // defaults, but the expected text covers them as well, since the whole document is compared.
    Link& second = c.link.add(c.arena);
    second.name = Text("second");
    second.handle = Text("second");

    c.inbound = Text("inbound");
    c.outbound = Text("outbound");
    c.protinbound = Text("protinbound");
    c.listinbound = Text("listinbound");
    c.localinbound = Text("localinbound");
    c.tempinbound = Text("tempinbound");
    c.logfiledir = Text("logfiledir");
    c.dupehistorydir = Text("dupehistorydir");
    c.nodelistdir = Text("nodelistdir");
    c.msgbasedir = Text("msgbasedir");
    c.magic = Text("magic");
    c.areafixhelp = Text("areafixhelp");
    c.filefixhelp = Text("filefixhelp");
    c.tempoutbound = Text("tempoutbound");
    c.ticoutbound = Text("ticoutbound");
    c.fileareabasedir = Text("fileareabasedir");
    c.passfileareadir = Text("passfileareadir");
    c.semadir = Text("semadir");
    c.badfilesdir = Text("badfilesdir");
    c.loglevels = Text("loglevels");

    Area& n = c.netMailArea;
    n.areaName = Text("NETMAIL");
    n.fileName = Text("netmail");
    n.description = Text("net mail");
    n.msgBaseType = MsgBaseType::Squish;
    n.useAka = &c.address[1];
    // The links come in the order 1, 0, so writing an entry's own place in the list instead of the
    // link's place in the configuration gives 0, 1 and shows. The second and third flags are equal
    // in both entries here; the file area's entry below has 1, 0, 1 and tells them apart.
    n.downlinks.add(c.arena) = {&c.link[1], 0, 1, 1};
    n.downlinks.add(c.arena) = {&c.link[0], 1, 0, 0};
    n.purge = 31;
    n.max = -32;
    n.dupeSize = 33;
    n.dupeHistory = 34;
    n.dupeCheck = DupeCheckMode::Del;
    // The flags are bits: set and clear in turn, so that two of them
    // written in each other's place show.
    n.tinySB = 1;
    n.manual = 0;
    n.optionH = 1;
    n.noPause = 0;
    n.mandatory = 1;
    n.dosFile = 0;
    n.levelRead = 41;
    n.levelWrite = 42;
    n.group = 'N';
    n.optionL = Text("optionL");
    n.optionW = Text("optionW");
    n.optionR = Text("optionR");
    n.ccOff = 1;
    n.keepSB = 0;
    // dupearea stays in the empty state of an area no statement filled.
    c.badarea.areaName = Text("BAD");
    // Together with the netmail area above and the echo and local areas below, this gives four
    // different message base types, so that a wrong name for one of them shows.
    c.badarea.msgBaseType = MsgBaseType::Jam;
    c.echoarea.add(c.arena).areaName = Text("E0");
    c.echoarea.add(c.arena).areaName = Text("E1");
    c.echoarea[1].msgBaseType = MsgBaseType::Passthrough;
    c.localarea.add(c.arena).areaName = Text("L0");
    c.localarea[0].msgBaseType = MsgBaseType::Msg;

    FileArea& f = c.filearea.add(c.arena);
    f.areaName = Text("FILES");
    f.pathName = Text("c:\\files\\");
    f.description = Text("file area");
    f.passthrough = 51;
    f.useAka = &c.address[1];
    f.downlinks.add(c.arena) = {&c.link[1], 1, 0, 1};
    f.levelRead = 52;
    f.levelWrite = 53;
    f.manual = 54;
    f.optionH = 55;
    f.noPause = 56;
    f.group = 'F';
    f.optionL = Text("fileL");
    f.optionW = Text("fileW");
    f.optionR = Text("fileR");
    c.bbsarea.add(c.arena) = {Text("DOORS"), Text("c:\\doors\\"), Text("door games")};

    // The three routes differ in flavour and in target: one has both a link and a RouteVia other
    // than None, one has no link, and one has a link with RouteVia::None.
    c.route.add(c.arena) = {Flavour::Crash, 1, &c.link[1], RouteVia::Boss, Text("2:345/*")};
    c.routefile.add(c.arena) = {Flavour::Hold, 0, nullptr, RouteVia::Hub, Text("2:*")};
    c.routemail.add(c.arena) = {Flavour::Direct, 0, &c.link[0], RouteVia::None, Text("3:*")};
    Unpack& u = c.unpack.add(c.arena);
    // A negative offset, so that a conversion to an unsigned number would show.
    u.offset = -2;
    // The third byte is 0, so code that took the match code for a C string would stop after two
    // bytes. The code and the mask have four bytes each, which is the number codeSize gets below;
    // change the three together.
    for (uint8_t b : {uint8_t{0x50}, uint8_t{0x4b}, uint8_t{0x00}, uint8_t{0x04}}) u.matchCode.add(c.arena) = b;
    for (uint8_t b : {uint8_t{0xff}, uint8_t{0xff}, uint8_t{0x0f}, uint8_t{0xab}}) u.mask.add(c.arena) = b;
    u.codeSize = 4;
    u.call = Text("unzip $a");

    c.intab = Text("intab");
    c.outtab = Text("outtab");
    c.echotosslog = Text("echotosslog");
    c.importlog = Text("importlog");
    c.linkwithimportlog = Text("linkwithimportlog");
    c.lockfile = Text("lockfile");
    c.fileareaslog = Text("fileareaslog");
    c.longnamelist = Text("longnamelist");
    c.filenewareaslog = Text("filenewareaslog");
    c.filearclist = Text("filearclist");
    c.filepasslist = Text("filepasslist");
    c.filedupelist = Text("filedupelist");
    c.msgidfile = Text("msgidfile");

    // The area pointers lead into different places: position 1 of the echo areas, position 0 of
    // the local areas, the single bad area, and none at all. The name beside the bad area is
    // "nowhere", not that area's own name, so the two cannot be mixed up unnoticed.
    c.carbon.add(c.arena) = {CarbonKind::From, Text("from"), Text("reason"), &c.echoarea[1], Text("e1"), 1};
    c.carbon.add(c.arena) = {CarbonKind::Kludge, Text("kludge"), Text(), &c.localarea[0], Text("l0"), 0};
    c.carbon.add(c.arena) = {CarbonKind::Subj, Text("subj"), Text(), &c.badarea, Text("nowhere"), 0};
    c.carbon.add(c.arena) = {CarbonKind::Text, Text("text"), Text(), nullptr, Text(), 0};
    c.carbonandquit = 61;
    c.carbonkeepsb = 62;
    c.configFiles.add(c.arena) = Text("config");
    c.configFiles.add(c.arena) = Text("included");
    // The first pair has a name and the second has none, and the two addresses of a pair differ,
    // so a swap of them would show.
    c.remap.add(c.arena) = {{2, 0, 0, 0, Text()}, {2, 345, 6, 1, Text("dom")}, Text("Joe")};
    c.remap.add(c.arena) = {{0, 0, 0, 0, Text()}, {1, 2, 3, 4, Text()}, Text()};
    c.areafixfrompkt = 63;
    c.areafixkillreports = 64;
    c.areafixkillrequests = 65;
    c.areafixmsgsize = 66;
    c.areafixsplitstr = Text("areafixsplitstr");
    c.publicgroup = Text("publicgroup");
    c.reportto = Text("reportto");
    c.logechotoscreen = 67;
    c.separatebundles = 68;
    c.defarcmailsize = 69;
    c.afterunpack = Text("afterunpack");
    c.beforepack = Text("beforepack");
    c.createdirs = 70;
    c.longdirnames = 71;
    c.splitdirs = 72;
    c.adddlc = 73;
    c.filesingledescline = 74;
    c.filecheckdest = 75;
    c.filefixkillreports = 76;
    c.filefixkillrequests = 77;
    c.filedescpos = 78;
    c.dlcdigits = 79;
    c.filemaxdupeage = 80;
    // These two are octal: 0644 is 420 in decimal and 0755 is 493. Keep the leading zero when
    // editing, or the values change.
    c.filefileumask = 0644;
    c.filedirumask = 0755;
    c.filelocalpwd = Text("localpwd");
    c.fileldescstring = Text("fileldescstring");
}

// The passwords are written out here because starred ones would all look alike, and a swap of two
// of them would go unseen. The flattened lines keep the document's order, so a field that moves
// fails the comparison just as a wrong value does.
TEST(JsonWriter, WritesEveryFieldOfTheRecordByNameInOrder) {
    Config config;
    fillEveryField(config);
    std::string json = toJson(config, true);
    // Without this guard a document shorter than two bytes would make the subtraction below wrap
    // round, and substr would throw instead of giving a clear failure.
    ASSERT_GE(json.size(), 2u);
    EXPECT_EQ(json.substr(json.size() - 2), "}\n");
    EXPECT_EQ(flatten(json), readFile(FIXTURES_DIR "/json-record/expected.txt"));
}

// The public header is the contract for the keys: every field its records
// declare (the count fields beside their lists left out) is a key of one
// object of each kind and nothing else is, in the order the record's
// forEachField there names them (a record may lie in another order, for
// size).
TEST(JsonWriter, KeysFollowTheDeclarationsOfThePublicHeader) {
    Config config;
    // The script looks at the first element of each kind of list, so every such list must have
    // been given at least one element; an empty one would end the script with an index error.
    fillEveryField(config);
    TempDir dir;
    std::string path = dir.write("out.json", toJson(config, false));
    // The script reads the header as text with regular expressions, so it depends on the header's
    // layout: a struct opens and closes at the start of a line, and each field stands on a line of
    // its own. A field ending in Count is dropped when the list it counts is declared too, as
    // linkCount would be beside link. A walk over a record whose struct is not matched is looked
    // up with Fields added, Config as ConfigFields. Comparing sorted keys finds missing and extra
    // ones; comparing the unsorted lists finds a wrong order.
    const char* script = R"PY(
import json, re, sys
header = open(sys.argv[1]).read()
declared = {}
for struct in re.finditer(r'^struct (\w+) \{\n(.*?)^\};', header, re.S | re.M):
    fields = []
    for line in struct.group(2).split('\n'):
        line = re.sub(r'//.*', '', line).strip()
        field = re.match(r'.*?(\w+)\s*(:\s*\d+\s*)?(=[^;]*|\{\})?;$', line)
        if line.endswith(';') and '(' not in line and not line.startswith('using') and field:
            fields.append(field.group(1))
    declared[struct.group(1)] = [f for f in fields if not (
        f.endswith('Count') and (f[:-5] in fields or f[:-5] + 's' in fields))]
listed = {}
for walk in re.finditer(r'^void forEachField\(const (\w+)& \w+, Visit&& visit\) \{\n(.*?)^\}', header, re.S | re.M):
    record = walk.group(1) if walk.group(1) in declared else walk.group(1) + 'Fields'
    listed[record] = [n for n in re.findall(r'visit\("(\w+)"', walk.group(2)) if n in declared[record]]
d = json.load(open(sys.argv[2]))
objects = {'ConfigFields': d, 'Address': d['address'][0], 'Link': d['link'][0],
           'AreaLink': d['netMailArea']['downlinks'][0], 'Area': d['netMailArea'],
           'FileArea': d['filearea'][0], 'BbsArea': d['bbsarea'][0], 'Route': d['route'][0],
           'Pack': d['pack'][0], 'Unpack': d['unpack'][0], 'Carbon': d['carbon'][0], 'Remap': d['remap'][0]}
# An address also carries its text, which the header does not declare.
added = {'Address': ['text']}
for name, value in objects.items():
    extra = added.get(name, [])
    if sorted(value.keys()) != sorted(declared[name] + extra) or list(value.keys()) != listed[name] + extra:
        print(name, 'declared', declared[name], 'listed', listed[name], 'written', list(value.keys()))
)PY";
    RunResult r = run("python3 -c " + shellQuote(script) + " " +
                      shellQuote(FIXTURES_DIR "/../../configlib/include/ostrel/config.h") + " " + shellQuote(path));
    // Both checks are needed. The script prints a line just for a record that differs, so an
    // exception in it would also leave standard output empty, and the exit code alone tells that
    // from success.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(JsonWriter, SecretsAreStarredUnlessAsked) {
    Config config;
    Link& l = config.link.add(config.arena);
    l.password = Text("");   // given without a value: still a secret that is set
    l.pktpwd = Text("Pkt4");
    l.sessionpwd = Text("Sess5");
    config.filelocalpwd = Text("Local6");

    struct Case {
        bool withSecrets;
        std::vector<std::string> expected;
    };
    // A field that was not set is null in both documents, so the star says that a password is set
    // without showing it. The empty password counts as set: it is starred in the first case and
    // written as "" in the second.
    const Case cases[] = {
        {false,
         {"link[0].password = \"*\"", "link[0].pktpwd = \"*\"", "link[0].ticpwd = null", "link[0].areafixpwd = null",
          "link[0].filefixpwd = null", "link[0].bbspwd = null", "link[0].sessionpwd = \"*\""}},
        {true,
         {"link[0].password = \"\"", "link[0].pktpwd = \"Pkt4\"", "link[0].ticpwd = null",
          "link[0].areafixpwd = null", "link[0].filefixpwd = null", "link[0].bbspwd = null",
          "link[0].sessionpwd = \"Sess5\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withSecrets ? "with -s" : "without -s");
        std::string json = toJson(config, c.withSecrets);
        std::string flat = flatten(json);
        std::vector<std::string> passwords;
        // The lines are gathered in the order of this list, not of the document, so the expected
        // lists above must follow it. The " =" after the name keeps a longer key that starts the
        // same way from matching.
        for (const char* name : {"password", "pktpwd", "ticpwd", "areafixpwd", "filefixpwd", "bbspwd", "sessionpwd"})
            for (const std::string& line : linesStartingWith(flat, std::string("link[0].") + name + " ="))
                passwords.push_back(line);
        EXPECT_EQ(passwords, c.expected);
        EXPECT_EQ(linesStartingWith(flat, "filelocalpwd ="),
                  std::vector<std::string>{c.withSecrets ? "filelocalpwd = \"Local6\"" : "filelocalpwd = \"*\""});
        // This looks through the whole document rather than at the password fields, so a password
        // that slipped out anywhere else is found too. The field checks above would miss that.
        bool leaks = json.find("Pkt4") != std::string::npos || json.find("Sess5") != std::string::npos ||
                     json.find("Local6") != std::string::npos;
        EXPECT_EQ(leaks, c.withSecrets);
        // A dry run tells the two documents apart by that alone.
        EXPECT_EQ(holdsPasswords(json), c.withSecrets);
    }
    // A document formatted anew is read the same; a value that names a key is
    // no key.
    EXPECT_TRUE(holdsPasswords("{\n  \"link\": [\n    {\n      \"pktpwd\" :\t\"Pkt4\"\n    }\n  ]\n}\n"));
    // An empty password still counts as one, in line with the star it gets above.
    EXPECT_TRUE(holdsPasswords("{\"filelocalpwd\": \"\"}"));
    // The word stands here as the value of areaName; a plain text search for it would wrongly
    // answer true.
    EXPECT_FALSE(holdsPasswords("{\"echoarea\": [{\"areaName\":\"password\",\"description\":\"x\"}]}"));
    // Keys whose values are null or a star hold no password, which is what lets a document written
    // without -s give false.
    EXPECT_FALSE(holdsPasswords("{\"bbspwd\": null, \"ticpwd\": \"*\"}"));
}

TEST(JsonWriter, EscapesEveryByteOutsidePrintableAscii) {
    const struct {
        std::string byte;
        std::string written;
    } cases[] = {
        {"a~ ", "a~ "},          {"\"", "\\\""},          {"\\", "\\\\"},         {"/", "/"},
        {"\n", "\\n"},           {"\t", "\\t"},           {"\r", "\\r"},          {"\b", "\\b"},
        {"\f", "\\f"},           {"\x01", "\\u0001"},     {"\x1f", "\\u001f"},    {"\x7f", "\\u007f"},
        {"\x80", "\\u0080"},     {"\xe4", "\\u00e4"},     {"\xff", "\\u00ff"},
    };
    for (const auto& c : cases) {
        Config config;
        // The joined string is a temporary that is gone after this statement, so its bytes are
        // copied into the configuration's arena. The angle brackets show that the neighbours of
        // the byte come through unchanged.
        config.sysop = Text::copy(config.arena, "<" + c.byte + ">");
        std::string json = toJson(config, false);
        // The search includes the key, the single space after the colon and both quotes, so it
        // also depends on how the writer lays out a field.
        EXPECT_NE(json.find("\"sysop\": \"<" + c.written + ">\""), std::string::npos) << c.written;
    }
}

// The writer takes plain bytes many at a time and texts in pieces: a byte to
// escape at any place of a text of any length, and a text longer than a
// piece, must come out as the byte-by-byte escape gives them.
TEST(JsonWriter, EscapesAtEveryPlaceOfTextsOfEveryLength) {
    auto escaped = [](const std::string& text) {
        std::string out = "\"";
        for (char c : text) {
            const auto b = static_cast<unsigned char>(c);
            const char digits[] = "0123456789abcdef";
            if (b >= 0x20 && b <= 0x7E && b != '"' && b != '\\') out += static_cast<char>(b);
            else if (b == '"') out += "\\\"";
            else if (b == '\\') out += "\\\\";
            else if (b == '\n') out += "\\n";
            else out += std::string("\\u00") + digits[b >> 4] + digits[b & 0x0F];
        }
        return out + "\"";
    };
    // Lengths 0 to 70 go through every remainder of a block of up to 64 bytes; the others lie just
    // below, on and just above 256 and 512, with one well beyond. One special byte at each place
    // of each length makes 7 times 5789, or 40523 texts, so a much longer length would be felt in
    // the running time.
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 70; ++n) lengths.push_back(n);
    for (size_t n : {255u, 256u, 257u, 511u, 512u, 513u, 1000u}) lengths.push_back(n);
    for (size_t length : lengths) {
        const std::string plain(length, 'x');
        for (const char special : {'"', '\\', '\n', '\x1f', '\x7f', '\x80', '\xff'}) {
            for (size_t at = 0; at < length; ++at) {
                std::string text = plain;
                text[at] = special;
                std::string out;
                {
                    // The sink has a scope of its own, so it is gone before the string is compared
                    // and anything it hands over at its end is included.
                    StringSink sink(out);
                    appendJsonString(sink, text);
                }
                // An ASSERT, so that a broken escape stops at the first wrong place instead of
                // reporting thousands. Where char is signed the byte is printed as a negative
                // number, 0x80 as -128.
                ASSERT_EQ(out, escaped(text)) << "length " << length << ", byte " << int(special) << " at " << at;
            }
        }
        // The text without a special byte. For length 0 this is the one check made, as the loop
        // over the places does not run.
        std::string out;
        {
            StringSink sink(out);
            appendJsonString(sink, plain);
        }
        ASSERT_EQ(out, escaped(plain)) << "length " << length;
    }
}

TEST(JsonWriter, BytesSurviveTheRoundTripThroughAJsonParser) {
    std::string bytes;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end. Byte 0 is left out, which makes 255 bytes.
    for (int b = 1; b <= 0xFF; ++b) bytes += static_cast<char>(b);
    Config config;
    config.sysop = Text::copy(config.arena, bytes);
    // The same bytes go into a field of the configuration itself and into one of a nested record,
    // so both ways of writing a text are checked.
    config.echoarea.add(config.arena).description = Text::copy(config.arena, bytes);
    std::string json = toJson(config, false);
    // The newline is the one control character the layout may use; everything else outside
    // printable ASCII must have been escaped.
    for (char ch : json) {
        auto b = static_cast<unsigned char>(ch);
        ASSERT_TRUE((b >= 0x20 && b <= 0x7E) || b == '\n') << "byte " << int(b) << " in the document";
    }

    TempDir dir;
    std::string path = dir.write("out.json", json);
    // Each character of the parsed text is turned back into one byte. A code point above 255 makes
    // bytes() fail and so the exit code too, and the hex form carries control characters and
    // newlines through the output unharmed.
    const char* script = R"PY(
import json, sys
d = json.load(open(sys.argv[1], encoding='ascii'))
for text in (d['sysop'], d['echoarea'][0]['description']):
    print(bytes(ord(ch) for ch in text).hex())
)PY";
    RunResult r = run("python3 -c " + shellQuote(script) + " " + shellQuote(path));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Two digits for each byte, the upper half first: "0102" up to "ff", 510 digits in all,
    // expected once for each of the two fields.
    std::string hex;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const char digits[] = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    EXPECT_EQ(r.out, hex + "\n" + hex + "\n");
}

}  // namespace

namespace {

// A std::string rather than a literal, so that expected outputs can be put together with + and a
// literal after it.
const std::string banner = "ostrel2json\n-----------\n";

// Runs the program in `dir` on the configuration file "config" there.
RunResult runProgram(const std::string& dir, const std::string& arguments, const std::string& shellPrefix = "") {
    // The prefix goes before the variable assignment and must be empty or end in "&& ". The
    // arguments are not quoted, so the shell splits them and a test may pass redirections or a
    // pipe; with a pipe the exit code is that of the last command in it.
    return run("cd " + shellQuote(dir) + " && " + shellPrefix + "OSTREL=config " + shellQuote(OSTREL2JSON_PATH) +
               (arguments.empty() ? "" : " " + arguments));
}

const char* const smallConfig = "address 2:345/6\nlink Up\naka 2:345/1\npassword pw\n";

TEST(JsonProgram, WithoutAFileNamePrintsTheUsage) {
    const std::string usage =
        banner +
        "\nUsage:\n   ostrel2json [-s] <jsonFileName>\n   (-s writes the passwords too)\n"
        "\nExample:\n   ostrel2json ~/node.json\n\n";
    TempDir dir;
    // A valid configuration is there, so exit code 1 can come from the missing file name and not
    // from a failed load.
    dir.write("config", smallConfig);
    for (const char* arguments : {"", "-s", "-S"}) {
        RunResult r = runProgram(dir.str(), arguments);
        EXPECT_EQ(r.exitCode, 1) << arguments;
        EXPECT_EQ(r.out, usage) << arguments;
    }
}

// A configuration with every keyword once (and an included file), loaded by
// the program itself, written with the passwords.
TEST(JsonProgram, WritesEveryStatementOfALoadedConfiguration) {
    TempDir dir;
    copyAllKeywordsFixture(dir);

    RunResult r = runProgram(dir.str(), "-s node.json");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // These messages belong to the expected result: the run still ends with 0, and the carbon
    // copies in question fall back to the bad area.
    EXPECT_EQ(r.out, banner +
                         "Generating Config-file node.json\n"
                         "Could not find area \"\" for carbon copy. Use BadArea\n"
                         "Could not find area \"\" for carbon copy. Use BadArea\n"
                         "Could not find area \"nowhere\" for carbon copy. Use BadArea\n");
    EXPECT_EQ(flattenFile((dir.path() / "node.json").string()),
              readFile(FIXTURES_DIR "/json-all-keywords/expected.txt"));
}

TEST(JsonProgram, WritesTheRecordWithPermissionsToMatchTheSecrets) {
    // With the umask of 022 set below, a new file gets 0666 less 022, that is 0644; with the
    // passwords it is cut down to 0600. The row with 0640 shows that the group's read bit is taken
    // away from a file that is already there, and the last row that a narrow file is not widened.
    const struct {
        std::string arguments;
        std::optional<fs::perms> existing;
        fs::perms expected;
        std::string password;
    } cases[] = {
        {"node.json", std::nullopt, fs::perms(0644), "link[0].password = \"*\"\n"},
        {"-s node.json", std::nullopt, fs::perms(0600), "link[0].password = \"pw\"\n"},
        {"-S node.json", std::nullopt, fs::perms(0600), "link[0].password = \"pw\"\n"},
        // An existing file keeps its own bits; with the passwords only its owner's.
        {"-s node.json", fs::perms(0640), fs::perms(0600), "link[0].password = \"pw\"\n"},
        {"node.json", fs::perms(0600), fs::perms(0600), "link[0].password = \"*\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        TempDir dir;
        dir.write("config", smallConfig);
        std::string target = (dir.path() / "node.json").string();
        if (c.existing) {
            // The old content is no JSON, so if the program left it in place the flattening below
            // would fail.
            dir.write("node.json", "old");
            fs::permissions(target, *c.existing);
        }
        // The umask is set in the command itself, so the expected bits do not depend on the one
        // the tests are run with.
        RunResult r = runProgram(dir.str(), c.arguments, "umask 022 && ");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, banner + "Generating Config-file node.json\n");
        // The mask leaves the read, write and execute bits of owner, group and others, so set-id
        // and sticky bits play no part.
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, c.expected);
        EXPECT_NE(flattenFile(target).find(c.password), std::string::npos);
    }
}

// "-" is standard output, for the document alone: the program says there
// what it says with a file name, but on standard error, and the document
// is the file's byte for byte.
TEST(JsonProgram, DashWritesTheDocumentAloneOnStandardOutput) {
    const std::string noisy = std::string(smallConfig) + "frobnicate\ncarbonto Me\n";
    const struct {
        std::string name;
        std::string switches;
        std::optional<std::string> config;   // none: there is no configuration
        int exitCode;
        std::string messages;   // after the banner and "Generating Config-file"
    } cases[] = {
        {"messages of a configuration that loads", "", noisy, 0,
         "Unrecognized line(5): frobnicate\nCould not find area \"\" for carbon copy. Use BadArea\n"},
        {"with the passwords", "-s ", smallConfig, 0, ""},
        {"a configuration with an error", "", noisy + "inbound /nonexistent\n", 1,
         "Unrecognized line(5): frobnicate\nLine 7: Path /nonexistent\\ not found!\n"
         "Error 1 (line 7): inbound /nonexistent\nPlease correct above error(s) first!\n"},
        {"no configuration", "", std::nullopt, 1, "Could not find Config-file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two directories, so that neither run can see the file the other has made and each can be
        // checked for what it leaves behind.
        TempDir named, dashed;
        if (c.config) {
            named.write("config", *c.config);
            dashed.write("config", *c.config);
        }
        const RunResult toFile = runProgram(named.str(), c.switches + "node.json");
        const RunResult toDash = runProgram(dashed.str(), c.switches + "-");
        EXPECT_EQ(toFile.exitCode, c.exitCode);
        EXPECT_EQ(toFile.out, banner + "Generating Config-file node.json\n" + c.messages);
        EXPECT_EQ(toDash.exitCode, c.exitCode);
        EXPECT_EQ(toDash.err, banner + "Generating Config-file -\n" + c.messages);
        const fs::path document = named.path() / "node.json";
        // When the run with a file name made no file, as after an error, standard output must be
        // empty: no part of a document may be printed before the configuration has loaded.
        EXPECT_EQ(toDash.out, fs::exists(document) ? readFile(document.string()) : "");
        // The listing shows that the dash was not taken as a file name and that no temporary file
        // stayed behind.
        const std::vector<std::string> names = directoryEntries(dashed.path());
        EXPECT_EQ(names, c.config ? std::vector<std::string>{"config"} : std::vector<std::string>{});
        if (c.exitCode != 0) continue;
        // Straight into a JSON parser.
        const RunResult parsed = runProgram(dashed.str(), c.switches + "- 2>/dev/null | python3 -c " +
                                                              shellQuote("import json, sys\n"
                                                                         "d = json.load(sys.stdin)\n"
                                                                         "print(d['link'][0]['password'])"));
        EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
        EXPECT_EQ(parsed.out, c.switches.empty() ? "*\n" : "pw\n");
    }
}

TEST(JsonProgram, AFailedWriteLeavesTheOldFile) {
    // A file size limit of 0 normally kills the writer with a signal; the trap makes the shell and
    // the program it starts ignore that signal, so the write returns an error that the program can
    // report. The trap must therefore stay in front of the limit's use.
    const struct {
        std::string name;
        std::string target;
        std::string shellPrefix;
    } cases[] = {
        // A file size limit makes the writes themselves fail.
        {"writes fail", "node.json", "trap '' XFSZ && ulimit -f 0 && "},
        {"no such directory", "missing/node.json", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("config", smallConfig);
        dir.write("node.json", "old content");
        RunResult r = runProgram(dir.str(), "-s " + c.target, c.shellPrefix);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, banner + "Generating Config-file " + c.target + "\nCould not write " + c.target + "\n");
        // In the second case the target is another path, so here the check is that the failure did
        // not touch a neighbouring file of the same name.
        EXPECT_EQ(readFile((dir.path() / "node.json").string()), "old content");
        const std::vector<std::string> names = directoryEntries(dir.path());
        // The exact listing shows that no half-written file is left, and in the second case that
        // the missing directory was not created.
        EXPECT_EQ(names, (std::vector<std::string>{"config", "node.json"}));
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// The C interface: loading and its diagnostics, the typed handles, the
// generic accessor, and what a C caller may pass (NULL, short buffers,
// indexes past the end) or run out of (memory).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "json.h"
#include "ostrel/ostrel.h"
#include "support/allocation.h"
#include "support/load.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const char* const node =
    "sysop Jo Sysop\n"
    "address 2:345/6\n"
    "address 2:345/6.1@fidonet\n"
    "pack zip zip -9 $a $f\n"
    "link Uplink Hub\n"
    "aka 2:345/1\n"
    "password secret\n"
    "packer zip\n"
    "export off\n"
    "link Point\n"
    "aka 2:345/6.7\n"
    "echoarea FIDO.TALK talk -g A 2:345/1 2:345/6.7\n"
    "echoarea LOCAL.ECHO Passthrough\n";

// Lets unique_ptr release the handle through the C interface, which created it. unique_ptr does
// not call its deleter for a null pointer, so a load that returned NULL needs no special care.
struct Freer {
    void operator()(ostrel_config* c) const { ostrel_free(c); }
};
using Handle = std::unique_ptr<ostrel_config, Freer>;

// The result may hold NULL, so tests that go on to use it check the handle first.
Handle load(const std::string& path) { return Handle(ostrel_load(path.c_str())); }

// Copies the lines into strings, so the result does not depend on how long the handle lives.
std::vector<std::string> diagnosticsOf(const ostrel_config* c) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < ostrel_diagnostic_count(c); ++i) lines.emplace_back(ostrel_diagnostic(c, i));
    return lines;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns one. After a failure the test goes on with the value that the call left.
ostrel_value field(const ostrel_value& record, const char* name) {
    ostrel_value v;
    EXPECT_EQ(ostrel_field(&record, name, &v), 1) << name;
    return v;
}

ostrel_value element(const ostrel_value& list, size_t i) {
    ostrel_value v;
    EXPECT_EQ(ostrel_element(&list, i, &v), 1) << i;
    return v;
}

// The returned length must equal that of the string in the buffer, which would not hold if 64
// bytes had cut the address short.
std::string addressOf(const ostrel_link* l) {
    char buffer[64];
    const size_t length = ostrel_link_address(l, buffer, sizeof buffer);
    EXPECT_EQ(length, std::string(buffer).size());
    return buffer;
}

// The records and lookups of a loaded node through the typed handles.
TEST(CApi, LoadsANodeAndReadsItThroughTheHandles) {
    // Declared before the handle, so the handle is destroyed first and the directory after it.
    TempDir dir;
    const Handle c = load(dir.write("config", node));
    ASSERT_TRUE(c);
    EXPECT_EQ(ostrel_failed(c.get()), 0);
    // An empty list rules out warnings too, which ostrel_failed would not report.
    EXPECT_EQ(diagnosticsOf(c.get()), std::vector<std::string>{});

    ASSERT_EQ(ostrel_link_count(c.get()), 2u);
    const ostrel_link* uplink = ostrel_link_at(c.get(), 0);
    EXPECT_STREQ(ostrel_link_name(uplink), "Uplink Hub");
    // The configuration says 2:345/1; a point of 0 is written out in a link's address.
    EXPECT_EQ(addressOf(uplink), "2:345/1.0");
    EXPECT_EQ(addressOf(ostrel_link_at(c.get(), 1)), "2:345/6.7");
    // With two links, index 2 is the first past the end, so a caller may also loop until NULL.
    EXPECT_EQ(ostrel_link_at(c.get(), 2), nullptr);

    ASSERT_EQ(ostrel_echoarea_count(c.get()), 2u);
    const ostrel_area* talk = ostrel_echoarea_at(c.get(), 0);
    EXPECT_STREQ(ostrel_area_name(talk), "FIDO.TALK");
    EXPECT_STREQ(ostrel_area_path(talk), "talk");
    ASSERT_EQ(ostrel_area_link_count(talk), 2u);
    // An area hands out the same handles as the list of links, so callers can compare the pointers
    // to recognise a link.
    EXPECT_EQ(ostrel_area_link_at(talk, 0), uplink);
    EXPECT_EQ(ostrel_area_link_at(talk, 1), ostrel_link_at(c.get(), 1));
    EXPECT_EQ(ostrel_area_link_at(talk, 2), nullptr);
    const ostrel_area* local = ostrel_echoarea_at(c.get(), 1);
    EXPECT_EQ(ostrel_area_path(local), nullptr);   // passthrough
    EXPECT_EQ(ostrel_area_link_count(local), 0u);
    EXPECT_EQ(ostrel_echoarea_at(c.get(), 2), nullptr);

    // The lookup reads the address strictly; the domain plays no part, as
    // in every lookup of the library.
    const struct {
        const char* text;
        // NULL is expected both for text that is not a whole address, such as one with a trailing
        // blank or without a zone, and for a proper address that no link has, such as 2:345/2.
        const ostrel_link* found;
    } lookups[] = {
        {"2:345/1", uplink},
        {"2:345/1.0", uplink},
        {"2:345/1@othernet", uplink},
        {"2:345/6.7", ostrel_link_at(c.get(), 1)},
        {"2:345/1xyz", nullptr},
        {"2:345/1 ", nullptr},
        {"345/1", nullptr},
        {"2:345/2", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    // The label replaces the null text of the last row in the failure message.
    for (const auto& row : lookups)
        EXPECT_EQ(ostrel_find_link(c.get(), row.text), row.found) << (row.text ? row.text : "NULL");
}

// ostrel_link_address is snprintf-like: the whole length always, the
// buffer filled as far as it goes and always terminated.
TEST(CApi, LinkAddressFitsAnyBuffer) {
    TempDir dir;
    // Zone and net are 4294967295, the largest 32-bit value with ten digits, so the address has 10
    // + 1 + 10 + 1 + 3 = 25 characters.
    const Handle c = load(dir.write("config", "address 2:5020/9999\nlink L\naka 4294967295:4294967295/1.2\n"));
    const ostrel_link* l = ostrel_link_at(c.get(), 0);
    const std::string whole = "4294967295:4294967295/1.2";
    // 25 is one byte too small because of the terminator and loses the last digit; 26 is the first
    // size that holds everything. Size 5 must give "4294", and size 1 the empty string.
    for (size_t size : {size_t{0}, size_t{1}, size_t{5}, whole.size(), whole.size() + 1, size_t{64}}) {
        std::string buffer(size + 1, '#');   // the byte past `size` must stay
        EXPECT_EQ(ostrel_link_address(l, buffer.data(), size), whole.size()) << size;
        // With size 0 not even a terminator may be written, so there is no content to compare; the
        // check of the guard byte below still applies.
        if (size > 0) {
            EXPECT_EQ(std::string(buffer.c_str()), whole.substr(0, size - 1)) << size;
        }
        EXPECT_EQ(buffer[size], '#') << size;
    }
    // A null buffer is a way to ask for the length, whatever size is passed with it.
    EXPECT_EQ(ostrel_link_address(l, nullptr, 0), whole.size());
    EXPECT_EQ(ostrel_link_address(l, nullptr, 10), whole.size());
    // Starts with text in it, so that the empty string afterwards shows the call wrote the
    // terminator even for a NULL link.
    char buffer[8] = "x";
    EXPECT_EQ(ostrel_link_address(nullptr, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");
}

// A failed load gives a handle with the reasons and no record, so that a
// caller who does not look at ostrel_failed finds nothing to act on.
TEST(CApi, AFailedLoadHasDiagnosticsAndNoRecord) {
    TempDir dir;
    const std::string bad = dir.write("bad", std::string(node) + "address\nlocaton Springfield\n");
    const Handle c = load(bad);
    ASSERT_TRUE(c);
    EXPECT_NE(ostrel_failed(c.get()), 0);
    const std::vector<std::string> lines = diagnosticsOf(c.get());
    ASSERT_FALSE(lines.empty());
    // Diagnostics start with the file as it was named, the line number and the severity.
    const std::string badLine = bad + ":14: error: ";
    EXPECT_EQ(lines.front().substr(0, badLine.size()), badLine) << lines.front();
    bool warned = false;
    for (const std::string& line : lines) {
        // Each diagnostic is a single line without its line break; the caller adds one when
        // printing.
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        // rfind with position 0 matches at the start alone, so this asks whether the line begins
        // with the text.
        warned = warned || line.rfind(bad + ":15: warning: ", 0) == 0;
    }
    EXPECT_TRUE(warned);
    EXPECT_EQ(ostrel_diagnostic(c.get(), lines.size()), nullptr);

    // The node's two links stand before the faulty line, yet the handle does not give them out.
    EXPECT_EQ(ostrel_link_count(c.get()), 0u);
    EXPECT_EQ(ostrel_link_at(c.get(), 0), nullptr);
    EXPECT_EQ(ostrel_echoarea_count(c.get()), 0u);
    EXPECT_EQ(ostrel_find_link(c.get(), "2:345/1"), nullptr);
    // Left without a value on purpose of the check below: the failing call itself has to set the
    // kind to OSTREL_NONE.
    ostrel_value v;
    EXPECT_EQ(ostrel_config_value(c.get(), &v), 0);
    EXPECT_EQ(v.kind, OSTREL_NONE);

    // A password's value shows in no line, also where its statement failed.
    const Handle secret = load(dir.write("secret", std::string(node) + "password waytoolongsecret\n"));
    EXPECT_NE(ostrel_failed(secret.get()), 0);
    // Without this check the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(diagnosticsOf(secret.get()).empty());
    for (const std::string& line : diagnosticsOf(secret.get()))
        EXPECT_EQ(line.find("waytoolongsecret"), std::string::npos) << line;

    // Warnings alone fail nothing.
    const Handle warned2 = load(dir.write("warned", std::string(node) + "locaton Springfield\n"));
    EXPECT_EQ(ostrel_failed(warned2.get()), 0);
    // The one line is the warning, so a caller who wants to show warnings has to read the
    // diagnostics after a successful load as well.
    EXPECT_EQ(diagnosticsOf(warned2.get()).size(), 1u);
}

// A configuration that is not there, or no file, is a failed load with one
// line that says why; nothing is printed.
TEST(CApi, AConfigurationThatIsNotReadSaysWhy) {
    TempDir dir;
    fs::create_directory(dir.path() / "directory");
    const std::string fifo = (dir.path() / "fifo").string();
    // Opening a fifo for reading normally waits for a writer. The load must refuse it instead, or
    // this test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        // The complete expected line. It has no line number, since the failure concerns the file
        // and not a statement in it.
        std::string line;
    } rows[] = {
        {dir.str() + "/missing",
         dir.str() + "/missing: error: cannot open " + dir.str() + "/missing: No such file or directory"},
        {dir.str() + "/directory",
         dir.str() + "/directory: error: cannot open " + dir.str() + "/directory: Is a directory"},
        {fifo, fifo + ": error: cannot open " + fifo + ": not a plain file"},
        // A line a caller may print: the name's control bytes are escaped.
        {dir.str() + "/a\x1b[2J",
         dir.str() + "/a\\x1b[2J: error: cannot open " + dir.str() + "/a\\x1b[2J: No such file or directory"},
    };
    for (const auto& row : rows) {
        const Handle c = load(row.path);
        ASSERT_TRUE(c) << row.path;
        EXPECT_NE(ostrel_failed(c.get()), 0) << row.path;
        // Comparing whole lists requires exactly one line as well as its wording.
        EXPECT_EQ(diagnosticsOf(c.get()), std::vector<std::string>{row.line});
    }
}

// A NULL path finds the configuration as the programs do.
TEST(CApi, ANullPathFindsTheConfigurationAsTheProgramsDo) {
    TempDir dir;
    const std::string config = dir.write("node.cfg", node);
    // The working directory belongs to the whole process, so it is remembered here and put back
    // below for the tests that follow.
    const fs::path old = fs::current_path();
    // The directory holds node.cfg but no file named config, so with OSTREL unset the search finds
    // nothing.
    fs::current_path(dir.path());
    ::unsetenv("OSTREL");
    const Handle none(ostrel_load(nullptr));
    ::setenv("OSTREL", config.c_str(), 1);
    // Now the variable names the file, and the load must take it although there is still no
    // ./config.
    const Handle found(ostrel_load(nullptr));
    ::unsetenv("OSTREL");
    // Restored before the checks, because a failing ASSERT leaves the function at once and would
    // skip it.
    fs::current_path(old);

    ASSERT_TRUE(none);
    EXPECT_NE(ostrel_failed(none.get()), 0);
    EXPECT_EQ(diagnosticsOf(none.get()),
              std::vector<std::string>{"config: error: no configuration file found ($OSTREL, then ./config)"});
    ASSERT_TRUE(found);
    EXPECT_EQ(ostrel_failed(found.get()), 0);
    EXPECT_EQ(ostrel_link_count(found.get()), 2u);
}

// Every entry point takes NULL for a handle or a value, and an index or
// name that names nothing, and answers with its failure value.
TEST(CApi, NullAndOutOfRangeGiveTheFailureValues) {
    // NULL counts as failed, so a caller who tests ostrel_failed alone also catches a load that
    // returned no handle.
    EXPECT_EQ(ostrel_failed(nullptr), 1);
    EXPECT_EQ(ostrel_diagnostic_count(nullptr), 0u);
    EXPECT_EQ(ostrel_diagnostic(nullptr, 0), nullptr);
    ostrel_free(nullptr);
    EXPECT_EQ(ostrel_link_count(nullptr), 0u);
    EXPECT_EQ(ostrel_link_at(nullptr, 0), nullptr);
    EXPECT_EQ(ostrel_find_link(nullptr, "2:345/1"), nullptr);
    EXPECT_EQ(ostrel_link_name(nullptr), nullptr);
    EXPECT_EQ(ostrel_echoarea_count(nullptr), 0u);
    EXPECT_EQ(ostrel_echoarea_at(nullptr, 0), nullptr);
    EXPECT_EQ(ostrel_area_name(nullptr), nullptr);
    EXPECT_EQ(ostrel_area_path(nullptr), nullptr);
    EXPECT_EQ(ostrel_area_link_count(nullptr), 0u);
    EXPECT_EQ(ostrel_area_link_at(nullptr, 0), nullptr);
    EXPECT_EQ(ostrel_value_link(nullptr), nullptr);
    EXPECT_EQ(ostrel_value_area(nullptr), nullptr);

    TempDir dir;
    const Handle c = load(dir.write("config", node));
    ostrel_value config, v;
    // A zeroed value that no call has filled; the accessors must treat it like a null pointer.
    const ostrel_value none{};
    ASSERT_EQ(ostrel_config_value(c.get(), &config), 1);
    // The cast gives both list elements the same type, without which the compiler could not deduce
    // the type of the list.
    for (const ostrel_value* record : {static_cast<const ostrel_value*>(nullptr), &none}) {
        EXPECT_EQ(ostrel_field(record, "sysop", &v), 0);
        // The output value is reset on failure, so nothing from an earlier call can be mistaken
        // for an answer.
        EXPECT_EQ(v.kind, OSTREL_NONE);
        EXPECT_EQ(ostrel_field_at(record, 0, &v), nullptr);
        EXPECT_EQ(ostrel_element(record, 0, &v), 0);
    }
    EXPECT_EQ(ostrel_config_value(nullptr, &v), 0);
    EXPECT_EQ(ostrel_link_value(nullptr, &v), 0);
    EXPECT_EQ(ostrel_area_value(nullptr, &v), 0);
    // From here to the ostrel_element call below the output pointer is NULL; for the first three
    // calls the other arguments are good, so that pointer alone causes the failure.
    EXPECT_EQ(ostrel_config_value(c.get(), nullptr), 0);
    EXPECT_EQ(ostrel_field(&config, "sysop", nullptr), 0);
    EXPECT_EQ(ostrel_field_at(&config, 0, nullptr), nullptr);
    EXPECT_EQ(ostrel_element(&config, 0, nullptr), 0);

    const ostrel_value links = field(config, "link");
    const ostrel_value sysop = field(config, "sysop");
    // Names are matched exactly, so "Sysop" is not "sysop". linkCount is a field of the record but
    // serves as a count, and the accessor leaves counts out; the size of the list value takes its
    // place.
    for (const char* name : {"nosuchfield", "", "linkCount", "Sysop", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(ostrel_field(&config, name, &v), 0) << (name ? name : "NULL");
        EXPECT_EQ(v.kind, OSTREL_NONE);
    }
    EXPECT_EQ(ostrel_field(&links, "name", &v), 0);        // a list has no fields
    EXPECT_EQ(ostrel_field(&sysop, "name", &v), 0);        // nor has a text
    EXPECT_EQ(ostrel_element(&config, 0, &v), 0);         // a record has no elements
    // The node has links 0 and 1, so this is the first index past the end.
    EXPECT_EQ(ostrel_element(&links, 2, &v), 0);
    EXPECT_EQ(v.kind, OSTREL_NONE);
    // A value is turned into a typed handle only if it is a record of the matching type; the
    // configuration is a record but no link.
    EXPECT_EQ(ostrel_value_link(&config), nullptr);
    const ostrel_value link = element(links, 0);
    EXPECT_EQ(ostrel_value_area(&link), nullptr);
    // The same value that was refused as an area is accepted as a link, so the refusal came from
    // the type and not from a bad value.
    EXPECT_NE(ostrel_value_link(&link), nullptr);
}

// What each kind of field looks like, and how the typed handles and the
// values meet.
TEST(CApi, EachKindOfFieldHasItsValue) {
    TempDir dir;
    const Handle c = load(dir.write("config", node));
    ostrel_value config;
    ASSERT_EQ(ostrel_config_value(c.get(), &config), 1);
    EXPECT_EQ(config.kind, OSTREL_RECORD);
    EXPECT_STREQ(config.type, "Config");

    const ostrel_value sysop = field(config, "sysop");
    EXPECT_EQ(sysop.kind, OSTREL_TEXT);
    // A text carries its length, and the string is built from both.
    EXPECT_EQ(std::string(sysop.text, sysop.size), "Jo Sysop");
    EXPECT_EQ(sysop.secret, 0);
    EXPECT_EQ(field(config, "location").kind, OSTREL_NULL);   // absent
    // A number that is 0 is still a number, unlike an absent text, which has the kind OSTREL_NULL.
    const ostrel_value version = field(config, "versionMajor");
    EXPECT_EQ(version.kind, OSTREL_NUMBER);
    EXPECT_EQ(version.number, 0);
    const ostrel_value netmail = field(config, "netMailArea");   // embedded, in its empty state
    EXPECT_EQ(netmail.kind, OSTREL_RECORD);
    EXPECT_STREQ(netmail.type, "Area");
    EXPECT_EQ(field(netmail, "areaName").kind, OSTREL_NULL);

    const ostrel_value addresses = field(config, "address");
    EXPECT_EQ(addresses.kind, OSTREL_LIST);
    EXPECT_STREQ(addresses.type, "Address");
    ASSERT_EQ(addresses.size, 2u);
    const ostrel_value point = element(addresses, 1);
    EXPECT_EQ(point.kind, OSTREL_ADDRESS);
    EXPECT_STREQ(point.address, "2:345/6.1");
    // An address answers ostrel_field like a record, in addition to its text form.
    EXPECT_EQ(field(point, "point").number, 1);
    const ostrel_value domain = field(point, "domain");
    EXPECT_EQ(std::string(domain.text, domain.size), "fidonet");
    EXPECT_EQ(field(element(addresses, 0), "domain").kind, OSTREL_NULL);

    const ostrel_value links = field(config, "link");
    const ostrel_value uplink = element(links, 0);
    EXPECT_EQ(ostrel_value_link(&uplink), ostrel_link_at(c.get(), 0));
    ostrel_value same;
    ASSERT_EQ(ostrel_link_value(ostrel_link_at(c.get(), 0), &same), 1);
    // The id is the same whether a value was made from a typed handle or reached through the list,
    // so ids can be used to recognise a record.
    EXPECT_EQ(same.id, uplink.id);
    const ostrel_value password = field(uplink, "password");
    // Built from the pointer alone, which works only because the text ends with a null byte.
    EXPECT_EQ(std::string(password.text), "secret");
    // The value is handed out in full; the mark tells the caller not to show it.
    EXPECT_EQ(password.secret, 1);
    // The mark belongs to the field: the node has no pktpwd statement, and it is set all the same.
    EXPECT_EQ(field(uplink, "pktpwd").secret, 1);
    // These settings have three states. "export off" is a boolean 0, while import, which the node
    // does not mention, is OSTREL_NULL, so a caller must look at the kind before using the number.
    EXPECT_EQ(field(uplink, "exportSetting").kind, OSTREL_BOOLEAN);
    EXPECT_EQ(field(uplink, "exportSetting").number, 0);
    EXPECT_EQ(field(uplink, "importSetting").kind, OSTREL_NULL);
    const ostrel_value aka = field(uplink, "aka");
    EXPECT_STREQ(aka.address, "2:345/1.0");
    // A reference names the element itself.
    EXPECT_EQ(field(uplink, "ouraka").id, element(addresses, 0).id);
    const ostrel_value packer = field(uplink, "packer");
    EXPECT_EQ(packer.kind, OSTREL_RECORD);
    EXPECT_STREQ(packer.type, "Pack");
    // The packer is a reference into the list of packs, and the id shows it is that element and
    // not a copy.
    EXPECT_EQ(packer.id, element(field(config, "pack"), 0).id);
    EXPECT_EQ(field(element(links, 1), "packer").kind, OSTREL_NULL);
    // An enumeration comes out as a number, not as a name.
    EXPECT_EQ(field(uplink, "echomailflavour").kind, OSTREL_NUMBER);

    ostrel_value talk;
    ASSERT_EQ(ostrel_area_value(ostrel_echoarea_at(c.get(), 0), &talk), 1);
    // Handle to value and back must end at the same handle.
    EXPECT_EQ(ostrel_value_area(&talk), ostrel_echoarea_at(c.get(), 0));
    const ostrel_value group = field(talk, "group");
    EXPECT_EQ(group.kind, OSTREL_TEXT);
    // A single character is given as a text of size 1.
    EXPECT_EQ(std::string(group.text, group.size), "A");
    EXPECT_EQ(field(netmail, "group").kind, OSTREL_NULL);   // the character 0
    // The elements are the area's own entries, not links: each has its settings and a reference to
    // the link.
    const ostrel_value downlinks = field(talk, "downlinks");
    EXPECT_STREQ(downlinks.type, "AreaLink");
    const ostrel_value entry = element(downlinks, 1);
    // Stored in a variable because the next call takes the address of the value.
    const ostrel_value entryLink = field(entry, "link");
    EXPECT_EQ(ostrel_value_link(&entryLink), ostrel_link_at(c.get(), 1));
    // The second link has no export setting and the area names no option for it, so export is on.
    EXPECT_EQ(field(entry, "exportOn").number, 1);
}

// The fields, their names and their order are those of forEachField
// without the counts: the names that ostrel2json writes.
TEST(CApi, FieldsAreTheRecordsOwnInOrder) {
    TempDir dir;
    const Handle c = load(dir.write("config", node));
    ostrel_value config, uplink;
    ASSERT_EQ(ostrel_config_value(c.get(), &config), 1);
    ASSERT_EQ(ostrel_link_value(ostrel_link_at(c.get(), 0), &uplink), 1);
    auto namesOf = [](const ostrel_value& record) {
        std::vector<std::string> names;
        ostrel_value v;
        // The loop ends at the first NULL name, the way a caller would walk a record whose number
        // of fields is unknown.
        for (size_t i = 0; const char* name = ostrel_field_at(&record, i, &v); ++i) {
            names.emplace_back(name);
            EXPECT_NE(v.kind, OSTREL_NONE) << name;
        }
        // The call that ended the loop must have reset v, which still held the last field before
        // it.
        EXPECT_EQ(v.kind, OSTREL_NONE);
        return names;
    };
    auto expected = [](const auto& record) {
        std::vector<std::string> names;
        // The role has a default, so the callback can be called with two arguments for plain
        // fields and with three where a role is given.
        ostrel::forEachField(record, [&names](const char* name, const auto&, ostrel::FieldRole role = {}) {
            if (role != ostrel::FieldRole::Count) names.emplace_back(name);
        });
        return names;
    };
    // A loaded configuration is compared with an empty one: the names must not depend on which
    // fields are set.
    EXPECT_EQ(namesOf(config), expected(ostrel::Config{}));
    EXPECT_EQ(namesOf(uplink), expected(ostrel::Link{}));
}

// Every field of every record, reached from C alone: a C program walks the
// whole record through the generic accessor and writes it as ostrel2json
// does, and the two documents say the same (the address "text" aside, which
// the C program adds and ostrel2json may).
TEST(CApi, AProgramInCReachesEveryFieldTheJsonWriterWrites) {
    TempDir dir;
    copyAllKeywordsFixture(dir);
    // The program runs in a separate process, started in the directory and given the name "config"
    // without a path. The load below is done from the same place with the same name, so both start
    // from equal conditions.
    RunResult dumped = run("cd " + shellQuote(dir.str()) + " && " + shellQuote(OSTREL_C_DUMP_PATH) + " config");
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;

    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    Loaded loaded = loadFile("config");
    // Put back before the check below, which may leave the function.
    fs::current_path(old);
    ASSERT_TRUE(loaded.result);
    std::string written;
    ostrel::writeJson(loaded.config(), true, written);

    auto withoutAddressTexts = [](const std::string& json) {
        // Removes the member with the comma before it, so what remains is valid JSON. The value
        // may contain digits, colons, slashes and dots alone, so a member of the same name with
        // other text stays.
        return std::regex_replace(json, std::regex(R"(, *"text": *"[0-9:/.]*")"), "");
    };
    // Comparing Python dictionaries ignores the order of keys, so the script also lists the keys
    // of each object with its path and compares these lists. If they differ, it prints the first
    // place where they do. It relies on jsonPython for the imports and for pairs.
    const std::string script = std::string(jsonPython) + R"PY(
a = json.loads(open(sys.argv[1], encoding='ascii').read(), object_pairs_hook=pairs)
b = json.loads(open(sys.argv[2], encoding='ascii').read(), object_pairs_hook=pairs)
def keys(v, path=''):
    if isinstance(v, dict):
        yield path, list(v.keys())
        for k, x in v.items(): yield from keys(x, path + '.' + k)
    elif isinstance(v, list):
        for i, x in enumerate(v): yield from keys(x, '%s[%d]' % (path, i))
if a != b or list(keys(a)) != list(keys(b)):
    for (p, x), (q, y) in zip(keys(a), keys(b)):
        if (p, x) != (q, y): print('C:', p, x, '\njson:', q, y); break
    sys.exit(1)
)PY";
    const std::string c = dir.write("c.json", withoutAddressTexts(dumped.out));
    const std::string json = dir.write("writer.json", withoutAddressTexts(written));
    // The C program's document is the first argument and the writer's the second, which matches
    // the labels "C:" and "json:" in the script's output.
    RunResult compared = run("python3 -c " + shellQuote(script) + " " + shellQuote(c) + " " + shellQuote(json));
    EXPECT_EQ(compared.exitCode, 0) << compared.out << compared.err;
}

// Running out of memory anywhere in a load gives NULL or a whole handle,
// never a crash or an exception into C.
TEST(CApi, OutOfMemoryGivesNullOrAWholeHandle) {
    TempDir dir;
    // The unknown keyword adds a warning, so the allocations for a diagnostic are among those made
    // to fail.
    const std::string path = dir.write("config", std::string(node) + "locaton here\n");
    const Handle whole = load(path);
    const std::vector<std::string> wholeLines = diagnosticsOf(whole.get());
    bool sawNull = false;
    // The point of failure moves on by one in each round. The loop has no bound of its own: it
    // ends with the first round in which the load finished without meeting the failure.
    for (long failAt = 0;; ++failAt) {
        ostrel_config* c;
        bool failed;
        {
            // The inner block limits the failure to the load, so gtest and the checks below can
            // allocate as usual. Its outcome is read before the guard goes out of scope.
            FailingAllocation failing(failAt);
            c = ostrel_load(path.c_str());
            failed = failing.failed();
        }
        // Takes ownership before any branch, so the handle is freed on break, on continue and
        // after a failed ASSERT.
        const Handle handle(c);
        if (!failed) {
            ASSERT_TRUE(handle);
            break;
        }
        if (!handle) {
            sawNull = true;
            continue;
        }
        // Memory ran out where the load could do without it.
        EXPECT_EQ(ostrel_failed(c), 0) << failAt;
        // A load that coped with the failure must have lost nothing: the warning has to be there
        // as in the undisturbed load, not silently dropped.
        EXPECT_EQ(diagnosticsOf(c), wholeLines) << failAt;
        EXPECT_EQ(ostrel_link_count(c), 2u) << failAt;
    }
    // Makes sure that at least one round hit an allocation the load cannot do without; otherwise
    // the NULL case would have gone untested.
    EXPECT_TRUE(sawNull);
}

}  // namespace

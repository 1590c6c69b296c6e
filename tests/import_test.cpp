// SPDX-License-Identifier: MIT
// ostrel-import: the converters' outputs read back to the same outputs, for
// generated configurations and for those of the fuzz corpus; the files
// people write, statement by statement; and the program's course.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "golded.h"
#include "import.h"
#include "msged.h"
#include "squish.h"
#include "support/load.h"

using namespace ostrel;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- the round trip

// Configurations of every shape the area statements take, the awkward
// bytes included; what does not load is no configuration and is left out.
class ConfigGenerator {
public:
    explicit ConfigGenerator(uint32_t seed) : random_(seed) {}

    std::string next() {
        addresses_.clear();
        links_.clear();
        std::string text;
        const int lines = pick(1, 14);
        for (int i = 0; i < lines; ++i) text += statement() + newline();
        return text;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int percent) { return pick(1, 100) <= percent; }
    template <class T>
    const T& oneOf(const std::vector<T>& choices) {
        return choices[static_cast<size_t>(pick(0, static_cast<int>(choices.size()) - 1))];
    }
    std::string newline() { return chance(10) ? "\r\n" : "\n"; }
    std::string separator() { return chance(85) ? " " : oneOf<std::string>({"\t", "  ", " \t"}); }

    // A word of the bytes that make converters' lines hard to read back.
    std::string word() {
        static const std::vector<std::string> pieces = {
            "a", "FOO", "fido.", "x", "1", "0", "2:3/4", "#", "\"", ";", "-", "$", "!", "@", ".", "\\", "/", ":",
            "\r", "\xE4", "\xFE", "\x7F", "-0", "-$", "(", ")", "_", "~", "passthrough", "\x1A", "b", "E", "c:\\",
            "mail", "z", "Q"};
        std::string w;
        const int length = pick(1, 4);
        for (int i = 0; i < length; ++i) w += oneOf(pieces);
        return w;
    }
    std::string number() {
        static const std::vector<std::string> numbers = {"0", "1", "7", "14", "500", "65535", "2147483647",
                                                         "4294967295", "4294967301", "-3", "0x10", "010", "-1"};
        return oneOf(numbers);
    }
    std::string address() {
        if (!addresses_.empty() && chance(40)) return oneOf(addresses_);
        static const std::vector<std::string> numbers = {"0", "1", "2", "5020", "345", "4294967295", "4294967296",
                                                         "9"};
        std::string a = oneOf(numbers) + ":" + oneOf(numbers) + "/" + oneOf(numbers);
        if (chance(40)) a += "." + oneOf(numbers);
        if (chance(15)) a += "@" + oneOf<std::string>({"fidonet", "othernet", ""});
        return a;
    }
    std::string linkWord() {
        if (!links_.empty() && chance(95)) return oneOf(links_);
        return address();
    }
    std::string description() {
        std::string d = "\"";
        const int words = pick(0, 4);
        for (int i = 0; i < words; ++i) d += (i ? std::string(pick(1, 2), ' ') : "") + word();
        return d + "\"";
    }
    std::string option() {
        switch (pick(0, 14)) {
        case 0: return "-b " + oneOf<std::string>({"Squish", "Jam", "Msg", "squish", "JAM"});
        case 1: return "-d " + description();
        case 2: return "-g " + word();
        case 3: return "-p " + number();
        case 4: return "-$m " + number();
        case 5: return addresses_.empty() ? "-$" : "-a " + oneOf(addresses_);
        case 6: return oneOf<std::string>({"-r ", "-w ", "-l "}) + word();
        case 7: return oneOf<std::string>({"-h", "-tinysb", "-manual", "-nopause", "-mandatory", "-dosfile", "-ccoff",
                                           "-keepsb", "-$"});
        case 8: return "-dupeCheck " + oneOf<std::string>({"off", "move", "del"});
        case 9: return "-lr " + oneOf<std::string>({"0", "5", "100"});
        default: {
            std::string link = linkWord();
            if (chance(30)) link += " " + oneOf<std::string>({"-r", "-w", "-mn", "-r -w"});
            return link;
        }
        }
    }
    std::string area() {
        std::string line = oneOf<std::string>(
            {"echoarea", "echoarea", "echoarea", "localarea", "localarea", "netmailarea", "netarea", "dupearea",
             "badarea", "EchoArea"});
        line += separator() + word() + separator();
        line += chance(20) ? oneOf<std::string>({"Passthrough", "passthrough"}) : word();
        const int options = pick(0, 6);
        for (int i = 0; i < options; ++i) line += separator() + option();
        return line;
    }
    std::string statement() {
        switch (pick(0, 9)) {
        case 0: return "sysop" + separator() + word() + (chance(50) ? " " + word() : "");
        case 1: return "echotosslog" + separator() + word();
        case 2:
        case 3: {
            std::string a = address();
            addresses_.push_back(a);
            return "address" + separator() + a;
        }
        case 4: {
            std::string a = address();
            links_.push_back(a);
            return "link " + word() + "\naka " + a;
        }
        default: return area();
        }
    }

    std::mt19937 random_;
    std::vector<std::string> addresses_;
    std::vector<std::string> links_;
};

struct Converter {
    const char* name;
    ImportFormat format;
    std::function<void(const Config&, std::string&)> write;
};
const Converter converters[] = {
    {"ostrel2golded", ImportFormat::Golded, [](const Config& c, std::string& out) { writeGoldedConfig(c, false, out); }},
    {"ostrel2golded -a", ImportFormat::Golded, [](const Config& c, std::string& out) { writeGoldedConfig(c, true, out); }},
    {"ostrel2squish -l", ImportFormat::Squish, [](const Config& c, std::string& out) { writeSquishConfig(c, out, true); }},
    {"ostrel2squish", ImportFormat::Squish, [](const Config& c, std::string& out) { writeSquishConfig(c, out, false); }},
    {"ostrel2msged", ImportFormat::Msged, [](const Config& c, std::string& out) { writeMsgedConfig(c, out); }},
};

std::string findingsText(const std::vector<ImportFinding>& findings) {
    std::string text;
    for (const ImportFinding& f : findings)
        text += std::to_string(f.line) + (f.severity == ImportFinding::Severity::Error ? ": error: " : ": warning: ") +
                f.message + "\n";
    return text;
}

// ostrel2X(import(ostrel2X(C))) is ostrel2X(C), and the import has nothing
// to say about a converter's own output.
void expectRoundTrip(const Config& config, const std::string& origin) {
    for (const Converter& converter : converters) {
        SCOPED_TRACE(converter.name);
        std::string written;
        converter.write(config, written);
        std::vector<ImportFinding> findings;
        const std::string imported = importConfig(converter.format, written, findings);
        const Loaded again = loadText(imported);
        ASSERT_FALSE(again.result.wasError) << again.out << "\nimported:\n" << imported << "\nfrom:\n" << origin;
        std::string rewritten;
        converter.write(again.config(), rewritten);
        EXPECT_EQ(findingsText(findings), "") << "written:\n" << written << "\nfrom:\n" << origin;
        ASSERT_EQ(rewritten, written) << "imported:\n" << imported << "\nfrom:\n" << origin;
    }
}

TEST(ImportRoundTrip, GeneratedConfigurations) {
    int loaded = 0;
    constexpr int kConfigurations = 20000;
    for (uint32_t seed = 1; seed <= kConfigurations; ++seed) {
        ConfigGenerator generator(seed);
        const std::string text = generator.next();
        const Loaded c = loadText(text);
        if (c.result.wasError) continue;
        ++loaded;
        SCOPED_TRACE("seed " + std::to_string(seed));
        expectRoundTrip(c.config(), text);
        if (HasFatalFailure()) return;
    }
    // The generator must keep its power: most of what it makes loads.
    EXPECT_GT(loaded, kConfigurations / 5);
}

// The configurations the load's fuzzer found interesting (each input's main
// file, the part before its first "@@" line), run where no file they name
// exists.
TEST(ImportRoundTrip, FuzzCorpusConfigurations) {
    const fs::path corpus = fs::path(FIXTURES_DIR) / ".." / ".." / "fuzz" / "corpus" / "load";
    ASSERT_TRUE(fs::is_directory(corpus));
    TempDir dir;
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    int loaded = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
        std::string text = readFile(entry.path().string());
        text = text.substr(0, text.find("\n@@\n"));
        const Loaded c = loadText(text);
        if (c.result.wasError) continue;
        ++loaded;
        SCOPED_TRACE(entry.path().filename().string());
        expectRoundTrip(c.config(), text);
        if (HasFatalFailure()) break;
    }
    fs::current_path(here);
    EXPECT_GT(loaded, 50);
}

}  // namespace

// SPDX-License-Identifier: MIT
// The lookups a load makes by name or address (the files already read, the
// packers, the carbon-copy areas, the own addresses) find what a walk through
// the list from its start finds, on random configurations with repeated
// names, letter-case variants and names that match nothing.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/load.h"

using namespace ostrel;
using testing_support::loadText;

namespace {

// Folds the 26 ASCII letters and leaves other bytes alone, without asking the locale. Both sides
// of a comparison go through it, so "ZIP3" and "zip3" count as the same name.
std::string lowered(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return lower;
}

// A name from a small set, in a random letter case, so that names repeat.
std::string randomName(std::mt19937& random, const char* stem, unsigned kinds) {
    // The number lies in 0 to kinds - 1, so `kinds` must not be zero. A caller that passes a
    // larger `kinds` for lookups than for definitions gets some names that match nothing.
    std::string name = stem + std::to_string(random() % kinds);
    for (char& c : name)
        if (c >= 'a' && c <= 'z' && random() % 2) c = static_cast<char>(c - ('a' - 'A'));
    return name;
}

TEST(Lookups, PackerIsTheFirstPackOfItsNameSoFar) {
    // A fixed seed makes the generated configurations the same on every run, so a failure can be
    // repeated.
    std::mt19937 random(1);
    for (int round = 0; round < 20; ++round) {
        // The text opens with a link so that a "packer" drawn first already has a record to apply
        // to. This link is the one element `asked` starts with.
        std::string text = "link L\n";
        // The "packer" statements of each link, with the packs before each.
        struct Asked {
            std::string name;
            size_t packsBefore;
        };
        // One element per link, in the order of the text; back() belongs to the link that later
        // "packer" statements change.
        std::vector<std::vector<Asked>> asked(1);
        size_t packs = 0;
        for (int i = 0; i < 80; ++i) {
            switch (random() % 4) {
            case 0:
            case 1:
                text += "pack " + randomName(random, "zip", 20) + " zip $a $f\n";
                ++packs;
                break;
            case 2: {
                // Packs draw from 20 names and this draws from 25, so zip20 to zip24 are sure to
                // find nothing.
                const std::string name = randomName(random, "zip", 25);
                text += "packer " + name + "\n";
                // The number of packs at this point is stored because a pack further down must not
                // be found, even if its name fits.
                asked.back().push_back({name, packs});
                break;
            }
            default:
                text += "link L" + std::to_string(i) + "\n";
                asked.emplace_back();
            }
        }
        const auto loaded = loadText(text);
        const Config& config = loaded.config();
        // The loop below indexes the loaded links by position in `asked`, so a different count has
        // to end the test here.
        ASSERT_EQ(config.link.size(), asked.size());
        for (size_t i = 0; i < asked.size(); ++i) {
            // A "packer" that finds nothing leaves what the one before set.
            const Pack* expected = nullptr;
            // The statements are replayed in order. The break leaves just the search for one name,
            // so a later "packer" that matches replaces the earlier result.
            for (const Asked& a : asked[i]) {
                for (size_t p = 0; p < a.packsBefore; ++p)
                    if (lowered(config.pack[p].packer.view()) == lowered(a.name)) {
                        expected = &config.pack[p];
                        break;
                    }
            }
            // Pointers are compared, not names: with two packs called zip3, pointing at the second
            // one is a failure.
            EXPECT_EQ(config.link[i].packer, expected) << "link " << i;
        }
    }
}

TEST(Lookups, OwnAddressIsTheFirstEqualOneSoFar) {
    std::mt19937 random(2);
    // Endings for the same numbers, so that one address turns up in several spellings. Which of
    // them are equal is left to compareAddress below.
    const char* const forms[] = {"", ".0", "@fidonet", ".0@x"};
    for (int round = 0; round < 20; ++round) {
        std::string text;
        struct Asked {
            bool byArea;   // "-a" of an area, else "ouraka" of a link
            std::string written;
            size_t addressesBefore;
        };
        std::vector<Asked> asked;
        size_t addresses = 0;
        for (int i = 0; i < 90; ++i) {
            const std::string written = "2:" + std::to_string(random() % 4) + "/" + std::to_string(random() % 6) +
                                        forms[random() % 4];
            switch (random() % 3) {
            case 0:
                text += "address " + written + "\n";
                ++addresses;
                break;
            case 1:
                // The loop counter keeps the area names distinct, so each question gets an area
                // record of its own.
                text += "echoarea A" + std::to_string(i) + " a -a " + written + "\n";
                asked.push_back({true, written, addresses});
                break;
            default:
                // A fresh link for each "ouraka" keeps one answer from overwriting another.
                text += "link L" + std::to_string(i) + "\nouraka " + written + "\n";
                asked.push_back({false, written, addresses});
            }
        }
        const auto loaded = loadText(text);
        const Config& config = loaded.config();
        // The questions are mixed in the text, but their answers lie in two lists. Each list keeps
        // the order of its own statements, so each has its own counter.
        size_t area = 0, link = 0;
        for (const Asked& a : asked) {
            Arena arena;
            Address wanted;
            parseAddress(a.written, wanted, arena);
            const Address* expected = nullptr;
            // Addresses below the statement are left out, and the search stops at the first equal
            // one. If none is equal, `expected` stays null and the loaded pointer must be null
            // too.
            for (size_t i = 0; i < a.addressesBefore && !expected; ++i)
                if (compareAddress(config.address[i], wanted) == 0) expected = &config.address[i];
            const Address* found = a.byArea ? config.echoarea[area++].useAka : config.link[link++].ouraka;
            EXPECT_EQ(found, expected) << a.written;
        }
    }
}

TEST(Lookups, CarbonAreaIsTheFirstEchoAreaElseLocalAreaOfItsName) {
    std::mt19937 random(3);
    for (int round = 0; round < 20; ++round) {
        std::string text;
        std::vector<std::string> wanted;
        for (int i = 0; i < 90; ++i) {
            switch (random() % 3) {
            case 0: text += "echoarea " + randomName(random, "area", 20) + " e\n"; break;
            case 1: text += "localarea " + randomName(random, "area", 20) + " l\n"; break;
            default:
                // Areas are numbered 0 to 19 but this goes up to 29, so about a third of the names
                // exist nowhere and must lead to the bad area.
                wanted.push_back(randomName(random, "area", 30));
                text += "carbonto Sysop\ncarbonarea " + wanted.back() + "\n";
            }
        }
        const auto loaded = loadText(text);
        const Config& config = loaded.config();
        ASSERT_EQ(config.carbon.size(), wanted.size());
        for (size_t i = 0; i < wanted.size(); ++i) {
            // Unlike the packer and address tests, this searches the whole lists: an area defined
            // below the "carbonarea" statement counts as well.
            const Area* expected = nullptr;
            int isEcho = 0;
            // Echo areas go first, so one of them wins over a local area of the same name even
            // when the local area stands earlier in the text.
            for (const Area& a : config.echoarea)
                if (!expected && lowered(a.areaName.view()) == lowered(wanted[i])) expected = &a, isEcho = 1;
            for (const Area& a : config.localarea)
                if (!expected && lowered(a.areaName.view()) == lowered(wanted[i])) expected = &a;
            // The fallback is not an echo area, so `isEcho` is still 0 here.
            if (!expected) expected = &config.badarea;
            EXPECT_EQ(config.carbon[i].area, expected) << wanted[i];
            EXPECT_EQ(config.carbon[i].isEchoArea, isEcho) << wanted[i];
        }
    }
}

TEST(Lookups, EachFileIsReadOnceWhateverItsLetterCase) {
    std::mt19937 random(4);
    testing_support::TempDir dir;
    // Holds exact spellings, because on a file system that heeds case INC1 and inc1 need a file
    // each. It lives as long as the directory, across the rounds.
    std::set<std::string> made;
    for (int round = 0; round < 10; ++round) {
        std::string text;
        std::vector<std::string> expectedFiles{"config"};
        // Holds lowered names and starts anew each round, since each load begins with just its
        // main file read.
        std::set<std::string> read{"config"};
        std::string expectedOut;
        for (int line = 1; line <= 40; ++line) {
            const std::string name = dir.str() + "/" + randomName(random, "inc", 6);
            // The files are empty, so an include adds no statements and no output of its own.
            if (made.insert(name).second) dir.write(name.substr(dir.str().size() + 1), "");
            text += "include " + name + "\n";
            // The first spelling met is the one listed; a later variant gives a warning with its
            // own spelling. With 6 names in 40 lines, at least 34 lines must warn.
            if (read.insert(lowered(name)).second)
                expectedFiles.push_back(name);
            else
                expectedOut += "Line " + std::to_string(line) + ": WARNING: recursive include of file " + name +
                               " detected and fixed!\n";
        }
        const auto loaded = loadText(text);
        EXPECT_EQ(testing_support::texts(loaded.config().configFiles), expectedFiles);
        EXPECT_EQ(loaded.out, expectedOut);
    }
}

}  // namespace

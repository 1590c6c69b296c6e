// SPDX-License-Identifier: MIT
// The lookups a load makes by name or address (the files already read, the
// packers, the carbon-copy areas, the own addresses) find what a walk through
// the list from its start finds, on random configurations with repeated
// names, letter-case variants and names that match nothing; and their tables
// keep short probes on keys crafted to collide.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "context.h"
#include "hash.h"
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

// ---------------------------------------------------------------- flooding

// Keys written by someone who has read the code: each set below collides
// completely under the unkeyed hash a table once had, computed here as it
// was. The tables must still find each key in a few probes; on such a set the
// old ones took a probe per key already stored, which made a load quadratic.
// The bounds are far above what a keyed hash gives and far below that.
constexpr double kMostProbesOnAverage = 4;

// The link index's old slot hash and the own addresses' old hash shared this
// product, which for a fixed net and point is the same for one node in every
// zone.
uint64_t oldAddressProduct(const AddressNumbers& a) {
    return ((uint64_t{a.zone} << 32 | a.net) * 0x9E3779B97F4A7C15ull) ^
           ((uint64_t{a.node} << 32 | a.point) * 0xC2B2AE3D27D4EB4Full);
}

std::vector<AddressNumbers> addressesCraftedToCollide(uint32_t count) {
    constexpr uint32_t net = 5020, point = 0;
    // The high half of the product is zone * low(C1) + c1 xor node * low(C2) + c2:
    // solve for the node that makes it zero.
    constexpr uint32_t lowC2 = 0x27D4EB4Fu;
    uint32_t inverse = lowC2;   // Newton's iteration for the inverse modulo 2^32
    for (int i = 0; i < 5; ++i) inverse *= 2 - lowC2 * inverse;
    const auto highOf = [](uint64_t v) { return static_cast<uint32_t>(v >> 32); };
    std::vector<AddressNumbers> crafted;
    for (uint32_t zone = 1; zone <= count; ++zone) {
        const uint32_t wanted = highOf((uint64_t{zone} << 32 | net) * 0x9E3779B97F4A7C15ull);
        const uint32_t node = (wanted - highOf(uint64_t{point} * 0xC2B2AE3D27D4EB4Full)) * inverse;
        crafted.push_back({zone, net, node, point});
    }
    return crafted;
}

// The present hash without its key: a multiply-fold of a zero word is zero,
// so every address of zone 0 and net 0 would share one slot.
std::vector<AddressNumbers> addressesCollidingUnkeyed(uint32_t count) {
    std::vector<AddressNumbers> crafted;
    for (uint32_t i = 0; i < count; ++i) crafted.push_back({0, 0, i / 8, i % 8});
    return crafted;
}

// The link index and the own addresses' table, each filled with the set.
void expectShortProbes(const std::vector<AddressNumbers>& crafted) {
    LinkIndex links;
    Link link;
    for (uint32_t i = 0; i < crafted.size(); ++i) {
        Address aka;
        aka.zone = crafted[i].zone, aka.net = crafted[i].net, aka.node = crafted[i].node, aka.point = crafted[i].point;
        links.add(aka, i, link);
    }
    size_t probes = 0;
    for (uint32_t i = 0; i < crafted.size(); ++i) {
        ASSERT_EQ(links.first(crafted[i]).position, i);
        probes += links.probesOf(crafted[i]);
    }
    EXPECT_LE(static_cast<double>(probes) / static_cast<double>(crafted.size()), kMostProbesOnAverage);

    decltype(LoadContext::ownAddresses) own;
    for (const AddressNumbers& a : crafted) own.try_emplace(a, nullptr);
    size_t sharing = 0;   // the keys each lookup compares with, summed
    for (const AddressNumbers& a : crafted) sharing += own.bucket_size(own.bucket(a));
    EXPECT_LE(static_cast<double>(sharing) / static_cast<double>(crafted.size()), kMostProbesOnAverage);
}

TEST(HashFlooding, AddressTablesKeepShortProbesOnAddressesCraftedToCollide) {
    const std::vector<AddressNumbers> crafted = addressesCraftedToCollide(40000);
    for (const AddressNumbers& a : crafted) ASSERT_EQ(oldAddressProduct(a), oldAddressProduct(crafted[0]));
    const std::vector<AddressNumbers> unkeyed = addressesCollidingUnkeyed(40000);
    constexpr HashKey kNoKey{0, 0, 0, 0};
    for (const AddressNumbers& a : unkeyed)
        ASSERT_EQ(hashAddressNumbers(a.zone, a.net, a.node, a.point, kNoKey), 0u);
    expectShortProbes(crafted);
    expectShortProbes(unkeyed);
}

// The old hash of names compared with letter case ignored.
uint32_t oldNameHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char byte : name) {
        const auto c = static_cast<unsigned char>(byte);
        h = (h ^ (c >= 'A' && c <= 'Z' ? c + 32u : c)) * 16777619u;
    }
    return h;
}

// 2^blocks names of one hash under oldNameHash: from each state, two blocks
// of six letters or digits that reach the same next state (a birthday search
// among random blocks) make every choice of one block per step end in the
// same state.
std::vector<std::string> namesCraftedToCollide(int blocks) {
    std::mt19937_64 random(5);
    std::vector<std::pair<std::string, std::string>> pairs;
    uint32_t state = 2166136261u;
    for (int b = 0; b < blocks; ++b) {
        std::unordered_map<uint32_t, std::string> reached;
        for (;;) {
            std::string block;
            for (uint64_t bits = random(), i = 0; i < 6; ++i, bits >>= 6)
                block += "abcdefghijklmnopqrstuvwxyz0123456789"[bits % 36];
            uint32_t next = state;
            for (char c : block) next = (next ^ static_cast<unsigned char>(c)) * 16777619u;
            const auto [at, added] = reached.try_emplace(next, block);
            if (!added && at->second != block) {
                pairs.emplace_back(at->second, block);
                state = next;
                break;
            }
        }
    }
    std::vector<std::string> names;
    for (uint32_t choice = 0; choice < (1u << blocks); ++choice) {
        std::string name;
        for (int b = 0; b < blocks; ++b) {
            const auto& pair = pairs[static_cast<size_t>(b)];
            name += choice >> b & 1 ? pair.second : pair.first;
        }
        for (char& c : name)   // the old hash ignored letter case, and so do these tables
            if (c >= 'a' && random() % 2) c = static_cast<char>(c - 32);
        names.push_back(name);
    }
    return names;
}

// Texts of 16 bytes of one hash under the standard library's hash of texts
// here, which the message bases were looked up by: the second block of each
// is chosen to undo what the first did to the state.
std::vector<std::string> basesCraftedToCollide(uint32_t count) {
    constexpr uint64_t mul = (uint64_t{0xc6a4a793} << 32) + 0x5bd1e995;
    uint64_t inverse = mul;
    for (int i = 0; i < 6; ++i) inverse *= 2 - mul * inverse;
    const auto shiftMix = [](uint64_t v) { return v ^ (v >> 47); };   // its own inverse
    const auto mix = [&](uint64_t w) { return shiftMix(w * mul) * mul; };
    const auto unmix = [&](uint64_t w) { return shiftMix(w * inverse) * inverse; };
    const uint64_t start = 0xc70f6907ull ^ (16 * mul);
    std::vector<std::string> bases;
    for (uint64_t first = 0; first < count; ++first) {
        const uint64_t second = unmix((start ^ mix(first)) * mul ^ 0x5eed);
        std::string base(16, '\0');
        std::memcpy(base.data(), &first, 8);
        std::memcpy(base.data() + 8, &second, 8);
        bases.push_back(base);
    }
    return bases;
}
uint64_t oldBaseHash(std::string_view base) {   // for texts of 16 bytes
    constexpr uint64_t mul = (uint64_t{0xc6a4a793} << 32) + 0x5bd1e995;
    const auto shiftMix = [](uint64_t v) { return v ^ (v >> 47); };
    uint64_t h = 0xc70f6907ull ^ (16 * mul);
    for (int i = 0; i < 2; ++i) {
        uint64_t w;
        std::memcpy(&w, base.data() + 8 * i, 8);
        h = (h ^ shiftMix(w * mul) * mul) * mul;
    }
    return shiftMix(shiftMix(h) * mul);
}

// What the duplicate-area check does with each key: keep the first position,
// comparing keys only where the stored hash is equal.
template <class Table, class Equal>
void expectFirstPositionsHold(const std::vector<std::string>& keys, Equal equal) {
    Table table;
    size_t comparisons = 0;
    for (uint32_t i = 0; i < keys.size(); ++i) {
        const auto same = [&](uint32_t at) { return ++comparisons, equal(keys[at], keys[i]); };
        ASSERT_EQ(table.firstOrAdd(keys[i], i, same), table.kNone);
    }
    size_t probes = 0;
    for (uint32_t i = 0; i < keys.size(); ++i) {
        const auto same = [&](uint32_t at) { return ++comparisons, equal(keys[at], keys[i]); };
        ASSERT_EQ(table.first(keys[i], same), i);
        probes += table.probesOf(keys[i], same);
    }
    const double perKey = 1.0 / static_cast<double>(keys.size());
    EXPECT_LE(static_cast<double>(probes) * perKey, kMostProbesOnAverage);
    EXPECT_LE(static_cast<double>(comparisons) * perKey, kMostProbesOnAverage);
}

TEST(HashFlooding, NameTablesKeepShortProbesOnNamesCraftedToCollide) {
    const std::vector<std::string> names = namesCraftedToCollide(13);
    for (const std::string& name : names) ASSERT_EQ(oldNameHash(name), oldNameHash(names[0]));
    expectFirstPositionsHold<decltype(LoadContext::areasByName)>(names, equalsNoCase);

    NoCaseSet files;
    NoCaseMap<const Pack*> packers;
    for (const std::string& name : names) files.insert(name), packers.try_emplace(name, nullptr);
    size_t sharing = 0;
    for (const std::string& name : names)
        sharing += files.bucket_size(files.bucket(name)) + packers.bucket_size(packers.bucket(name));
    EXPECT_LE(static_cast<double>(sharing) / static_cast<double>(2 * names.size()), kMostProbesOnAverage);

    const std::vector<std::string> bases = basesCraftedToCollide(8192);
    for (const std::string& base : bases) ASSERT_EQ(oldBaseHash(base), oldBaseHash(bases[0]));
    expectFirstPositionsHold<decltype(LoadContext::areasByBase)>(bases, std::equal_to<std::string_view>());
}

// Names that differ only in the letter case of ASCII letters hash alike, at
// every place of a text of any length; any other difference of one byte, the
// neighbours of the letters and the bytes above 127 included, gives another
// hash here (a collision among these few would be a broken fold).
TEST(HashFlooding, NoCaseHashFoldsExactlyTheAsciiLetters) {
    const auto folded = [](unsigned b) { return b >= 'A' && b <= 'Z' ? b + 32 : b; };
    for (size_t length = 1; length <= 17; ++length)
        for (size_t at = 0; at < length; ++at) {
            std::map<uint64_t, unsigned> byHash;
            for (unsigned b = 0; b < 256; ++b) {
                std::string text(length, 'x');
                text[at] = static_cast<char>(b);
                std::string lower = text;
                lower[at] = static_cast<char>(folded(b));
                ASSERT_EQ(hashBytesNoCase(text), hashBytesNoCase(lower)) << length << " " << at << " " << b;
                const auto [seen, added] = byHash.try_emplace(hashBytesNoCase(text), folded(b));
                EXPECT_TRUE(added || seen->second == folded(b)) << length << " " << at << " " << b;
            }
            EXPECT_EQ(byHash.size(), 256u - 26u);
        }
    EXPECT_NE(hashBytesNoCase(""), hashBytesNoCase(std::string_view("\0", 1)));
    EXPECT_NE(hashBytes("Area"), hashBytes("area"));
}

}  // namespace

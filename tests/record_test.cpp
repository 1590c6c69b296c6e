// SPDX-License-Identifier: MIT
// The record's own types: texts that tell absent from empty, lists whose
// elements stay where they are while the list grows, a record that moves
// with its references intact, and field lists that name every field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/load.h"

using namespace ostrel;

namespace {

TEST(Text, AbsentAndEmptyAreDifferent) {
    Arena arena;
    const Text absent;
    const Text empty = Text::copy(arena, "");
    const Text word = Text::copy(arena, std::string_view("word and more", 4));
    EXPECT_FALSE(absent);
    EXPECT_TRUE(empty);
    EXPECT_TRUE(absent.empty());
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(word.empty());
    EXPECT_STREQ(absent.c_str(), "");
    EXPECT_STREQ(word.c_str(), "word");
    EXPECT_EQ(word.view(), "word");
    EXPECT_EQ(word.size(), 4u);
    // An absent text equals no string, the empty one included.
    EXPECT_FALSE(absent == "");
    EXPECT_TRUE(empty == "");
    EXPECT_TRUE(word == std::string_view("word"));
    EXPECT_TRUE(word != "words");
    EXPECT_TRUE(absent == Text());
    EXPECT_FALSE(absent == empty);
    EXPECT_TRUE(word == Text("word"));
    static_assert(sizeof(Text) == sizeof(void*));
    static_assert(std::is_trivially_copyable_v<Text> && std::is_trivially_destructible_v<Text>);
}

TEST(List, ElementsStayWhereTheyAreWhileTheListGrows) {
    Arena arena;
    List<int> list;
    EXPECT_TRUE(list.empty());
    std::vector<const int*> addresses;
    for (int i = 0; i < 100000; ++i) {
        list.add(arena) = i;
        addresses.push_back(&list.back());
    }
    ASSERT_EQ(list.size(), 100000u);
    int expected = 0;
    for (const int& element : list) {
        EXPECT_EQ(&element, addresses[static_cast<size_t>(expected)]);
        EXPECT_EQ(element, expected++);
    }
    EXPECT_EQ(expected, 100000);
    for (size_t i : {size_t{0}, size_t{7}, size_t{8}, size_t{9}, size_t{4095}, size_t{99999}}) {
        EXPECT_EQ(&list[i], addresses[i]);
        EXPECT_EQ(list[i], static_cast<int>(i));
    }
    EXPECT_EQ(&list.front(), addresses.front());
}

TEST(List, AssignedListsAreOneBlockOfTheirSize) {
    Arena arena;
    const AreaLink links[] = {{nullptr, 1, 0, 0}, {nullptr, 0, 1, 1}, {nullptr, 0, 0, 1}};
    List<AreaLink> list;
    list.assign(arena, links, 3);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(&list[2] - &list[0], 2);
    std::vector<int> imports;
    for (const AreaLink& link : list) imports.push_back(link.importOn);
    EXPECT_EQ(imports, (std::vector<int>{0, 1, 0}));
    List<AreaLink> none;
    none.assign(arena, links, 0);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.begin(), none.end());
}

// A size whose padding, slab header or rounding to pages would wrap is
// refused, on a new arena and on one with a slab begun, and the arena goes
// on working. (No row asks the system for memory: the sanitizers' allocator
// would end the program on a request that large.)
TEST(Arena, RefusesSizesThatWouldWrap) {
    const size_t sizes[] = {SIZE_MAX,           SIZE_MAX - 7,           SIZE_MAX - 64,
                            SIZE_MAX - 4095,    SIZE_MAX - 2 * 1024 * 1024, SIZE_MAX / 2 + 1,
                            size_t{PTRDIFF_MAX}, size_t{PTRDIFF_MAX} / 2 + 1};
    for (const bool begun : {false, true})
        for (const size_t size : sizes)
            for (const size_t alignment : {size_t{1}, size_t{8}, size_t{64}}) {
                SCOPED_TRACE(testing::Message() << "size SIZE_MAX - " << SIZE_MAX - size << ", alignment "
                                                << alignment << (begun ? ", slab begun" : ""));
                Arena arena;
                if (begun) arena.allocate(100, 8);
                const size_t reserved = arena.reservedBytes();
                EXPECT_THROW(arena.allocate(size, alignment), std::bad_alloc);
                EXPECT_EQ(arena.reservedBytes(), reserved);
                auto* bytes = static_cast<unsigned char*>(arena.allocate(4096, alignment));
                std::memset(bytes, 0xA5, 4096);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % alignment, 0u);
            }
    Arena arena;
    EXPECT_THROW(arena.allocateArray<uint64_t>(SIZE_MAX / 8), std::bad_alloc);
    EXPECT_THROW(arena.allocateArray<uint64_t>(SIZE_MAX / 8 + 1), std::bad_alloc);
    EXPECT_EQ(arena.reservedBytes(), 0u);
}

// At its limit a list refuses one more element and stays as it was; the
// record's lists have the limit of their 32-bit counts, and a smaller one
// reaches the same code here without gigabytes.
template <uint32_t Limit>
void expectListStopsAtItsLimit() {
    SCOPED_TRACE(testing::Message() << "limit " << Limit);
    Arena arena;
    List<int, Limit> list;
    std::vector<const int*> addresses;
    for (uint32_t i = 0; i < Limit; ++i) {
        list.add(arena) = static_cast<int>(i);
        addresses.push_back(&list.back());
    }
    const size_t reserved = arena.reservedBytes();
    EXPECT_THROW(list.add(arena), std::bad_alloc);
    EXPECT_THROW(list.add(arena), std::bad_alloc);
    ASSERT_EQ(list.size(), Limit);
    EXPECT_EQ(arena.reservedBytes(), reserved);
    int expected = 0;
    for (const int& element : list) {
        ASSERT_EQ(&element, addresses[static_cast<size_t>(expected)]);
        EXPECT_EQ(element, expected++);
    }
    EXPECT_EQ(expected, static_cast<int>(Limit));
    // Nothing allocated after the refusal lies over an element.
    const auto* after = static_cast<const char*>(arena.allocate(64, 8));
    for (const int* element : addresses)
        EXPECT_TRUE(after >= reinterpret_cast<const char*>(element + 1) ||
                    after + 64 <= reinterpret_cast<const char*>(element));

    // Filled at once: more than the limit is refused before anything changes,
    // the limit itself is taken, and the list then grows no further.
    std::vector<int> items(Limit + 1, 7);
    List<int, Limit> assigned;
    EXPECT_THROW(assigned.assign(arena, items.data(), items.size()), std::bad_alloc);
    EXPECT_TRUE(assigned.empty());
    assigned.assign(arena, items.data(), Limit - 1);
    assigned.add(arena) = 8;
    EXPECT_THROW(assigned.add(arena), std::bad_alloc);
    ASSERT_EQ(assigned.size(), Limit);
    EXPECT_EQ(assigned.back(), 8);
    if (Limit > 1) {
        EXPECT_EQ(assigned[Limit - 2], 7);
    }
}

TEST(List, StopsAtItsLimit) {
    expectListStopsAtItsLimit<1>();
    expectListStopsAtItsLimit<8>();
    expectListStopsAtItsLimit<40>();    // blocks of 8, 16 and 16: the doubling meets the limit
    expectListStopsAtItsLimit<37>();
    expectListStopsAtItsLimit<100>();
    static_assert(List<int>::maxSize() == UINT32_MAX);
    static_assert(sizeof(List<int>) == sizeof(void*) + 8);
}

// A list's blocks join another's as they are: what was appended stays
// where it was, and the list grows on after it. The arena that held them
// is adopted first, so that one release frees everything once.
TEST(List, AppendLinksTheOtherListsBlocks) {
    for (const uint32_t kept : {0u, 1u, 8u, 9u, 100u})
        for (const uint32_t appended : {0u, 1u, 7u, 50u}) {
            SCOPED_TRACE(testing::Message() << kept << " and " << appended);
            Arena arena, other;
            List<int> list, more;
            std::vector<const int*> addresses;
            for (uint32_t i = 0; i < kept; ++i) {
                list.add(arena) = static_cast<int>(i);
                addresses.push_back(&list.back());
            }
            for (uint32_t i = 0; i < appended; ++i) {
                more.add(other) = static_cast<int>(kept + i);
                addresses.push_back(&more.back());
            }
            arena.adopt(other);
            list.append(more);
            EXPECT_TRUE(more.empty());
            EXPECT_EQ(other.reservedBytes(), 0u);
            for (int i = 0; i < 20; ++i) {
                list.add(arena) = static_cast<int>(kept + appended) + i;
                addresses.push_back(&list.back());
            }
            ASSERT_EQ(list.size(), addresses.size());
            size_t at = 0;
            for (const int& element : list) {
                EXPECT_EQ(&element, addresses[at]);
                EXPECT_EQ(element, static_cast<int>(at++));
            }
            EXPECT_EQ(at, addresses.size());
            for (size_t i = 0; i < addresses.size(); i += 7) EXPECT_EQ(&list[i], addresses[i]);
        }
}

// Past the limit, or with a list filled at once, nothing is appended.
TEST(List, AppendRefusesWhatItCannotLink) {
    Arena arena;
    List<int, 40> list, more;
    for (int i = 0; i < 30; ++i) list.add(arena) = i;
    for (int i = 0; i < 11; ++i) more.add(arena) = i;
    EXPECT_THROW(list.append(more), std::bad_alloc);
    EXPECT_EQ(list.size(), 30u);
    EXPECT_EQ(more.size(), 11u);
    const int items[] = {1, 2, 3};
    List<int, 40> assigned;
    assigned.assign(arena, items, 3);
    EXPECT_THROW(list.append(assigned), std::bad_alloc);
    EXPECT_THROW(assigned.append(more), std::bad_alloc);
    EXPECT_EQ(assigned.size(), 3u);
    more = List<int, 40>();
    more.add(arena) = 5;
    list.append(more);
    EXPECT_EQ(list.size(), 31u);
    EXPECT_EQ(list.back(), 5);
}

// An adopted arena's memory lives on in the one that adopted it, which goes
// on allocating where it was; the adopted one starts anew.
TEST(Arena, AdoptTakesTheOtherArenasSlabs) {
    for (const bool begun : {false, true}) {
        Arena arena, other;
        char* mine = begun ? static_cast<char*>(arena.allocate(16, 8)) : nullptr;
        std::vector<char*> theirs;
        for (size_t size : {size_t{100}, size_t{70000}, size_t{2} << 20}) {
            theirs.push_back(static_cast<char*>(other.allocate(size, 8)));
            std::memset(theirs.back(), 0x5A, size);
        }
        const size_t reserved = arena.reservedBytes() + other.reservedBytes();
        arena.adopt(other);
        EXPECT_EQ(arena.reservedBytes(), reserved);
        EXPECT_EQ(other.reservedBytes(), 0u);
        if (begun) {
            EXPECT_EQ(static_cast<char*>(arena.allocate(16, 8)), mine + 16);
        }
        for (char* bytes : theirs) EXPECT_EQ(bytes[0], 0x5A);
        std::memset(other.allocate(64, 8), 0, 64);
        EXPECT_GT(other.reservedBytes(), 0u);
        Arena none;
        arena.adopt(none);
        EXPECT_EQ(arena.reservedBytes(), reserved);
    }
}

// Moving a loaded record keeps every reference right, the carbon rules bound
// to the bad area included; the moved-from record holds nothing.
// What a moved-from record must show: no counts, and no handles into the
// arena that went to the new owner.
void expectHoldsNothing(const Config& from) {
    EXPECT_EQ(from.arena.reservedBytes(), 0u);
    EXPECT_EQ(from.addressCount, 0u);
    EXPECT_TRUE(from.address.empty());
    EXPECT_EQ(from.linkCount, 0u);
    EXPECT_TRUE(from.link.empty());
    EXPECT_EQ(from.echoareaCount, 0u);
    EXPECT_TRUE(from.echoarea.empty());
    EXPECT_EQ(from.carbonCount, 0u);
    EXPECT_TRUE(from.carbon.empty());
    EXPECT_FALSE(from.badarea.areaName);
    EXPECT_TRUE(from.configFiles.empty());
}

TEST(Config, MovesWithItsReferences) {
    auto loaded = testing_support::loadText(
        "address 2:345/6\nlink Up\naka 2:345/1\nbadarea BAD bad\n"
        "echoarea ONE one 2:345/1\ncarbonto Sysop\ncarbonarea nowhere\ncarbonto Boss\ncarbonarea one\n");
    Config moved(std::move(loaded.config()));
    ASSERT_EQ(moved.carbon.size(), 2u);
    EXPECT_EQ(moved.carbon[0].area, &moved.badarea);
    EXPECT_EQ(moved.carbon[1].area, &moved.echoarea[0]);
    EXPECT_EQ(moved.echoarea[0].downlinks[0].link, &moved.link[0]);
    EXPECT_EQ(moved.echoarea[0].useAka, &moved.address[0]);
    EXPECT_EQ(moved.badarea.areaName, "BAD");
    expectHoldsNothing(loaded.config());

    Config assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.carbon[0].area, &assigned.badarea);
    EXPECT_EQ(assigned.link[0].name, "Up");
    expectHoldsNothing(moved);
    static_assert(!std::is_copy_constructible_v<Config> && !std::is_copy_assignable_v<Config>);
    static_assert(std::is_nothrow_move_constructible_v<Config>);
}

struct Place {
    std::string name;
    size_t at, size, alignment;
    bool bitField;   // it has no address of its own: the visit sees a copy
};

// Where each field the record's field list names lies in the record.
template <class Record>
std::vector<Place> placesOfFields(const Record& record) {
    std::vector<Place> places;
    forEachField(record, [&](std::string_view name, const auto& field, FieldRole = FieldRole::Value) {
        const auto at = reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&record);
        const bool inRecord = at >= 0 && static_cast<size_t>(at) < sizeof record;
        places.push_back(
            {std::string(name), static_cast<size_t>(at), sizeof field, alignof(decltype(field)), !inRecord});
    });
    return places;
}

size_t alignedUp(size_t at, size_t alignment) { return (at + alignment - 1) / alignment * alignment; }

// Taken in the order they lie in the struct (which may differ from the
// documented order the list keeps), the listed fields follow each other:
// each where the one before ends, moved up to its alignment, the last ending
// where the struct's fields end. A field the list leaves out would take room
// between them. (A field small enough to fit in the padding is left to the
// JSON test, which compares the keys with the header.) `packed`: no padding
// at all between the fields. The bit-fields, when the record has them
// (`bitFieldBytes`), lie after the other fields in so many bytes, and only
// the record's alignment pads them.
template <class Record>
void expectEveryFieldListed(const char* recordName, size_t fieldsEnd = sizeof(Record), bool packed = false,
                            size_t bitFieldBytes = 0) {
    SCOPED_TRACE(recordName);
    const Record record{};
    std::vector<Place> places = placesOfFields(record);
    std::vector<std::string> names;
    for (const Place& place : places) names.push_back(place.name);
    const auto bitFields =
        std::stable_partition(places.begin(), places.end(), [](const Place& p) { return !p.bitField; });
    EXPECT_EQ(bitFields == places.end(), bitFieldBytes == 0) << "bit-fields listed or not";
    places.erase(bitFields, places.end());
    ASSERT_FALSE(places.empty());
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.at < b.at; });
    size_t end = 0;
    for (const Place& place : places) {
        EXPECT_EQ(place.at, packed ? end : alignedUp(end, place.alignment)) << "before " << place.name;
        end = place.at + place.size;
    }
    end += bitFieldBytes;
    EXPECT_EQ(packed && bitFieldBytes == 0 ? end : alignedUp(end, alignof(Record)), fieldsEnd)
        << "after " << places.back().name;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a name listed twice";
}

TEST(FieldLists, NameEveryFieldOfEveryRecord) {
    expectEveryFieldListed<Address>("Address");
    expectEveryFieldListed<Link>("Link");
    expectEveryFieldListed<AreaLink>("AreaLink");
    // A hub holds hundreds of thousands of areas: not a byte of padding but
    // after its two bytes of flags and small kinds.
    expectEveryFieldListed<Area>("Area", sizeof(Area), true, 2);
    EXPECT_EQ(sizeof(Area), 104u);
    expectEveryFieldListed<FileArea>("FileArea");
    expectEveryFieldListed<BbsArea>("BbsArea");
    expectEveryFieldListed<Route>("Route");
    expectEveryFieldListed<Pack>("Pack");
    expectEveryFieldListed<Unpack>("Unpack");
    expectEveryFieldListed<Carbon>("Carbon");
    expectEveryFieldListed<Remap>("Remap");
    // Config's own fields end where its arena begins.
    const Config config;
    const auto arenaAt = reinterpret_cast<const char*>(&config.arena) - reinterpret_cast<const char*>(&config);
    EXPECT_EQ(static_cast<size_t>(arenaAt), sizeof(ConfigFields));
    expectEveryFieldListed<Config>("Config", sizeof(ConfigFields));
}

}  // namespace

// The record as a whole, after a load.
#include <filesystem>

#include "json.h"

namespace {

using testing_support::loadFile;
using testing_support::TempDir;

// clearConfig gives a used record the state of a new one, in every field:
// the record of every keyword then writes as a new record does.
TEST(Record, ClearConfigGivesTheEmptyState) {
    TempDir dir;
    std::filesystem::copy(FIXTURES_DIR "/json-all-keywords", dir.path(), std::filesystem::copy_options::recursive);
    for (const char* name : {"in", "protin", "listin", "localin", "tempin", "out", "ticout", "pub", "log", "dupes",
                             "nodelist", "filebase", "passfiles", "magic", "sema", "badfiles", "tempout"})
        std::filesystem::create_directory(dir.path() / name);
    for (const char* name : {"fwdreq.lst", "intab.chs", "outtab.chs", "afix.hlp", "ffix.hlp", "fileareas.log",
                             "filenew.log", "longname.lst", "filearc.lst", "filepass.lst", "filedupe.lst",
                             "msgid.dat"})
        dir.write(name, "");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());   // the fixture names its files relative to itself
    auto loaded = loadFile("config");
    std::filesystem::current_path(old);
    ASSERT_FALSE(loaded.result.wasError) << loaded.out;
    Config& config = loaded.config();
    ASSERT_GT(config.linkCount, 1u);

    std::string empty, cleared;
    writeJson(Config{}, true, empty);
    clearConfig(config);
    writeJson(config, true, cleared);
    EXPECT_EQ(cleared, empty);
    // The counts, which the document leaves out.
    for (uint32_t Config::*count :
         {&Config::addressCount, &Config::publicDirCount, &Config::linkCount, &Config::echoareaCount,
          &Config::localareaCount, &Config::fileareaCount, &Config::bbsareaCount, &Config::routeCount,
          &Config::routefileCount, &Config::routemailCount, &Config::packCount, &Config::unpackCount,
          &Config::carbonCount, &Config::configFileCount, &Config::remapCount})
        EXPECT_EQ(config.*count, 0u);
    EXPECT_EQ(config.badarea.downlinkCount, 0u);
}

}  // namespace

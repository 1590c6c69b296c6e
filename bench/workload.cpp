// SPDX-License-Identifier: MIT
// Generator of the hub workloads. The text depends only on the shape, the
// seed and the directory root: the random numbers come from a fixed
// splitmix64 sequence, not from the standard library's engines, whose
// distributions differ between implementations.
#include "workload.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace ostrel::bench {
namespace {

// Builds a synthetic configuration by appending section after section to one string, and makes on
// disk the directories and files which that text names below the root. The sections share one
// Random, so the order of draws is part of the result: a draw added or dropped in one place
// changes the random text after it. Links are known by index alone; linkAddress turns an index
// into an address, which lets routes and areas name links without a table of them.
constexpr std::array kShapes = {
    WorkloadShape{"hub", 300, 20000, 300},
    WorkloadShape{"huge", 3000, 200000, 3000},
    WorkloadShape{"hub-2A", 300, 40000, 300},
    WorkloadShape{"hub-10L", 3000, 20000, 300},
};

// Passed by reference through the generators: a copy would repeat the numbers its original goes on
// to give.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n-1.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // Both ends are included: between(1, 3) is 1 + below(3), so 1, 2 or 3.
    int between(int low, int high) { return low + below(high - low + 1); }
    // below(100) gives 0 to 99, so chance(20) holds for the 20 values 0 to 19. It uses up one draw
    // whatever the outcome.
    bool chance(int percent) { return below(100) < percent; }
    template <class List>
    const auto& pick(const List& list) {
        // The result refers into the list, which must therefore outlive it and must not be empty,
        // as below(0) would divide by zero.
        return list[static_cast<size_t>(below(static_cast<int>(std::size(list))))];
    }

private:
    uint64_t state_;
};

// The node's own addresses; the first is the main address.
constexpr std::array<std::string_view, 5> kOwnAddresses = {
    "2:5020/1", "2:5020/1.1", "2:5020/1000", "1:100/1@fidonet", "21:1/100@fsxnet",
};
// How area statements name them after -a: each equals one own address.
constexpr std::array<std::string_view, 8> kAkaWords = {
    "2:5020/1", "2:5020/1.0", "2:5020/1.1", "2:5020/1000", "1:100/1", "1:100/1.0@fidonet", "21:1/100@fsxnet",
    "21:1/100",
};

constexpr std::array<std::string_view, 16> kFirstNames = {
    "Ivan", "Sergey", "Alexey", "Dmitry", "Olga", "Pavel", "Juergen", "Klaus",
    "Maria", "Jan", "Piet", "Oleg", "Anna", "Michael", "Tatiana", "Boris",
};
constexpr std::array<std::string_view, 16> kLastNames = {
    "Petrov", "Ivanov", "Smirnov", "Kuznetsov", "Mueller", "Schmidt", "de Vries", "Novak",
    "Sidorov", "Volkov", "Fischer", "Jansen", "Popov", "Lebedev", "Kozlov", "Weber",
};
// links assigns these by index, and header writes a pack line for each of the five; a name added
// here needs one there too.
constexpr std::array<std::string_view, 5> kPackers = {"zip", "arj", "rar", "lha", "arc"};

constexpr std::array<std::string_view, 10> kAreaPrefixes = {
    "RU", "SU", "FIDO", "N5020", "XSU", "R50", "DE", "NL", "Z2", "MO",
};
constexpr std::array<std::string_view, 32> kAreaWords = {
    "LINUX", "TALK", "SYSOP", "GENERAL", "HUMOR", "HARDWARE", "SOFT", "NEWS", "FILES", "WINDOWS", "UNIX",
    "PHONE", "CARS", "MUSIC", "BOOKS", "CINEMA", "GAMES", "COOKING", "TRAVEL", "SPORT", "PROG", "CPP",
    "PASCAL", "NET", "MODEM", "POLITICS", "SCIENCE", "HISTORY", "PHOTO", "ADMIN", "ROBOTS", "BBS",
};
// No word holds a double quote, since description puts the joined words between a pair of them.
constexpr std::array<std::string_view, 40> kDescriptionWords = {
    "Talks", "about", "everything", "under", "the", "sun", "Linux", "users", "and", "their", "problems",
    "Local", "chat", "of", "net", "5020", "Sysops", "only", "moderated", "area", "Humour", "jokes",
    "news", "from", "all", "over", "world", "hardware", "questions", "answers", "programming", "in",
    "C++", "Pascal", "files", "announcements", "games", "music", "old", "computers",
};
// Descriptions are bytes: UTF-8, Latin-1 and CP866 words alike.
constexpr std::array<std::string_view, 6> kHighByteWords = {
    "\xd0\x9e\xd0\xb1\xd1\x81\xd1\x83\xd0\xb6\xd0\xb4\xd0\xb5\xd0\xbd\xd0\xb8\xd0\xb5",   // UTF-8
    "f\xfcr",                                                                              // Latin-1
    "\xc4rger",                                                                            // Latin-1
    "\x8e\xa1\xe1\xe3\xa6\xa4\xa5\xad\xa8\xa5",                                            // CP866
    "caf\xc3\xa9",                                                                          // UTF-8
    "\xe4\xe5\xf0",
};
constexpr std::array<std::string_view, 5> kFlavours = {"crash", "hold", "direct", "normal", "immediate"};

struct TreeEntry {
    std::string_view keyword;
    std::string_view leaf;
    bool backslash;   // joined to the root with a backslash, as a DOS-minded admin writes it
};
// A keyword may repeat, as public does, but the leaves differ so that each entry gets its own
// directory. The size has to follow the list: with fewer than 19 entries the rest would be empty,
// and header would write lines without a keyword.
constexpr std::array<TreeEntry, 19> kDirectories = {{
    {"inbound", "in", false},
    {"protinbound", "protin", false},
    {"listinbound", "listin", true},
    {"localinbound", "localin", false},
    {"tempinbound", "tempin", false},
    {"outbound", "out", false},
    {"ticoutbound", "ticout", true},
    {"tempoutbound", "tempout", false},
    {"logfiledir", "log", false},
    {"dupehistorydir", "dupes", false},
    {"nodelistdir", "nodelist", true},
    {"msgbasedir", "msgbase", false},
    {"magic", "magic", false},
    {"semadir", "sema", false},
    {"badfilesdir", "badfiles", false},
    {"fileareabasedir", "files", false},
    {"passfileareadir", "passfiles", false},
    {"public", "pub1", false},
    {"public", "pub2", true},
}};
constexpr std::array<TreeEntry, 3> kFiles = {{
    {"areafixhelp", "areafix.hlp", false},
    {"filefixhelp", "filefix.hlp", false},
    {"msgidfile", "msgid.dat", false},
}};

// Different indexes give different addresses, and none is one of the node's own. Index 10 gives
// the point 2:5020/1.3, 11 gives 1:111/12 and 12 gives 2:5032/14. The points start at .2 because
// 2:5020/1.1 is in kOwnAddresses; elsewhere the node number grows with i, so nets that come round
// again (i % 40, i % 50) cause no duplicates.
std::string linkAddress(int i) {
    if (i % 10 == 0) return "2:5020/1." + std::to_string(i / 10 + 2);
    if (i % 10 == 1) return "1:" + std::to_string(100 + i % 50) + "/" + std::to_string(i + 1);
    return "2:" + std::to_string(5020 + i % 40) + "/" + std::to_string(i + 2);
}

// Has to agree with the first case of linkAddress.
bool isPoint(int i) { return i % 10 == 0; }

// How an area or route statement names link i: the plain address, now and
// then with ".0" or a domain, which name the same link.
std::string linkWord(Random& random, int i) {
    // A point already ends in its point number, so a further .0 would spoil the address; points
    // stay as they are and use no draws. For the others the domain is tried only after .0 was
    // refused, which makes it about 2.6 percent (3 of the remaining 88).
    std::string word = linkAddress(i);
    if (!isPoint(i)) {
        if (random.chance(12))
            word += ".0";
        else if (random.chance(3))
            word += "@fidonet";
    }
    return word;
}

std::string password(Random& random) {
    // Without l, o, I, O, 0 and 1, which are easily mistaken for one another, and without blanks,
    // quotes or #, so the password can stand bare on its line.
    static constexpr std::string_view kChars = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string text;
    for (int k = 0; k < 8; ++k) text += random.pick(kChars);
    return text;
}

// The backslash affects the written name only: listinbound appears as root\listin, while
// createWorkloadTree makes root/listin.
std::string joinRoot(const std::string& root, const TreeEntry& entry) {
    return root + (entry.backslash ? "\\" : "/") + std::string(entry.leaf);
}

// Takes no random numbers, so lines can be added here without changing the sections that follow.
// It is also the one section that contains the root. The addresses and packers come first in the
// text because link and area statements refer back to them.
void header(std::string& out, const std::string& root, uint64_t seed, const WorkloadShape& shape) {
    out += "# Configuration of a big hub, generated for the benchmarks (workload ";
    out += shape.name;
    out += ", seed " + std::to_string(seed) + ").\n";
    out += "\n";
    out += "version 0.15\n";
    out += "name Central Hub of Net 5020\n";
    out += "sysop Ivan Petrov\n";
    out += "location Moscow, Russia # the city\n";
    out += "\n# our addresses\n";
    for (std::string_view a : kOwnAddresses) {
        out += "address ";
        out += a;
        out += '\n';
    }
    out += "\n# directories\n";
    for (const TreeEntry& d : kDirectories) {
        out += d.keyword;
        out += ' ';
        out += joinRoot(root, d);
        out += '\n';
    }
    // File names are quoted and the directories above are bare, so both ways of writing a path
    // occur.
    for (const TreeEntry& f : kFiles) {
        out += f.keyword;
        out += " \"" + joinRoot(root, f) + "\"\n";
    }
    out += "\nloglevels 1234567890\n";
    out += "lockfile /var/lock/ostrel.lck\n";
    out += "echotosslog /var/log/fido/echotoss.log\n";
    out += "importlog /var/log/fido/import.log\n";
    out += "createdirs\n";
    out += "longdirnames\n";
    out += "separatebundles\n";
    out += "defarcmailsize 500\n";
    out += "areafixmsgsize 32\n";
    out += "reportto SYSOP.REPORTS\n";
    out += "publicgroup ABC\n";
    out += "filefileumask 0644\n";
    out += "filedirumask 0755\n";

    out += "\n# packers\n";
    out += "pack zip zip -9 -j -q $a $f\n";
    out += "pack arj arj a -e -y $a $f\n";
    out += "pack rar rar a -ep -inul $a $f\n";
    out += "pack lha lha a $a $f\n";
    out += "pack arc arc a $a $f\n";
    out += "unpack \"unzip -j -Loqq $a $p -d $p\" 0 504b0304\n";
    out += "unpack \"arj e -y $a $p\" 0 60ea\n";
    out += "unpack \"rar e -o+ -inul $a $p\" 0 52617221\n";
    out += "unpack \"lha e -w=$p $a\" 2 2d6c68\n";
    out += "unpack \"arc eo $a $p\" 0 1a??\n";

    out += "\nnetmailarea NETMAIL c:\\fido\\mail\\netmail -b Squish\n";
    out += "dupearea DUPES c:\\fido\\mail\\dupes -b Squish -p 14\n";
    out += "badarea BAD c:\\fido\\mail\\bad -b Squish -d \"Messages for unknown areas\"\n";
}

// Names and passwords are random; addresses, packers and options follow from the index, so their
// mix is the same for every seed. Needs at least one link, because the closing Backup Feed takes
// its address from index 3 % shape.links: with 300 links that is index 3, 2:5023/5.
void links(std::string& out, Random& random, const WorkloadShape& shape) {
    static constexpr std::array<std::string_view, 8> kLinkOptions = {
        "echomailflavour crash", "export off", "import off", "mandatory on",
        "level 100", "arcmailsize 500", "autoareacreate on", "areafix off",
    };
    for (int i = 0; i < shape.links; ++i) {
        if (i % 10 == 0) out += "\n# links " + std::to_string(i) + " to " + std::to_string(i + 9) + "\n";
        out += "link ";
        // The lists allow 256 pairs, so 300 links must repeat some names; it is the address that
        // tells links apart.
        out += random.pick(kFirstNames);
        out += ' ';
        out += random.pick(kLastNames);
        out += '\n';
        // Now and then a link first borrows the address of the next one and
        // then gets its own: a lookup must see the address it has now.
        if (i % 50 == 7 && i + 1 < shape.links) out += "  aka " + linkAddress(i + 1) + "\n";
        out += "  aka " + linkAddress(i) + "\n";
        out += "  ouraka ";
        // The first case covers exactly the links in zone 1 and gives them the zone 1 address. It
        // is tested first, so index 31 gets 1:100/1 although 31 % 7 is 3; index 3 gets
        // 2:5020/1000.
        out += i % 10 == 1 ? "1:100/1" : i % 7 == 3 ? "2:5020/1000" : "2:5020/1";
        out += '\n';
        out += "  password " + password(random) + "\n";
        out += "  packer ";
        // Cycles of 5 packers and 8 options share no factor, so all 40 combinations come up within
        // 40 links. Index 7 has rar with "areafix off".
        out += kPackers[static_cast<size_t>(i) % kPackers.size()];
        out += '\n';
        out += "  ";
        out += kLinkOptions[static_cast<size_t>(i) % kLinkOptions.size()];
        out += '\n';
        if (i % 16 == 9) out += "  optgrp AB\n";
        out += '\n';
    }
    // A second link with an address already taken: lookups keep finding the
    // first one.
    out += "link Backup Feed\n  aka " + linkAddress(3 % shape.links) + "\n  password " + password(random) + "\n\n";
}

void routes(std::string& out, Random& random, const WorkloadShape& shape) {
    static constexpr std::array<std::string_view, 3> kKeywords = {"route", "routefile", "routemail"};
    static constexpr std::array<std::string_view, 3> kVia = {"host", "hub", "boss"};
    out += "\n# routing\n";
    for (int r = 0; r < shape.routes; ++r) {
        out += kKeywords[static_cast<size_t>(r) % kKeywords.size()];
        out += ' ';
        // The second draw happens only when the first succeeds: about 10 percent enc, 10 percent
        // noenc, the rest neither.
        if (random.chance(20)) out += random.chance(50) ? "enc " : "noenc ";
        out += random.pick(kFlavours);
        out += ' ';
        // Routes 9, 19, 29 and so on go to a word from kVia; the others name a link by index,
        // which needs shape.links above zero.
        if (r % 10 == 9) {
            out += random.pick(kVia);
        } else {
            out += linkWord(random, random.below(shape.links));
        }
        const int patterns = random.between(1, 3);
        for (int p = 0; p < patterns; ++p) {
            out += ' ';
            // The four pattern forms are equally likely: a whole net, the points of a node, a
            // whole zone, or a single node. They are drawn independently, so one line may repeat
            // or overlap a pattern.
            switch (random.below(4)) {
            case 0: out += "2:" + std::to_string(random.between(5021, 5099)) + "/*"; break;
            case 1: out += "2:5020/" + std::to_string(random.between(2, 9999)) + ".*"; break;
            case 2: out += std::to_string(random.between(1, 6)) + ":*"; break;
            default: out += "2:" + std::to_string(random.between(5000, 5099)) + "/" + std::to_string(random.between(1, 999)); break;
            }
        }
        out += '\n';
    }
}

std::string description(Random& random) {
    std::string text = "\"";
    // A length in bytes that counts the opening quote; the loop stops once the text reaches it.
    const size_t target = static_cast<size_t>(random.between(8, 70));
    // Decided once per description: about 15 percent may hold high-byte words, and in those each
    // word has a 30 percent chance of being one.
    const bool highBytes = random.chance(15);
    bool first = true;
    while (text.size() < target) {
        std::string_view word = highBytes && random.chance(30) ? random.pick(kHighByteWords) : random.pick(kDescriptionWords);
        // The 2 leaves room for the blank before the word and the closing quote, which caps the
        // result at 78 bytes. At 66 bytes a word of 13 makes 81, so the text ends there.
        if (text.size() + word.size() + 2 > 78) break;
        if (!first) text += ' ';
        text += word;
        first = false;
    }
    if (first) text += "Echo";
    text += '"';
    return text;
}

std::string areaName(Random& random, int k) {
    std::string name(random.pick(kAreaPrefixes));
    name += '.';
    name += random.pick(kAreaWords);
    if (random.chance(50)) {
        name += '.';
        name += random.pick(kAreaWords);
    }
    name += '.';
    name += std::to_string(k);
    return name;
}

std::string baseFileName(const std::string& name, const char* directory) {
    std::string file = directory;
    for (char c : name) file += c == '.' ? '_' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return file;
}

// The area options as they come after the message base, each a piece of the line.
std::vector<std::string> areaOptions(Random& random, bool passthrough) {
    std::vector<std::string> options;
    if (!passthrough) {
        const int b = random.below(100);
        // Of 100 areas with a message base about 55 name Squish, in three spellings, 5 Jam and 5
        // Msg; the other 35 leave the type out.
        if (b < 55)
            options.emplace_back(random.chance(80) ? "-b Squish" : random.chance(50) ? "-b squish" : "-B SQUISH");
        else if (b < 60)
            options.emplace_back("-b Jam");
        else if (b < 65)
            options.emplace_back("-b Msg");
    }
    if (random.chance(50)) options.push_back("-p " + std::to_string(random.between(7, 365)));
    if (random.chance(40)) options.push_back("-$m " + std::to_string(random.between(100, 5000)));
    if (random.chance(35)) options.push_back(std::string("-g ") + static_cast<char>('A' + random.below(26)));
    if (random.chance(25)) options.push_back("-a " + std::string(random.pick(kAkaWords)));
    if (random.chance(75)) options.push_back("-d " + description(random));
    if (random.chance(5)) options.emplace_back("-$");
    if (random.chance(4)) options.emplace_back(random.chance(50) ? "-dupeCheck move" : "-dupeCheck del");
    if (random.chance(3)) options.push_back("-dupesize " + std::to_string(random.between(8, 20)));
    // Pushed as one piece, so that echoAreas cannot put the two halves on different sides of the
    // link words.
    if (random.chance(3)) options.push_back("-lr " + std::to_string(random.between(0, 9)) + " -lw 10");
    if (random.chance(2)) options.emplace_back("-h");
    if (random.chance(2)) options.emplace_back("-manual");
    if (random.chance(2)) options.emplace_back("-keepsb");
    if (random.chance(1)) options.emplace_back("-ccoff");
    return options;
}

std::string_view echoKeyword(Random& random) {
    const int k = random.below(100);
    return k < 88 ? "echoarea" : k < 98 ? "EchoArea" : "ECHOAREA";
}

void echoAreas(std::string& out, Random& random, const WorkloadShape& shape) {
    std::vector<int> chosen;
    for (int k = 0; k < shape.echoAreas; ++k) {
        if (k % 1000 == 0) out += "\n# echo areas " + std::to_string(k) + " and on\n";
        out += echoKeyword(random);
        out += ' ';
        const std::string name = areaName(random, k);
        out += name;
        out += ' ';
        const bool passthrough = random.chance(5);
        // A passthrough area has this word where others have a file name, and areaOptions gives it
        // no -b.
        out += passthrough ? (random.chance(50) ? "Passthrough" : "PASSTHROUGH") : baseFileName(name, "c:\\fido\\echo\\");

        // Most options before the link words, some after them.
        std::vector<std::string> options = areaOptions(random, passthrough);
        std::vector<std::string> after;
        for (std::string& option : options) {
            // About a quarter of the options move behind the links; within either group they keep
            // their order.
            if (random.chance(25)) {
                after.push_back(std::move(option));
            } else {
                out += ' ';
                out += option;
            }
        }

        // Capped at the number of links: the loop below collects distinct indexes and would not
        // end if asked for more than exist.
        const int count = std::min(shape.links, random.between(8, 16));
        chosen.clear();
        while (static_cast<int>(chosen.size()) < count) {
            const int i = random.below(shape.links);
            bool seen = false;
            // At most 16 entries, so a linear search will do.
            for (int c : chosen) seen = seen || c == i;
            if (!seen) chosen.push_back(i);
        }
        for (int i : chosen) {
            out += ' ';
            // The flags drawn below belong to this link and so must directly follow its word.
            out += linkWord(random, i);
            if (random.chance(8)) out += random.chance(50) ? " -r" : " -R";
            if (random.chance(5)) out += " -w";
            if (random.chance(3)) out += " -mn";
        }
        for (const std::string& option : after) {
            out += ' ';
            out += option;
        }
        // Comes last on the line, as options written behind the # would become part of the remark.
        if (random.chance(1)) out += " # moderated";
        out += '\n';
    }
}

// The number of areas is fixed at 30 and does not scale with the shape. They carry no link words.
void localAreas(std::string& out, Random& random) {
    out += "\n# local areas\n";
    for (int k = 0; k < 30; ++k) {
        const std::string name = "LOCAL." + std::string(random.pick(kAreaWords)) + "." + std::to_string(k);
        out += "localarea " + name + " " + baseFileName(name, "c:\\fido\\local\\");
        if (random.chance(70)) out += " -b Squish";
        if (random.chance(50)) out += " -p " + std::to_string(random.between(30, 90));
        if (random.chance(60)) out += " -d " + description(random);
        out += '\n';
    }
}

}  // namespace

// The match is exact, including case: "hub-2a" finds nothing. The pointer leads into the constant
// table, so callers do not free it.
const WorkloadShape* findWorkload(std::string_view name) {
    for (const WorkloadShape& shape : kShapes)
        if (shape.name == name) return &shape;
    return nullptr;
}

std::string workloadNames() {
    std::string names;
    for (const WorkloadShape& shape : kShapes) {
        if (!names.empty()) names += ' ';
        names += shape.name;
    }
    return names;
}

// The calls follow the order of the text, and each continues the random sequence where the one
// before stopped; swapping two would change more than their position.
std::string generateWorkload(const WorkloadShape& shape, const std::string& directoryRoot, uint64_t seed) {
    Random random(seed);
    std::string out;
    // An estimate that saves regrowing the string, not a limit: 20000 areas and 300 links reserve
    // 5701536 bytes.
    out.reserve(static_cast<size_t>(shape.echoAreas) * 280 + static_cast<size_t>(shape.links) * 120 + 65536);
    header(out, directoryRoot, seed, shape);
    links(out, random, shape);
    routes(out, random, shape);
    echoAreas(out, random, shape);
    localAreas(out, random);
    return out;
}

// Returns an empty string on success, otherwise a message for the first failure; what was made
// before it stays. Directories that already exist are no error, so a second run into the same root
// works.
std::string createWorkloadTree(const std::string& directoryRoot) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const TreeEntry& d : kDirectories) {
        fs::create_directories(fs::path(directoryRoot) / std::string(d.leaf), error);
        if (error) return "cannot create " + directoryRoot + "/" + std::string(d.leaf) + ": " + error.message();
    }
    for (const TreeEntry& f : kFiles) {
        const fs::path path = fs::path(directoryRoot) / std::string(f.leaf);
        // Opening truncates an existing file. If the open fails the write does nothing and the
        // stream stays failed, so the one test below covers both.
        std::ofstream file(path);
        file << "placeholder\n";
        if (!file) return "cannot write " + path.string();
    }
    return {};
}

}  // namespace ostrel::bench

// SPDX-License-Identifier: MIT
#include "import.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>

namespace ostrel {
namespace {

// ---------------------------------------------------------------- text

bool isSeparator(char c) { return c == ' ' || c == '\t'; }
// What the loader trims off the end of a line.
bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool containsNoCase(std::string_view text, std::string_view part) {
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (equalsNoCase(text.substr(i, part.size()), part)) return true;
    return false;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
    return text;
}

// A value that runs to the end of its line, as a statement of one value
// can hold it: without blanks in front; at its end, blanks stay (a value of
// ostrel's ends in the blanks that stood in front of a comment after it),
// and any other white space goes.
std::string_view valueAsWritten(std::string_view text) {
    while (!text.empty() && isSeparator(text.front())) text.remove_prefix(1);
    if (!text.empty() && text.back() == ' ') return text;
    while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
    return text;
}

// A text of the input, fit to stand in a message on a terminal: control
// characters are shown as escapes, not sent.
std::string shown(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            s += "\\x";
            s += kHex[byte >> 4];
            s += kHex[byte & 0x0F];
        } else {
            s += c;
        }
    }
    return s;
}

// A line of the input as a comment of the output or a message shows it,
// without a password's value: masked as the converters mask a line that
// may be one of ours (a password keyword, run on or misspelt), and a line
// whose first word names a password otherwise (contains "pass" or "pwd")
// shown by its keyword alone, the letters, digits, "_" and "-" it starts with.
std::string maskedLine(std::string_view line);

// How much of `line` its mask shows as it stands; npos when none is hidden.
size_t shownOf(std::string_view line) {
    const std::string text = maskedLine(line);
    if (text == line) return std::string_view::npos;
    size_t n = 0;
    while (n < text.size() && n < line.size() && text[n] == line[n]) ++n;
    return n;
}

// Whether a line of the library's that may hold a password follows a
// carriage return in `line`.
bool passwordLineAfterCarriageReturn(std::string_view line) {
    for (size_t at = line.find('\r'); at != std::string_view::npos; at = line.find('\r', at + 1)) {
        const size_t end = line.find('\r', at + 1);
        const std::string_view inner = line.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
        if (maskPasswords(inner) != inner) return true;
    }
    return false;
}

std::string masked(std::string_view line) {
    if (line.find('\r') == std::string_view::npos) return maskedLine(line);
    // Lines ended by a carriage return alone hold the lines after them:
    // each is masked as a line of its own too, and the first hidden part wins.
    size_t shown = std::string_view::npos;
    for (size_t at = line.find('\r'); at != std::string_view::npos; at = line.find('\r', at + 1)) {
        const size_t end = line.find('\r', at + 1);
        const size_t inner = shownOf(line.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
        if (inner != std::string_view::npos) {
            shown = at + 1 + inner;
            break;
        }
    }
    const size_t whole = shownOf(line);
    if (whole != std::string_view::npos && whole <= shown) return maskedLine(line);
    if (shown == std::string_view::npos) return std::string(line);
    return std::string(line.substr(0, shown)) + "***";
}

std::string maskedLine(std::string_view line) {
    std::string text = maskPasswords(line);
    if (text != line) return text;
    const std::string_view word = trimmed(line).substr(0, trimmed(line).find_first_of(" \t"));
    if (!containsNoCase(word, "pass") && !containsNoCase(word, "pwd")) return text;
    const auto notKeyword = std::find_if(word.begin(), word.end(), [](char c) {
        return !isDigit(c) && !(lowerAscii(c) >= 'a' && lowerAscii(c) <= 'z') && c != '_' && c != '-';
    });
    return std::string(word.begin(), notKeyword) + " ***";
}

// ---------------------------------------------------------------- addresses

struct NodeAddress {
    uint32_t zone = 0, net = 0, node = 0, point = 0;
    std::string domain;   // as written after "@"; empty for none

    std::array<uint32_t, 4> key() const { return {zone, net, node, point}; }
    bool sameAs(const NodeAddress& other) const { return key() == other.key(); }
    bool isZero() const { return key() == std::array<uint32_t, 4>{}; }
};

// "2:5020/1", with ".point" for a point and "@domain" when one was given.
std::string addressText(const NodeAddress& a) {
    std::string text = std::to_string(a.zone) + ':' + std::to_string(a.net) + '/' + std::to_string(a.node);
    if (a.point != 0) text += '.' + std::to_string(a.point);
    if (!a.domain.empty()) text += '@' + a.domain;
    return text;
}

// "2:5020/1.0", as the converters write an address.
std::string pointedText(const NodeAddress& a) {
    return std::to_string(a.zone) + ':' + std::to_string(a.net) + '/' + std::to_string(a.node) + '.' +
           std::to_string(a.point);
}

// Decimal digits that fit in 32 bits, from the front of `text`.
std::optional<uint32_t> takeNumber(std::string_view& text) {
    size_t i = 0;
    uint64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    text.remove_prefix(i);
    return static_cast<uint32_t>(value);
}

bool takeChar(std::string_view& text, char c) {
    if (text.empty() || text[0] != c) return false;
    text.remove_prefix(1);
    return true;
}

bool isDomain(std::string_view domain) {
    return !domain.empty() && domain.size() <= 31 && std::all_of(domain.begin(), domain.end(), [](char c) {
               return isDigit(c) || (lowerAscii(c) >= 'a' && lowerAscii(c) <= 'z') || c == '.' || c == '_' || c == '-';
           });
}

// An address as the files write it, strictly: zone:net/node, then
// optionally .point and @domain, every number in 32 bits and nothing after.
// With the address before it as `context`, the short forms of a node list
// too: net/node in its zone, node in its zone and net, .point of its node.
std::optional<NodeAddress> readAddress(std::string_view text, const NodeAddress* context = nullptr) {
    NodeAddress a;
    const size_t at = text.find('@');
    if (at != std::string_view::npos) {
        if (!isDomain(text.substr(at + 1))) return std::nullopt;
        a.domain = std::string(text.substr(at + 1));
        text = text.substr(0, at);
    }
    if (takeChar(text, '.')) {
        if (!context || !a.domain.empty()) return std::nullopt;
        a.zone = context->zone;
        a.net = context->net;
        a.node = context->node;
        const std::optional<uint32_t> point = takeNumber(text);
        if (!point || !text.empty()) return std::nullopt;
        a.point = *point;
        return a;
    }
    const std::optional<uint32_t> first = takeNumber(text);
    if (!first) return std::nullopt;
    if (takeChar(text, ':')) {
        const std::optional<uint32_t> net = takeNumber(text);
        if (!net || !takeChar(text, '/')) return std::nullopt;
        const std::optional<uint32_t> node = takeNumber(text);
        if (!node) return std::nullopt;
        a.zone = *first;
        a.net = *net;
        a.node = *node;
    } else {
        if (!context || !a.domain.empty()) return std::nullopt;
        a.zone = context->zone;
        if (takeChar(text, '/')) {
            const std::optional<uint32_t> node = takeNumber(text);
            if (!node) return std::nullopt;
            a.net = *first;
            a.node = *node;
        } else {
            a.net = context->net;
            a.node = *first;
        }
    }
    if (takeChar(text, '.')) {
        const std::optional<uint32_t> point = takeNumber(text);
        if (!point) return std::nullopt;
        a.point = *point;
    }
    if (!text.empty()) return std::nullopt;
    return a;
}

// ---------------------------------------------------------------- lines and words

// The words of a line, blank and tab separating, and the quoted texts some
// of its fields are.
class Words {
public:
    explicit Words(std::string_view text) : text_(text) {}

    bool atEnd() {
        skip();
        return position_ == text_.size();
    }
    // The next word; empty at the end.
    std::string_view next() {
        skip();
        const size_t start = position_;
        while (position_ < text_.size() && !isSeparator(text_[position_])) ++position_;
        return text_.substr(start, position_ - start);
    }
    // The next word, left where it is.
    std::string_view peek() {
        const size_t saved = position_;
        const std::string_view word = next();
        position_ = saved;
        return word;
    }
    // From the next word to the end.
    std::string_view rest() {
        skip();
        return text_.substr(position_);
    }
    // When the next word has a double quote after its first `lead`
    // characters: the text from there to the closing quote, which is the
    // first double quote that a blank or the end of the line follows (a
    // quote inside such a text never has a blank after it), or failing that
    // the first one a tab follows. Nothing when it is not closed.
    std::optional<std::string_view> quoted(size_t lead) {
        skip();
        const size_t open = position_ + lead;
        if (!listed_) listCloses();
        for (std::vector<size_t>* closes : {&blankCloses_, &tabCloses_}) {
            auto close = std::upper_bound(closes->begin(), closes->end(), open);
            if (close == closes->end()) continue;
            position_ = *close + 1;
            return text_.substr(open + 1, *close - open - 1);
        }
        return std::nullopt;
    }

private:
    void skip() {
        while (position_ < text_.size() && isSeparator(text_[position_])) ++position_;
    }
    // Once per line, so that a line of many quotes is read in one pass.
    void listCloses() {
        listed_ = true;
        for (size_t i = 0; i < text_.size(); ++i) {
            if (text_[i] != '"') continue;
            if (i + 1 == text_.size() || text_[i + 1] == ' ') blankCloses_.push_back(i);
            else if (text_[i + 1] == '\t') tabCloses_.push_back(i);
        }
    }

    std::string_view text_;
    size_t position_ = 0;
    bool listed_ = false;
    std::vector<size_t> blankCloses_;
    std::vector<size_t> tabCloses_;
};

// ---------------------------------------------------------------- what was read

enum class Kind { Netmail, Dupe, Bad, Echo, Local };
constexpr std::string_view kStatementOf[] = {"netmailarea", "dupearea", "badarea", "echoarea", "localarea"};

enum class Base { Msg, Squish, Jam, Passthrough };

struct ImportedArea {
    Kind kind = Kind::Echo;
    size_t line = 0;
    std::string name;
    std::string file;   // none for a passthrough area
    Base base = Base::Msg;
    std::optional<std::string> description;
    char group = '0';
    int32_t purge = 0;
    int32_t max = 0;
    std::optional<NodeAddress> address;   // none: the node's main address
    std::vector<size_t> links;            // positions in Import::links
    std::vector<std::string> pieces;      // what the line said that is not imported
    bool tentativeLocal = false;          // GoldEd: perhaps the dupe or the bad area
};

class Import {
public:
    explicit Import(std::string_view input) : input_(input) {}

    // Calls `read(line, text)` for each line with something on it: without
    // its white space at either end, a carriage return included, and
    // without a byte-order mark at the start of the input. A line of a NUL
    // byte cannot be read; the end-of-file mark of DOS is no line.
    template <class Read>
    void forEachLine(Read read) {
        std::string_view rest = input_;
        if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
        for (size_t number = 1; !rest.empty(); ++number) {
            const size_t feed = rest.find('\n');
            std::string_view raw = rest.substr(0, feed);
            if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);   // a line end of DOS
            raw_ = raw;
            const std::string_view line = trimmed(raw);
            rest.remove_prefix(feed == std::string_view::npos ? rest.size() : feed + 1);
            if (line.empty() || line == "\x1A") continue;
            if (line.find('\0') != std::string_view::npos) {
                error(number, "the line holds a NUL byte and cannot be read");
                note(line);
                continue;
            }
            // A carriage return inside may stand before a password's line
            // (lines ended by one alone): such a line is not read, so that no
            // word of it is shown.
            if (passwordLineAfterCarriageReturn(line)) {
                error(number, "the line holds a carriage return and may hold a password, so it is not read (are "
                              "the lines of the file ended by a carriage return alone?)");
                note(line);
                continue;
            }
            read(number, line);
        }
    }

    // The rest of the current line from `rest` on, as it stands before
    // the white space at the end of the line is trimmed.
    std::string_view untrimmed(std::string_view rest) const {
        return std::string_view(rest.data(), static_cast<size_t>(raw_.data() + raw_.size() - rest.data()));
    }

    // Whether the current line is what a converter writes for what was read
    // from it; see converterForm.
    void expectForm(const std::string& written) {
        if (raw_ != written) converterForm = false;
    }
    // A comment, which no converter writes.
    void comment() { converterForm = false; }

    void warning(size_t line, std::string message) {
        converterForm = false;
        findings.push_back({ImportFinding::Severity::Warning, line, std::move(message)});
    }
    void error(size_t line, std::string message) {
        converterForm = false;
        findings.push_back({ImportFinding::Severity::Error, line, std::move(message)});
    }
    // A whole line that gives no statement, or what it says that is not
    // imported, as a comment of the output, masked; returns the comment.
    const std::string& note(std::string_view line) {
        std::string text(line);
        std::replace(text.begin(), text.end(), '\0', ' ');
        notes.push_back(masked(text));
        std::replace(notes.back().begin(), notes.back().end(), '\r', ' ');
        return notes.back();
    }
    void unknownStatement(size_t line, std::string_view text) {
        warning(line, shown(Words(note(text)).next()) + " is not imported");
    }

    // The link of this address, declared once however often it is named.
    size_t linkOf(const NodeAddress& address) {
        const auto [found, added] = linkIndex_.emplace(address.key(), links.size());
        if (added) links.push_back(address);
        return found->second;
    }

    void addArea(ImportedArea area, std::string_view line, std::string_view kindWord) {
        if (area.kind == Kind::Netmail || area.kind == Kind::Dupe || area.kind == Kind::Bad) {
            const auto kind = static_cast<size_t>(area.kind);
            if (single_[kind]) {
                // ostrel has one of each: a second one would replace the first.
                warning(area.line, "a second " + std::string(kindWord) + ", " + shown(area.name) + ", is not imported");
                note(line);
                return;
            }
            single_[kind] = true;
        }
        areas.push_back(std::move(area));
    }

    std::vector<ImportFinding> findings;
    std::vector<std::string> notes;
    // Statements of one value, in the order read: sysop, name, echotosslog.
    struct Value {
        std::string_view statement;
        std::string value;
        size_t line;
    };
    std::vector<Value> header;
    std::vector<NodeAddress> addresses;   // the file's own address lines
    bool zeroAddress = false;             // 0:0/0 is one of them
    std::vector<NodeAddress> links;
    std::vector<ImportedArea> areas;      // in the order of the input
    // Every line is byte for byte what ostrel2golded or ostrel2msged writes
    // for it: then the areas are where that converter puts each list, and
    // the lists it writes alike can be told apart by their places.
    bool converterForm = true;

private:
    std::string_view input_;
    std::string_view raw_;   // the current line, without its line end
    std::map<std::array<uint32_t, 4>, size_t> linkIndex_;
    std::array<bool, 3> single_{};
};

// "address 2:5020/1" and its kin: the first word is an address.
void readAddressLine(Import& im, size_t line, std::string_view text, std::string_view keyword, Words& words) {
    const std::string_view word = words.next();
    const std::optional<NodeAddress> address = readAddress(word);
    if (!address) {
        im.error(line, std::string(keyword) + " " + shown(word) + ": no address");
        im.note(text);
        return;
    }
    im.addresses.push_back(*address);
    im.zeroAddress |= address->isZero();
    im.expectForm(std::string(keyword) + ' ' + pointedText(*address));
    const std::string_view rest = words.rest();
    if (!rest.empty() && rest[0] != ';') {
        im.warning(line, "the words after the address " + shown(word) + " are not imported");
        im.note(rest);
    }
}

// A value of the rest of the line; an empty one only where `empty` says
// it means something.
void readHeader(Import& im, size_t line, std::string_view statement, std::string_view value, bool empty = false) {
    if (!value.empty() || empty) im.header.push_back({statement, std::string(value), line});
}

// The node list of an area line, each address completed from the one
// before it; the first from the area's own address.
void readNodes(Import& im, ImportedArea& area, const std::vector<std::string_view>& nodes, std::string_view kindWord) {
    if (nodes.empty()) return;
    if (area.kind != Kind::Echo) {
        im.warning(area.line, "the links of " + std::string(kindWord) + " " + shown(area.name) + " are not imported");
        for (std::string_view node : nodes) area.pieces.emplace_back(node);
        return;
    }
    std::optional<NodeAddress> context = area.address;
    if (!context && !im.addresses.empty()) context = im.addresses.front();
    for (std::string_view node : nodes) {
        const std::optional<NodeAddress> address = readAddress(node, context ? &*context : nullptr);
        if (!address) {
            im.error(area.line, shown(node) + " in the links of " + shown(area.name) + ": no address" +
                                    (context ? "" : " (no address before it to complete it)"));
            area.pieces.emplace_back(node);
            continue;
        }
        area.links.push_back(im.linkOf(*address));
        context = address;
        context->domain.clear();
    }
}

// "-$d14": an unsigned 32-bit number after the switch, kept as the signed
// one ostrel stores, whose unsigned form the converter writes.
bool readSwitchNumber(std::string_view digits, int32_t& field) {
    const std::optional<uint32_t> number = takeNumber(digits);
    if (!number || !digits.empty()) return false;
    field = static_cast<int32_t>(*number);
    return true;
}

// ---------------------------------------------------------------- squish.cfg

constexpr std::pair<std::string_view, Kind> kSquishKinds[] = {
    {"NetArea", Kind::Netmail}, {"DupeArea", Kind::Dupe}, {"BadArea", Kind::Bad},
    {"EchoArea", Kind::Echo},   {"LocalArea", Kind::Local},
};

// NAME PATH switches and nodes; "-0" in the place of the path is a
// passthrough area (unless "-$" follows it: a path of that name then, as
// ostrel2squish writes a Squish base so named).
void readSquishArea(Import& im, size_t line, std::string_view text, std::string_view kindWord, Kind kind,
                    Words& words) {
    ImportedArea area;
    area.kind = kind;
    area.line = line;
    area.name = std::string(words.next());
    const std::string_view path = words.next();
    if (area.name.empty() || path.empty()) {
        im.error(line, std::string(kindWord) + (area.name.empty() ? " without an area name" : " without a path"));
        im.note(text);
        return;
    }
    if (path == "-0" && words.peek() != "-$") area.base = Base::Passthrough;
    else area.file = std::string(path);

    // The switches and the nodes; the primary address first, which the
    // first node may be short for.
    struct Piece {
        std::string_view word;
        std::optional<std::string_view> description;
    };
    std::vector<Piece> pieces;
    while (!words.atEnd()) {
        const std::string_view word = words.peek();
        if (word[0] == ';') break;   // a comment to the end of the line
        if (startsWithNoCase(word, "-$n\"")) {
            const std::optional<std::string_view> description = words.quoted(3);
            if (!description) {
                im.error(line, "the description of " + shown(area.name) + " has no closing quote");
                im.note(text);
                return;
            }
            pieces.push_back({word, description});
            continue;
        }
        pieces.push_back({words.next(), std::nullopt});
    }
    std::vector<std::string_view> nodes;
    for (const Piece& piece : pieces) {
        const std::string_view word = piece.word;
        if (piece.description) {
            area.description = std::string(*piece.description);
        } else if (word == "-$") {
            if (area.base != Base::Passthrough) area.base = Base::Squish;
        } else if (word == "-0") {
            if (!area.file.empty()) {
                im.warning(line, "the path of the passthrough area " + shown(area.name) + " is not imported");
                area.pieces.push_back(area.file);
                area.file.clear();
            }
            area.base = Base::Passthrough;
        } else if (startsWithNoCase(word, "-$n")) {
            area.description = std::string(word.substr(3));
        } else if (startsWithNoCase(word, "-$g") && word.size() == 4) {
            area.group = word[3];
        } else if ((startsWithNoCase(word, "-$d") && readSwitchNumber(word.substr(3), area.purge)) ||
                   (startsWithNoCase(word, "-$m") && readSwitchNumber(word.substr(3), area.max))) {
            // The purge or the maximum, read into the area.
        } else if (startsWithNoCase(word, "-p") && word.size() > 2) {
            area.address = readAddress(word.substr(2));
            if (!area.address) {
                im.error(line, shown(word) + " of " + shown(area.name) + ": no address");
                area.pieces.emplace_back(word);
            }
        } else if (word[0] == '-') {
            im.warning(line, "the switch " + shown(word) + " of " + shown(area.name) + " is not imported");
            area.pieces.emplace_back(word);
        } else {
            nodes.push_back(word);
        }
    }
    readNodes(im, area, nodes, kindWord);
    im.addArea(std::move(area), text, kindWord);
}

void readSquish(Import& im) {
    im.forEachLine([&im](size_t line, std::string_view text) {
        if (text[0] == ';') return im.comment();
        Words words(text);
        const std::string_view keyword = words.next();
        for (const auto& [kindWord, kind] : kSquishKinds)
            if (equalsNoCase(keyword, kindWord)) return readSquishArea(im, line, text, kindWord, kind, words);
        if (equalsNoCase(keyword, "Address")) return readAddressLine(im, line, text, "Address", words);
        im.unknownStatement(line, text);
    });
}

// ---------------------------------------------------------------- GoldEd

// areadef NAME "DESCRIPTION" GROUP KIND BASE PATH ADDRESS [ATTRIBUTES]
void readGoldedArea(Import& im, size_t line, std::string_view text, Words& words) {
    ImportedArea area;
    area.line = line;
    area.name = std::string(words.next());
    std::optional<std::string_view> description;
    if (!words.atEnd() && words.peek()[0] == '"') {
        description = words.quoted(0);
        if (!description) {
            im.error(line, "the description of " + shown(area.name) + " has no closing quote");
            im.note(text);
            return;
        }
    } else {
        description = words.next();
    }
    const std::string_view group = words.next();
    const std::string_view kind = words.next();
    const std::string_view base = words.next();
    const std::string_view path = words.next();
    const std::string_view address = words.next();
    if (area.name.empty() || address.empty()) {
        im.error(line, "an areadef line has a name, a description, a group, a kind, a base, a path and an address");
        im.note(text);
        return;
    }
    if (equalsNoCase(kind, "net")) {
        area.kind = Kind::Netmail;
    } else if (equalsNoCase(kind, "echo")) {
        area.kind = Kind::Echo;
    } else if (equalsNoCase(kind, "local")) {
        area.kind = Kind::Local;
        area.tentativeLocal = true;
    } else {
        im.warning(line,
                   "areadef " + shown(area.name) + " is not imported: ostrel has no area of the kind " + shown(kind));
        im.note(text);
        return;
    }
    if (equalsNoCase(base, "Squish")) area.base = Base::Squish;
    else if (equalsNoCase(base, "Jam")) area.base = Base::Jam;
    else if (!equalsNoCase(base, "Opus") && !equalsNoCase(base, "Fido")) {
        im.warning(line, "areadef " + shown(area.name) + " is not imported: ostrel has no message base " + shown(base));
        im.note(text);
        return;
    }
    area.file = std::string(path);
    area.address = readAddress(address);
    if (!area.address) {
        im.error(line, "areadef " + shown(area.name) + ": " + shown(address) + " is no address");
        im.note(text);
        return;
    }
    if (group.size() == 1) {
        area.group = group[0];
    } else {
        im.warning(line, "the group " + shown(group) + " of " + shown(area.name) + " is not imported");
        area.pieces.emplace_back(group);
    }
    // GoldEd repeats the name where there is no description.
    if (*description != area.name) area.description = std::string(*description);
    const std::string_view attributes = words.rest();
    if (!attributes.empty() && attributes[0] != ';') {
        area.pieces.push_back(masked(attributes));
        im.warning(line,
                   "the attributes " + shown(area.pieces.back()) + " of " + shown(area.name) + " are not imported");
    }
    static constexpr std::string_view kKindWords[] = {"net", "local", "local", "echo", "local"};
    static constexpr std::string_view kBaseWords[] = {"Opus", "Squish", "Jam"};
    im.expectForm("areadef " + area.name + " \"" + std::string(*description) + "\" " + std::string(group) + ' ' +
                  std::string(kKindWords[static_cast<size_t>(area.kind)]) + ' ' +
                  std::string(kBaseWords[static_cast<size_t>(area.base)]) + ' ' + area.file + ' ' +
                  pointedText(*area.address));
    im.addArea(std::move(area), text, "netmail area");
}

// Whether the converters write 0:0/0.0 for an area that has no own address
// of its own, as they do when 0:0/0 is no address of the node's.
bool onNoAddress(const Import& im, const ImportedArea& area) {
    return area.address && area.address->isZero() && !im.zeroAddress;
}

// Areas a converter writes alike, one after another, are given back to the
// lists they can have come from, the later ones to the later lists: from
// the end, each list takes the longest run of them it can, the dupe and the
// bad area one each, such that in a list the areas without an own address
// come first, as they were declared before any address. When the lists
// cannot take them all so, every area stays where it was.
void giveBack(const Import& im, const std::vector<ImportedArea*>& run, std::initializer_list<Kind> kinds) {
    std::vector<Kind> given(run.size());
    size_t end = run.size();
    for (auto kind = std::rbegin(kinds); kind != std::rend(kinds) && end > 0; ++kind) {
        const bool single = *kind == Kind::Dupe || *kind == Kind::Bad;
        size_t start = end;
        bool noAddressSeen = false;
        while (start > 0 && !(single && start < end)) {
            const bool noAddress = onNoAddress(im, *run[start - 1]);
            if (!noAddress && noAddressSeen) break;
            noAddressSeen |= noAddress;
            --start;
        }
        std::fill(given.begin() + static_cast<ptrdiff_t>(start), given.begin() + static_cast<ptrdiff_t>(end), *kind);
        end = start;
    }
    if (end > 0) return;
    for (size_t i = 0; i < run.size(); ++i) run[i]->kind = given[i];
}

// ostrel2golded writes the dupe and the bad area as local areas, after the
// netmail area and before every echo area; local areas come after the echo
// areas. So in its own form, one or two local areas in front of the echo
// areas are those two (more are all local areas). Without echo areas they
// all stay local areas, unless the areas without an own address show that
// the first ones were the dupe and the bad area (see giveBack).
void placeGoldedLocals(Import& im) {
    if (!im.converterForm) return;
    std::vector<ImportedArea*> before;
    bool echoFollows = false;
    for (ImportedArea& area : im.areas) {
        if (area.kind == Kind::Echo) {
            echoFollows = true;
            break;
        }
        if (area.tentativeLocal) before.push_back(&area);
    }
    if (!echoFollows) return giveBack(im, before, {Kind::Dupe, Kind::Bad, Kind::Local});
    if (before.empty() || before.size() > 2) return;
    before[0]->kind = Kind::Dupe;
    if (before.size() == 2) before[1]->kind = Kind::Bad;
}

void readGolded(Import& im) {
    im.forEachLine([&im](size_t line, std::string_view text) {
        if (text[0] == ';') return im.comment();
        Words words(text);
        const std::string_view keyword = words.next();
        if (equalsNoCase(keyword, "username")) {
            const std::string_view name = valueAsWritten(im.untrimmed(words.rest()));
            im.expectForm("username " + std::string(name));
            return readHeader(im, line, "sysop", name);
        }
        if (equalsNoCase(keyword, "address")) return readAddressLine(im, line, text, "Address", words);
        if (equalsNoCase(keyword, "areadef")) return readGoldedArea(im, line, text, words);
        im.unknownStatement(line, text);
    });
    placeGoldedLocals(im);
}

// ---------------------------------------------------------------- Msged

// The flags of a Msged area: m netmail, e echomail, l local; 8, p and u,
// which ostrel2msged writes, have no meaning for ostrel.
bool isMsgedFlags(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::string_view("emlpu8").find(lowerAscii(c)) != std::string_view::npos;
    });
}

// [BASE] FLAGS "NAME" PATH [TAG] [ADDRESS]: without a base word, a Jam
// area, as ostrel2msged writes one.
void readMsgedArea(Import& im, size_t line, std::string_view text, std::string_view flags, Base base, Words& words) {
    ImportedArea area;
    area.line = line;
    area.base = base;
    std::optional<std::string_view> title;
    if (!words.atEnd() && words.peek()[0] == '"') {
        title = words.quoted(0);
        if (!title) {
            im.error(line, "the area name " + shown(words.peek()) + " has no closing quote");
            im.note(text);
            return;
        }
    } else {
        title = words.next();
    }
    const std::string_view path = words.next();
    std::string_view tag = words.next();
    std::string_view address = words.next();
    if (title->empty() || path.empty() || flags.empty()) {
        const char* lacking = flags.empty() ? "flags" : path.empty() ? "a path" : "a name";
        im.error(line, "an area line without " + std::string(lacking));
        im.note(text);
        return;
    }
    // A tag or an address alone: the address when it reads as one.
    if (address.empty() && readAddress(tag)) std::swap(tag, address);
    if (!address.empty()) {
        area.address = readAddress(address);
        if (!area.address) {
            im.error(line, shown(address) + " of " + shown(*title) + " is no address");
            im.note(text);
            return;
        }
    }
    area.file = std::string(path);
    if (!tag.empty()) {
        area.name = std::string(tag);
        if (*title != tag) area.description = std::string(*title);
    } else {
        // Without a tag, the name stands for it: an area name is one word.
        area.name = std::string(*title);
        std::replace_if(area.name.begin(), area.name.end(), isSeparator, '_');
        if (area.name != *title) area.description = std::string(*title);
    }
    const auto has = [flags](char c) {
        return std::any_of(flags.begin(), flags.end(), [c](char f) { return lowerAscii(f) == c; });
    };
    area.kind = has('m') ? Kind::Netmail : has('e') ? Kind::Echo : Kind::Local;
    static constexpr std::string_view kBaseWords[] = {"Fido ", "Squish ", ""};
    im.expectForm(std::string(kBaseWords[static_cast<size_t>(base)]) +
                  (area.kind == Kind::Netmail ? "mp8u \"" : "e8u \"") + std::string(*title) + "\" " + area.file + ' ' +
                  std::string(tag) + ' ' + (area.address ? pointedText(*area.address) : ""));
    if (!isMsgedFlags(flags)) {
        im.warning(line, "the flags " + shown(flags) + " of " + shown(area.name) + " are not imported");
        area.pieces.emplace_back(flags);
    }
    const std::string_view extra = words.rest();
    if (!extra.empty() && extra[0] != ';') {
        area.pieces.push_back(masked(extra));
        im.warning(line, "the words " + shown(area.pieces.back()) + " after the area " + shown(area.name) +
                             " are not imported");
    }
    im.addArea(std::move(area), text, "netmail area");
}

void readMsged(Import& im) {
    im.forEachLine([&im](size_t line, std::string_view text) {
        if (text[0] == ';') return im.comment();
        Words words(text);
        const std::string_view keyword = words.next();
        if (equalsNoCase(keyword, "name")) {
            std::string_view name = words.rest();
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
                name = valueAsWritten(name.substr(1, name.size() - 2));
            }
            im.expectForm("Name \"" + std::string(name) + '"');
            return readHeader(im, line, "sysop", name);
        }
        if (equalsNoCase(keyword, "address")) return readAddressLine(im, line, text, "Address", words);
        if (equalsNoCase(keyword, "tossLog")) {
            const std::string_view log = valueAsWritten(im.untrimmed(words.rest()));
            im.expectForm("tossLog " + std::string(log));
            return readHeader(im, line, "echotosslog", log, true);
        }
        if (equalsNoCase(keyword, "Fido")) return readMsgedArea(im, line, text, words.next(), Base::Msg, words);
        if (equalsNoCase(keyword, "Squish")) return readMsgedArea(im, line, text, words.next(), Base::Squish, words);
        if (equalsNoCase(keyword, "Jam")) return readMsgedArea(im, line, text, words.next(), Base::Jam, words);
        if (isMsgedFlags(keyword) && !words.atEnd() && words.peek()[0] == '"')
            return readMsgedArea(im, line, text, keyword, Base::Jam, words);
        im.unknownStatement(line, text);
    });
    // ostrel2msged writes the dupe, the bad and the local areas as it writes
    // the echo areas, in that order.
    if (!im.converterForm) return;
    std::vector<ImportedArea*> echoForm;
    for (ImportedArea& area : im.areas)
        if (area.kind == Kind::Echo) echoForm.push_back(&area);
    giveBack(im, echoForm, {Kind::Dupe, Kind::Bad, Kind::Local, Kind::Echo});
}

// ---------------------------------------------------------------- AREAS.BBS

// The first line: the system, "NAME ! SYSOP". Then one echo area a line,
// PATH TAG NODE...; a "$" in front of the path is a Squish base, and the
// path "Passthrough" a passthrough area.
void readAreasBbs(Import& im) {
    bool system = false;
    im.forEachLine([&im, &system](size_t line, std::string_view text) {
        if (text[0] == ';') return im.comment();
        if (!system) {
            system = true;
            const size_t bang = text.find('!');
            readHeader(im, line, "name", trimmed(text.substr(0, bang)));
            if (bang != std::string_view::npos) readHeader(im, line, "sysop", trimmed(text.substr(bang + 1)));
            return;
        }
        Words words(text);
        ImportedArea area;
        area.line = line;
        std::string_view path = words.next();
        area.name = std::string(words.next());
        if (path[0] == '$') {
            area.base = Base::Squish;
            path.remove_prefix(1);
        }
        if (area.name.empty() || path.empty()) {
            im.error(line, area.name.empty() ? "an area line without its tag"
                                             : "the area " + shown(area.name) + " without a path");
            im.note(text);
            return;
        }
        if (equalsNoCase(path, "Passthrough")) area.base = Base::Passthrough;
        else area.file = std::string(path);
        std::vector<std::string_view> nodes;
        while (!words.atEnd()) {
            const std::string_view word = words.next();
            if (word[0] == ';') break;
            if (word[0] != '-') {
                nodes.push_back(word);
                continue;
            }
            im.warning(line, "the switch " + shown(word) + " of " + shown(area.name) + " is not imported");
            area.pieces.emplace_back(word);
        }
        readNodes(im, area, nodes, "area");
        im.addArea(std::move(area), text, "area");
    });
}

// ---------------------------------------------------------------- the statements

// What the loader makes of a line of ours: the white space at its end
// trimmed, and a comment cut off, which the line's first "#" starts when it
// follows a blank. (The line starts with a keyword: nothing in front of it
// is trimmed.)
std::string_view loaderReads(std::string_view line) {
    const size_t hash = line.find('#');
    while (!line.empty() && isTrimmed(line.back())) line.remove_suffix(1);
    if (hash < line.size() && (hash == 0 || line[hash - 1] == ' ')) line = line.substr(0, hash);
    return line;
}

// The value a statement of one value reads from a line of ours: the rest
// after the keyword and its separator, without its blanks in front;
// nothing when nothing follows that separator.
std::optional<std::string_view> loaderValue(std::string_view line) {
    line = loaderReads(line);
    const size_t separator = line.find_first_of(" \t");
    if (separator == std::string_view::npos || separator + 1 == line.size()) return std::nullopt;
    std::string_view value = line.substr(separator + 1);
    while (!value.empty() && isSeparator(value.front())) value.remove_prefix(1);
    return value;
}

// The keyword and its words: a word that starts with "#" follows a tab,
// where it starts no comment.
std::string composeLine(std::string_view keyword, const std::vector<std::string>& words) {
    std::string line(keyword);
    for (const std::string& word : words) {
        line += !word.empty() && word[0] == '#' ? '\t' : ' ';
        line += word;
    }
    return line;
}

// Whether `-d "text"` gives back exactly `text`: the description is read
// word by word, blank separated, up to the first word that ends in a double
// quote, at most 80 characters counted without the blanks between words.
bool isDescribable(std::string_view description) {
    const std::string quoted = '"' + std::string(description) + '"';
    std::string read;
    size_t running = 0;
    size_t i = 0;
    for (;;) {
        while (i < quoted.size() && quoted[i] == ' ') ++i;
        if (i == quoted.size()) return false;
        const size_t end = std::min(quoted.find(' ', i), quoted.size());
        const std::string_view word = std::string_view(quoted).substr(i, end - i);
        running += word.size();
        if (running > 80) return false;
        read += word;
        read += ' ';
        i = end;
        if (word.back() == '"') break;
    }
    return i == quoted.size() && read.substr(1, read.size() - 3) == description;
}

class Writer {
public:
    Writer(Import& im, TextSink& out) : im_(im), out_(out) {}

    void write() {
        for (const std::string& note : im_.notes) notePiece(note);
        for (const Import::Value& value : im_.header) writeValue(value);
        ownAddresses();
        // Areas with no own address come before the first address statement,
        // which would otherwise become theirs.
        bool any = false;
        for (const ImportedArea* area : ordered())
            if (inFrontOfAddresses(*area)) any |= writeArea(*area, true);
        if (any) out_ += '\n';
        for (const NodeAddress& address : own_) out_ += "address " + addressText(address) + '\n';
        if (!own_.empty()) out_ += '\n';
        bool linked = false;
        for (size_t i = 0; i < im_.links.size(); ++i) linked |= writeLink(i);
        if (linked) out_ += '\n';
        for (const ImportedArea* area : ordered())
            if (!inFrontOfAddresses(*area)) writeArea(*area, false);
    }

private:
    void notePiece(std::string_view text) {
        out_ += "# not imported: ";
        out_ += text;
        out_ += '\n';
    }

    void writeValue(const Import::Value& value) {
        std::string line = composeLine(value.statement, {value.value});
        // Blanks at the end stay before a comment, which must be the line's
        // first "#"; an empty value is the blank after the keyword's.
        if (value.value.empty()) line += " #";
        else if (value.value.back() == ' ') line += '#';
        if (loaderValue(line) == std::optional<std::string_view>(value.value)) {
            out_ += line + '\n';
            return;
        }
        const std::string keyword(value.statement);
        im_.warning(value.line, "the " + keyword + " " + shown(value.value) + " is not imported: no " + keyword +
                                    " statement can hold it");
        notePiece(value.value);
    }

    // The file's own addresses, then every other address an area names, in
    // the order they come. An area on 0:0/0.0, which the converters write
    // for an area that has no own address, gets none when that is possible:
    // when 0:0/0 is no address of the file's, and in each list of areas such
    // areas all come before the others.
    void ownAddresses() {
        own_ = im_.addresses;
        // An area without an address of its own gets the main address when
        // there is one.
        const bool anyAddress =
            !own_.empty() || std::any_of(im_.areas.begin(), im_.areas.end(), [](const ImportedArea& a) {
                return a.address && !a.address->isZero();
            });
        bool othersSeen[5] = {};
        noAddressForZero_ = !im_.zeroAddress;
        for (const ImportedArea& area : im_.areas) {
            const bool zero = area.address && area.address->isZero();
            bool& seen = othersSeen[static_cast<size_t>(area.kind)];
            if (zero && seen) noAddressForZero_ = false;
            if (!zero && (area.address || anyAddress)) seen = true;
        }
        std::set<std::array<uint32_t, 4>> known;
        for (const NodeAddress& address : own_) known.insert(address.key());
        for (const ImportedArea& area : im_.areas) {
            if (!area.address || (area.address->isZero() && noAddressForZero_)) continue;
            if (known.insert(area.address->key()).second) own_.push_back(*area.address);
        }
    }

    // An area on 0:0/0.0 that gets no own address.
    bool withoutAddress(const ImportedArea& area) const {
        return noAddressForZero_ && area.address && area.address->isZero();
    }
    bool inFrontOfAddresses(const ImportedArea& area) const { return withoutAddress(area) && !own_.empty(); }

    // The areas in the order of their statements' lists, each list in the
    // order of the input.
    std::vector<const ImportedArea*> ordered() const {
        std::array<std::vector<const ImportedArea*>, std::size(kStatementOf)> lists;
        for (const ImportedArea& area : im_.areas) lists[static_cast<size_t>(area.kind)].push_back(&area);
        std::vector<const ImportedArea*> areas;
        areas.reserve(im_.areas.size());
        for (const auto& list : lists) areas.insert(areas.end(), list.begin(), list.end());
        return areas;
    }

    // Returns whether it declared the link (once only).
    bool writeLink(size_t i) {
        if (!declared_.insert(i).second) return false;
        const std::string text = addressText(im_.links[i]);
        out_ += "link " + text + "\naka " + text + '\n';
        return true;
    }

    // Returns whether it wrote a statement.
    bool writeArea(const ImportedArea& area, bool inFront) {
        std::vector<std::string> pieces = area.pieces;
        std::optional<std::string> description = area.description;
        if (description && !isDescribable(*description)) {
            im_.warning(area.line, "the description of " + shown(area.name) +
                                       " is not imported: no ostrel description can hold it");
            pieces.push_back('"' + *description + '"');
            description.reset();
        }
        if (area.base != Base::Passthrough && equalsNoCase(area.file, "Passthrough")) {
            // ostrel reads that word as no message base at all.
            im_.warning(area.line, shown(area.name) + " is not imported: its path " + shown(area.file) +
                                       " would make it a passthrough area");
            pieces.insert(pieces.begin(), area.name + ' ' + area.file);
            for (const std::string& piece : pieces) notePiece(piece);
            return false;
        }
        // The links of an area that comes first are declared with it.
        if (inFront)
            for (size_t link : area.links) writeLink(link);
        std::optional<std::string> line;
        for (int attempt = 0; attempt < 4 && !line; ++attempt) {
            // A "#" of the description that would start a comment is
            // preceded by one that starts none; a word at the end that the
            // loader would trim is followed by one it keeps.
            const std::string candidate = areaLine(area, description, (attempt & 1) != 0, (attempt & 2) != 0);
            if (loaderReads(candidate) == candidate) line = candidate;
        }
        for (const std::string& piece : pieces) notePiece(piece);
        if (!line) {
            im_.warning(area.line, shown(area.name) + " is not imported: no ostrel statement can hold it");
            notePiece(area.name);
            return false;
        }
        out_ += *line + '\n';
        return true;
    }

    std::string areaLine(const ImportedArea& area, const std::optional<std::string>& description, bool guardHash,
                         bool guardEnd) const {
        std::vector<std::string> words{area.name, area.base == Base::Passthrough ? "Passthrough" : area.file};
        if (area.base == Base::Squish) words.insert(words.end(), {"-b", "Squish"});
        if (area.base == Base::Jam) words.insert(words.end(), {"-b", "Jam"});
        if (area.group != '0' || guardHash) {
            words.emplace_back("-g");
            words.push_back(std::string(1, area.group) + (guardHash ? "#" : ""));
        }
        if (description) words.push_back("-d \"" + *description + '"');
        if (area.purge) words.insert(words.end(), {"-p", std::to_string(area.purge)});
        if (area.max) words.insert(words.end(), {"-$m", std::to_string(area.max)});
        if (area.address && !withoutAddress(area) && !area.address->sameAs(own_.front()))
            words.insert(words.end(), {"-a", addressText(*area.address)});
        for (size_t link : area.links) {
            NodeAddress word = im_.links[link];
            word.domain.clear();
            words.push_back(addressText(word));
        }
        if (guardEnd) words.emplace_back("-$");
        return composeLine(kStatementOf[static_cast<size_t>(area.kind)], words);
    }

    Import& im_;
    TextSink& out_;
    std::vector<NodeAddress> own_;
    bool noAddressForZero_ = false;
    std::set<size_t> declared_;
};

}  // namespace

std::optional<ImportFormat> importFormatNamed(std::string_view name) {
    if (name == "squish") return ImportFormat::Squish;
    if (name == "golded") return ImportFormat::Golded;
    if (name == "msged") return ImportFormat::Msged;
    if (name == "areasbbs") return ImportFormat::AreasBbs;
    return std::nullopt;
}

std::vector<ImportFinding> importConfig(ImportFormat format, std::string_view input, TextSink& out) {
    Import im(input);
    switch (format) {
    case ImportFormat::Squish: readSquish(im); break;
    case ImportFormat::Golded: readGolded(im); break;
    case ImportFormat::Msged: readMsged(im); break;
    case ImportFormat::AreasBbs: readAreasBbs(im); break;
    }
    Writer(im, out).write();
    // The writer's findings name their lines too: all in the order of the
    // lines, each line's in the order they were found.
    std::vector<size_t> order(im.findings.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&im](size_t a, size_t b) {
        return std::pair(im.findings[a].line, a) < std::pair(im.findings[b].line, b);
    });
    std::vector<ImportFinding> findings;
    findings.reserve(order.size());
    for (size_t i : order) findings.push_back(std::move(im.findings[i]));
    return findings;
}

std::string importConfig(ImportFormat format, std::string_view input, std::vector<ImportFinding>& findings) {
    std::string out;
    {
        StringSink sink(out);
        findings = importConfig(format, input, sink);
        sink.flush();
    }
    return out;
}

}  // namespace ostrel

// SPDX-License-Identifier: MIT
#include "json.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pieces.h"

namespace ostrel {
namespace {

// The position of every element of a list by its address: references are
// pointers, and a hub has millions of them. The list's elements lie in a
// few blocks, each a run side by side, so a reference's position is found
// from the run it lies in, without a table of every element; the runs go
// largest first, where most references point.
template <class T>
class Positions {
public:
    Positions() = default;
    explicit Positions(const List<T>& list) {
        size_t position = 0;
        for (const T& element : list) {
            const auto at = reinterpret_cast<std::uintptr_t>(&element);
            if (runs_.empty() || at != runs_.back().begin + runs_.back().bytes) runs_.push_back({at, 0, position});
            runs_.back().bytes += sizeof(T);
            ++position;
        }
        std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) { return a.bytes > b.bytes; });
    }
    // Null for an address that is no element of the list (none at all, or
    // one of another record).
    std::optional<size_t> of(const T* element) const {
        const auto at = reinterpret_cast<std::uintptr_t>(element);
        for (const Run& run : runs_) {
            const std::uintptr_t offset = at - run.begin;   // wraps for an address before the run
            if (offset < run.bytes) {
                if (offset % sizeof(T) != 0) break;
                return run.first + offset / sizeof(T);
            }
        }
        return std::nullopt;
    }

private:
    struct Run {
        std::uintptr_t begin;   // the address of its first element
        std::uintptr_t bytes;   // the size of its elements together
        size_t first;           // the position of its first element
    };
    std::vector<Run> runs_;
};

constexpr char hexDigits[] = "0123456789abcdef";

// A byte that stands for itself between the quotes.
constexpr bool isPlain(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\'; }

// How many bytes at the start of `text` are plain.
size_t plainPrefix(std::string_view text) {
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen at a time: a byte below 0x20 or from 0x80 up is below 0x20 as
    // a signed byte; then 0x7F, the quote and the backslash.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7F);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // The bits of the bytes of a block that are not plain.
    auto special = [&](const char* at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i low = _mm_or_si128(_mm_cmplt_epi8(block, space), _mm_cmpeq_epi8(block, del));
        const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, marks)));
    };
    if (text.size() < 16) {
        // Checked in a block of its own, the rest of it plain.
        char block[16];
        std::memset(block, 'a', sizeof block);
        std::memcpy(block, text.data(), text.size());
        const unsigned bits = special(block);
        return bits ? static_cast<size_t>(__builtin_ctz(bits)) : text.size();
    }
    for (; text.size() - i > 16; i += 16)
        if (const unsigned bits = special(text.data() + i)) return i + static_cast<size_t>(__builtin_ctz(bits));
    // The last block ends where the text ends; its start, checked already, is plain.
    i = text.size() - 16;
    const unsigned bits = special(text.data() + i);
    return bits ? i + static_cast<size_t>(__builtin_ctz(bits)) : text.size();
#else
    while (i < text.size() && isPlain(static_cast<unsigned char>(text[i]))) ++i;
    return i;
#endif
}

// The escape of a byte that is not plain, at `at`, which has room for six
// bytes; returns its end.
char* writeEscape(char* at, unsigned char byte) {
    char letter = 0;
    switch (byte) {
    case '"': letter = '"'; break;
    case '\\': letter = '\\'; break;
    case '\n': letter = 'n'; break;
    case '\t': letter = 't'; break;
    case '\r': letter = 'r'; break;
    case '\b': letter = 'b'; break;
    case '\f': letter = 'f'; break;
    default:
        // Each byte is one character of the same code, so a reader that
        // maps character codes back to bytes gets the original text.
        std::memcpy(at, "\\u00", 4);
        at[4] = hexDigits[byte >> 4];
        at[5] = hexDigits[byte & 0x0F];
        return at + 6;
    }
    at[0] = '\\';
    at[1] = letter;
    return at + 2;
}
constexpr size_t kMaxEscapeSize = 6;

}  // namespace

// One line for each field of the record and for each element of its lists,
// the records themselves compact: readable, a grep for an area's name finds
// the whole area, and a hub's file stays close to its compact size.
class JsonWriter {
public:
    explicit JsonWriter(TextSink& out) : out_(out) {}

    [[gnu::always_inline]] void key(std::string_view name) {
        if (brokenIntoLines()) {
            item();
            out_ += '"';
            out_ += name;
            out_ += "\": ";
            return;
        }
        out_.commit(compactKey(name, 0));
    }
    // A field whose value is a number: on a record's line, the key and the
    // number go into the sink at once.
    template <typename Integer>
    [[gnu::always_inline]] void numberField(std::string_view name, Integer value) {
        if (brokenIntoLines()) {
            key(name);
            return number(value);
        }
        out_.commit(writeNumber(compactKey(name, kMaxNumberSize), value));
    }
    // Starts an element of an array.
    void item() {
        if (!first_) out_ += ',';
        if (brokenIntoLines()) newLine(depth_);
        first_ = false;
    }
    void open(char bracket) {
        out_ += bracket;
        ++depth_;
        if (static_cast<size_t>(depth_) < brackets_.size()) brackets_[static_cast<size_t>(depth_)] = bracket;
        first_ = true;
        broken_ = breaksIntoLines();
    }
    void close(char bracket) {
        if (brokenIntoLines() && !first_) newLine(depth_ - 1);
        --depth_;
        out_ += bracket;
        first_ = false;
        broken_ = breaksIntoLines();
    }

    void null() { out_ += "null"; }
    void boolean(bool value) { out_ += value ? "true" : "false"; }

    template <typename Integer>
    void number(Integer value) { appendNumber(out_, value); }
    template <typename Enum>
    void enumeration(Enum value) {
        number(static_cast<std::underlying_type_t<Enum>>(value));
    }

    void string(std::string_view text) { appendJsonString(out_, text); }
    // "echoarea:3": a fixed label that needs no escape, and a number.
    void string(std::string_view plainLabel, size_t number) {
        out_ += '"';
        out_ += plainLabel;
        appendNumber(out_, number);
        out_ += '"';
    }
    void hex(const List<uint8_t>& bytes) {
        out_ += '"';
        for (uint8_t byte : bytes) {
            out_ += hexDigits[byte >> 4];
            out_ += hexDigits[byte & 0x0F];
        }
        out_ += '"';
    }

    // "2:5020/1.0": digits and separators, which need no escape.
    void addressText(const Address& address) {
        out_ += '"';
        appendAddress(out_, &address);
        out_ += '"';
    }

    void finish() { out_ += '\n'; }
    TextSink& sink() { return out_; }

    // For a piece of an array written apart: a writer into `out` where
    // `at` stands in the array, before its element `first` ones or not.
    JsonWriter(TextSink& out, const JsonWriter& at, bool first)
        : out_(out), depth_(at.depth_), brackets_(at.brackets_), first_(first), broken_(at.broken_) {}
    // After such pieces: whether any element was written.
    void wroteElements(bool any) { first_ = first_ && !any; }

private:
    // Only the document's own fields and the elements of its lists get a
    // line each; an embedded area, like any record, stays on its line.
    bool breaksIntoLines() const { return depth_ == 1 || (depth_ == 2 && brackets_[2] == '['); }
    bool brokenIntoLines() const { return broken_; }
    // Within a record's line: the separator, the key and the colon at once,
    // with room for `valueRoom` bytes after them; returns where they end.
    [[gnu::always_inline]] char* compactKey(std::string_view name, size_t valueRoom) {
        char* at = out_.reserve(name.size() + 4 + valueRoom);
        *at = ',';
        at += first_ ? 0 : 1;
        first_ = false;
        *at++ = '"';
        std::memcpy(at, name.data(), name.size());
        at += name.size();
        *at++ = '"';
        *at++ = ':';
        return at;
    }
    void newLine(int depth) {
        out_ += '\n';
        out_.append(2 * static_cast<size_t>(depth), ' ');
    }

    TextSink& out_;
    int depth_ = 0;
    std::array<char, 8> brackets_{};   // the records nest five deep at most
    bool first_ = true;
    bool broken_ = false;   // breaksIntoLines() at the current depth
};

namespace {

// Writes every record through its field list, each field by the kind of its
// type, so that a field added to a record is written without a word here.
class ConfigWriter {
public:
    ConfigWriter(const Config& config, bool withSecrets, TextSink& out, const Pieces& pieces)
        : config_(config), withSecrets_(withSecrets), pieces_(pieces), json_(out), addressPositions_(config.address),
          linkPositions_(config.link), packPositions_(config.pack) {
        // Only carbon rules point at areas; a hub without them is spared a
        // walk through all its areas.
        if (!config.carbon.empty()) {
            echoareaPositions_ = Positions<Area>(config.echoarea);
            localareaPositions_ = Positions<Area>(config.localarea);
        }
    }

    void write() {
        value(config_);
        json_.finish();
    }

    // One field of a record; the counts beside the lists are not written,
    // an array's length is its count.
    template <class Field>
    [[gnu::always_inline]] void operator()(std::string_view name, const Field& field,
                                           FieldRole role = FieldRole::Value) {
        if (role == FieldRole::Count) return;
        if constexpr (std::is_enum_v<Field>) {
            return json_.numberField(name, static_cast<std::underlying_type_t<Field>>(field));
        } else if constexpr (std::is_integral_v<Field> && !std::is_same_v<Field, char>) {
            return json_.numberField(name, field);
        }
        json_.key(name);
        if constexpr (std::is_same_v<Field, Text>) {
            if (role == FieldRole::Secret && field && !withSecrets_) return json_.string(std::string_view("*"));
        }
        value(field);
    }

private:
    template <class T>
    void value(const T& v) {
        if constexpr (IsRecord<T>::value) {
            json_.open('{');
            forEachField(v, *this);
            json_.close('}');
        } else if constexpr (std::is_same_v<T, char>) {
            // A group letter; 0 is none.
            if (v == 0) json_.null();
            else json_.string(std::string_view(&v, 1));
        } else if constexpr (std::is_integral_v<T>) {
            json_.number(v);
        } else if constexpr (std::is_enum_v<T>) {
            json_.enumeration(v);
        } else if constexpr (std::is_pointer_v<T>) {
            reference(v);
        } else {
            static_assert(IsRecord<T>::value, "a field of a kind the JSON writer does not know");
        }
    }
    void value(const Text& text) {
        if (text) json_.string(text.view());
        else json_.null();
    }
    void value(const std::optional<bool>& flag) {
        if (flag) json_.boolean(*flag);
        else json_.null();
    }
    void value(const List<uint8_t>& bytes) { json_.hex(bytes); }
    // Its fields, and for scripts the text the converters write for it.
    void value(const Address& address) {
        json_.open('{');
        forEachField(address, *this);
        json_.key("text");
        json_.addressText(address);
        json_.close('}');
    }
    template <class T>
    void value(const List<T>& elements) {
        json_.open('[');
        if constexpr (std::is_same_v<T, Area>) {
            if (pieces_.threads > 1 && !elements.empty() && elements.size() >= pieces_.from) {
                writeAreasInPieces(elements, json_.sink(), pieces_,
                                   [this](List<Area>::const_iterator first, size_t count, size_t index,
                                          TextSink& out) { areaPiece(first, count, index == 0, out); });
                json_.wroteElements(true);
                return json_.close(']');
            }
        }
        for (const T& element : elements) {
            json_.item();
            value(element);
        }
        json_.close(']');
    }

    // The areas [begin, begin + count) into `out`, as this writer would at
    // the place of its element `first` ones: a hub's areas are most of its
    // document, and are written in pieces (pieces.h).
    void areaPiece(List<Area>::const_iterator begin, size_t count, bool first, TextSink& out) const {
        ConfigWriter piece(*this, out, first);
        for (size_t i = 0; i < count; ++i, ++begin) {
            piece.json_.item();
            piece.value(*begin);
        }
    }
    // References, as positions in the list they point into.
    void reference(const Address* address) { position(address, addressPositions_); }
    void reference(const Link* link) { position(link, linkPositions_); }
    void reference(const Pack* pack) { position(pack, packPositions_); }
    void reference(const Area* target) { carbonArea(target); }

    // A reference that points into none of the lists (none at all, or one
    // the record does not own) is written as null.
    template <class T>
    void position(const T* target, const Positions<T>& positions) {
        const std::optional<size_t> found = positions.of(target);
        if (!found) json_.null();
        else json_.number(*found);
    }

    void carbonArea(const Area* target) {
        if (!target) return json_.null();
        if (target == &config_.badarea) return json_.string(std::string_view("badarea"));
        if (const std::optional<size_t> found = echoareaPositions_.of(target))
            return json_.string("echoarea:", *found);
        if (const std::optional<size_t> found = localareaPositions_.of(target))
            return json_.string("localarea:", *found);
        json_.null();
    }

    // A writer of a piece: the same record and positions, another output.
    ConfigWriter(const ConfigWriter& whole, TextSink& out, bool first)
        : config_(whole.config_), withSecrets_(whole.withSecrets_), pieces_({}), json_(out, whole.json_, first),
          addressPositions_(whole.addressPositions_), linkPositions_(whole.linkPositions_),
          packPositions_(whole.packPositions_), echoareaPositions_(whole.echoareaPositions_),
          localareaPositions_(whole.localareaPositions_) {}

    const Config& config_;
    bool withSecrets_;
    Pieces pieces_;
    JsonWriter json_;
    Positions<Address> addressPositions_;
    Positions<Link> linkPositions_;
    Positions<Pack> packPositions_;
    Positions<Area> echoareaPositions_;
    Positions<Area> localareaPositions_;
};

}  // namespace

void appendJsonString(TextSink& out, std::string_view text) {
    out += '"';
    // In pieces of a bounded size, each written straight into the sink's
    // buffer with room for every byte escaped.
    constexpr size_t kPiece = 256;
    while (!text.empty()) {
        const std::string_view piece = text.substr(0, kPiece);
        text.remove_prefix(piece.size());
        char* at = out.reserve(kMaxEscapeSize * piece.size());
        // Most texts need no escape at all: their plain start goes at once.
        const size_t plain = plainPrefix(piece);
        std::memcpy(at, piece.data(), plain);
        at += plain;
        for (size_t i = plain; i < piece.size(); ++i) {
            const auto byte = static_cast<unsigned char>(piece[i]);
            if (isPlain(byte)) *at++ = piece[i];
            else at = writeEscape(at, byte);
        }
        out.commit(at);
    }
    out += '"';
}

void writeJson(const Config& config, bool withSecrets, TextSink& out) {
    writeJsonInPieces(config, withSecrets, out, loadThreads(), Pieces().from, Pieces().areas);
}

void writeJsonInPieces(const Config& config, bool withSecrets, TextSink& out, unsigned threads, size_t from,
                       size_t areas) {
    ConfigWriter(config, withSecrets, out, {threads, from, std::max<size_t>(1, areas)}).write();
}

void writeJson(const Config& config, bool withSecrets, std::string& out) {
    StringSink sink(out);
    writeJson(config, withSecrets, sink);
}

namespace {

// The keys of the secret fields, as the records' field lists mark them.
template <class... Records>
std::vector<std::string> secretKeysOf() {
    std::vector<std::string> keys;
    auto collect = [&keys](std::string_view name, const auto&, FieldRole role = FieldRole::Value) {
        if (role == FieldRole::Secret && std::find(keys.begin(), keys.end(), name) == keys.end())
            keys.emplace_back(name);
    };
    (forEachField(Records{}, collect), ...);
    return keys;
}

}  // namespace

bool holdsPasswords(std::string_view document) {
    static const std::vector<std::string> keys =
        secretKeysOf<Config, Address, Link, AreaLink, Area, FileArea, BbsArea, Route, Pack, Unpack, Carbon, Remap>();
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    for (const std::string& key : keys) {
        const std::string quoted = '"' + key + '"';
        for (size_t at = document.find(quoted); at != std::string_view::npos; at = document.find(quoted, at + 1)) {
            size_t i = at + quoted.size();
            while (i < document.size() && isBlank(document[i])) ++i;
            if (i == document.size() || document[i] != ':') continue;   // a value that names the key
            ++i;
            while (i < document.size() && isBlank(document[i])) ++i;
            if (document.substr(i, 1) == "\"" && document.substr(i, 3) != "\"*\"") return true;
        }
    }
    return false;
}

JsonDocument::JsonDocument(TextSink& out) : writer_(std::make_unique<JsonWriter>(out)) {}
JsonDocument::~JsonDocument() = default;
void JsonDocument::key(std::string_view name) { writer_->key(name); }
void JsonDocument::item() { writer_->item(); }
void JsonDocument::open(char bracket) { writer_->open(bracket); }
void JsonDocument::close(char bracket) { writer_->close(bracket); }
void JsonDocument::null() { writer_->null(); }
void JsonDocument::boolean(bool value) { writer_->boolean(value); }
void JsonDocument::number(uint64_t value) { writer_->number(value); }
void JsonDocument::string(std::string_view text) { writer_->string(text); }
void JsonDocument::finish() { writer_->finish(); }

}  // namespace ostrel

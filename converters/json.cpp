// SPDX-License-Identifier: MIT
#include "json.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace ostrel {
namespace {

// Position of every element of a list, keyed by its address: references are
// pointers, and a hub has far too many of them for a search per reference.
using PositionMap = std::unordered_map<const void*, size_t>;

template <typename List>
PositionMap positionsOf(const List& list) {
    PositionMap map;
    map.reserve(list.size());
    size_t i = 0;
    for (const auto& element : list) map.emplace(&element, i++);
    return map;
}

constexpr char hexDigits[] = "0123456789abcdef";

void appendEscape(TextSink& out, unsigned char byte) {
    switch (byte) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    default:
        // Each byte is one character of the same code, so a reader that
        // maps character codes back to bytes gets the original text.
        out += "\\u00";
        out += hexDigits[byte >> 4];
        out += hexDigits[byte & 0x0F];
    }
}

// One line for each field of the record and for each element of its lists,
// the records themselves compact: readable, a grep for an area's name finds
// the whole area, and a hub's file stays close to its compact size.
class JsonWriter {
public:
    explicit JsonWriter(TextSink& out) : out_(out) {}

    void key(std::string_view name) {
        item();
        out_ += '"';
        out_ += name;
        out_ += brokenIntoLines() ? "\": " : "\":";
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
    }
    void close(char bracket) {
        if (brokenIntoLines() && !first_) newLine(depth_ - 1);
        --depth_;
        out_ += bracket;
        first_ = false;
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

private:
    // Only the document's own fields and the elements of its lists get a
    // line each; an embedded area, like any record, stays on its line.
    bool brokenIntoLines() const { return depth_ == 1 || (depth_ == 2 && brackets_[2] == '['); }
    void newLine(int depth) {
        out_ += '\n';
        out_.append(2 * static_cast<size_t>(depth), ' ');
    }

    TextSink& out_;
    int depth_ = 0;
    std::array<char, 8> brackets_{};   // the records nest five deep at most
    bool first_ = true;
};

// Whether forEachField names the fields of a T: then it is written as an
// object of them.
struct AnyVisit {
    template <class... Arguments>
    void operator()(Arguments&&...) const {}
};
template <class T, class = void>
struct IsRecord : std::false_type {};
template <class T>
struct IsRecord<T, std::void_t<decltype(forEachField(std::declval<const T&>(), AnyVisit()))>> : std::true_type {};

// Writes every record through its field list, each field by the kind of its
// type, so that a field added to a record is written without a word here.
class ConfigWriter {
public:
    ConfigWriter(const Config& config, bool withSecrets, TextSink& out)
        : config_(config), withSecrets_(withSecrets), json_(out),
          addressPositions_(positionsOf(config.address)), linkPositions_(positionsOf(config.link)),
          packPositions_(positionsOf(config.pack)) {
        // Only carbon rules point at areas; a hub without them is spared two
        // maps of all its areas.
        if (!config.carbon.empty()) {
            echoareaPositions_ = positionsOf(config.echoarea);
            localareaPositions_ = positionsOf(config.localarea);
        }
    }

    void write() {
        value(config_);
        json_.finish();
    }

    // One field of a record; the counts beside the lists are not written,
    // an array's length is its count.
    template <class Field>
    void operator()(std::string_view name, const Field& field, FieldRole role = FieldRole::Value) {
        if (role == FieldRole::Count) return;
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
        for (const T& element : elements) {
            json_.item();
            value(element);
        }
        json_.close(']');
    }
    // References, as positions in the list they point into.
    void reference(const Address* address) { position(address, addressPositions_); }
    void reference(const Link* link) { position(link, linkPositions_); }
    void reference(const Pack* pack) { position(pack, packPositions_); }
    void reference(const Area* target) { carbonArea(target); }

    // A reference that points into none of the lists (none at all, or one
    // the record does not own) is written as null.
    void position(const void* target, const PositionMap& positions) {
        auto found = target ? positions.find(target) : positions.end();
        if (found == positions.end()) json_.null();
        else json_.number(found->second);
    }

    void carbonArea(const Area* target) {
        if (!target) return json_.null();
        if (target == &config_.badarea) return json_.string(std::string_view("badarea"));
        std::string_view listName;
        auto found = echoareaPositions_.find(target);
        if (found != echoareaPositions_.end()) {
            listName = "echoarea:";
        } else {
            found = localareaPositions_.find(target);
            if (found == localareaPositions_.end()) return json_.null();
            listName = "localarea:";
        }
        json_.string(listName, found->second);
    }

    const Config& config_;
    bool withSecrets_;
    JsonWriter json_;
    PositionMap addressPositions_;
    PositionMap linkPositions_;
    PositionMap packPositions_;
    PositionMap echoareaPositions_;
    PositionMap localareaPositions_;
};

}  // namespace

void appendJsonString(TextSink& out, std::string_view text) {
    out += '"';
    size_t plainStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\') continue;
        out.append(text.data() + plainStart, i - plainStart);
        plainStart = i + 1;
        appendEscape(out, byte);
    }
    out.append(text.data() + plainStart, text.size() - plainStart);
    out += '"';
}

void writeJson(const Config& config, bool withSecrets, TextSink& out) {
    ConfigWriter(config, withSecrets, out).write();
}

void writeJson(const Config& config, bool withSecrets, std::string& out) {
    StringSink sink(out);
    writeJson(config, withSecrets, sink);
}

}  // namespace ostrel

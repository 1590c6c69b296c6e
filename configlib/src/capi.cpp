// SPDX-License-Identifier: MIT
// The C interface (ostrel.h): opaque handles over the C++ record, and one
// generic accessor that takes every record's fields from its forEachField,
// as the JSON writer does, so that a new field reaches C by itself.
#include "ostrel/ostrel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "conveniences.h"
#include "ostrel/config.h"

// The handle: the load's result, and its diagnostics as the lines that
// ostrel_diagnostic hands out.
struct ostrel_config {
    ostrel::LoadResult result;
    // Owned here because ostrel_diagnostic hands out c_str() pointers into these strings. Nothing
    // changes the vector once ostrel_load has returned, so the pointers hold until ostrel_free.
    std::vector<std::string> lines;
};

namespace ostrel {
namespace {

// Runs an entry point's work; anything thrown becomes its failure value,
// since nothing may unwind into C.
template <class Result, class Work>
Result guarded(Result failure, Work&& work) noexcept {
    try {
        // Must return something convertible to Result. The failure value is passed in beforehand,
        // so the catch has nothing to work out.
        return work();
    } catch (...) {
        return failure;
    }
}

// The one test of whether there is a record to read: a null handle and a failed load both give
// nullptr, and the counting and indexing functions turn that into 0 or null.
const Config* recordOf(const ostrel_config* c) { return c && c->result ? c->result.config.get() : nullptr; }
// A link or area handle is the record's own address under another type. It owns nothing, null
// stays null in both directions, and it is valid only as long as the configuration that holds it.
const Link* linkOf(const ostrel_link* l) { return reinterpret_cast<const Link*>(l); }
const Area* areaOf(const ostrel_area* a) { return reinterpret_cast<const Area*>(a); }
const ostrel_link* handleOf(const Link* l) { return reinterpret_cast<const ostrel_link*>(l); }
const ostrel_area* handleOf(const Area* a) { return reinterpret_cast<const ostrel_area*>(a); }

// The size and the elements of a list of the record; none after a failed load.
template <class T>
size_t sizeOf(const ostrel_config* c, List<T> ConfigFields::*list) {
    const Config* config = recordOf(c);
    return config ? (config->*list).size() : 0;
}
template <class T>
const T* elementOf(const ostrel_config* c, List<T> ConfigFields::*list, size_t i) {
    const Config* config = recordOf(c);
    // The bound is tested before indexing, so an index past the end gives null. Otherwise the
    // result points into the list itself, not to a copy.
    return config && i < (config->*list).size() ? &(config->*list)[i] : nullptr;
}

// ---------------------------------------------------------------- the accessor

template <class... T>
struct Types {};
// Every record a value can name, and every list a field can be. A field of a
// record or list type missing here does not compile (see codeOf).
using RecordTypes = Types<Config, Address, Link, AreaLink, Area, FileArea, BbsArea, Route, Pack, Unpack, Carbon, Remap>;
// In the order of RecordTypes, since describe indexes it by a type's position there. The assertion
// below compares only the number of names, so a swapped pair would compile and mislabel values.
constexpr const char* kRecordNames[] = {"Config", "Address", "Link", "AreaLink", "Area", "FileArea", "BbsArea",
                                        "Route", "Pack", "Unpack", "Carbon", "Remap"};
using ListTypes = Types<List<Text>, List<uint8_t>, List<Address>, List<Link>, List<AreaLink>, List<Area>,
                        List<FileArea>, List<BbsArea>, List<Route>, List<Pack>, List<Unpack>, List<Carbon>,
                        List<Remap>>;
// In the order of ListTypes, under the same rule as kRecordNames.
constexpr const char* kListElementNames[] = {"Text",     "uint8_t", "Address", "Link",   "AreaLink",
                                             "Area",     "FileArea", "BbsArea", "Route",  "Pack",
                                             "Unpack",   "Carbon",  "Remap"};
// A value's internal_ tells what its id points to: a record type from 1, a
// list type from kListBase; 0 is nothing.
constexpr int kRecordBase = 1;
// Record codes now run from 1 to 12 and list codes from 100 to 112. The two ranges stay apart as
// long as there are fewer than 100 record types.
constexpr int kListBase = 100;

// The position of T in the list, counted from 0, or -1 when it is absent. The argument only
// carries the types; its value is not used.
template <class T, class... U>
constexpr int positionIn(Types<U...>) {
    constexpr bool same[] = {std::is_same_v<T, U>...};
    for (int i = 0; i < static_cast<int>(sizeof...(U)); ++i)
        if (same[i]) return i;
    return -1;
}
// For example, Link is at position 2 of RecordTypes and gets 1 + 2 = 3, while List<Link> is at
// position 3 of ListTypes and gets 100 + 3 = 103.
template <class T>
constexpr int codeOf() {
    constexpr int record = positionIn<T>(RecordTypes());
    constexpr int list = positionIn<T>(ListTypes());
    static_assert(record >= 0 || list >= 0, "a record or list type that the C accessor does not list");
    return record >= 0 ? kRecordBase + record : kListBase + list;
}
// Remap is the last type, at position 11, so its code 12 equals the number of record types. A type
// added after it has to take its place in this check, and likewise in the next one for lists.
static_assert(sizeof kRecordNames / sizeof kRecordNames[0] == static_cast<size_t>(codeOf<Remap>()),
              "a name for every record type");
static_assert(sizeof kListElementNames / sizeof kListElementNames[0] ==
                  static_cast<size_t>(codeOf<List<Remap>>() - kListBase + 1),
              "a name for every list type");

// Calls use(object) with the object that `id` points to, as the type that
// `code` names, or returns false when the code names no type.
template <class Use, class... T>
bool withObject(Types<T...>, int code, const void* id, Use&& use) {
    // The fold stops at the first matching code. The cast from void is right only because describe
    // stores the id and the code together from one object, so a value's id and internal_ must
    // never be set apart.
    return ((code == codeOf<T>() ? (use(*static_cast<const T*>(id)), true) : false) || ...);
}
template <class Use>
bool withRecord(const ostrel_value* v, Use&& use) {
    // Addresses are let in too: they have a kind of their own but a code from RecordTypes, so
    // their fields can be walked like those of other records.
    if (!v || (v->kind != OSTREL_RECORD && v->kind != OSTREL_ADDRESS) || !v->id) return false;
    return withObject(RecordTypes(), v->internal_, v->id, use);
}
template <class Use>
bool withList(const ostrel_value* v, Use&& use) {
    if (!v || v->kind != OSTREL_LIST || !v->id) return false;
    return withObject(ListTypes(), v->internal_, v->id, use);
}

// Lets describe recognise a list whatever its element type, which a comparison with one type could
// not.
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<List<T>> : std::true_type {};

// The group letters as texts of their own: a record keeps a bare char.
struct SingleCharacters {
    // Each row is a character and its terminator. The table is static, so a pointer into it
    // outlives every configuration.
    char text[256][2] = {};
    constexpr SingleCharacters() {
        // The counter is an int because an unsigned char could never reach 256 and the loop would
        // not end.
        for (int i = 0; i < 256; ++i) text[i][0] = static_cast<char>(i);
    }
};
constexpr SingleCharacters kSingleCharacters;

// Describes one field, element or record in `v`, which starts empty.
template <class T>
void describe(const T& field, ostrel_value& v) {
    // The texts and ids stored below are borrowed from the record, so a value must not be used
    // after ostrel_free.
    if constexpr (std::is_same_v<T, Text>) {
        v.kind = field ? OSTREL_TEXT : OSTREL_NULL;
        v.text = field ? field.c_str() : nullptr;
        v.size = field.size();
    } else if constexpr (std::is_same_v<T, char>) {
        // Tested before the integral case, which would also accept a char and give it out as a
        // number. The cast to unsigned char keeps the index in 0 to 255 where char is signed: -32
        // becomes 224.
        v.kind = field ? OSTREL_TEXT : OSTREL_NULL;
        v.text = field ? kSingleCharacters.text[static_cast<unsigned char>(field)] : nullptr;
        v.size = field ? 1 : 0;
    } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
        v.kind = field ? OSTREL_BOOLEAN : OSTREL_NULL;
        // An unset option and a false one both have number 0; only the kind tells them apart.
        v.number = field.value_or(false) ? 1 : 0;
    } else if constexpr (std::is_pointer_v<T>) {
        // A reference: the record it names.
        if (field) describe(*field, v);
        else v.kind = OSTREL_NULL;
    } else if constexpr (IsList<T>::value) {
        // Only the list's address and size are taken; ostrel_element describes the elements on
        // request. For List<Link> the code 103 less 100 gives name 3, "Link".
        v.kind = OSTREL_LIST;
        v.size = field.size();
        v.id = &field;
        v.internal_ = codeOf<T>();
        v.type = kListElementNames[v.internal_ - kListBase];
    } else if constexpr (IsRecord<T>::value) {
        v.kind = std::is_same_v<T, Address> ? OSTREL_ADDRESS : OSTREL_RECORD;
        v.id = &field;
        v.internal_ = codeOf<T>();
        v.type = kRecordNames[v.internal_ - kRecordBase];
        // Addresses also get their text, with the point written even when it is 0: zone 2, net
        // 5020, node 1042, point 0 gives "2:5020/1042.0".
        if constexpr (std::is_same_v<T, Address>)
            std::snprintf(v.address, sizeof v.address, "%u:%u/%u.%u", static_cast<unsigned>(field.zone),
                          static_cast<unsigned>(field.net), static_cast<unsigned>(field.node),
                          static_cast<unsigned>(field.point));
    } else if constexpr (std::is_enum_v<T>) {
        v.kind = OSTREL_NUMBER;
        v.number = static_cast<long long>(static_cast<std::underlying_type_t<T>>(field));
    } else if constexpr (std::is_integral_v<T>) {
        v.kind = OSTREL_NUMBER;
        v.number = static_cast<long long>(field);
    } else {
        // Reached only by a type that no branch above took, so a new kind of field stops the build
        // instead of being left out silently.
        static_assert(IsRecord<T>::value, "a field of a kind the C accessor does not know");
    }
}

// Finds one field of a record, by name or by position among the fields that
// ostrel2json writes (the counts beside the lists are the lists' sizes).
struct FieldFinder {
    const char* name;   // null: by position
    size_t position;
    ostrel_value* out;
    size_t seen = 0;
    const char* found = nullptr;

    template <class Field>
    void operator()(const char* fieldName, const Field& field, FieldRole role = FieldRole::Value) {
        // Counts are passed over before `seen` rises, so they take no position: for a field, a
        // count and a list, the list is at position 1. Once a field is found, the rest of the walk
        // does nothing.
        if (found || role == FieldRole::Count) return;
        const bool wanted = name ? std::strcmp(fieldName, name) == 0 : seen == position;
        ++seen;
        if (!wanted) return;
        found = fieldName;
        describe(field, *out);
        // Set after describe, which knows only the type. The flag is a mark and the text is still
        // given out in full, so hiding it is up to the caller.
        out->secret = role == FieldRole::Secret;
    }
};

const char* findField(const ostrel_value* record, const char* name, size_t position, ostrel_value* out) {
    // Otherwise `out` is emptied before the search, so a failed one leaves no old data in it. For
    // the same reason `record` and `out` must be different objects.
    if (!out) return nullptr;
    *out = ostrel_value();
    FieldFinder finder{name, position, out};
    // The result of withRecord is not needed: if the value is no record, the finder is never
    // called and `found` stays null. The finder is captured by reference because `found` is read
    // after the walk.
    withRecord(record, [&finder](const auto& r) { forEachField(r, finder); });
    return finder.found;
}

template <class T>
int describeRecord(const T* record, ostrel_value* out) {
    if (!out) return 0;
    *out = ostrel_value();
    if (!record) return 0;
    describe(*record, *out);
    return 1;
}

}  // namespace
}  // namespace ostrel

using namespace ostrel;

extern "C" {

const char* ostrel_version(void) { return version(); }

// A null path means the configuration that locateConfigFile finds. Null comes back only when
// memory ran out or something was thrown; any other failure still gives a handle, so that its
// diagnostics can be read. The caller frees it with ostrel_free.
ostrel_config* ostrel_load(const char* path) {
    return guarded<ostrel_config*>(nullptr, [path]() -> ostrel_config* {
        std::optional<std::string> configuration = path ? std::optional<std::string>(path) : locateConfigFile();
        auto c = std::make_unique<ostrel_config>();
        if (configuration) c->result = loadConfigQuietly(*configuration);
        if (c->result.outOfMemory) return nullptr;
        // Also the way taken when no configuration was located: nothing was loaded then, and the
        // line names "config" in place of a path.
        if (!c->result.opened) {
            // As ostrel-check reports a configuration it cannot read.
            c->lines.push_back(escapeControlBytes((configuration ? *configuration : std::string("config")) +
                                                  ": error: " + notReadReason(configuration, c->result.openError)));
            c->result.wasError = true;
            return c.release();
        }
        // ostrel-check's lines, one per finding.
        const Diagnostics& diagnostics = c->result.diagnostics;
        for (size_t i = 0; i < diagnostics.size(); ++i)
            if (diagnostics.isFinding(i)) c->lines.push_back(diagnostics.finding(i));
        return c.release();
    });
}

// A null handle counts as failed, so a caller can pass the result of ostrel_load straight in.
int ostrel_failed(const ostrel_config* c) { return !c || !c->result ? 1 : 0; }

size_t ostrel_diagnostic_count(const ostrel_config* c) { return c ? c->lines.size() : 0; }

const char* ostrel_diagnostic(const ostrel_config* c, size_t i) {
    return c && i < c->lines.size() ? c->lines[i].c_str() : nullptr;
}

// Ends the life of everything handed out from this configuration: link and area handles, texts,
// diagnostic lines and values. Null is allowed, as delete ignores it.
void ostrel_free(ostrel_config* c) { delete c; }

size_t ostrel_link_count(const ostrel_config* c) { return sizeOf(c, &ConfigFields::link); }

const ostrel_link* ostrel_link_at(const ostrel_config* c, size_t i) {
    return handleOf(elementOf(c, &ConfigFields::link, i));
}

const ostrel_link* ostrel_find_link(const ostrel_config* c, const char* address) {
    return guarded<const ostrel_link*>(nullptr, [c, address]() -> const ostrel_link* {
        const Config* config = recordOf(c);
        if (!config || !address) return nullptr;
        // Text that does not read as a strict address gives null, the same answer as an address no
        // link has.
        const std::optional<StrictAddress> wanted = readStrictAddress(address);
        return wanted ? handleOf(findLinkByAddress(*config, wanted->numbers)) : nullptr;
    });
}

const char* ostrel_link_name(const ostrel_link* l) { return l && linkOf(l)->name ? linkOf(l)->name.c_str() : nullptr; }

// Returns the length of the whole address even when the buffer is too small, as snprintf does.
// With "2:5020/1042.0" and a size of 8, the buffer gets "2:5020/" and the result is 13, so a
// result not below `size` means it was cut. A null buffer or a size of 0 just asks for the length.
size_t ostrel_link_address(const ostrel_link* l, char* buffer, size_t size) {
    ostrel_value v{};
    if (!l) {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    describe(linkOf(l)->aka, v);
    if (buffer && size > 0) std::snprintf(buffer, size, "%s", v.address);
    return std::strlen(v.address);
}

size_t ostrel_echoarea_count(const ostrel_config* c) { return sizeOf(c, &ConfigFields::echoarea); }

const ostrel_area* ostrel_echoarea_at(const ostrel_config* c, size_t i) {
    return handleOf(elementOf(c, &ConfigFields::echoarea, i));
}

const char* ostrel_area_name(const ostrel_area* a) {
    return a && areaOf(a)->areaName ? areaOf(a)->areaName.c_str() : nullptr;
}

const char* ostrel_area_path(const ostrel_area* a) {
    return a && areaOf(a)->fileName ? areaOf(a)->fileName.c_str() : nullptr;
}

size_t ostrel_area_link_count(const ostrel_area* a) { return a ? areaOf(a)->downlinks.size() : 0; }

const ostrel_link* ostrel_area_link_at(const ostrel_area* a, size_t i) {
    // The handle is that of the link the area entry refers to, not of the entry, so the
    // ostrel_link functions accept it.
    return a && i < areaOf(a)->downlinks.size() ? handleOf(areaOf(a)->downlinks[i].link) : nullptr;
}

// The starting point for walking the whole record: from here ostrel_field or ostrel_field_at
// reaches a list, ostrel_element one of its elements, and ostrel_value_link or ostrel_value_area
// leads back to a handle.
int ostrel_config_value(const ostrel_config* c, ostrel_value* out) { return describeRecord(recordOf(c), out); }
int ostrel_link_value(const ostrel_link* l, ostrel_value* out) { return describeRecord(linkOf(l), out); }
int ostrel_area_value(const ostrel_area* a, ostrel_value* out) { return describeRecord(areaOf(a), out); }

int ostrel_field(const ostrel_value* record, const char* name, ostrel_value* out) {
    // To the finder a null name means a search by position, which would return the first field.
    // The null record prevents that while `out` is still emptied.
    if (!name) return findField(nullptr, nullptr, 0, out) ? 1 : 0;
    return findField(record, name, 0, out) ? 1 : 0;
}

// Returns the field's name, so a caller can list a record by raising `i` from 0 until null comes
// back.
const char* ostrel_field_at(const ostrel_value* record, size_t i, ostrel_value* out) {
    return findField(record, nullptr, i, out);
}

int ostrel_element(const ostrel_value* list, size_t i, ostrel_value* out) {
    if (!out) return 0;
    *out = ostrel_value();
    bool found = false;
    withList(list, [&](const auto& elements) {
        // Leaves `found` false and `out` empty, the same outcome as for a value that is not a
        // list.
        if (i >= elements.size()) return;
        describe(elements[i], *out);
        found = true;
    });
    return found ? 1 : 0;
}

const ostrel_link* ostrel_value_link(const ostrel_value* v) {
    // The code is checked as well as the kind, since every record but an address shares
    // OSTREL_RECORD. The id is the Link's own address, which is just what a link handle is; a
    // reference field works too, because describe follows it to the record.
    return v && v->kind == OSTREL_RECORD && v->internal_ == codeOf<Link>() ? static_cast<const ostrel_link*>(v->id)
                                                                            : nullptr;
}

const ostrel_area* ostrel_value_area(const ostrel_value* v) {
    return v && v->kind == OSTREL_RECORD && v->internal_ == codeOf<Area>() ? static_cast<const ostrel_area*>(v->id)
                                                                           : nullptr;
}

}  // extern "C"

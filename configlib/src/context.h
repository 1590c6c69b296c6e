// SPDX-License-Identifier: MIT
// The state of one load: what the handlers of every statement share.
#pragma once

#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "diagnostics.h"
#include "hash.h"
#include "ostrel/config.h"
#include "scan.h"

namespace ostrel {

// A statement's value: points into the working copy of the line, or nullptr
// when the line holds nothing after the keyword.
using Value = char*;

// A statement handler (see handlers.h) gets the load context (line number,
// keyword, diagnostics), the statement's value where it reads one, and its
// target; it returns 0 for success or the positive code of its failure,
// having said why (say(), below), where it has a message or a reason.

// The numbers of an address without its domain.
struct AddressNumbers {
    uint32_t zone = 0, net = 0, node = 0, point = 0;
    bool operator==(const AddressNumbers&) const = default;
};

// The keyed hash of an address's numbers.
inline uint64_t hashAddressNumbers(uint32_t zone, uint32_t net, uint32_t node, uint32_t point, const HashKey& key) {
    return hashWords(uint64_t{zone} << 32 | net, uint64_t{node} << 32 | point, key);
}

// Links by address while a configuration loads, so that a link word costs
// one lookup however many links there are. It answers what walking the list
// would: the first link whose aka equals the address, domains ignored.
//
// Only the current link, the last one, ever changes its address, so for any
// address the current link is the one with the highest position. Keeping just
// the first position per address is therefore exact: when the current link
// leaves an address it was the first of, no other link had that address.
class LinkIndex {
public:
    static constexpr size_t kFirstSlotCount = 64;

    struct Found {
        Link* link = nullptr;   // none when no link has the address
        uint32_t position = 0;  // its position in Config::link
    };

    // Positions come in rising order: a new link, or a new address of the
    // current link, which is the last one.
    void add(const Address& aka, uint32_t position, Link& link);
    void remove(const Address& aka, uint32_t position);
    Found first(const Address& address) const {
        return first(AddressNumbers{address.zone, address.net, address.node, address.point});
    }
    Found first(const AddressNumbers& address) const {
        if (slots_.empty()) return {};
        const Slot& slot = slots_[slotFor(keyOf(address))];
        return {slot.link, slot.position};
    }

    // For the tests: the number of slots the lookup of an address looks at,
    // and the slot its probe starts at in a table of `slotCount` slots (a
    // power of two, kFirstSlotCount or a doubling of it).
    size_t probesOf(const AddressNumbers& address) const {
        if (slots_.empty()) return 0;
        const Key key = keyOf(address);
        return ((slotFor(key) - slotOf(key)) & mask_) + 1;
    }
    size_t homeSlotIn(size_t slotCount, const AddressNumbers& address) const {
        return hashOf(keyOf(address)) & (slotCount - 1);
    }

private:
    struct Key {
        uint32_t zone, net, node, point;
        // In two words and one branch: a lookup compares a key or two.
        bool operator==(const Key& other) const {
            uint64_t a[2], b[2];
            std::memcpy(a, this, sizeof a);
            std::memcpy(b, &other, sizeof b);
            return ((a[0] ^ b[0]) | (a[1] ^ b[1])) == 0;
        }
    };
    // The link beside its key: a lookup reads one place. An empty slot has
    // no link.
    struct Slot {
        Key key;
        uint32_t position;
        Link* link;
    };
    static constexpr uint32_t kEmpty = UINT32_MAX;
    static Key keyOf(const Address& a) { return {a.zone, a.net, a.node, a.point}; }
    static Key keyOf(const AddressNumbers& a) { return {a.zone, a.net, a.node, a.point}; }
    uint64_t hashOf(const Key& k) const {
        return hashAddressNumbers(k.zone, k.net, k.node, k.point, hashKey_);
    }
    size_t slotOf(const Key& k) const { return static_cast<size_t>(hashOf(k)) & mask_; }
    // The slot that holds the key, or the empty one where its probe ends.
    size_t slotFor(const Key& key) const {
        size_t i = slotOf(key);
        while (slots_[i].position != kEmpty && !(slots_[i].key == key)) i = (i + 1) & mask_;
        return i;
    }
    void grow();

    // Open addressing with linear probing; at most half full, where a
    // lookup looks at 1.5 slots on average.
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t used_ = 0;
    HashKey hashKey_ = hashKey();   // a copy beside the table, read on every lookup
};

// How a load reads: the caller's options, and what only the library and
// its tests choose. The tests run the same statements through the one-pass
// readers of the usual forms and through the general readings, which must
// give the same, and read small texts in parts to hold the parts' join to
// what one thread reads.
struct LoadSettings : LoadOptions {
    bool fastPaths = true;
    // The area statements are read in parts when those after the first take
    // at least `partsFrom` bytes of the main file, each part at least
    // `partBytes` (see LoadOptions and readInParts in loader.cpp).
    uint64_t partsFrom = uint64_t{1} << 20;
    uint64_t partBytes = uint64_t{256} << 10;
    // For the tests, when given: how many parts were read and joined, and
    // whether the caller's thread read on after them.
    struct PartsReport {
        uint32_t read = 0;
        uint32_t joined = 0;
        bool readOn = false;
    };
    PartsReport* report = nullptr;
};

// loadConfigFile and loadConfigText with settings.
LoadResult loadConfigFileWith(const std::string& fileName, FILE* out, FILE* err, const LoadSettings& settings);
LoadResult loadConfigTextWith(std::string_view text, const std::string& fileName, FILE* out, FILE* err,
                              const LoadSettings& settings);

// Names compared with ASCII letter case ignored, as keywords, area names and
// packer names are, for the load's lookups by name.
struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return static_cast<size_t>(hashBytesNoCase(text)); }
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
template <class T>
using NoCaseMap = std::unordered_map<std::string, T, NoCaseHash, NoCaseEqual>;
using NoCaseSet = std::unordered_set<std::string, NoCaseHash, NoCaseEqual>;

// Texts compared byte for byte, for the load's lookups by them.
struct BytesHash {
    size_t operator()(std::string_view text) const { return static_cast<size_t>(hashBytes(text)); }
};

// The first position of each key, by the key's hash (a Hash of the key
// text), in a flat table with no allocation per entry: the keys themselves
// stay where the caller keeps them, and `same(position)` tells whether the
// key at a position is the one looked for.
template <class Hash>
class FirstPositions {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    template <class Same>
    uint32_t first(std::string_view key, Same same) const {
        if (slots_.empty()) return kNone;
        return slots_[slotFor(hashOf(key), same)].position;
    }
    // The first position of the key, or kNone after keeping `position` as
    // the key's first: one probe for both.
    template <class Same>
    uint32_t firstOrAdd(std::string_view key, uint32_t position, Same same) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        const uint32_t hash = hashOf(key);
        Slot& slot = slots_[slotFor(hash, same)];
        if (slot.position != kNone) return slot.position;
        slot = {hash, position};
        ++used_;
        return kNone;
    }

    size_t size() const { return used_; }
    // Room for `count` keys in all without growing on the way.
    void reserve(size_t count) {
        while (2 * count > slots_.size()) grow();
    }

    // For the tests: the number of slots the lookup of the key looks at.
    template <class Same>
    size_t probesOf(std::string_view key, Same same) const {
        if (slots_.empty()) return 0;
        const uint32_t hash = hashOf(key);
        return ((slotFor(hash, same) - hash) & mask_) + 1;
    }

private:
    struct Slot {
        uint32_t hash;
        uint32_t position;
    };
    static uint32_t hashOf(std::string_view key) { return static_cast<uint32_t>(Hash()(key)); }
    // The slot that holds the key, or the empty one where its probe ends.
    template <class Same>
    size_t slotFor(uint32_t hash, Same same) const {
        size_t i = hash & mask_;
        while (slots_[i].position != kNone && !(slots_[i].hash == hash && same(slots_[i].position)))
            i = (i + 1) & mask_;
        return i;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{0, kNone});
        mask_ = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.position == kNone) continue;
            size_t i = slot.hash & mask_;
            while (slots_[i].position != kNone) i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t used_ = 0;
};

struct AddressNumbersHash {
    size_t operator()(const AddressNumbers& a) const {
        return static_cast<size_t>(hashAddressNumbers(a.zone, a.net, a.node, a.point, hashKey()));
    }
};

// No slot kept for a finding (see reserveFinding).
inline constexpr uint32_t kNoSlot = UINT32_MAX;

struct LoadContext {
    Config& config;
    FILE* out;
    FILE* err;
    LoadSettings options;
    // A part of the main file read apart (loader.cpp): the load whose state
    // it starts from, which does not change while the part is read. A part
    // prints nothing: its diagnostics are printed, or kept, when it joins.
    // Its own lines are at kPartFile, numbered from the part's first.
    const LoadContext* shared = nullptr;
    static constexpr uint32_t kPartFile = Place::kNoFile - 1;
    // Of a part, for each message area in declaredAreas: whether it was the
    // first of its name (bit 0) and of its base (bit 1) in the part and in
    // no statement before the part.
    std::vector<uint8_t> firstInPart;
    // What the load reports, in the order it arose (see say()).
    std::unique_ptr<DiagnosticStore> diagnostics = std::make_unique<DiagnosticStore>();
    // The diagnostics of the statements being read (an include's and those
    // of the lines it reads), by their positions in the store: each statement
    // completes its own, from where the list stood when it began.
    std::vector<uint32_t> pending;
    // The line of the statement being read, as the tokenizer cuts it: a
    // text a diagnostic names that lies in it is kept as a position in the
    // statement. Null between statements.
    const char* line = nullptr;
    size_t lineLength = 0;
    // Whether kLinePadding bytes after the line's terminator may be read, as
    // after every line of the read loop (see scan.h).
    bool paddedLine = false;
    // For the checks, what cleaning found in the line being read: a comment
    // it cut off (after a blank that stays; `comment` is what followed its
    // "#"), a "#" it kept as text, and what follows a NUL byte that ended
    // the line (the statement shows it, and a check says it is not read).
    struct LineFound {
        bool commentCut = false;
        bool hashKept = false;
        bool cutAtNul = false;
        // A carriage return inside the line (one at its end is cut): the
        // file's lines may end in a carriage return alone.
        bool carriageReturn = false;
        std::string_view comment;
        std::string_view tail;
        size_t tailBytes = 0;
    };
    LineFound lineFound;
    // Scratch text of the classic lines as they are printed.
    std::string printed;
    // The file being read, as named, and the physical lines of every file.
    const std::string* fileName = nullptr;
    uint64_t linesRead = 0;
    int lineNumber = 0;
    // The keyword of the line being handled, as written; it lies in the
    // line itself, which the tokenizer has cut after it.
    const char* currentKeyword = "";
    bool wasError = false;
    // The statement being read is a password's: its messages wait for the
    // statement, which masks what they name.
    bool secretStatement = false;
    int includeDepth = 0;
    // The line is read where it was read into and cut into tokens in place.
    // A cut replaces a blank or a tab by the terminator; the cuts of other
    // bytes are noted here, so that the line can be shown as it was read.
    struct Cut {
        char* at;
        char was;
    };
    std::vector<Cut> cuts;
    // The read loop's block buffers, one per nesting level of "include", kept
    // for the next file of that level.
    std::deque<std::vector<char>> readBuffers;   // a deque: growing it moves no buffer
    // The tokenizer: where a continuing request goes on, or nullptr.
    char* tokenNext = nullptr;
    // Where the token it returned last ends (its terminator).
    char* tokenEnd = nullptr;
    LinkIndex links;
    // Scratch list of the links of the area statement being read.
    std::vector<AreaLink> areaLinks;
    // What each link gives a new area link (see area.cpp), by position,
    // kept once the link is no longer the current one and so cannot change.
    std::vector<uint8_t> areaLinkDefaults;
    // For a link with an optgrp, the group that was worked out for.
    std::vector<char> areaLinkGroup;
    // The lookups of the statements in the lists the load has filled so far,
    // each answering what a walk from the list's start would: the names of
    // the files read (case ignored), the first packer of each name, the first
    // own address of each address.
    NoCaseSet filesRead;
    NoCaseMap<const Pack*> packers;
    std::unordered_map<AddressNumbers, const Address*, AddressNumbersHash> ownAddresses;
    // Where each carbon rule was completed (its carbonarea, else the rule):
    // the place its binding to the bad area is reported at.
    struct CarbonPlace {
        Place place;
        std::string keyword;
    };
    std::vector<CarbonPlace> carbonPlaces;
    // The message areas declared so far, for the checks of a name declared
    // twice and of a message base shared: by name and by base, the first of
    // each (the texts are the record's own); the embedded areas by slot,
    // since a second statement of one replaces its area.
    struct DeclaredArea {
        std::string_view name;
        std::string_view fileName;   // empty for a passthrough area
        uint32_t file = 0;           // its position in Config::configFiles
        int line = 0;
    };
    std::vector<DeclaredArea> declaredAreas;
    FirstPositions<NoCaseHash> areasByName;   // letter case ignored
    FirstPositions<BytesHash> areasByBase;
    DeclaredArea embeddedAreas[3];
    // The position in Config::configFiles of the file being read.
    uint32_t fileIndex = 0;

    // What the checks of likely mistakes keep (empty without checks).
    // Statements are counted, so that "after" can be told across files.
    uint64_t statements = 0;
    struct Seen {
        Place place;
        uint64_t statement = 0;
    };
    // The last line that may have been meant as a link: an unknown keyword
    // near "link", or a link statement that failed.
    Seen suspectLink;
    // The first include that failed: what it would have declared is missing.
    Place failedInclude;
    // Where each per-link keyword was given for the link of `link` (a
    // position in Config::link), by its row in the keyword table.
    struct Given {
        uint32_t link = UINT32_MAX;
        Seen seen;
    };
    std::vector<Given> given;
    Seen currentLink;   // the line of the current link
    uint32_t currentLinkSlot = kNoSlot;   // for its finding of no aka
    // Where each link got its aka, by position.
    std::vector<Seen> akaSeen;
    // Addresses that a link had until a later aka of the same link replaced
    // them: a link word naming one most likely meant that link.
    struct Replaced {
        const Link* link;
        Place by;        // the aka that replaced it
        Place suspect;   // a line between that may have been meant as a link
    };
    std::map<std::array<uint32_t, 4>, Replaced> replacedAkas;
    // Addresses that an aka failed to give since no link had been declared
    // yet (a first link line missing or misspelt): the first such aka of
    // each, and a line before it that may have been meant as the link.
    struct AkaWithoutLink {
        Place aka;
        Place suspect;
    };
    std::map<std::array<uint32_t, 4>, AkaWithoutLink> akasWithoutLink;
    // The last line of an unknown keyword.
    Seen lastUnknown;
    // For the check of a link named twice on one area: the area statement
    // each link was last named on, by position (the top bit set once it
    // was reported for it), and the area's name.
    std::vector<uint64_t> lastAreaOfLink;
    Text areaName;

    LoadContext(Config& c, FILE* o, FILE* e) : config(c), out(o), err(e) {}

    // The links by address, as the statements look them up: a part of the
    // file reads those of the load it is a part of.
    const LinkIndex& linksByAddress() const { return shared ? shared->links : links; }

    Place here() const { return {fileIndex, lineNumber}; }
    Seen seenHere() const { return {here(), statements}; }
};

// Ends a token in place: the byte at `at` becomes the terminator.
inline void cutAt(LoadContext& ctx, char* at) {
    if (*at != ' ') ctx.cuts.push_back({at, *at});
    *at = '\0';
}

// The facts a diagnostic names (see the rows of diagnostics.cpp): texts,
// which may lie in the line being read, a number, and the places of other
// statements.
struct Facts {
    std::string_view words[3] = {};
    // A count, an errno, a byte or a character (as unsigned char).
    uint64_t number = 0;
    Place other = {};
    Place another = {};
};

// A diagnostic of the statement being read. The dispatcher completes it once
// the statement is handled (its keyword and statement, and for a message or
// a reason the statement's code) and prints its classic text, if it has one,
// to standard output, or to standard error for the two statements whose
// messages go there. A check is made only when the load makes checks.
void say(LoadContext& ctx, Say what, const Facts& facts = {}, bool toStandardError = false);
// A diagnostic of no statement, at `place` and with `keyword`, printed at
// once: a file not read to its end, a carbon rule bound to the bad area, a
// link found without aka once the lines after it are read. Kept in `slot`
// when one is given (see reserveFinding), else after the others.
void sayOfLoad(LoadContext& ctx, Say what, Place place, std::string_view keyword, const Facts& facts = {},
               Diagnostic::Severity severity = Diagnostic::Severity::Warning, uint32_t slot = kNoSlot);
// The findings are kept in the order of the lines, so one that is known only
// later (a link has no aka once the next link starts) takes a slot where its
// line is: an empty diagnostic, which sayOfLoad fills or which goes when the
// load ends (dropEmptySlots). kNoSlot when the diagnostics are not kept.
uint32_t reserveFinding(LoadContext& ctx);
void dropEmptySlots(DiagnosticStore& store);
// Prints the classic text of a stored diagnostic (of the load's store, or
// of another one).
void print(LoadContext& ctx, const StoredDiagnostic& d);
void print(LoadContext& ctx, const DiagnosticStore& store, const StoredDiagnostic& d);

// The library's tokenizer: start on `text`, or continue where the last
// request stopped when `text` is nullptr. Skips leading delimiters, returns
// the next run of other characters (ending it in place) or nullptr.
char* nextToken(LoadContext& ctx, char* text, const char* delimiters);

// Looking ahead without taking: where the next word of the statement starts
// (blank and tab separating), or nullptr when none is left. takeWord then
// takes the word that starts there and ends at `end` (a blank, a tab or the
// terminator), leaving the tokenizer as nextWord would have; it is the step
// that ends every token the tokenizer returns, at whatever delimiter.
// They and nextWord run for every word of a hub's areas, hence here.
inline char* peekWord(LoadContext& ctx) {
    char* p = ctx.tokenNext;
    if (!p) return nullptr;
    p = const_cast<char*>(ctx.paddedLine ? scan::skipBlanksPadded(p) : scan::skipBlanks(p));
    if (*p == '\0') {
        ctx.tokenNext = nullptr;   // as nextWord would find
        return nullptr;
    }
    return p;
}

inline void takeWord(LoadContext& ctx, char* end) {
    ctx.tokenEnd = end;
    if (*end == '\0') {
        ctx.tokenNext = nullptr;   // the run reached the end: nothing is left to continue with
    } else {
        cutAt(ctx, end);
        ctx.tokenNext = end + 1;
    }
}

// The next word of the current statement, blank and tab separating: the
// same as nextToken with " \t".
inline char* nextWord(LoadContext& ctx, char* text = nullptr) {
    if (text) ctx.tokenNext = text;
    char* const start = peekWord(ctx);
    if (!start) return nullptr;
    takeWord(ctx, const_cast<char*>(ctx.paddedLine ? scan::wordEndPadded(start + 1) : scan::wordEnd(start + 1)));
    return start;
}

// The reports of a missing value that many statements share; both return 1.
// "Parameter missing" goes to standard error for the two statements whose
// messages go there.
int parameterMissing(LoadContext& ctx, bool toStandardError = false);
int parametersMissing(LoadContext& ctx);

// ASCII-only case-insensitive equality of whole texts.
bool equalsNoCase(std::string_view a, std::string_view b);

// Appends one element to a list of the record and keeps its count field
// equal to its size.
template <class T>
T& appendTo(LoadContext& ctx, List<T>& list, uint32_t& count) {
    T& element = list.add(ctx.config.arena);
    ++count;
    return element;
}

// A copy of `text` kept in the record.
inline Text keep(LoadContext& ctx, std::string_view text) { return Text::copy(ctx.config.arena, text); }

}  // namespace ostrel

// SPDX-License-Identifier: MIT
// ostrel configuration library: the one public header.
//
// loadConfig() finds, reads and checks the node's configuration and hands the
// caller one Config record; freeConfig() releases it. The records below are
// plain structs whose fields carry the names of the keywords that set them, in
// the order the configuration language documents them.
//
// Ownership: a Config owns one Arena, and every text, list element and
// sub-record of the load lives in it. Texts (Text) and lists (List) are
// handles into that arena: they own nothing one by one, and freeConfig gives
// back the arena's slabs at once without walking the record. References
// between records (an area's useAka, an area link's link, a link's ouraka
// and packer, a route's target, a carbon rule's area) are plain pointers to
// list elements, which never move, so they stay valid for the life of the
// Config. A Config can be moved, not copied. Nothing in the library changes
// a record after the load has returned it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <ostrel/version.h>

// The shared library exports what this header declares, and nothing else.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC visibility push(default)
#endif

namespace ostrel {

// ---------------------------------------------------------------- the store


// Monotonic memory: allocate() hands out the next bytes of the current slab
// and takes a new, larger slab when it is used up. Move-only; the slabs go
// back to the system with the arena.
class Arena {
public:
    Arena() = default;
    Arena(Arena&& other) noexcept { take(other); }
    Arena& operator=(Arena&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() { release(); }

    // `size` bytes aligned to `alignment` (a power of two, at most 64).
    // Throws std::bad_alloc when the system has no more memory, and for a
    // size no system could give (near SIZE_MAX).
    void* allocate(std::size_t size, std::size_t alignment) {
        const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(next_) + (alignment - 1)) & ~(alignment - 1);
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(end_);
        if (next_ && at <= end && size <= end - at) {
            next_ = reinterpret_cast<char*>(at + size);
            return reinterpret_cast<void*>(at);
        }
        return allocateInNewSlab(size, alignment);
    }
    template <class T>
    T* allocateArray(std::size_t count) {
        static_assert(std::is_trivially_destructible_v<T>, "the arena runs no destructors");
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(allocate(count * sizeof(T), alignof(T)));
    }

    // The bytes taken from the system for slabs so far.
    std::size_t reservedBytes() const { return reserved_; }

    // Takes over the slabs of `other` (another arena, left empty), so that
    // what was allocated there lives as long as this arena; nothing moves,
    // and this arena goes on allocating where it was.
    void adopt(Arena& other) noexcept;

private:
    struct Slab;
    void* allocateInNewSlab(std::size_t size, std::size_t alignment);
    void take(Arena& other) noexcept {
        next_ = other.next_;
        end_ = other.end_;
        slabs_ = other.slabs_;
        reserved_ = other.reserved_;
        bumpSlabSize_ = other.bumpSlabSize_;
        other.next_ = other.end_ = nullptr;
        other.slabs_ = nullptr;
        other.reserved_ = 0;
        other.bumpSlabSize_ = 0;
    }
    void release() noexcept;

    char* next_ = nullptr;
    char* end_ = nullptr;
    Slab* slabs_ = nullptr;   // the newest first
    std::size_t reserved_ = 0;
    std::size_t bumpSlabSize_ = 0;   // the size of the slab next_ lies in
};

// A text of the record: a pointer to NUL-terminated bytes, or null for an
// absent text. Absent and empty are different values: a field that no
// statement gave is absent, and a statement can give an empty one.
class Text {
public:
    constexpr Text() = default;
    // Names bytes that someone else keeps alive (the arena, a literal).
    constexpr explicit Text(const char* bytes) : bytes_(bytes) {}

    explicit operator bool() const { return bytes_ != nullptr; }
    // The bytes; "" for an absent text.
    const char* c_str() const { return bytes_ ? bytes_ : ""; }
    // The bytes; empty for an absent text (but never a null pointer).
    std::string_view view() const { return std::string_view(c_str()); }
    std::size_t size() const { return bytes_ ? std::strlen(bytes_) : 0; }
    // True for an empty and for an absent text.
    bool empty() const { return !bytes_ || *bytes_ == '\0'; }

    // An absent text equals no string, not even the empty one.
    friend bool operator==(const Text& a, std::string_view b) { return a.bytes_ && a.view() == b; }
    friend bool operator==(std::string_view a, const Text& b) { return b == a; }
    friend bool operator!=(const Text& a, std::string_view b) { return !(a == b); }
    friend bool operator!=(std::string_view a, const Text& b) { return !(b == a); }
    // A null C string is the absent text, as for the constructor (and as the
    // C functions hand one out): it equals an absent text and no other.
    friend bool operator==(const Text& a, const char* b) { return a == Text(b); }
    friend bool operator==(const char* a, const Text& b) { return b == Text(a); }
    friend bool operator!=(const Text& a, const char* b) { return !(a == Text(b)); }
    friend bool operator!=(const char* a, const Text& b) { return !(b == Text(a)); }
    // Two texts are equal when both are absent or both hold the same bytes.
    friend bool operator==(const Text& a, const Text& b) {
        return a.bytes_ == b.bytes_ || (a.bytes_ && b.bytes_ && std::strcmp(a.bytes_, b.bytes_) == 0);
    }
    friend bool operator!=(const Text& a, const Text& b) { return !(a == b); }

    // A copy of `text` in the arena (a NUL byte inside it ends the copy's text).
    static Text copy(Arena& arena, std::string_view text) {
        char* bytes = arena.allocateArray<char>(text.size() + 1);
        if (!text.empty()) std::memcpy(bytes, text.data(), text.size());
        bytes[text.size()] = '\0';
        return Text(bytes);
    }
    // The same for a C string; a null one gives the absent text.
    static Text copy(Arena& arena, const char* text) { return text ? copy(arena, std::string_view(text)) : Text(); }

private:
    const char* bytes_ = nullptr;

public:
    // Wherever a std::string_view is taken; an absent text is the empty view.
    operator std::string_view() const { return view(); }
    template <class Traits>
    friend std::basic_ostream<char, Traits>& operator<<(std::basic_ostream<char, Traits>& out, const Text& text) {
        return out << text.view();
    }
};

// A list of the record. Its elements live in the arena and never move while
// the list grows, so records point at each other with plain pointers. A list
// filled at once (assign) is one block of its exact size; a list that grows
// (add) is a chain of blocks of doubling size. Copying a list copies the
// handle: both name the same elements, so only one of them may grow.
// It holds at most MaxSize elements (the record's counts are 32 bits); only
// the tests choose a smaller limit, to reach it.
template <class T, uint32_t MaxSize = UINT32_MAX>
class List {
    static_assert(std::is_trivially_destructible_v<T>, "the arena runs no destructors");
    static_assert(MaxSize > 0);

    // In front of each block of a chained list. The first block's header
    // also knows the last block.
    struct Header {
        Header* next;
        Header* last;
        uint32_t capacity;
        uint32_t count;
    };

public:
    List() = default;

    static constexpr std::size_t maxSize() { return MaxSize; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T& operator[](std::size_t i) const { return *locate(i); }
    T& operator[](std::size_t i) { return *locate(i); }
    const T& back() const { return (*this)[size_ - 1]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& front() const { return *first_; }
    T& front() { return *first_; }

    template <class E>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::remove_const_t<E>;
        using difference_type = std::ptrdiff_t;
        using pointer = E*;
        using reference = E&;
        Iterator() = default;
        E& operator*() const { return *at_; }
        E* operator->() const { return at_; }
        Iterator& operator++() {
            ++at_;
            if (--leftInBlock_ == 0) {
                if (nextBlock_ && left_ > 0) enter(nextBlock_);
                else at_ = nullptr;
            }
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
        friend bool operator!=(const Iterator& a, const Iterator& b) { return a.at_ != b.at_; }

    private:
        friend class List;
        Iterator(const List& list) : left_(list.size_) {
            if (list.size_ == 0) return;
            if (!list.chained_) {
                at_ = list.first_;
                leftInBlock_ = list.size_;
                left_ = 0;
                return;
            }
            enter(headerOf(list.first_));
        }
        void enter(typename List::Header* block) {
            at_ = itemsOf(block);
            leftInBlock_ = block->count < left_ ? block->count : left_;
            left_ -= leftInBlock_;
            nextBlock_ = block->next;
        }
        E* at_ = nullptr;
        std::size_t leftInBlock_ = 0;
        std::size_t left_ = 0;
        typename List::Header* nextBlock_ = nullptr;
    };
    using iterator = Iterator<T>;
    using const_iterator = Iterator<const T>;
    iterator begin() { return iterator(*this); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(*this); }
    const_iterator end() const { return const_iterator(); }

    // Makes the list a copy of `count` elements, in one block of that size.
    // For a list that holds nothing yet. Throws std::bad_alloc, leaving the
    // list as it was, for more than maxSize() elements or when memory runs out.
    void assign(Arena& arena, const T* items, std::size_t count) {
        if (count > MaxSize) throw std::bad_alloc();
        T* first = count ? arena.allocateArray<T>(count) : nullptr;
        for (std::size_t i = 0; i < count; ++i) new (first + i) T(items[i]);
        first_ = first;
        size_ = static_cast<uint32_t>(count);
        chained_ = false;
    }

    // Appends a value-initialised element and returns it. Earlier elements
    // stay where they are. Throws std::bad_alloc, leaving the list as it was,
    // when it holds maxSize() elements or memory runs out.
    T& add(Arena& arena) {
        if (size_ == MaxSize) throw std::bad_alloc();
        if (size_ == 0 || !chained_) startChain(arena);
        Header* last = headerOf(first_)->last;
        if (last->count == last->capacity) {
            // Doubling, but never past the limit, which also keeps the
            // capacity from wrapping.
            const uint64_t doubled = uint64_t{last->capacity} * 2, room = MaxSize - size_;
            const auto capacity = static_cast<uint32_t>(doubled < room ? doubled : room);
            Header* block = newBlock(arena, capacity);
            last->next = block;
            headerOf(first_)->last = block;
            last = block;
        }
        T* item = itemsOf(last) + last->count++;
        ++size_;
        return *new (item) T();
    }

    // Moves the elements of `other` to the end of this list: its blocks are
    // linked in as they are, so no element moves or is copied, and `other`
    // is left empty. Both must live in one arena, or in arenas one of which
    // adopts the other. Throws std::bad_alloc, leaving both as they were,
    // when the two together would hold more than maxSize() or when either
    // holds elements filled by assign() (one block without a chain).
    void append(List& other) {
        if (other.size_ == 0) return;
        if (uint64_t{size_} + other.size_ > MaxSize || (size_ > 0 && !chained_) || !other.chained_)
            throw std::bad_alloc();
        if (size_ == 0) {
            *this = other;
        } else {
            Header* first = headerOf(first_);
            first->last->next = headerOf(other.first_);
            first->last = headerOf(other.first_)->last;
            size_ += other.size_;
        }
        other = List();
    }

private:
    static constexpr std::size_t kItemsOffset = (sizeof(Header) + alignof(T) - 1) / alignof(T) * alignof(T);
    static constexpr std::size_t kBlockAlignment = alignof(T) > alignof(Header) ? alignof(T) : alignof(Header);
    static constexpr uint32_t kFirstCapacity = MaxSize < 8 ? MaxSize : 8;

    static T* itemsOf(Header* block) {
        return reinterpret_cast<T*>(reinterpret_cast<char*>(block) + kItemsOffset);
    }
    static Header* headerOf(T* items) {
        return reinterpret_cast<Header*>(reinterpret_cast<char*>(items) - kItemsOffset);
    }
    static Header* newBlock(Arena& arena, uint32_t capacity) {
        if (capacity > (SIZE_MAX - kItemsOffset) / sizeof(T)) throw std::bad_alloc();
        void* memory = arena.allocate(kItemsOffset + capacity * sizeof(T), kBlockAlignment);
        return new (memory) Header{nullptr, nullptr, capacity, 0};
    }
    // A list that grows starts a chain; one filled by assign that is to
    // grow has its elements copied into the chain's first block, which is
    // only right while nothing points at them yet.
    void startChain(Arena& arena) {
        const uint32_t capacity = size_ > kFirstCapacity ? size_ : kFirstCapacity;
        Header* block = newBlock(arena, capacity);
        block->last = block;
        T* items = itemsOf(block);
        for (uint32_t i = 0; i < size_; ++i) new (items + i) T(first_[i]);
        block->count = size_;
        first_ = items;
        chained_ = true;
    }
    T* locate(std::size_t i) const {
        if (!chained_) return first_ + i;
        for (Header* block = headerOf(first_);; block = block->next) {
            if (i < block->count) return itemsOf(block) + i;
            i -= block->count;
        }
    }

    T* first_ = nullptr;
    uint32_t size_ = 0;
    bool chained_ = false;
};


// ---------------------------------------------------------------- records

// How forEachField names each field's part in the record: every record
// below has a forEachField(record, visit) beside it that calls
// visit(name, field) for each of its fields in declaration order, and
// visit(name, field, role) for the fields below. Code that walks a record
// (the JSON writer, the tests) takes the fields from there alone.
enum class FieldRole : uint8_t {
    Value,    // any other field
    Count,    // the count kept beside a list: always equal to the list's size
    Secret,   // a password
};

struct Address {
    uint32_t zone = 0;
    uint32_t net = 0;
    uint32_t node = 0;
    uint32_t point = 0;   // 0 is the node itself
    Text domain;          // at most 31 characters

    // All five parts: equal when the four numbers and the domains are (both
    // absent, or the same bytes). Ordered by zone, net, node, point, then
    // domain: an absent one first, then by the bytes as unsigned values. The
    // lookups, unlike these, ignore the domain (compareAddress).
    friend bool operator==(const Address& a, const Address& b) { return compareAddressOrder(a, b) == 0; }
    friend bool operator!=(const Address& a, const Address& b) { return compareAddressOrder(a, b) != 0; }
    friend bool operator<(const Address& a, const Address& b) { return compareAddressOrder(a, b) < 0; }
    friend bool operator>(const Address& a, const Address& b) { return compareAddressOrder(a, b) > 0; }
    friend bool operator<=(const Address& a, const Address& b) { return compareAddressOrder(a, b) <= 0; }
    friend bool operator>=(const Address& a, const Address& b) { return compareAddressOrder(a, b) >= 0; }

private:
    static int compareAddressOrder(const Address& a, const Address& b) {
        const uint32_t left[] = {a.zone, a.net, a.node, a.point};
        const uint32_t right[] = {b.zone, b.net, b.node, b.point};
        for (int i = 0; i < 4; ++i)
            if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
        if (!a.domain || !b.domain) return (a.domain ? 1 : 0) - (b.domain ? 1 : 0);
        const int order = std::strcmp(a.domain.c_str(), b.domain.c_str());
        return (order > 0) - (order < 0);
    }
};

template <class Visit>
void forEachField(const Address& a, Visit&& visit) {
    visit("zone", a.zone);
    visit("net", a.net);
    visit("node", a.node);
    visit("point", a.point);
    visit("domain", a.domain);
}

enum class Flavour : uint8_t { Normal = 0, Hold = 1, Crash = 2, Direct = 3, Immediate = 4 };

// Distinct bits; 0 is "none", the kind of an embedded area no statement filled.
enum class MsgBaseType : int32_t { Msg = 1, Squish = 2, Passthrough = 4, Jam = 8 };

enum class DupeCheckMode : uint8_t { Off = 0, Move = 1, Del = 2 };

struct Pack;

struct Link {
    Address aka;
    const Address* ouraka = nullptr;   // element of Config::address, or none
    Text name;
    Text password;                     // each password at most 8 characters
    Text pktpwd;                       // a specific password not given shares the main one's text
    Text ticpwd;
    Text areafixpwd;
    Text filefixpwd;
    Text bbspwd;
    Text sessionpwd;
    Text handle;                       // the link's name unless "handle" gave one
    int32_t autoareacreate = 0;
    int32_t autofilecreate = 0;
    int32_t areafix = 0;               // a "link" statement sets 1
    int32_t filefix = 0;               // a "link" statement sets 1
    int32_t forwardrequests = 0;
    int32_t frequestfromuplink = 0;    // a "link" statement sets 1
    int32_t allowemptypktpwd = 0;      // 0 not given, 1 secure, 2 on
    uint8_t forwardpkts = 0;           // 0 not given, 1 secure, 2 on
    const Pack* packer = nullptr;      // element of Config::pack, or none
    Flavour echomailflavour = Flavour::Normal;
    Text linkgrp;
    Text accessgrp;
    Text autoareacreatefile;
    Text autofilecreatefile;
    Text autoareacreatedefaults;
    Text autofilecreatedefaults;
    Text forwardrequestfile;
    Text remoterobotname;
    int32_t pause = 0;
    int32_t autopause = 0;
    uint32_t level = 0;
    uint32_t arcmailsize = 0;
    std::optional<bool> exportSetting;     // "export": on, off or absent
    std::optional<bool> importSetting;     // "import"
    std::optional<bool> mandatorySetting;  // "mandatory" and "manual"
    Text optgrp;
};

template <class Visit>
void forEachField(const Link& l, Visit&& visit) {
    visit("aka", l.aka);
    visit("ouraka", l.ouraka);
    visit("name", l.name);
    visit("password", l.password, FieldRole::Secret);
    visit("pktpwd", l.pktpwd, FieldRole::Secret);
    visit("ticpwd", l.ticpwd, FieldRole::Secret);
    visit("areafixpwd", l.areafixpwd, FieldRole::Secret);
    visit("filefixpwd", l.filefixpwd, FieldRole::Secret);
    visit("bbspwd", l.bbspwd, FieldRole::Secret);
    visit("sessionpwd", l.sessionpwd, FieldRole::Secret);
    visit("handle", l.handle);
    visit("autoareacreate", l.autoareacreate);
    visit("autofilecreate", l.autofilecreate);
    visit("areafix", l.areafix);
    visit("filefix", l.filefix);
    visit("forwardrequests", l.forwardrequests);
    visit("frequestfromuplink", l.frequestfromuplink);
    visit("allowemptypktpwd", l.allowemptypktpwd);
    visit("forwardpkts", l.forwardpkts);
    visit("packer", l.packer);
    visit("echomailflavour", l.echomailflavour);
    visit("linkgrp", l.linkgrp);
    visit("accessgrp", l.accessgrp);
    visit("autoareacreatefile", l.autoareacreatefile);
    visit("autofilecreatefile", l.autofilecreatefile);
    visit("autoareacreatedefaults", l.autoareacreatedefaults);
    visit("autofilecreatedefaults", l.autofilecreatedefaults);
    visit("forwardrequestfile", l.forwardrequestfile);
    visit("remoterobotname", l.remoterobotname);
    visit("pause", l.pause);
    visit("autopause", l.autopause);
    visit("level", l.level);
    visit("arcmailsize", l.arcmailsize);
    visit("exportSetting", l.exportSetting);
    visit("importSetting", l.importSetting);
    visit("mandatorySetting", l.mandatorySetting);
    visit("optgrp", l.optgrp);
}

struct AreaLink {
    const Link* link = nullptr;   // element of Config::link
    uint8_t exportOn = 1;
    uint8_t importOn = 1;
    uint8_t mandatory = 0;
};

template <class Visit>
void forEachField(const AreaLink& e, Visit&& visit) {
    visit("link", e.link);
    visit("exportOn", e.exportOn);
    visit("importOn", e.importOn);
    visit("mandatory", e.mandatory);
}

// Default-constructed, an Area is in the all-zero empty state of an embedded
// area that no statement filled; an area statement gives it its defaults.
//
// A hub holds hundreds of thousands of areas, so the fields lie by size, the
// largest first, with no padding between them, and the flags and the two
// small kinds are bit-fields (104 bytes instead of 128): a flag holds 0 or
// 1, `msgBaseType` any of its values and `dupeCheck` any of its modes. A
// bit-field has no address, so it is read and assigned, never bound to a
// reference to change it. forEachField names them in their documented order.
struct Area {
    Text areaName;
    Text fileName;                     // absent for a passthrough area
    Text description;
    const Address* useAka = nullptr;   // element of Config::address, or none
    Text optionL;
    Text optionW;
    Text optionR;
    List<AreaLink> downlinks;
    uint32_t downlinkCount = 0;
    int32_t purge = 0;
    int32_t max = 0;
    int32_t dupeSize = 0;
    int32_t dupeHistory = 0;
    int32_t levelRead = 0;
    int32_t levelWrite = 0;
    char group = 0;
    MsgBaseType msgBaseType : 5;
    DupeCheckMode dupeCheck : 2;
    uint8_t tinySB : 1;
    uint8_t manual : 1;
    uint8_t optionH : 1;
    uint8_t noPause : 1;
    uint8_t mandatory : 1;
    uint8_t dosFile : 1;
    uint8_t ccOff : 1;
    uint8_t keepSB : 1;

    // The bit-fields' initial values (a C++17 program can include this
    // header, and C++17 has no initializers on bit-fields).
    constexpr Area()
        : msgBaseType(), dupeCheck(DupeCheckMode::Off), tinySB(0), manual(0), optionH(0), noPause(0), mandatory(0),
          dosFile(0), ccOff(0), keepSB(0) {}
};

template <class Visit>
void forEachField(const Area& a, Visit&& visit) {
    visit("areaName", a.areaName);
    visit("fileName", a.fileName);
    visit("description", a.description);
    visit("msgBaseType", a.msgBaseType);
    visit("useAka", a.useAka);
    visit("downlinks", a.downlinks);
    visit("downlinkCount", a.downlinkCount, FieldRole::Count);
    visit("purge", a.purge);
    visit("max", a.max);
    visit("dupeSize", a.dupeSize);
    visit("dupeHistory", a.dupeHistory);
    visit("dupeCheck", a.dupeCheck);
    visit("tinySB", a.tinySB);
    visit("manual", a.manual);
    visit("optionH", a.optionH);
    visit("noPause", a.noPause);
    visit("mandatory", a.mandatory);
    visit("dosFile", a.dosFile);
    visit("levelRead", a.levelRead);
    visit("levelWrite", a.levelWrite);
    visit("group", a.group);
    visit("optionL", a.optionL);
    visit("optionW", a.optionW);
    visit("optionR", a.optionR);
    visit("ccOff", a.ccOff);
    visit("keepSB", a.keepSB);
}

struct FileArea {
    Text areaName;
    Text pathName;                     // ends in a backslash; absent for passthrough
    Text description;
    int32_t passthrough = 0;
    const Address* useAka = nullptr;
    List<AreaLink> downlinks;
    uint32_t downlinkCount = 0;
    int32_t levelRead = 0;
    int32_t levelWrite = 0;
    uint8_t manual = 0;
    uint8_t optionH = 0;
    uint8_t noPause = 0;
    char group = 0;
    Text optionL;
    Text optionW;
    Text optionR;
};

template <class Visit>
void forEachField(const FileArea& a, Visit&& visit) {
    visit("areaName", a.areaName);
    visit("pathName", a.pathName);
    visit("description", a.description);
    visit("passthrough", a.passthrough);
    visit("useAka", a.useAka);
    visit("downlinks", a.downlinks);
    visit("downlinkCount", a.downlinkCount, FieldRole::Count);
    visit("levelRead", a.levelRead);
    visit("levelWrite", a.levelWrite);
    visit("manual", a.manual);
    visit("optionH", a.optionH);
    visit("noPause", a.noPause);
    visit("group", a.group);
    visit("optionL", a.optionL);
    visit("optionW", a.optionW);
    visit("optionR", a.optionR);
}

struct BbsArea {
    Text areaName;
    Text pathName;                     // ends in a backslash
    Text description;
};

template <class Visit>
void forEachField(const BbsArea& a, Visit&& visit) {
    visit("areaName", a.areaName);
    visit("pathName", a.pathName);
    visit("description", a.description);
}

enum class RouteVia : uint8_t { None = 0, Host = 1, Hub = 2, Boss = 3, NoRoute = 4 };

struct Route {
    Flavour flavour = Flavour::Normal;
    uint8_t enc = 0;
    const Link* target = nullptr;      // element of Config::link, or none
    RouteVia routeVia = RouteVia::None;
    Text pattern;
};

template <class Visit>
void forEachField(const Route& r, Visit&& visit) {
    visit("flavour", r.flavour);
    visit("enc", r.enc);
    visit("target", r.target);
    visit("routeVia", r.routeVia);
    visit("pattern", r.pattern);
}

struct Pack {
    Text packer;
    Text call;                         // holds "$a" and "$f"
};

template <class Visit>
void forEachField(const Pack& p, Visit&& visit) {
    visit("packer", p.packer);
    visit("call", p.call);
}

struct Unpack {
    int32_t offset = 0;
    List<uint8_t> matchCode;           // codeSize bytes
    List<uint8_t> mask;                // codeSize bytes
    uint32_t codeSize = 0;
    Text call;                         // holds "$a"
};

template <class Visit>
void forEachField(const Unpack& u, Visit&& visit) {
    visit("offset", u.offset);
    visit("matchCode", u.matchCode);
    visit("mask", u.mask);
    visit("codeSize", u.codeSize);
    visit("call", u.call);
}

enum class CarbonKind : uint8_t { To = 0, From = 1, Kludge = 2, Subj = 3, Text = 4 };

struct Carbon {
    CarbonKind kind = CarbonKind::To;
    Text value;
    Text carbonreason;
    const Area* area = nullptr;        // set after loading: an echo area, a local area or badarea
    Text carbonarea;
    int32_t isEchoArea = 0;
};

template <class Visit>
void forEachField(const Carbon& r, Visit&& visit) {
    visit("kind", r.kind);
    visit("value", r.value);
    visit("carbonreason", r.carbonreason);
    visit("area", r.area);
    visit("carbonarea", r.carbonarea);
    visit("isEchoArea", r.isEchoArea);
}

struct Remap {
    Address oldAddress;                // zone 0 means any address
    Address newAddress;
    Text name;                         // absent means any name
};

template <class Visit>
void forEachField(const Remap& r, Visit&& visit) {
    visit("oldAddress", r.oldAddress);
    visit("newAddress", r.newAddress);
    visit("name", r.name);
}

// The fields of Config, in their documented order; Config adds the arena
// they live in and what moving a record takes.
struct ConfigFields {
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    Text name;
    Text location;
    Text sysop;
    uint32_t addressCount = 0;
    List<Address> address;             // the first one is the node's main address
    uint32_t publicDirCount = 0;
    List<Text> publicDir;
    uint32_t linkCount = 0;
    List<Link> link;
    Text inbound;
    Text outbound;
    Text protinbound;
    Text listinbound;
    Text localinbound;
    Text tempinbound;
    Text logfiledir;
    Text dupehistorydir;
    Text nodelistdir;
    Text msgbasedir;                   // a directory, or the word "passthrough" as written
    Text magic;
    Text areafixhelp;
    Text filefixhelp;
    Text tempoutbound;
    Text ticoutbound;
    Text fileareabasedir;
    Text passfileareadir;
    Text semadir;
    Text badfilesdir;
    Text loglevels;
    Area netMailArea;
    Area dupearea;
    Area badarea;
    uint32_t echoareaCount = 0;
    List<Area> echoarea;
    uint32_t localareaCount = 0;
    List<Area> localarea;
    uint32_t fileareaCount = 0;
    List<FileArea> filearea;
    uint32_t bbsareaCount = 0;
    List<BbsArea> bbsarea;
    uint32_t routeCount = 0;
    List<Route> route;
    uint32_t routefileCount = 0;
    List<Route> routefile;
    uint32_t routemailCount = 0;
    List<Route> routemail;
    uint32_t packCount = 0;
    List<Pack> pack;
    uint32_t unpackCount = 0;
    List<Unpack> unpack;
    Text intab;
    Text outtab;
    Text echotosslog;
    Text importlog;
    Text linkwithimportlog;
    Text lockfile;
    Text fileareaslog;
    Text longnamelist;
    Text filenewareaslog;
    Text filearclist;
    Text filepasslist;
    Text filedupelist;
    Text msgidfile;
    uint32_t carbonCount = 0;
    List<Carbon> carbon;
    int32_t carbonandquit = 0;
    int32_t carbonkeepsb = 0;
    List<Text> configFiles;            // here the sequence comes before its count
    uint32_t configFileCount = 0;
    uint32_t remapCount = 0;
    List<Remap> remap;
    int32_t areafixfrompkt = 0;
    int32_t areafixkillreports = 0;
    int32_t areafixkillrequests = 0;
    uint32_t areafixmsgsize = 0;
    Text areafixsplitstr;
    Text publicgroup;
    Text reportto;
    int32_t logechotoscreen = 0;
    int32_t separatebundles = 0;
    uint32_t defarcmailsize = 0;
    Text afterunpack;
    Text beforepack;
    int32_t createdirs = 0;
    int32_t longdirnames = 0;
    int32_t splitdirs = 0;
    int32_t adddlc = 0;
    int32_t filesingledescline = 0;
    int32_t filecheckdest = 0;
    int32_t filefixkillreports = 0;
    int32_t filefixkillrequests = 0;
    uint32_t filedescpos = 0;
    uint32_t dlcdigits = 0;
    uint32_t filemaxdupeage = 0;
    uint32_t filefileumask = 0;
    uint32_t filedirumask = 0;
    Text filelocalpwd;
    Text fileldescstring;
};

struct Config : ConfigFields {
    Arena arena;   // where everything the record holds lives

    Config() = default;
    // Records point into each other's lists, so a Config is never copied.
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;
    // Moving keeps every reference right: list elements stay where they are,
    // and a carbon rule bound to the bad area is bound to the new record's.
    // The moved-from record is left empty: its handles would name the arena
    // that now belongs to the new owner.
    Config(Config&& other) noexcept : ConfigFields(std::move(other)), arena(std::move(other.arena)) {
        takeOver(other);
    }
    Config& operator=(Config&& other) noexcept {
        if (this != &other) {
            static_cast<ConfigFields&>(*this) = std::move(other);
            arena = std::move(other.arena);
            takeOver(other);
        }
        return *this;
    }

private:
    void takeOver(Config& from) noexcept {
        for (Carbon& rule : carbon)
            if (rule.area == &from.badarea) rule.area = &badarea;
        static_cast<ConfigFields&>(from) = ConfigFields();
    }
};

template <class Visit>
void forEachField(const Config& c, Visit&& visit) {
    visit("versionMajor", c.versionMajor);
    visit("versionMinor", c.versionMinor);
    visit("name", c.name);
    visit("location", c.location);
    visit("sysop", c.sysop);
    visit("addressCount", c.addressCount, FieldRole::Count);
    visit("address", c.address);
    visit("publicDirCount", c.publicDirCount, FieldRole::Count);
    visit("publicDir", c.publicDir);
    visit("linkCount", c.linkCount, FieldRole::Count);
    visit("link", c.link);
    visit("inbound", c.inbound);
    visit("outbound", c.outbound);
    visit("protinbound", c.protinbound);
    visit("listinbound", c.listinbound);
    visit("localinbound", c.localinbound);
    visit("tempinbound", c.tempinbound);
    visit("logfiledir", c.logfiledir);
    visit("dupehistorydir", c.dupehistorydir);
    visit("nodelistdir", c.nodelistdir);
    visit("msgbasedir", c.msgbasedir);
    visit("magic", c.magic);
    visit("areafixhelp", c.areafixhelp);
    visit("filefixhelp", c.filefixhelp);
    visit("tempoutbound", c.tempoutbound);
    visit("ticoutbound", c.ticoutbound);
    visit("fileareabasedir", c.fileareabasedir);
    visit("passfileareadir", c.passfileareadir);
    visit("semadir", c.semadir);
    visit("badfilesdir", c.badfilesdir);
    visit("loglevels", c.loglevels);
    visit("netMailArea", c.netMailArea);
    visit("dupearea", c.dupearea);
    visit("badarea", c.badarea);
    visit("echoareaCount", c.echoareaCount, FieldRole::Count);
    visit("echoarea", c.echoarea);
    visit("localareaCount", c.localareaCount, FieldRole::Count);
    visit("localarea", c.localarea);
    visit("fileareaCount", c.fileareaCount, FieldRole::Count);
    visit("filearea", c.filearea);
    visit("bbsareaCount", c.bbsareaCount, FieldRole::Count);
    visit("bbsarea", c.bbsarea);
    visit("routeCount", c.routeCount, FieldRole::Count);
    visit("route", c.route);
    visit("routefileCount", c.routefileCount, FieldRole::Count);
    visit("routefile", c.routefile);
    visit("routemailCount", c.routemailCount, FieldRole::Count);
    visit("routemail", c.routemail);
    visit("packCount", c.packCount, FieldRole::Count);
    visit("pack", c.pack);
    visit("unpackCount", c.unpackCount, FieldRole::Count);
    visit("unpack", c.unpack);
    visit("intab", c.intab);
    visit("outtab", c.outtab);
    visit("echotosslog", c.echotosslog);
    visit("importlog", c.importlog);
    visit("linkwithimportlog", c.linkwithimportlog);
    visit("lockfile", c.lockfile);
    visit("fileareaslog", c.fileareaslog);
    visit("longnamelist", c.longnamelist);
    visit("filenewareaslog", c.filenewareaslog);
    visit("filearclist", c.filearclist);
    visit("filepasslist", c.filepasslist);
    visit("filedupelist", c.filedupelist);
    visit("msgidfile", c.msgidfile);
    visit("carbonCount", c.carbonCount, FieldRole::Count);
    visit("carbon", c.carbon);
    visit("carbonandquit", c.carbonandquit);
    visit("carbonkeepsb", c.carbonkeepsb);
    visit("configFiles", c.configFiles);
    visit("configFileCount", c.configFileCount, FieldRole::Count);
    visit("remapCount", c.remapCount, FieldRole::Count);
    visit("remap", c.remap);
    visit("areafixfrompkt", c.areafixfrompkt);
    visit("areafixkillreports", c.areafixkillreports);
    visit("areafixkillrequests", c.areafixkillrequests);
    visit("areafixmsgsize", c.areafixmsgsize);
    visit("areafixsplitstr", c.areafixsplitstr);
    visit("publicgroup", c.publicgroup);
    visit("reportto", c.reportto);
    visit("logechotoscreen", c.logechotoscreen);
    visit("separatebundles", c.separatebundles);
    visit("defarcmailsize", c.defarcmailsize);
    visit("afterunpack", c.afterunpack);
    visit("beforepack", c.beforepack);
    visit("createdirs", c.createdirs);
    visit("longdirnames", c.longdirnames);
    visit("splitdirs", c.splitdirs);
    visit("adddlc", c.adddlc);
    visit("filesingledescline", c.filesingledescline);
    visit("filecheckdest", c.filecheckdest);
    visit("filefixkillreports", c.filefixkillreports);
    visit("filefixkillrequests", c.filefixkillrequests);
    visit("filedescpos", c.filedescpos);
    visit("dlcdigits", c.dlcdigits);
    visit("filemaxdupeage", c.filemaxdupeage);
    visit("filefileumask", c.filefileumask);
    visit("filedirumask", c.filedirumask);
    visit("filelocalpwd", c.filelocalpwd, FieldRole::Secret);
    visit("fileldescstring", c.fileldescstring);
}

// Whether forEachField names the fields of a T, as for every record above:
// for code that walks a record by its field list.
struct AnyFieldVisit {
    template <class... Arguments>
    void operator()(Arguments&&...) const {}
};
template <class T, class = void>
struct IsRecord : std::false_type {};
template <class T>
struct IsRecord<T, std::void_t<decltype(forEachField(std::declval<const T&>(), AnyFieldVisit()))>>
    : std::true_type {};

// ---------------------------------------------------------------- loading

// Finds the configuration file: $OSTREL, then "config", then "config" in the
// directory of $OSTREL (up to its last backslash). Empty when none opens.
std::optional<std::string> locateConfigFile();

// How a load runs; a default-constructed one is what the loads without
// options use.
//
// A large configuration's area statements (echoarea, localarea, filearea
// and bbsarea) are read by several threads at once. The lines before the
// first of them in the main file are read first, on the caller's thread;
// the rest of the main file is cut at line boundaries into one part per
// thread, each read apart, and the parts are joined in order. The record,
// the diagnostics, every byte printed and its order are those of a load on
// one thread. A statement of another kind in the parts (a link, an address,
// an include, ...) is read, and every line after it, on the caller's thread
// alone, as is everything of a main file whose area statements take less
// than 1 MiB: threads would cost more than they save there.
struct LoadOptions {
    // The most threads a load uses, the caller's included. 0: the number in
    // the environment variable OSTREL_THREADS when it is one from 1 to 64,
    // else what the machine offers (std::thread::hardware_concurrency), at
    // most 4. 1: the caller's thread alone. More than 64 counts as 64.
    unsigned threads = 0;
    // Whether the load notes likely mistakes that load all the same
    // (Diagnostic::Kind::Check). Nothing prints them: a program that only
    // prints the messages loads faster without.
    bool checks = true;
    // Whether the result keeps the diagnostics. Without, `diagnostics` is
    // empty and no reasons are made, while what is printed stays the same,
    // byte for byte and in order: a file of many bad lines then holds one
    // statement's messages at a time, not all of them. With null streams
    // (loadConfigQuietly) such a load tells only whether it failed.
    bool keepDiagnostics = true;
};

// The most threads a load with these options uses, as LoadOptions counts
// them: for a program that does other work in parts too.
unsigned loadThreads(const LoadOptions& options = {});

// Locates and loads the configuration for a program. Prints every bad line on
// standard output; when any statement failed it prints "Please correct above
// error(s) first!" and ends the process with exit code 1, and it ends the
// process too when no configuration file can be found, and with "Out of
// memory!" on standard error when memory runs out. Returns nullptr when the
// located file cannot be opened. It loads without checks and keeps no
// diagnostics (checks and keepDiagnostics false, whatever `options` says):
// it hands out the record alone.
std::unique_ptr<Config> loadConfig();
// The same with its messages on `out` and the load's standard error ones on
// `err` (a program whose standard output carries its document sends both to
// standard error).
std::unique_ptr<Config> loadConfig(FILE* out, FILE* err);
std::unique_ptr<Config> loadConfig(FILE* out, FILE* err, const LoadOptions& options);

// Destroys a record made by loadConfig (passing it on is enough: the record
// releases everything it owns).
void freeConfig(std::unique_ptr<Config> config);

// Sets every field of the record to its empty state, the state of a new
// Config: counts 0, lists empty, texts absent, numbers and flags 0, the three
// embedded areas all zero. It releases nothing: what the record held stays
// in its arena until the record goes, so it is meant for a record that holds
// nothing yet. Nothing that pointed into the record's fields stays valid.
void clearConfig(Config& config);

// The core under loadConfig, for tests and for programs that want to decide
// themselves: reads the named file (or the given text, under the given name)
// into a new record, printing the messages to `out` (and the two standard
// error ones to `err`); a null stream discards its messages. It never ends
// the process and throws nothing. `wasError` tells whether any statement
// failed; `opened` is false when the main file could not be opened (then
// nothing was read). The carbon rules are resolved only when no statement
// failed. A UTF-8 byte-order mark at the very start of a file is skipped.
//
// A load that runs out of memory stops there: `outOfMemory` and `wasError`
// are set, "Out of memory!" goes to `err`, and `config` is null (a record
// cut off in the middle of a statement is no configuration to go on with).
//
// Every message of a load is also a diagnostic in `diagnostics`, and the text
// printed for it is its `text`: both are views of one stored diagnostic. A
// load also notes likely mistakes that load all the same (Kind::Check), and
// why a statement failed where no message says it (Kind::Reason); nothing
// prints those.
//
// The diagnostics come in the order of the lines, an included file's where
// it is included, and a failed statement's Failure after its other
// diagnostics. A check that only a later line makes certain (a link without
// aka, known when the next link line comes or the load ends) stands at the
// line it is about. Only the notes of the carbon copy rules, which are bound
// to their areas once every line is read, come after all the lines. So the
// texts that are printed come in the order they were printed.
struct Diagnostic {
    enum class Severity : uint8_t { Error, Warning };
    enum class Kind : uint8_t {
        Message,   // a statement's message of its own: "Line <line>: <message>"
        Failure,   // a statement that failed: "Error <code> (line <line>): <statement>"
        Unknown,   // a keyword the language does not know: "Unrecognized line(<line>): <statement>"
        Note,      // a message that names no line (a carbon rule bound to the bad area, ...)
        Check,     // a likely mistake that loads all the same; not printed
        Reason,    // why a statement failed that has no message of its own; not printed
    };
    Severity severity = Severity::Error;
    Kind kind = Kind::Message;
    std::string file;         // the file as named; for a line of an included file, that file
    int line = 0;             // its line; 0 when it names none (a Note names the line of its statement if it has one)
    int code = 0;             // the failed statement's error code; 0 for a warning
    std::string keyword;      // the statement's keyword as written (for an unknown one, as far as it is shown)
    std::string message;      // what it says in ostrel-check's words, the facts it names included
    std::string statement;    // the line as read, with passwords masked as in the error lines
    std::string suggestion;   // for an unknown keyword: the nearest known one within two edits, if any
    std::string text;         // what the load printed for it, line end included ("" for a Check or a Reason)
    bool toStandardError = false;   // the text went to `err`, not `out`
};

// The diagnostics of a load, kept as data: each statement's text once
// however many diagnostics it has, each file name once. Element i is made as
// a Diagnostic when it is asked for (operator[], the iterators); the parts
// below give one part without making the others, their texts as views that
// stay valid while these diagnostics live (moved, they stay where they are;
// a copy is a copy of them all, with views of its own). A position past the
// last throws std::out_of_range.
// The library's own and no part of its interface, so declared outside the
// default visibility of the public types: the library's build hides them.
#pragma GCC visibility pop
struct DiagnosticStore;
struct StoredDiagnostic;
#pragma GCC visibility push(default)
class Diagnostics {
public:
    Diagnostics() noexcept;
    explicit Diagnostics(std::unique_ptr<DiagnosticStore> store) noexcept;
    Diagnostics(const Diagnostics& other);
    Diagnostics(Diagnostics&& other) noexcept;
    Diagnostics& operator=(const Diagnostics& other);
    Diagnostics& operator=(Diagnostics&& other) noexcept;
    ~Diagnostics();

    size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    Diagnostic operator[](size_t i) const;
    Diagnostic front() const { return (*this)[0]; }
    Diagnostic back() const { return (*this)[size() - 1]; }

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Diagnostic;
        using difference_type = std::ptrdiff_t;
        using reference = Diagnostic;
        struct pointer {
            Diagnostic diagnostic;
            const Diagnostic* operator->() const { return &diagnostic; }
        };
        const_iterator() = default;
        const_iterator(const Diagnostics* of, size_t at) : of_(of), at_(at) {}
        Diagnostic operator*() const { return (*of_)[at_]; }
        pointer operator->() const { return {**this}; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++at_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }
        bool operator!=(const const_iterator& other) const { return at_ != other.at_; }

    private:
        const Diagnostics* of_ = nullptr;
        size_t at_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    Diagnostic::Severity severity(size_t i) const;
    Diagnostic::Kind kind(size_t i) const;
    std::string_view file(size_t i) const;
    int line(size_t i) const;
    int code(size_t i) const;
    std::string_view keyword(size_t i) const;
    std::string_view statement(size_t i) const;
    std::string_view suggestion(size_t i) const;
    bool toStandardError(size_t i) const;
    std::string message(size_t i) const;
    std::string text(size_t i) const;
    // Whether ostrel-check lists it: every diagnostic but the failures, whose
    // statements' messages and reasons say why they failed.
    bool isFinding(size_t i) const { return kind(i) != Diagnostic::Kind::Failure; }
    // ostrel-check's line for it, without a line end: "FILE:LINE: error:
    // MESSAGE" or "FILE:LINE: warning: MESSAGE", and "FILE: ..." when it
    // names no line; FILE is the file of its line, or else the main file.
    // Control bytes are escaped as escapeControlBytes does.
    std::string finding(size_t i) const;
    // Whether two are of the same statement: the same file, line and text.
    bool sameStatement(size_t i, size_t j) const;

private:
    // Diagnostic i as it is stored; std::out_of_range past the last.
    const StoredDiagnostic& stored(size_t i) const;
    std::unique_ptr<DiagnosticStore> store_;
};

// The text with the control bytes that could move a terminal's cursor, set
// its title or forge a line on it written as escapes: NUL as "\0", the other
// bytes below 0x20 but tab, and DEL, as "\xHH". Bytes of 0x80 and above stay
// as they are (a configuration in a DOS code page shows as it is).
std::string escapeControlBytes(std::string_view text);

struct LoadResult {
    std::unique_ptr<Config> config;
    bool wasError = false;
    bool opened = false;
    int openError = 0;        // when opened is false: the errno of the failed open of the main file
    bool outOfMemory = false;
    Diagnostics diagnostics;
    uint64_t linesRead = 0;   // the physical lines of every file read

    // True only for a load that succeeded: the file opened, memory lasted
    // and no statement failed (`config` alone is there also after errors).
    explicit operator bool() const { return config && !wasError; }
};
//
// Threads: loads may run on several threads at once. Each load keeps its
// state (line number, keyword, working line, tokenizer, error flag) to
// itself, and the library has no other state that a load changes; loads that
// print to the same stream interleave their lines there. A load prints on
// the caller's thread only, also when it reads with threads of its own
// (LoadOptions), which have all ended when it returns. A record may be read
// by several threads at once while none changes it. The environment ($HOME,
// $OSTREL_THREADS) is read during a load, so it must not be changed
// meanwhile.
LoadResult loadConfigFile(const std::string& fileName, FILE* out = stdout, FILE* err = stderr);
LoadResult loadConfigText(std::string_view text, const std::string& fileName = "config",
                          FILE* out = stdout, FILE* err = stderr);
LoadResult loadConfigFile(const std::string& fileName, FILE* out, FILE* err, const LoadOptions& options);
LoadResult loadConfigText(std::string_view text, const std::string& fileName, FILE* out, FILE* err,
                          const LoadOptions& options);

// ---------------------------------------------------------------- addresses

// Fills `address` from its text form zone:net/node.point@domain, its domain
// copied into `arena`. Parts the text leaves out keep their values, so pass a
// cleared record. Never fails; throws std::bad_alloc only when the arena
// finds no memory for the domain.
void parseAddress(std::string_view text, Address& address, Arena& arena);
// "zone:net/node.point", or "zone:net/node" when the point is 0; never the
// domain. Returns its own string (no shared buffer).
std::string formatAddress(const Address& address);
// How many of zone, net, node and point differ (0 to 4); domains are ignored.
int compareAddress(const Address& a, const Address& b);

// The lookups read the record and hand out what they find for reading: the
// library itself changes nothing it finds through them.
const Address* findOwnAddress(const Config& config, std::string_view text);
int isOwnAddress(const Config& config, const Address& address);
const Link* findLinkByAddress(const Config& config, const Address& address);
// The first link whose aka equals the text read as an address.
const Link* findLink(const Config& config, std::string_view text);
int isLinkOfArea(const Link& link, const Area& area);
int isLinkOfFileArea(const Link& link, const FileArea& fileArea);

// ---------------------------------------------------------------- areas

// The first echo area of that name (ASCII case ignored), else the bad area.
const Area& findEchoArea(const Config& config, std::string_view name);
// The first file area of that name (ASCII case ignored), or nullptr.
const FileArea* findFileArea(const Config& config, std::string_view name);

// ---------------------------------------------------------------- file utilities

// A name with a NUL byte inside names no file: these functions fail for it.
// copyFile and moveFile read any source but a directory (a device, a pipe)
// and never wait for the other end of a pipe to open: a target pipe that no
// one reads fails at once. A failed copy deletes the target only when it is
// a plain file that the copy created or emptied (through a symbolic link,
// the file the link names), never a device, a pipe or the link itself. A
// pipe whose reader quits, or the file size limit, fails the copy (-1)
// instead of ending the process. moveFile deletes a source it copied only
// when that is a plain file.
int moveFile(const std::string& source, const std::string& target);
int copyFile(const std::string& source, const std::string& target);
int fileExists(const std::string& name);
int32_t fileSize(const std::string& name);
int directoryExists(const std::string& name);
int readUint16(FILE* stream);
int writeUint16(FILE* stream, unsigned number);
int readNulTerminated(char* buffer, int bufferSize, FILE* stream);

// ---------------------------------------------------------------- unique names

// An eight-character name with the given extension in `directory`, made from
// a clock-driven counter and the digits of the main address. Returns nothing
// (and changes no state) when the configuration has no own address.
//
// The counter keeps process-wide state: calls from several threads are
// served one at a time (a call that finds another under way polls once a
// second). The counter moves on by one per 36 names and must not run ahead
// of the clock when the process ends, so the first call registers an
// exit-time wait (waitForUniqueNameClock, with atexit): a process that made
// many names quickly ends up to a second later per 36 names it made.
std::optional<std::string> makeUniqueName(const std::string& directory, const std::string& extension,
                                          const Config& config);
// The wait at process end that makeUniqueName registers: returns once the
// clock in seconds has reached the counter.
void waitForUniqueNameClock();

// ---------------------------------------------------------------- strings

int wildcardMatch(const char* text, const char* pattern);
int wildcardMatchNoCase(const char* text, const char* pattern);
char* stripLeading(char* text, const char* set);
char* upperCaseString(char* text);
const char* findLastOccurrence(const char* text, const char* part);

// ---------------------------------------------------------------- for other programs

// The library's version at run time, "MAJOR.MINOR.PATCH"; OSTREL_VERSION_STRING
// is the header's.
const char* version();

// A stored path as the system names it: every backslash a "/", so the
// trailing backslash of a directory becomes a trailing "/" and a file name
// appended to it lands inside ("spool\in\" gives "spool/in/"). The stored
// text stays as it is in the record; "" for an absent text.
std::string nativePath(std::string_view storedPath);

// loadConfigFile that prints nothing: every message is in `diagnostics`, and
// the result tests true only when the load succeeded. Without a name, the
// file is found as the programs find it (locateConfigFile); when none is
// found, `opened` is false and `openError` is ENOENT.
LoadResult loadConfigQuietly(const std::string& fileName);
LoadResult loadConfigQuietly();
LoadResult loadConfigQuietly(const std::string& fileName, const LoadOptions& options);

// A configuration line as the programs show a line they do not read: when
// its keyword is a password keyword, begins with one or is one misspelt by
// at most two letters, whatever follows the keyword becomes "***" (a blank,
// a tab, "=" or ":" right after it still shows), as in the error lines; any
// other line stays as it is. For a program that shows or logs such lines.
std::string maskPasswords(std::string_view line);

// Why a configuration was not read, in ostrel-check's words: "no
// configuration file found ($OSTREL, then ./config)" without a name, else
// "cannot open NAME: REASON" for the openError of a load whose main file did
// not open ("not a plain file" for a device, a FIFO or a socket).
std::string notReadReason(const std::optional<std::string>& fileName, int openError);

// The strict reading of an address: exactly zone:net/node, optionally
// .point, optionally @domain, each number decimal digits only and below
// 2^32, a domain of 1 to 31 letters, digits, ".", "-" or "_", and nothing
// else before or after. On success fills `address` (its domain copied into
// `arena`) and returns true; otherwise returns false and leaves `address` as
// it was. parseAddress reads "2:5020/9999xyz" as 2:5020/9999; this refuses it.
bool parseAddressStrict(std::string_view text, Address& address, Arena& arena);

// The message areas whose downlinks hold `link` itself (an element of the
// same record's link list), in the record's order: netMailArea, dupearea,
// badarea, the echo areas, then the local areas. Each call walks every area.
std::vector<const Area*> areasOfLink(const Config& config, const Link& link);
// The same for the file areas.
std::vector<const FileArea*> fileAreasOfLink(const Config& config, const Link& link);

// The downlink entry of an area whose link's aka equals `address` in zone,
// net, node and point (the domain ignored, as findLinkByAddress does), or
// nullptr.
const AreaLink* findAreaLink(const Area& area, const Address& address);
const AreaLink* findAreaLink(const FileArea& fileArea, const Address& address);

}  // namespace ostrel

// Texts as keys of unordered containers: the hash of their bytes, an absent
// text hashing as the empty one.
namespace std {
template <>
struct hash<ostrel::Text> {
    size_t operator()(const ostrel::Text& text) const noexcept { return hash<string_view>()(text.view()); }
};
}  // namespace std

#if defined(__GNUC__) || defined(__clang__)
#pragma GCC visibility pop
#endif

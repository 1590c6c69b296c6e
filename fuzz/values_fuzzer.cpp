// SPDX-License-Identifier: MIT
// Checks what the value helpers promise on arbitrary bytes, beyond not
// crashing: the address reading, the wildcard matcher (and the search for a
// last occurrence) and the unique names.
// Any broken promise aborts, so libFuzzer keeps the input.
//
// The input is cut at line feeds into pieces (a missing piece is empty):
//   1  an address text
//   2  another tail for it: the text is read again as a view into a longer
//      buffer that goes on with this piece
//   3  a text and
//   4  a pattern for the wildcard matcher, also the part to search for
//      (each up to its first NUL byte)
//   5  the directory and
//   6  the extension of the unique names
//   7  the unique names' schedule: its first byte picks the clock at the start
//      (bits 1 to 7) and whether the exit handler can be registered (bit 0,
//      set: it cannot); every further byte is a group of (b & 63) + 1 calls,
//      before which the fake clock moves (b >> 6: not, 1 s, 100 s, 3 s back);
//      128 calls at most
// The main address of the unique names is piece 1's address.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "handlers.h"
#include "ostrel/config.h"
#include "platform.h"
#include "uniquename.h"

namespace {

using ostrel::Address;
using ostrel::AddressNumbers;
using ostrel::Arena;

void check(bool holds) {
    if (!holds) std::abort();
}

// A copy of exactly `text.size()` bytes on the heap, without a terminator:
// a read past the view's end is a read past the block, which the address
// checker reports.
struct ExactCopy {
    explicit ExactCopy(std::string_view text) : bytes(new char[text.size()]), size(text.size()) {
        if (size) std::memcpy(bytes.get(), text.data(), size);
    }
    std::string_view view() const { return {bytes.get(), size}; }
    std::unique_ptr<char[]> bytes;
    size_t size;
};

// The same with the terminator, for the functions on NUL-terminated texts.
struct ExactString {
    explicit ExactString(std::string_view text) : bytes(new char[text.size() + 1]) {
        if (!text.empty()) std::memcpy(bytes.get(), text.data(), text.size());
        bytes[text.size()] = '\0';
    }
    const char* get() const { return bytes.get(); }
    std::unique_ptr<char[]> bytes;
};

bool sameAddress(const Address& a, const Address& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point && a.domain == b.domain;
}

bool sameNumbers(const Address& a, const AddressNumbers& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

AddressNumbers numbersOf(const Address& a) { return {a.zone, a.net, a.node, a.point}; }

bool pointsInto(const char* p, std::string_view buffer) {
    return !buffer.empty() && p >= buffer.data() && p < buffer.data() + buffer.size();
}

// A record the text may leave parts of unchanged: both readings must leave
// the same parts.
Address filledAddress(Arena& arena) { return Address{11, 22, 33, 44, ostrel::Text::copy(arena, "kept")}; }

void checkAddress(std::string_view text, std::string_view otherTail) {
    Arena arena;
    const ExactCopy exact(text);
    Address address;
    ostrel::parseAddress(exact.view(), address, arena);

    // The domain is a copy of at most 31 characters, never the caller's bytes.
    check(address.domain.size() <= 31);
    check(!pointsInto(address.domain.c_str(), exact.view()));

    // Nothing past the view counts: the same text followed by other bytes.
    const std::string tails[] = {std::string(text) + std::string(otherTail),
                                 std::string(text) + "9:8/7.6@tail 5:4/3.2\t@x."};
    for (const std::string& longer : tails) {
        Address again;
        ostrel::parseAddress(std::string_view(longer).substr(0, text.size()), again, arena);
        check(sameAddress(address, again));
        check(!pointsInto(again.domain.c_str(), longer));
    }

    // The one-pass reading and the general one agree, from a cleared record
    // and from a filled one.
    Address general;
    ostrel::parseAddressInGeneral(exact.view(), general, arena);
    check(sameAddress(address, general));
    Address filledFast = filledAddress(arena);
    Address filledGeneral = filledAddress(arena);
    ostrel::parseAddress(exact.view(), filledFast, arena);
    ostrel::parseAddressInGeneral(exact.view(), filledGeneral, arena);
    check(sameAddress(filledFast, filledGeneral));
    check(ostrel::addressNumbersOf(exact.view()) == numbersOf(address));
    check(ostrel::addressNumbersOf(exact.view(), false) == numbersOf(address));

    // The usual form, where the one-pass reading answers: its numbers and
    // its domain are what parseAddress keeps.
    AddressNumbers plain;
    size_t domainStart = 0;
    const bool usual = ostrel::readPlainAddress(exact.view(), plain, domainStart);
    if (usual) {
        check(sameNumbers(address, plain));
        if (domainStart == std::string_view::npos) {
            check(!address.domain);
        } else {
            check(domainStart > 0 && domainStart <= text.size() && text[domainStart - 1] == '@');
            const std::string_view domain = text.substr(domainStart, 31);
            check(address.domain && address.domain.view() == domain.substr(0, domain.find('\0')));
        }
    }

    // The loader's reading of a statement word, which ends at a blank, a tab
    // or the terminator, answers as the usual-form reading of that word.
    {
        const ExactString terminated(text);
        const std::string_view word = text.substr(0, text.find_first_of(std::string_view(" \t\0", 3)));
        AddressNumbers fromWord;
        AddressNumbers fromView;
        size_t unused = 0;
        char* end = ostrel::readPlainAddressWord(terminated.bytes.get(), fromWord);
        const bool wordIsUsual = ostrel::readPlainAddress(word, fromView, unused);
        check((end != nullptr) == wordIsUsual);
        if (end) {
            check(end == terminated.get() + word.size());
            check(fromWord == fromView);
        }
        // The reading of a word of a line with room after it: the same.
        std::vector<char> padded(text.size() + 1 + ostrel::kLinePadding, ' ');
        std::memcpy(padded.data(), text.data(), text.size());
        padded[text.size()] = '\0';
        AddressNumbers fromPadded;
        char* paddedEnd = ostrel::readPlainAddressWordPadded(padded.data(), fromPadded);
        check((paddedEnd != nullptr) == (end != nullptr));
        if (paddedEnd) check(paddedEnd - padded.data() == end - terminated.get() && fromPadded == fromWord);
    }

    // The numbers written out and read back are the same numbers; text in
    // the usual form gives text in the usual form.
    const std::string formatted = ostrel::formatAddress(address);
    for (bool fast : {true, false}) {
        Address reread;
        if (fast)
            ostrel::parseAddress(formatted, reread, arena);
        else
            ostrel::parseAddressInGeneral(formatted, reread, arena);
        check(sameNumbers(reread, numbersOf(address)));
        check(ostrel::compareAddress(reread, address) == 0);
    }
    if (usual) {
        AddressNumbers rereadPlain;
        size_t rereadDomain = 0;
        check(ostrel::readPlainAddress(formatted, rereadPlain, rereadDomain));
        check(rereadDomain == std::string_view::npos && sameNumbers(address, rereadPlain));
    }
}

// ---- the wildcard matcher

// The matcher's rules, element by element: a star takes any run of the text;
// the character right after a star is an element of its own, literal even
// when it is "*" or "#", any character when it is "?"; elsewhere "?" and "#"
// take any one character and every other character itself.
struct Element {
    enum Kind : uint8_t { Star, Any, Literal } kind;
    char literal;
};

std::vector<Element> elementsOf(const char* pattern) {
    std::vector<Element> elements;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p == '*') {
            elements.push_back({Element::Star, 0});
            if (*++p == '\0') break;
            elements.push_back(*p == '?' ? Element{Element::Any, 0} : Element{Element::Literal, *p});
        } else if (*p == '?' || *p == '#') {
            elements.push_back({Element::Any, 0});
        } else {
            elements.push_back({Element::Literal, *p});
        }
    }
    return elements;
}

constexpr size_t kReferenceMax = 64;   // longest text and pattern the reference takes

// Whether text[t...] matches elements[e...], trying every run for every star;
// each answer is kept so that many stars stay cheap.
class ReferenceMatcher {
public:
    ReferenceMatcher(const char* text, const char* pattern)
        : text_(text), length_(std::strlen(text)), elements_(elementsOf(pattern)),
          known_((length_ + 1) * (elements_.size() + 1), kUnknown) {}
    bool matches() { return matchFrom(0, 0); }

private:
    static constexpr int8_t kUnknown = -1;
    bool matchFrom(size_t t, size_t e) {
        int8_t& known = known_[t * (elements_.size() + 1) + e];
        if (known == kUnknown) known = compute(t, e) ? 1 : 0;
        return known == 1;
    }
    bool compute(size_t t, size_t e) {
        if (e == elements_.size()) return t == length_;
        const Element& element = elements_[e];
        if (element.kind == Element::Star) {
            for (size_t run = t; run <= length_; ++run)
                if (matchFrom(run, e + 1)) return true;
            return false;
        }
        if (t == length_) return false;
        if (element.kind == Element::Literal && text_[t] != element.literal) return false;
        return matchFrom(t + 1, e + 1);
    }

    const char* text_;
    size_t length_;
    std::vector<Element> elements_;
    std::vector<int8_t> known_;
};

std::string upperCased(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

void checkMatch(std::string_view textPiece, std::string_view patternPiece) {
    // The functions see the bytes up to the first NUL, in blocks of exactly
    // that size.
    const std::string_view textView = textPiece.substr(0, textPiece.find('\0'));
    const std::string_view patternView = patternPiece.substr(0, patternPiece.find('\0'));
    const ExactString text(textView);
    const ExactString pattern(patternView);

    const int result = ostrel::wildcardMatch(text.get(), pattern.get());
    check(result == 0 || result == 1);
    if (textView.size() <= kReferenceMax && patternView.size() <= kReferenceMax)
        check(result == (ReferenceMatcher(text.get(), pattern.get()).matches() ? 1 : 0));

    const ExactString upperText(upperCased(textView));
    const ExactString upperPattern(upperCased(patternView));
    check(ostrel::wildcardMatchNoCase(text.get(), pattern.get()) ==
          ostrel::wildcardMatch(upperText.get(), upperPattern.get()));
    // The arguments stay as they were.
    check(std::string_view(text.get()) == textView && std::string_view(pattern.get()) == patternView);

    // The last occurrence is the one that repeated forward searches end at.
    if (!patternView.empty()) {
        const char* expected = nullptr;
        for (const char* found = std::strstr(text.get(), pattern.get()); found;
             found = *found ? std::strstr(found + 1, pattern.get()) : nullptr)
            expected = found;
        check(ostrel::findLastOccurrence(text.get(), pattern.get()) == expected);
    }
}

// ---- unique names, on a fake clock

struct FakeClock {
    int64_t now = 0;
    int64_t sleptSeconds = 0;
    bool registerFails = false;
    int registrations = 0;
    void (*handler)() = nullptr;
};

FakeClock fake;

std::time_t fakeNow() { return static_cast<std::time_t>(fake.now); }
void fakeSleep(unsigned seconds) {
    fake.sleptSeconds += seconds;
    fake.now += seconds;
}
int fakeRegister(void (*handler)()) {
    ++fake.registrations;
    if (fake.registerFails) return -1;
    fake.handler = handler;
    return 0;
}

constexpr char kSymbols[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr uint64_t kNameSpace = 78364164096ULL;   // 36 to the power 7
constexpr size_t kCallMax = 128;                  // calls per input, to keep each input quick

bool isSymbol(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

uint64_t counterPart(std::string_view stem) {
    uint64_t n = 0;
    for (char c : stem.substr(0, 7)) n = n * 36 + static_cast<uint64_t>(std::strchr(kSymbols, c) - kSymbols);
    return n;
}

void checkUniqueNames(std::string_view addressText, const std::string& directory, const std::string& extension,
                      std::string_view schedule) {
    if (schedule.empty()) return;
    ostrel::Config config;
    Address& main = config.address.add(config.arena);
    ostrel::parseAddress(addressText, main, config.arena);
    config.addressCount = 1;

    ostrel::resetUniqueNameState();
    const auto start = static_cast<uint8_t>(schedule[0]);
    schedule.remove_prefix(1);
    // Clocks from 1970 to 2105: the counter never reaches 32 bits.
    fake = FakeClock{};
    fake.now = int64_t{start >> 1} << 25;
    fake.registerFails = (start & 1) != 0;

    const bool needsSeparator = !directory.empty() && directory.back() != '\\' && directory.back() != '/';
    const std::string prefix = needsSeparator ? directory + "\\" : directory;
    std::set<std::string> stems;
    std::string runStem;   // the first seven characters of the current run of 36
    int64_t firstClock = 0;
    size_t calls = 0;
    for (char group : schedule) {
        const auto b = static_cast<uint8_t>(group);
        // The clock may go back, though never before 1970.
        static constexpr int64_t kSteps[] = {0, 1, 100, -3};
        fake.now = std::max<int64_t>(0, fake.now + kSteps[b >> 6]);
        for (size_t i = 0; i <= (b & 63u) && calls < kCallMax; ++i, ++calls) {
            const int64_t before = fake.now;
            const int64_t sleptBefore = fake.sleptSeconds;
            if (calls == 0) firstClock = before;
            const std::optional<std::string> name = ostrel::makeUniqueName(directory, extension, config);
            check(name.has_value());

            // The directory, eight symbols, the dot and the extension.
            check(name->size() == prefix.size() + 9 + extension.size());
            check(name->compare(0, prefix.size(), prefix) == 0);
            const std::string stem = name->substr(prefix.size(), 8);
            for (char c : stem) check(isSymbol(c));
            check((*name)[prefix.size() + 8] == '.');
            check(name->compare(prefix.size() + 9, std::string::npos, extension) == 0);

            // Never a name twice; runs of 36 that share their first seven
            // characters, each run's counter one above the last.
            check(stems.insert(stem).second);
            const bool renews = calls % 36 == 0;
            if (!renews) {
                check(stem.compare(0, 7, runStem) == 0);
            } else {
                if (calls > 0) check(counterPart(stem) == (counterPart(runStem) + 1) % kNameSpace);
                runStem = stem.substr(0, 7);
            }

            // The first call registers the exit wait. The counter starts one
            // above the clock and never runs ahead of it: without the exit
            // wait, a renewal waits for the clock itself, just long enough.
            check(fake.registrations == 1);
            const auto runs = static_cast<int64_t>(calls / 36 + 1);
            if (fake.registerFails && renews)
                check(fake.now == std::max(before, firstClock + runs));
            else
                check(fake.sleptSeconds == sleptBefore);
        }
    }
    if (calls == 0 || fake.registerFails) return;
    // The exit wait holds the process until the clock has reached the
    // counter, and not a second longer.
    check(fake.handler == &ostrel::waitForUniqueNameClock);
    const int64_t before = fake.now;
    fake.handler();
    check(fake.now == std::max(before, firstClock + static_cast<int64_t>((calls - 1) / 36 + 1)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Nothing here may sleep for real or leave a handler behind.
    ostrel::platform::clock() = {&fakeNow, &fakeSleep, &fakeRegister};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string_view data(reinterpret_cast<const char*>(bytes), size);
    std::string_view pieces[7];
    for (std::string_view& piece : pieces) {
        const size_t end = data.find('\n');
        piece = data.substr(0, end);
        data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
    }
    checkAddress(pieces[0], pieces[1]);
    checkMatch(pieces[2], pieces[3]);
    checkUniqueNames(pieces[0], std::string(pieces[4]), std::string(pieces[5]), pieces[6]);
    return 0;
}

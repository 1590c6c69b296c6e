// SPDX-License-Identifier: MIT
#include "numbers.h"

#include <climits>

namespace ostrel {
namespace {

// The byte at `i`, or the terminator past the end: the readers look one
// byte ahead as they would in a NUL-terminated text.
char at(std::string_view text, size_t i) { return i < text.size() ? text[i] : '\0'; }

}  // namespace

void skipNumberSpace(std::string_view& text) {
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    text.remove_prefix(i);
}

// The digits read are removed from the caller's view, so a caller sees from what is left where the
// number ended.
uint32_t takeDigitsWrapping(std::string_view& text, unsigned base) {
    uint32_t value = 0;
    size_t i = 0;
    // The subtraction is unsigned: a byte below '0' wraps to a huge value, so the one comparison
    // rejects bytes on both sides of the digits.
    for (unsigned d; i < text.size() && (d = static_cast<unsigned char>(text[i]) - unsigned{'0'}) < base; ++i)
        value = value * base + d;
    text.remove_prefix(i);
    return value;
}

int32_t takeDigitsHeldAtMax(std::string_view& text) {
    // 64 bits leave room for the one step that passes INT32_MAX; later digits are still consumed
    // but no longer added.
    int64_t value = 0;
    size_t i = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        if (value <= INT32_MAX) value = value * 10 + (text[i] - '0');   // past the maximum it is held anyway
    text.remove_prefix(i);
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

std::optional<uint32_t> digitsOnlyWrapping(std::string_view text) {
    const uint32_t value = takeDigitsWrapping(text);
    // Only a leftover byte fails here, not size: "4294967297" reads as 1.
    if (!text.empty()) return std::nullopt;
    return value;
}

std::optional<int32_t> digitsOnlyHeldAtMax(std::string_view text) {
    const int32_t value = takeDigitsHeldAtMax(text);
    if (!text.empty()) return std::nullopt;
    return value;
}

std::optional<uint32_t> convertWrapping(std::string_view text, unsigned base) {
    skipNumberSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A value of 0 can't tell "0" from no digit at all; the length can.
    const size_t before = text.size();
    const uint32_t value = takeDigitsWrapping(text, base);
    if (text.size() == before) return std::nullopt;
    // "-1" gives 4294967295.
    return negative ? 0u - value : value;
}

std::optional<int32_t> autoBaseClamped(std::string_view word) {
    size_t i = 0;
    bool negative = false;
    if (at(word, i) == '+' || at(word, i) == '-') negative = word[i++] == '-';
    int base = 10;
    const bool zero = at(word, i) == '0';
    // Without a hexadecimal digit after the x, "0x" is taken as octal: the 0 is read, the x is
    // left over and the word is refused.
    if (zero && (at(word, i + 1) == 'x' || at(word, i + 1) == 'X') && hexDigitValue(at(word, i + 2)) >= 0) {
        base = 16;
        i += 2;
    } else if (zero) {
        base = 8;   // the 0 itself is a digit of the number
    }
    const size_t digits = i;
    int64_t magnitude = 0;
    for (int d; (d = hexDigitValue(at(word, i))) >= 0 && d < base; ++i)
        if (magnitude <= int64_t{INT32_MAX} + 1) magnitude = magnitude * base + d;   // beyond that it clamps anyway
    // "08" ends here too, since 8 is no octal digit and stays unread.
    if (i == digits || i != word.size()) return std::nullopt;
    // Negated in 64 bits, so "-2147483648" comes out exact.
    const int64_t number = negative ? -magnitude : magnitude;
    return static_cast<int32_t>(number < INT32_MIN ? INT32_MIN : number > INT32_MAX ? INT32_MAX : number);
}

}  // namespace ostrel

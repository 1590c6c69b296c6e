// SPDX-License-Identifier: MIT
// How the configuration's numbers are read. Each reader is named by what it
// does with a number too large for its result (wrapping modulo 2^32, holding
// at the largest value, clamping to the range) and by what it accepts (digits
// only, a C-style conversion, an automatic base). Each statement names the
// rule that is its own, so statements whose rules differ stay apart.
// The byte classes the readers go by (digits, white space) are here too,
// for the rest of the library to share.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit of either case, or -1 for any other byte.
constexpr int hexDigitValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// White space as the C library has it (isspace in the C locale): what its
// number conversions pass over, and what the loader trims and the dispatcher
// ends a keyword at.
constexpr bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Readers of the front of `text`, which take what they read off it.
void skipNumberSpace(std::string_view& text);
// A run of digits of `base` (two to ten), wrapping; no digit reads 0.
uint32_t takeDigitsWrapping(std::string_view& text, unsigned base = 10);
// A run of decimal digits, held at INT32_MAX when it is larger; no digit reads 0.
int32_t takeDigitsHeldAtMax(std::string_view& text);

// Readers of a whole text; nothing when it is not wholly a number of theirs.
// Decimal digits only, no sign (the empty text reads 0).
std::optional<uint32_t> digitsOnlyWrapping(std::string_view text);
std::optional<int32_t> digitsOnlyHeldAtMax(std::string_view text);
// As the C library converts to unsigned, in 32 bits: white space, a sign,
// digits of `base` up to the first other byte, wrapping, a minus negating
// modulo 2^32. What follows the digits is left; nothing when there is none.
std::optional<uint32_t> convertWrapping(std::string_view text, unsigned base);
// A signed number whose prefix names its base (0x or 0X and a hexadecimal
// digit: hexadecimal; a leading 0: octal; else decimal), clamped to the
// 32-bit range. Nothing when no digit is read or anything follows it.
std::optional<int32_t> autoBaseClamped(std::string_view word);

}  // namespace ostrel

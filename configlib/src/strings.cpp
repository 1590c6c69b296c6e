// SPDX-License-Identifier: MIT
// Small helpers on NUL-terminated byte strings: the wildcard matcher, the
// leading-character stripper, ASCII upper-casing and the last-occurrence search.
#include <cstring>

#include "ostrel/config.h"

namespace ostrel {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// A pattern is a row of elements that each take one character, except a star,
// which takes any run. The character right after a star is an element of its
// own kind: literal even when it is "*" or "#", any character when it is "?".
// A final star takes the rest of the text. Because every other element takes
// exactly one character, trying every split is the same as the scan below,
// which keeps one resume point at the latest star and lets that star take one
// more character on each mismatch: time bounded by text times pattern, no
// recursion, no allocation, whatever the text.
template <class Equal>
int matchPattern(const char* text, const char* pattern, Equal equal) {
    const char* t = text;
    const char* p = pattern;
    bool afterStar = false;              // *p is the element right after a star
    const char* resumePattern = nullptr; // that element of the latest star
    const char* resumeText = nullptr;    // where the latest star's run ends now
    for (;;) {
        if (*p == '*' && !afterStar) {
            if (p[1] == '\0') return 1;
            resumePattern = ++p;
            resumeText = t;
            afterStar = true;
            continue;
        }
        if (*p == '\0') {
            if (*t == '\0') return 1;
        } else if (*t != '\0') {
            const bool any = *p == '?' || (!afterStar && *p == '#');
            if (any || equal(*t, *p)) {
                ++t;
                ++p;
                afterStar = false;
                continue;
            }
        }
        if (!resumePattern || *resumeText == '\0') return 0;
        t = ++resumeText;
        p = resumePattern;
        afterStar = true;
    }
}

}  // namespace

int wildcardMatch(const char* text, const char* pattern) {
    return matchPattern(text, pattern, [](char a, char b) { return a == b; });
}

// Comparing upper-cased characters gives the answer of matching upper-cased
// copies, without making the copies.
int wildcardMatchNoCase(const char* text, const char* pattern) {
    return matchPattern(text, pattern, [](char a, char b) { return upper(a) == upper(b); });
}

char* stripLeading(char* text, const char* set) {
    if (!text) return nullptr;
    const char* rest = text;
    while (*rest != '\0' && std::strchr(set, *rest)) ++rest;   // strchr finds the terminator too
    if (rest != text) std::memmove(text, rest, std::strlen(rest) + 1);
    return text;
}

char* upperCaseString(char* text) {
    for (char* p = text; *p != '\0'; ++p) *p = upper(*p);
    return text;
}

// Searching back from the end finds the same start as repeated forward
// searches would, overlapping occurrences included. An empty part occurs at
// every position, the last one being the end of the text.
const char* findLastOccurrence(const char* text, const char* part) {
    const size_t textLength = std::strlen(text);
    const size_t partLength = std::strlen(part);
    if (partLength > textLength) return nullptr;
    for (size_t start = textLength - partLength + 1; start-- > 0;)
        if (std::memcmp(text + start, part, partLength) == 0) return text + start;
    return nullptr;
}

}  // namespace ostrel

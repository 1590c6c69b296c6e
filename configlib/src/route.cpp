// SPDX-License-Identifier: MIT
// route, routefile and routemail: one statement can give several rules, one
// per address pattern, each starting as a copy of the rule before it.
#include <cstring>

#include "links.h"
#include "numbers.h"
#include "route.h"

namespace ostrel {
namespace {

struct FlavourWord {
    const char* word;
    Flavour flavour;
};
constexpr FlavourWord flavourWords[] = {
    {"normal", Flavour::Normal}, {"hold", Flavour::Hold},           {"crash", Flavour::Crash},
    {"direct", Flavour::Direct}, {"immediate", Flavour::Immediate},
};

struct ViaWord {
    const char* word;
    RouteVia via;
};
constexpr ViaWord viaWords[] = {
    {"host", RouteVia::Host},       {"hub", RouteVia::Hub},           {"boss", RouteVia::Boss},
    {"noroute", RouteVia::NoRoute}, {"no-route", RouteVia::NoRoute},
};

bool isAddressWord(const char* word) {
    return isDigit(word[0]) || word[0] == '*' || word[0] == '?';
}

// A node address written without a point means its point 0.
Text patternOf(LoadContext& ctx, const char* word) {
    if (std::strpbrk(word, ".*")) return keep(ctx, word);
    const size_t length = std::strlen(word);
    char* pattern = ctx.config.arena.allocateArray<char>(length + 3);
    std::memcpy(pattern, word, length);
    std::memcpy(pattern + length, ".0", 3);
    return Text(pattern);
}

}  // namespace

int parseRoute(LoadContext& ctx, Value value, List<Route>& list, uint32_t& count) {
    char* word = value ? nextWord(ctx, value) : nullptr;
    if (!word) return parameterMissing(ctx);

    // Words change whichever rule is current; until the first pattern that
    // is this one, which is not in the list.
    Route pending;
    Route* rule = &pending;
    int result = 0;
    for (; word; word = nextWord(ctx)) {
        if (equalsNoCase(word, "enc")) {
            rule->enc = 1;
            continue;
        }
        if (equalsNoCase(word, "noenc")) {
            rule->enc = 0;
            continue;
        }
        bool known = false;
        for (const auto& f : flavourWords)
            if (equalsNoCase(word, f.word)) {
                rule->flavour = f.flavour;
                known = true;
            }
        for (const auto& v : viaWords)
            if (equalsNoCase(word, v.word)) {
                rule->routeVia = v.via;
                known = true;
            }
        if (known || !isAddressWord(word)) continue;

        if (!rule->target && rule->routeVia == RouteVia::None) {
            rule->target = findLinkWhileLoading(ctx, word);
            if (!rule->target) {
                sayNoLinkHas(ctx, std::string_view(word, static_cast<size_t>(ctx.tokenEnd - word)), true);
                result = 2;
            }
            continue;
        }
        // A copy of the current rule, the pending one included.
        Route& next = appendTo(ctx, list, count);   // `rule` stays where it is
        next = *rule;
        rule = &next;
        rule->pattern = patternOf(ctx, word);
    }
    return result;
}

}  // namespace ostrel

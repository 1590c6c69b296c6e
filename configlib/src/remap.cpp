// SPDX-License-Identifier: MIT
// remap: a recipient name and/or an address to match, and the address that
// matching mail is readdressed to.
#include <cstring>

#include "address.h"
#include "remap.h"

namespace ostrel {

int addRemap(LoadContext& ctx, Value value, Config& config) {
    if (!value) {
        say(ctx, Say::RemapAllMissing);
        return 1;
    }
    // The name may hold blanks, so only comma and tab end the first two parts.
    char* namePart = nextToken(ctx, value, ",\t");
    if (!namePart) {
        say(ctx, Say::RemapNameMissing);
        return 1;
    }
    char* oldPart = nextToken(ctx, nullptr, ",\t");
    if (!oldPart) {
        say(ctx, Say::RemapAddressOrStarMissing);
        return 1;
    }
    char* newPart = nextWord(ctx);
    if (!newPart) {
        say(ctx, Say::RemapAddressMissing);
        return 1;
    }

    Remap rule;
    if (std::strcmp(namePart, "*") != 0) rule.name = keep(ctx, namePart);
    if (std::strcmp(oldPart, "*") != 0) readAddress(ctx, oldPart, rule.oldAddress);
    readAddress(ctx, newPart, rule.newAddress);
    // A zone of 0 is "any address", whether written as "*" or as 0.
    if (!rule.name && rule.oldAddress.zone == 0) {
        say(ctx, Say::RemapAllStars);
        return 1;
    }
    appendTo(ctx, config.remap, config.remapCount) = rule;
    return 0;
}

}  // namespace ostrel

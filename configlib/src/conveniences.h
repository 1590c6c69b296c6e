// SPDX-License-Identifier: MIT
// What the conveniences for other programs (conveniences.cpp) share with the
// C interface.
#pragma once

#include <optional>
#include <string_view>

#include "ostrel/config.h"

namespace ostrel {

// An address in the strict form of parseAddressStrict: its numbers (the
// domain left absent), and the domain's text when it has one.
struct StrictAddress {
    Address numbers;
    std::optional<std::string_view> domain;
};
std::optional<StrictAddress> readStrictAddress(std::string_view text);

}  // namespace ostrel

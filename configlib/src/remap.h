// SPDX-License-Identifier: MIT
// Remap rules (remap.cpp).
#pragma once

#include "context.h"

namespace ostrel {

int addRemap(LoadContext& ctx, Value value, Config& config);

}  // namespace ostrel

// SPDX-License-Identifier: MIT
// What the loader (loader.cpp) gives the statements: "include".
#pragma once

#include "context.h"

namespace ostrel {

int includeConfigFile(LoadContext& ctx, Value fileName);

}  // namespace ostrel

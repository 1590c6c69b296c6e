// SPDX-License-Identifier: MIT
// File and BBS areas (filearea.cpp): their statements.
#pragma once

#include "context.h"

namespace ostrel {

int addFileArea(LoadContext& ctx, Value value, Config& config);
int addBbsArea(LoadContext& ctx, Value value, Config& config);

}  // namespace ostrel

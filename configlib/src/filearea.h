// SPDX-License-Identifier: MIT
// File and BBS areas (filearea.cpp): their statements.
#pragma once

#include "context.h"

namespace ostrel {

int parseFileArea(LoadContext& ctx, Value value, Config& config, FileArea& area);
int addFileArea(LoadContext& ctx, Value value, Config& config);
int parseBbsArea(LoadContext& ctx, Value value, Config& config, BbsArea& area);
int addBbsArea(LoadContext& ctx, Value value, Config& config);

}  // namespace ostrel

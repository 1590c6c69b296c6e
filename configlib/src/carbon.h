// SPDX-License-Identifier: MIT
// Carbon copies (carbon.cpp): the rule statements, and the binding of each
// rule to its area once the configuration is read.
#pragma once

#include "context.h"

namespace ostrel {

int addCarbon(LoadContext& ctx, Value value, Config& config, CarbonKind kind);
int setCarbonArea(LoadContext& ctx, Value value, Config& config);
int setCarbonReason(LoadContext& ctx, Value value, Config& config);
void resolveCarbonAreas(LoadContext& ctx, Config& config);

}  // namespace ostrel

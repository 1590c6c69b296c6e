// SPDX-License-Identifier: MIT
// Routes (route.cpp): route, routefile and routemail.
#pragma once

#include "context.h"

namespace ostrel {

int parseRoute(LoadContext& ctx, Value value, List<Route>& list, uint32_t& count);

}  // namespace ostrel

// SPDX-License-Identifier: MIT
// The keyword table (dispatch.cpp): what the loader hands each line to.
#pragma once

#include "context.h"

namespace ostrel {

// `line` is the prepared line, terminated at `length`; it is cut into
// tokens in place and put back as it was when it is shown in a message.
int dispatchLine(LoadContext& ctx, char* line, size_t length);

}  // namespace ostrel

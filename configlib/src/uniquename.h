// SPDX-License-Identifier: MIT
// Internal to the library and its tests: the unique-name generator keeps
// process-wide state, which tests put back to its initial values between cases.
#pragma once

namespace ostrel {

// Back to the state of a process that never called makeUniqueName. Not for
// use while a call is under way.
void resetUniqueNameState();

}  // namespace ostrel

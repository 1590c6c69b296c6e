// SPDX-License-Identifier: MIT
// Unified differences between two texts, for the converters' dry runs: the
// form of "diff -u" that patch applies, with three lines of context.
#pragma once

#include <string>
#include <string_view>

#include "output.h"

namespace ostrel {

// The two header lines' names: "a/<name>" and "b/<name>" (diffLabel), or
// "/dev/null" for a file that does not exist.
struct DiffLabels {
    std::string before;
    std::string after;
};

// "a/" or "b/" and the name; a leading "/" of an absolute name is not
// doubled. A name with a control character, a double quote or a backslash
// is quoted as git quotes it, so that the header stays one line.
std::string diffLabel(std::string_view prefix, std::string_view name);

// Writes the hunks that turn `before` into `after` under the two header
// lines, and returns true; writes nothing and returns false when the texts
// are equal. When `beforeExists` is false there is no file yet: an empty
// `after` then still differs (a run would create the file), and only the
// header lines are written.
//
// Lines are compared whole, their line feeds included: a last line without
// one is followed by "\ No newline at end of file". Time and memory stay
// linear in the texts' size for the differences a run makes; past a fixed
// amount of work per line the rest is shown as replaced as a whole, which is
// still a correct difference, only a longer one.
bool writeUnifiedDiff(std::string_view before, std::string_view after, bool beforeExists, const DiffLabels& labels,
                      TextSink& out);

}  // namespace ostrel

// SPDX-License-Identifier: MIT
// The readers of plain values (readers.cpp): the generic readers that the
// keyword table applies to a field of a kind, and the statements of plain
// values that have a reader of their own.
#pragma once

#include "context.h"

namespace ostrel {

// The value of a statement: the rest of its line, or nullptr when none.
Value restOfLine(LoadContext& ctx);
int copyValue(LoadContext& ctx, Value value, Text& field);
int parseVersion(LoadContext& ctx, Value value, Config& config);
int parsePath(LoadContext& ctx, Value value, Text& field);
int parseMsgBaseDir(LoadContext& ctx, Value value, Text& field);
int parsePublic(LoadContext& ctx, Value value, Config& config);
int parseUnsigned(LoadContext& ctx, Value value, uint32_t& field);
int parseOctal(LoadContext& ctx, Value value, uint32_t& field);
int parseExistingFile(LoadContext& ctx, Value value, Text& field);
// A directory kept in the record as stored: with a backslash at its end.
Text keepDirectory(LoadContext& ctx, std::string_view directory);

}  // namespace ostrel

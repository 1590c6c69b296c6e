// SPDX-License-Identifier: MIT
// The GoldEd configuration: the user name, the node's addresses and one
// "areadef" line per message area.
#pragma once

#include <string>

#include "ostrel/config.h"
#include "output.h"

namespace ostrel {

enum class GoldedKind { Echo, Net, Local };

// Appends the whole generated configuration to `out`; with `areasOnly` only
// the area lines.
void writeGoldedConfig(const Config& config, bool areasOnly, TextSink& out);
void writeGoldedConfig(const Config& config, bool areasOnly, std::string& out);

// Appends one "areadef" line. An area without a name (an embedded area no
// statement declared) or without a file name (a passthrough area) gets none:
// GoldEd cannot read a line that lacks them.
void writeGoldedArea(TextSink& out, const Area& area, GoldedKind kind);
void writeGoldedArea(std::string& out, const Area& area, GoldedKind kind);

}  // namespace ostrel

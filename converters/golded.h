// SPDX-License-Identifier: MIT
// The GoldEd configuration: the user name, the node's addresses and one
// "areadef" line per message area.
#pragma once

#include <string>

#include "ostrel/config.h"
#include "output.h"
#include "pieces.h"

namespace ostrel {

enum class GoldedKind { Echo, Net, Local };

// Appends the whole generated configuration to `out`; with `areasOnly` only
// the area lines.
void writeGoldedConfig(const Config& config, bool areasOnly, TextSink& out);
void writeGoldedConfig(const Config& config, bool areasOnly, std::string& out);
// The same with the echo area lines written in `pieces` (as many threads as
// a load takes, from 4096 areas on, in pieces of 1024, for the one above):
// the same text, which the tests hold it to.
void writeGoldedConfigInPieces(const Config& config, bool areasOnly, TextSink& out, const Pieces& pieces);

// Appends one "areadef" line. An area without a name (an embedded area no
// statement declared) or without a file name (a passthrough area) gets none:
// GoldEd cannot read a line that lacks them.
void writeGoldedArea(TextSink& out, const Area& area, GoldedKind kind);
void writeGoldedArea(std::string& out, const Area& area, GoldedKind kind);

}  // namespace ostrel

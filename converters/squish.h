// SPDX-License-Identifier: MIT
// The area lines of a Squish configuration, one per message area, with the
// area's settings as Squish switches.
#pragma once

#include <string>

#include "ostrel/config.h"
#include "output.h"
#include "pieces.h"

namespace ostrel {

enum class SquishKind { EchoArea, NetArea, LocalArea, DupeArea, BadArea };

// Appends every area line to `out`.
void writeSquishConfig(const Config& config, TextSink& out);
void writeSquishConfig(const Config& config, std::string& out);
// The same with the echo and local area lines written in `pieces` (as many
// threads as a load takes, from 4096 areas on, in pieces of 1024, for the
// one above): the same text, which the tests hold it to.
void writeSquishConfigInPieces(const Config& config, TextSink& out, const Pieces& pieces);

// Appends one area line. An area without a name (an embedded area no
// statement declared) gets none. An area without a file name has no message
// base, whatever "-b" said afterwards, and is written as passthrough.
void writeSquishArea(TextSink& out, const Area& area, SquishKind kind);
void writeSquishArea(std::string& out, const Area& area, SquishKind kind);

}  // namespace ostrel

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

// Appends every area line to `out`; `withLinks` (-l) ends each EchoArea
// line with the area's links.
void writeSquishConfig(const Config& config, TextSink& out, bool withLinks = false);
void writeSquishConfig(const Config& config, std::string& out, bool withLinks = false);
// The same with the echo and local area lines written in `pieces` (as many
// threads as a load takes, from 4096 areas on, in pieces of 1024, for the
// one above): the same text, which the tests hold it to.
void writeSquishConfigInPieces(const Config& config, TextSink& out, const Pieces& pieces, bool withLinks = false);

// Appends one area line. An area without a name (an embedded area no
// statement declared) gets none. An area without a file name has no message
// base, whatever "-b" said afterwards, and is written as passthrough.
// `withLinks` adds the links to an EchoArea line only.
void writeSquishArea(TextSink& out, const Area& area, SquishKind kind, bool withLinks = false);
void writeSquishArea(std::string& out, const Area& area, SquishKind kind, bool withLinks = false);

}  // namespace ostrel

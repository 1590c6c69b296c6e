// SPDX-License-Identifier: MIT
// The Msged configuration: name, addresses, toss log and one line per
// message area that has a message base.
#pragma once

#include <string>

#include "ostrel/config.h"
#include "output.h"
#include "pieces.h"

namespace ostrel {

enum class MsgedForm { Netmail, Echo };

// Appends the whole generated configuration to `out`.
void writeMsgedConfig(const Config& config, TextSink& out);
void writeMsgedConfig(const Config& config, std::string& out);
// The same with the echo area lines written in `pieces` (as many threads as
// a load takes, from 4096 areas on, in pieces of 1024, for the one above):
// the same text, which the tests hold it to.
void writeMsgedConfigInPieces(const Config& config, TextSink& out, const Pieces& pieces);

// Appends one area line. An area without a name (an embedded area no
// statement declared) or without a file name (a passthrough area) gets none:
// Msged cannot read a line that lacks them.
void writeMsgedArea(TextSink& out, const Area& area, MsgedForm form);
void writeMsgedArea(std::string& out, const Area& area, MsgedForm form);

}  // namespace ostrel

// SPDX-License-Identifier: MIT
// Reading the area lists of the node's other programs into ostrel
// statements: a squish.cfg, a GoldEd or a Msged configuration, or an
// AREAS.BBS. The statements give back, through the converters, the lines
// the converters wrote: for every configuration C that loads,
// ostrel2X(import(ostrel2X(C))) is ostrel2X(C) byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output.h"

namespace ostrel {

enum class ImportFormat { Squish, Golded, Msged, AreasBbs };

// "squish", "golded", "msged" or "areasbbs"; nothing for any other name.
std::optional<ImportFormat> importFormatNamed(std::string_view name);

// What the import could not take over, by the line of the input.
struct ImportFinding {
    enum class Severity { Warning, Error };
    Severity severity;
    size_t line;           // counted from 1, every physical line
    std::string message;   // without file and line; never a password
};

// Writes the statements that `input` makes into `out`, and returns the
// findings in the order of their lines. What ostrel has no statement for is
// a warning and a "# not imported: ..." comment line in the output; a line
// that cannot be read is an error. Every output loads without an error.
std::vector<ImportFinding> importConfig(ImportFormat format, std::string_view input, TextSink& out);
std::string importConfig(ImportFormat format, std::string_view input, std::vector<ImportFinding>& findings);

}  // namespace ostrel

// SPDX-License-Identifier: MIT
// What ostrel-check makes of a load: its diagnostics as findings, counted,
// written as lines for people and editors or as one JSON document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/config.h"
#include "output.h"

namespace ostrel {

struct CheckReport {
    std::optional<std::string> configuration;   // the main file, as named; none when none was found
    std::vector<std::string> files;   // every file read, the main file first
    uint64_t lines = 0;               // the physical lines of them all
    size_t links = 0;
    size_t messageAreas = 0;          // echo and local areas, and the netmail, dupe and bad areas declared
    // The load's diagnostics: the findings are all of them but the failed
    // statements, which their messages and reasons show.
    Diagnostics diagnostics;
    // Errors: each failed statement once, however many findings it has, and
    // each error that belongs to no statement (a file that could not be read
    // to its end, running out of memory). Warnings: each warning finding.
    size_t errors = 0;
    size_t warnings = 0;
    // Why there was nothing to check (no configuration found, or it did not
    // open); empty when there was.
    std::string unreadable;
};

// The report takes the load's diagnostics over.
CheckReport makeCheckReport(const std::string& configuration, LoadResult&& result);
// The report of a configuration that could not be read, and why.
CheckReport unreadableReport(std::optional<std::string> configuration, std::string why);

// 0 without errors (and, when `strict`, without warnings), else 1; 2 when
// there was nothing to check.
int checkExitCode(const CheckReport& report, bool strict);

// "FILE:LINE: error: MESSAGE" (or "warning"), the statement indented below,
// for every finding; then, unless `quiet`, the summary line. Control bytes
// of the configuration are escaped.
void writeCheckText(const CheckReport& report, bool strict, bool quiet, TextSink& out);
void writeCheckJson(const CheckReport& report, bool strict, TextSink& out);

}  // namespace ostrel

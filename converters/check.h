// SPDX-License-Identifier: MIT
// What ostrel-check makes of a load: its diagnostics as findings, counted,
// written as lines for people and editors or as one JSON document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ostrel/config.h"
#include "output.h"

namespace ostrel {

struct CheckReport {
    std::string configuration;        // the main file, as named
    std::vector<std::string> files;   // every file read, the main file first
    uint64_t lines = 0;               // the physical lines of them all
    size_t links = 0;
    size_t messageAreas = 0;          // echo and local areas, and the netmail, dupe and bad areas declared
    // The diagnostics as ostrel-check shows them: a note of no file under
    // the configuration's name, and the message in ostrel-check's words. A
    // failed statement is shown by its own messages, or, when it has none, by
    // its failure, which names its error code.
    std::vector<Diagnostic> findings;
    // Errors: each failed statement once, however many messages it has, and
    // each error that belongs to no statement (a file that could not be read
    // to its end, running out of memory). Warnings: each warning finding.
    size_t errors = 0;
    size_t warnings = 0;
};

CheckReport makeCheckReport(const std::string& configuration, const LoadResult& result);

// 0 without errors (and, when `strict`, without warnings), else 1.
int checkExitCode(const CheckReport& report, bool strict);

// "FILE:LINE: error: MESSAGE" (or "warning"), the statement indented below,
// for every finding; then, unless `quiet`, the summary line.
void writeCheckText(const CheckReport& report, bool strict, bool quiet, TextSink& out);
void writeCheckJson(const CheckReport& report, bool strict, TextSink& out);

}  // namespace ostrel

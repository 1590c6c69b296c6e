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

// One diagnostic as ostrel-check shows it. A failed statement is shown by
// its own messages, or, when it has none, by one finding of ostrel-check's
// own that names its error code.
struct Finding {
    Diagnostic::Severity severity = Diagnostic::Severity::Error;
    std::string file;         // as named; the configuration's for a note of no file
    int line = 0;             // 0: the finding names no line
    int code = 0;             // the failed statement's error code, else 0
    std::string keyword;
    std::string message;
    std::string statement;    // the line as read, passwords masked; "" for none
    std::string suggestion;   // the known keyword an unknown one is near, if any
};

struct CheckReport {
    std::string configuration;        // the main file, as named
    std::vector<std::string> files;   // every file read, the main file first
    uint64_t lines = 0;               // the physical lines of them all
    size_t links = 0;
    size_t messageAreas = 0;          // echo and local areas, and the netmail, dupe and bad areas declared
    std::vector<Finding> findings;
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

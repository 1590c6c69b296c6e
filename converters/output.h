// The one way every program writes its output file.
//
// The whole content is built in memory first and handed over at once. It is
// written to a temporary file in the target's directory, every write and the
// close are checked, and only the complete file is renamed over the target.
// So a run either leaves the new file in place or the old one byte for byte
// as it was, and never a temporary file behind.
//
// A symbolic link is kept and the file it names replaced; an existing file
// keeps its owner where the process may give it, and one the process may not
// write to is not replaced (a Create failure, EACCES).
//
// Permission bits: an existing target keeps its own. A new target gets the
// mode fopen would give it (0666 less the umask), unless the caller names
// another mode for new files (ostrel2json asks 0600 when it writes passwords).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel/config.h"

namespace ostrel {

enum class OutputFailure {
    None,
    Create,   // the temporary file could not be created
    Write,    // a write, the close, the mode or the final rename failed
};

struct OutputResult {
    OutputFailure failure = OutputFailure::None;
    int errorNumber = 0;   // errno of the failed step
    bool ok() const { return failure == OutputFailure::None; }
};

// Replaces `target` (a native path, as the command line gave it) with
// `content`. Prints nothing.
OutputResult writeOutputFile(const std::string& target, std::string_view content,
                             std::optional<unsigned> newFileMode = std::nullopt);

struct OutputOptions {
    std::optional<unsigned> newFileMode;   // see writeOutputFile
    // The content starts with a copy of a defaults file: a temporary file that
    // cannot be created is then also reported as the copy's failure.
    bool fromDefaults = false;
};

// writeOutputFile for a program's last step. On failure prints "Could not
// write <target>" on `out` (and, see OutputOptions, the copy's report on
// `err`). Returns the exit code: 0 on success, 1 on failure.
int writeProgramOutput(const std::string& target, std::string_view content, const OutputOptions& options = {},
                       FILE* out = stdout, FILE* err = stderr);

// Text pieces the writers share; they build their whole output with plain
// appends, since a hub's configuration holds hundreds of thousands of areas.
void appendNumber(std::string& out, uint32_t number);
// "zone:net/node.point", the point always written; an area that has no own
// address (declared before any "address") gets 0:0/0.0.
void appendAddress(std::string& out, const Address* address);

}  // namespace ostrel

// The file of defaults that ostrel2golded and ostrel2squish put in front of
// their generated lines.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "output.h"

namespace ostrel {

// Appends the exact bytes of the defaults file to `content`. Returns 0, or -1
// after reporting "Orig. file not found!" on `err` when the file cannot be
// opened or read.
int copyDefaultsFile(const std::string& defaultsName, std::string& content, FILE* err = stderr);

// The copy's report when its destination cannot be created:
// "Can't create dest. file!" with the system's text for `errorNumber`.
void reportDestinationFailure(int errorNumber, FILE* err = stderr);

// The last step of a program whose output may begin with a defaults file:
// the defaults are read whole first, and when they cannot be, nothing is
// written; then the output is the defaults followed by what `generate`
// writes. Returns the exit code.
int writeOutputWithDefaults(const std::string& target, const std::optional<std::string>& defaultsName,
                            const OutputProducer& generate);

}  // namespace ostrel

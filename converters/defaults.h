// SPDX-License-Identifier: MIT
// The file of defaults that ostrel2golded and ostrel2squish put in front of
// their generated lines, and the copy's two reports. The output helper
// (output.h) puts a copy in front of a program's text.
#pragma once

#include <cstdio>
#include <string>

namespace ostrel {

// Appends the exact bytes of the defaults file to `content`. Returns 0, or -1
// after reporting "Orig. file not found!" on `err` when the file cannot be
// opened or read.
int copyDefaultsFile(const std::string& defaultsName, std::string& content, FILE* err = stderr);

// The copy's report when its destination cannot be created:
// "Can't create dest. file!" with the system's text for `errorNumber`.
void reportDestinationFailure(int errorNumber, FILE* err = stderr);

}  // namespace ostrel

// What every program's main shares.
#pragma once

namespace ostrel {

// Runs a program's body. Running out of memory ends it with a message and
// exit code 1 rather than an abort and a core file; an output it was
// writing is left as it was (see writeOutputFile). SIGPIPE and SIGXFSZ are
// ignored for the whole run: such a write fails and is reported.
int runProgram(int (*body)(int argc, char** argv), int argc, char** argv);

}  // namespace ostrel

// SPDX-License-Identifier: MIT
// The skeleton every program's main fills: the answers to --help and
// --version, the course of a converter, and the handling of signals and of
// running out of memory around the whole run.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ostrel/config.h"
#include "output.h"

namespace ostrel {

// What a program says about itself.
struct ProgramInfo {
    const char* name;     // as --version names it
    const char* banner;   // printed first by every run of a converter; "" for none
    const char* usage;    // printed after the banner when the arguments are not usable
};

// Runs a program. As the first argument, "--help" prints the banner and the
// usage text on standard output and "--version" prints "<name> (ostrel)
// <version>", each with exit code 0; any other command line is `body`'s.
// Running out of memory ends the program with a message and exit code 1
// rather than an abort and a core file; an output it was writing is left as
// it was (see writeOutputFile). SIGPIPE and SIGXFSZ are ignored for the
// whole run: such a write fails and is reported.
int runProgram(const ProgramInfo& info, int argc, char** argv, const std::function<int()>& body);

// One run of a converter, as its arguments give it.
struct ConverterRun {
    std::string target;                    // the output's name as given
    std::optional<std::string> defaults;   // a file whose bytes the output begins with
    OutputOptions output;                  // see writeProgramOutput
    // Writes the output's text from the loaded record.
    std::function<void(const Config&, TextSink&)> write;
};

// Whether an argument is the switch "-<letter>" (a lower-case letter), in
// either case.
constexpr bool isSwitch(const char* argument, char letter) {
    const char upper = static_cast<char>(letter - ('a' - 'A'));
    return argument[0] == '-' && (argument[1] == letter || argument[1] == upper) && argument[2] == '\0';
}

struct Converter {
    ProgramInfo info;
    // Fills `run` from the arguments after the program's name; false when
    // they name no output (then the usage text and exit code 1).
    bool (*readArguments)(int count, char** arguments, ConverterRun& run);
};

// The course of every converter: banner, arguments, "Generating Config-file
// <target>", loadConfig, the output, freeConfig; the exit code. An output
// on standard output (OutputOptions::standardOutput) leaves standard output
// to it alone: the banner and every message then go to standard error.
int runConverter(const Converter& converter, int argc, char** argv);

}  // namespace ostrel

// SPDX-License-Identifier: MIT
// The skeleton every program's main fills: the answers to --help and
// --version, the course of a converter, and the handling of signals and of
// running out of memory around the whole run.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A command line a program cannot use: "<name>: <problem>" and the usage
// text on standard error. Returns 2, the exit code of such a line.
int usageError(const ProgramInfo& info, const std::string& problem);

// One run of a converter, as its arguments give it.
struct ConverterRun {
    std::string target;                    // the output's name as given
    std::optional<std::string> defaults;   // a file whose bytes the output begins with
    OutputOptions output;                  // see writeProgramOutput
    // Writes the output's text from the loaded record.
    std::function<void(const Config&, TextSink&)> write;
    // -q: no banner and no "Generating" line.
    bool quiet = false;
    // -n: nothing is written; the differences between the file the run
    // would replace and what it would write go to standard output.
    bool dryRun = false;
    // The output holds passwords: a dry run then only says whether the
    // file would change, as "diff -q" does, and shows none of its lines.
    bool secretContent = false;
    // Whether the file a dry run would replace holds passwords (an output
    // of secretContent): then its lines are not shown either.
    bool (*holdsSecrets)(std::string_view content) = nullptr;
};

// A switch that a converter takes in front of its names: "-<letter>", or
// "--<longName>" where it has one.
struct Switch {
    char letter;
    const char* longName;
    // "-A" counts as "-a": the switches the converters have always taken
    // ignore case; the later ones do not, so fewer names change meaning.
    bool eitherCase;
};

// The command line after the program's name: the switches in front, in any
// order (until the first argument that is none of them, or "--"), and the
// names after them.
struct ConverterArguments {
    std::string switches;            // the letters of the switches given
    std::vector<std::string> names;
    bool has(char letter) const { return switches.find(letter) != std::string::npos; }
};

struct Converter {
    ProgramInfo info;
    // The program's own switches, besides the dry run (-n, --dry-run) and
    // quiet (-q, --quiet) that every converter takes.
    std::span<const Switch> switches;
    // Fills `run` from the arguments; false when they name no output (then
    // the usage text, and exit code 1, or 2 in a dry run).
    bool (*readArguments)(const ConverterArguments& arguments, ConverterRun& run);
};

// The course of every converter: banner, arguments, "Generating Config-file
// <target>", loadConfig, the output, freeConfig; the exit code. An output
// on standard output (OutputOptions::standardOutput) leaves standard output
// to it alone: the banner and every message then go to standard error. So
// does a dry run, whose differences are its output; it exits as diff does,
// with 0 when the file would stay as it is, 1 when it would change and 2 on
// any trouble.
int runConverter(const Converter& converter, int argc, char** argv);

}  // namespace ostrel

// SPDX-License-Identifier: MIT
// ostrel-check: checks the node's configuration and lists what is wrong
// with it, for people, editors and scripts. It writes no file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "check.h"
#include "program.h"

namespace {

// Runs one check from the command line to the exit status. The arguments become an Options, which
// decides which configuration is loaded and how the resulting report is printed. A usage error or
// an unreadable configuration ends the run before a report of findings is made. Otherwise the
// status comes from the report itself, unless writing it fails.
const char* const usage =
    "Usage: ostrel-check [--strict] [--quiet] [--format=text|json] [CONFIG]\n"
    "Checks the node's configuration CONFIG, or without it the one the\n"
    "converters read ($OSTREL, then ./config), and lists every error and\n"
    "warning as FILE:LINE: error: MESSAGE or FILE:LINE: warning: MESSAGE,\n"
    "each with its statement below, then a summary line.\n"
    "\n"
    "  --strict       warnings fail the check too\n"
    "  --quiet        the errors and warnings only, without the summary line\n"
    "  --format=json  one JSON document instead of the lines\n"
    "  --help         this text\n"
    "  --version      the program's version\n"
    "\n"
    "Exit status: 0 without errors, 1 with errors (with --strict, also with\n"
    "warnings), 2 for a usage error or a configuration that cannot be read.\n";

const ostrel::ProgramInfo info = {"ostrel-check", "", usage};

// Kept apart from the statuses 0 and 1, so that a script can tell a check that did not take place
// from one that found errors. The usage text states the number too, so both change together.
constexpr int kTrouble = 2;

// The defaults are a run without options: text with a summary line, where warnings alone do not
// fail the check. An empty configuration means that none was named.
struct Options {
    bool strict = false;
    bool quiet = false;
    bool json = false;
    std::optional<std::string> configuration;
};

// Options in any order before or after the one CONFIG; "--" ends them.
std::optional<std::string> readArguments(int argc, char** argv, Options& options) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A lone "-" is too short to be an option and is taken as CONFIG, as is an empty argument.
        // After "--", even "--strict" is a file name.
        if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            if (argument == "--") {
                optionsEnded = true;
            } else if (argument == "--strict") {
                options.strict = true;
            } else if (argument == "--quiet") {
                options.quiet = true;
            } else if (argument.substr(0, 9) == "--format=") {
                const std::string_view format = argument.substr(9);
                if (format != "text" && format != "json")
                    return "unknown format " + std::string(format) + " (text or json)";
                // The last format given wins: "--format=json --format=text" prints text.
                options.json = format == "json";
            } else {
                return "unknown option " + std::string(argument);
            }
        } else if (options.configuration) {
            return "one configuration at a time, not " + *options.configuration + " and " + std::string(argument);
        } else {
            options.configuration = std::string(argument);
        }
    }
    return std::nullopt;
}

// Returns the exit status of the whole run. The quiet option reaches only the text form; the JSON
// document is the same with or without it.
int writeReport(const ostrel::CheckReport& report, const Options& options) {
    const ostrel::OutputResult written = ostrel::writeStandardOutput([&](ostrel::TextSink& out) {
        if (options.json) ostrel::writeCheckJson(report, options.strict, out);
        else ostrel::writeCheckText(report, options.strict, options.quiet, out);
    });
    // A report that did not get out must not pass as a result, so this status replaces even the 0
    // of a configuration without errors.
    if (!written.ok()) {
        std::fprintf(stderr, "ostrel-check: could not write the report: %s\n", std::strerror(written.errorNumber));
        return kTrouble;
    }
    return ostrel::checkExitCode(report, options.strict);
}

// Nothing to check: why on standard error, and in JSON a document that says
// so too, for the scripts that read it.
int unreadable(const Options& options, const std::optional<std::string>& configuration, const std::string& why) {
    // The name may come from $OSTREL: its control bytes are shown, not obeyed.
    std::fprintf(stderr, "ostrel-check: %s\n", ostrel::escapeControlBytes(why).c_str());
    if (!options.json) return kTrouble;
    // The status returned here is dropped on purpose: nothing was checked, so the run ends with 2
    // whatever the report would give.
    writeReport(ostrel::unreadableReport(configuration, why), options);
    return kTrouble;
}

int check(int argc, char** argv) {
    Options options;
    if (const std::optional<std::string> problem = readArguments(argc, argv, options))
        return ostrel::usageError(info, *problem);
    // A CONFIG on the command line wins, and the search runs only without one.
    const std::optional<std::string> configuration =
        options.configuration ? options.configuration : ostrel::locateConfigFile();
    if (!configuration) return unreadable(options, std::nullopt, ostrel::notReadReason(std::nullopt, 0));
    // The diagnostics carry every message: the load prints none of them.
    ostrel::LoadResult result = ostrel::loadConfigFile(*configuration, nullptr, nullptr);
    if (!result.opened) return unreadable(options, configuration, ostrel::notReadReason(configuration, result.openError));
    // The report takes over the load's result, so whatever is needed from it must be read before
    // this line.
    return writeReport(ostrel::makeCheckReport(*configuration, std::move(result)), options);
}

}  // namespace

int main(int argc, char** argv) {
    return ostrel::runProgram(info, argc, argv, [&] { return check(argc, argv); });
}

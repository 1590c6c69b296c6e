// SPDX-License-Identifier: MIT
// ostrel-import: reads the area list of another program of the node, a
// squish.cfg, a GoldEd or Msged configuration or an AREAS.BBS, and writes
// it as ostrel statements.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "import.h"
#include "output_platform.h"
#include "program.h"

namespace {

const char* const usage =
    "Usage: ostrel-import --from=FORMAT [-o FILE] INPUT\n"
    "Reads INPUT, a file of another program of the node, and writes its\n"
    "areas, addresses and links as ostrel statements on standard output, or\n"
    "into FILE. FORMAT is squish (a squish.cfg), golded (a GoldEd\n"
    "configuration), msged (a Msged configuration) or areasbbs (an\n"
    "AREAS.BBS). What ostrel has no statement for becomes a line\n"
    "\"# not imported: ...\" and a warning FILE:LINE: warning: MESSAGE on\n"
    "standard error; a line that cannot be read is an error. INPUT - is\n"
    "standard input.\n"
    "\n"
    "  --from=FORMAT  what INPUT is: squish, golded, msged or areasbbs\n"
    "  -o FILE        write FILE instead of standard output; it is replaced\n"
    "                 only once the new one is complete\n"
    "  --help         this text\n"
    "  --version      the program's version\n"
    "\n"
    "Exit status: 0 when everything was imported, 1 with warnings or errors\n"
    "(the output is written all the same), 2 for a usage error, an INPUT\n"
    "that cannot be read or a FILE that cannot be written.\n";

const ostrel::ProgramInfo info = {"ostrel-import", "", usage};

constexpr int kTrouble = 2;

struct Options {
    std::optional<ostrel::ImportFormat> format;
    std::optional<std::string> output;
    std::optional<std::string> input;
};

// Options in any order before or after the one INPUT; "--" ends them.
std::optional<std::string> readArguments(int argc, char** argv, Options& options) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            std::optional<std::string_view> format;
            if (argument == "--") {
                optionsEnded = true;
            } else if (argument.substr(0, 7) == "--from=") {
                format = argument.substr(7);
            } else if (argument == "--from" || argument == "-o") {
                if (i + 1 == argc) return std::string(argument) + " needs a value";
                if (argument == "-o") options.output = argv[++i];
                else format = argv[++i];
            } else {
                return "unknown option " + std::string(argument);
            }
            if (format) {
                options.format = ostrel::importFormatNamed(*format);
                if (!options.format)
                    return "unknown format " + std::string(*format) + " (squish, golded, msged or areasbbs)";
            }
        } else if (options.input) {
            return "one INPUT at a time, not " + *options.input + " and " + std::string(argument);
        } else {
            options.input = std::string(argument);
        }
    }
    if (!options.format) return "--from names the kind of INPUT (squish, golded, msged or areasbbs)";
    if (!options.input) return "no INPUT to read";
    return std::nullopt;
}

// The whole input; errno when it cannot be read. Only a plain file opens
// (never waiting for a writer), or standard input as "-".
std::optional<std::string> readInput(const std::string& name) {
    struct Closer {
        void operator()(FILE* file) const {
            if (file != stdin) std::fclose(file);
        }
    };
    std::unique_ptr<FILE, Closer> file(name == "-" ? stdin : ostrel::outputplatform::openPlainPath(name));
    if (!file) return std::nullopt;
    std::string content;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, n);
    if (std::ferror(file.get())) return std::nullopt;
    return content;
}

// A name of the command line in a message: its control characters shown,
// not sent to the terminal.
std::string shownName(const std::string& name) {
    if (name == "-") return "(standard input)";
    std::string shown;
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) shown += '?';
        else shown += c;
    }
    return shown;
}

int import(int argc, char** argv) {
    Options options;
    if (const std::optional<std::string> problem = readArguments(argc, argv, options)) return ostrel::usageError(info, *problem);
    const std::string input = *options.input;
    const bool toStandardOutput = !options.output || *options.output == "-";
    // The statements in the place of the file they were read from would
    // leave nothing of it but comments: surely a slip of the command line.
    // Standard input too, when the shell opened it from that file.
    if (!toStandardOutput && (input == "-" ? ostrel::outputplatform::sameFile(0, *options.output)
                                           : ostrel::outputplatform::sameFile(input, *options.output))) {
        std::fprintf(stderr, "ostrel-import: %s is INPUT itself; it is not replaced\n",
                     shownName(*options.output).c_str());
        return kTrouble;
    }
    errno = 0;
    const std::optional<std::string> content = readInput(input);
    if (!content) {
        const int reason = errno;
        // A device or a pipe is refused with EINVAL, whose system text says
        // nothing to the user.
        const char* why = reason == EINVAL ? "not a plain file" : std::strerror(reason);
        std::fprintf(stderr, "ostrel-import: cannot read %s: %s\n", shownName(input).c_str(), why);
        return kTrouble;
    }
    std::vector<ostrel::ImportFinding> findings;
    const ostrel::OutputProducer produce = [&](ostrel::TextSink& out) {
        findings = ostrel::importConfig(*options.format, *content, out);
    };
    const ostrel::OutputResult written =
        toStandardOutput ? ostrel::writeStandardOutput(produce) : ostrel::writeOutputFile(*options.output, produce);
    if (!written.ok()) {
        std::fprintf(stderr, "ostrel-import: could not write %s: %s\n",
                     toStandardOutput ? "standard output" : shownName(*options.output).c_str(),
                     std::strerror(written.errorNumber));
        return kTrouble;
    }
    const std::string file = shownName(input);
    for (const ostrel::ImportFinding& finding : findings) {
        const bool error = finding.severity == ostrel::ImportFinding::Severity::Error;
        std::fprintf(stderr, "%s:%zu: %s: %s\n", file.c_str(), finding.line, error ? "error" : "warning",
                     finding.message.c_str());
    }
    return findings.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return ostrel::runProgram(info, argc, argv, [&] {
        try {
            return import(argc, argv);
        } catch (const std::bad_alloc&) {
            std::fflush(stdout);
            std::fputs("Out of memory!\n", stderr);
            return kTrouble;
        }
    });
}

// SPDX-License-Identifier: MIT
#include "program.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "defaults.h"
#include "diff.h"
#include "output_platform.h"

#ifndef OSTREL_VERSION
#error "OSTREL_VERSION: the build names the project's version"
#endif

namespace ostrel {
namespace {

// What diff answers for trouble, and so a dry run.
constexpr int kDryRunTrouble = 2;

constexpr Switch kCommonSwitches[] = {
    {'n', "dry-run", false},
    {'q', "quiet", false},
};

const Switch* findSwitch(std::span<const Switch> switches, std::string_view argument) {
    for (const Switch& s : switches) {
        if (s.longName && argument.size() > 2 && argument.substr(0, 2) == "--" && argument.substr(2) == s.longName)
            return &s;
        if (argument.size() != 2 || argument[0] != '-') continue;
        if (argument[1] == s.letter) return &s;
        if (s.eitherCase && argument[1] == s.letter - ('a' - 'A')) return &s;
    }
    return nullptr;
}

// The switches in front, in any order, then the names: the first argument
// that is no switch of the program, or what follows "--", starts them.
ConverterArguments readSwitches(const Converter& converter, int count, char** arguments) {
    ConverterArguments read;
    int i = 0;
    for (; i < count; ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--") {
            ++i;
            break;
        }
        const Switch* found = findSwitch(kCommonSwitches, argument);
        if (!found) found = findSwitch(converter.switches, argument);
        if (!found) break;
        read.switches += found->letter;
    }
    for (; i < count; ++i) read.names.emplace_back(arguments[i]);
    return read;
}

// The streams of a load's messages. On standard error they go through a
// buffer while the load runs: a file of many bad lines would cost a call of
// the system for each. It is written out when the load is over, before
// anything else is printed, and at exit and before a signal ends the run.
class LoadStreams {
public:
    explicit LoadStreams(FILE* messages)
        : buffered_(messages == stderr),
          messages_(buffered_ ? outputplatform::beginBufferedStandardError() : messages),
          errors_(buffered_ ? messages_ : stderr) {}
    ~LoadStreams() {
        if (buffered_) outputplatform::endBufferedStandardError();
    }
    LoadStreams(const LoadStreams&) = delete;
    LoadStreams& operator=(const LoadStreams&) = delete;
    FILE* messages() const { return messages_; }
    FILE* errors() const { return errors_; }

private:
    bool buffered_;
    FILE* messages_;
    FILE* errors_;
};

// loadConfig's course, load and messages, but a configuration that cannot
// be read or has bad lines returns nothing instead of ending the process: a
// dry run ends with its own code then.
std::unique_ptr<Config> loadForDryRun(FILE* messages, FILE* errors) {
    const std::optional<std::string> fileName = locateConfigFile();
    if (!fileName) {
        std::fputs("Could not find Config-file\n", messages);
        return nullptr;
    }
    // As loadConfig loads for the run: the checks and the kept diagnostics
    // would cost the time and memory of ostrel-check for nothing printed.
    LoadOptions options;
    options.checks = false;
    options.keepDiagnostics = false;
    LoadResult result = loadConfigFile(*fileName, messages, errors, options);
    if (result.outOfMemory) return nullptr;   // the load has said so
    if (!result.opened) {
        std::fputs("Could not find config-file!\n", messages);
        return nullptr;
    }
    if (result.wasError) {
        std::fputs("Please correct above error(s) first!\n", messages);
        return nullptr;
    }
    return std::move(result.config);
}

int dryRun(const ConverterRun& run, FILE* messages) {
    std::unique_ptr<Config> config;
    {
        const LoadStreams load(messages);
        config = loadForDryRun(load.messages(), load.errors());
    }
    if (!config) return kDryRunTrouble;
    std::string content;
    if (run.defaults && copyDefaultsFile(*run.defaults, content, stderr) != 0) return kDryRunTrouble;
    {
        StringSink sink(content);
        run.write(*config, sink);
        sink.flush();
    }
    freeConfig(std::move(config));

    // Standard output replaces no file: all of it is new.
    ReplacedFile replaced;
    if (!run.output.standardOutput) replaced = readReplacedFile(run.target);
    if (replaced.errorNumber) {
        std::fprintf(messages, "Could not read %s: %s\n", run.target.c_str(), std::strerror(replaced.errorNumber));
        return kDryRunTrouble;
    }
    const DiffLabels labels{replaced.exists ? diffLabel("a/", run.target) : "/dev/null", diffLabel("b/", run.target)};
    const bool secret = run.secretContent || (run.holdsSecrets && run.holdsSecrets(replaced.content));
    bool differs = false;
    const OutputResult written = writeStandardOutput([&](TextSink& out) {
        if (!secret) {
            differs = writeUnifiedDiff(replaced.content, content, replaced.exists, labels, out);
            return;
        }
        differs = !replaced.exists || replaced.content != content;
        if (!differs) return;
        out += "Files ";
        out += labels.before;
        out += " and ";
        out += labels.after;
        out += " differ\n";
    });
    if (!written.ok()) {
        std::fprintf(messages, "Could not write the differences: %s\n", std::strerror(written.errorNumber));
        return kDryRunTrouble;
    }
    return differs ? 1 : 0;
}

int converterCourse(const Converter& converter, int argc, char** argv) {
    const ProgramInfo& info = converter.info;
    const ConverterArguments arguments = readSwitches(converter, argc - 1, argv + 1);
    ConverterRun run;
    run.quiet = arguments.has('q');
    run.dryRun = arguments.has('n');
    const bool named = converter.readArguments(arguments, run);
    // A document or the differences on standard output have it to
    // themselves, so nothing of the load can reach them.
    FILE* const messages = named && (run.output.standardOutput || run.dryRun) ? stderr : stdout;
    if (!run.quiet) std::fputs(info.banner, messages);
    if (!named) {
        std::fputs(info.usage, stdout);
        return run.dryRun ? kDryRunTrouble : 1;
    }
    if (!run.quiet) std::fprintf(messages, "Generating Config-file %s\n", run.target.c_str());
    if (run.dryRun) {
        try {
            return dryRun(run, messages);
        } catch (const std::bad_alloc&) {
            std::fflush(stdout);
            std::fputs("Out of memory!\n", stderr);
            return kDryRunTrouble;
        }
    }
    std::unique_ptr<Config> config;
    {
        const LoadStreams load(messages);
        config = loadConfig(load.messages(), load.errors());
    }
    if (!config) return 1;

    const int exitCode = writeOutputWithDefaults(
        run.target, run.defaults, [&](TextSink& out) { run.write(*config, out); }, run.output, messages, stderr);
    freeConfig(std::move(config));
    return exitCode;
}

}  // namespace

int runProgram(const ProgramInfo& info, int argc, char** argv, const std::function<int()>& body) {
    // A reader that quits or a file size limit, met by the output or by a
    // log on standard output, is a failed write to report, not the end of
    // the program (with a temporary file left behind).
    outputplatform::ignoreWriteSignals();
    try {
        // An answer that did not arrive whole is no success.
        if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
            std::fputs(info.banner, stdout);
            std::fputs(info.usage, stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
            std::printf("%s (ostrel) %s\n", info.name, OSTREL_VERSION);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        return body();
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fputs("Out of memory!\n", stderr);
        return 1;
    }
}

int usageError(const ProgramInfo& info, const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", info.name, problem.c_str());
    std::fputs(info.usage, stderr);
    return 2;
}

int runConverter(const Converter& converter, int argc, char** argv) {
    return runProgram(converter.info, argc, argv, [&] { return converterCourse(converter, argc, argv); });
}

}  // namespace ostrel

// SPDX-License-Identifier: MIT
#include "program.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "output_platform.h"

#ifndef OSTREL_VERSION
#error "OSTREL_VERSION: the build names the project's version"
#endif

namespace ostrel {
namespace {

int converterCourse(const Converter& converter, int argc, char** argv) {
    const ProgramInfo& info = converter.info;
    ConverterRun run;
    const bool named = converter.readArguments(argc - 1, argv + 1, run);
    FILE* const messages = named && run.output.standardOutput ? stderr : stdout;
    std::fputs(info.banner, messages);
    if (!named) {
        std::fputs(info.usage, stdout);
        return 1;
    }
    std::fprintf(messages, "Generating Config-file %s\n", run.target.c_str());
    // With the document on standard output, everything else goes to standard
    // error, so nothing of the load can reach the document.
    std::unique_ptr<Config> config = loadConfig(messages, stderr);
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

int runConverter(const Converter& converter, int argc, char** argv) {
    return runProgram(converter.info, argc, argv, [&] { return converterCourse(converter, argc, argv); });
}

}  // namespace ostrel

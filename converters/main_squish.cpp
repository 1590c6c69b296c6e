// ostrel2squish: writes the area lines of a Squish configuration from the
// node's configuration.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "ostrel/config.h"
#include "output.h"
#include "program.h"
#include "squish.h"

namespace {

int usage() {
    std::fputs("\nUsage:\n", stdout);
    std::fputs("   ostrel2squish <squish.cfg> [<default.cfg>]\n", stdout);
    std::fputs("   (you may read config defaults from default.cfg)\n", stdout);
    std::fputs("\nExample:\n", stdout);
    std::fputs("   ostrel2squish ~/squish/squish.cfg\n\n", stdout);
    return 1;
}

int run(int argc, char** argv) {
    std::fputs("ostrel2squish\n", stdout);
    std::fputs("------------\n", stdout);
    if (argc < 2) return usage();
    const std::string target = argv[1];
    std::optional<std::string> defaults;
    if (argc > 2) defaults = argv[2];

    std::printf("Generating Config-file %s\n", target.c_str());
    std::unique_ptr<ostrel::Config> config = ostrel::loadConfig();
    if (!config) return 1;

    const int exitCode = ostrel::writeOutputWithDefaults(
        target, defaults, [&](ostrel::TextSink& out) { ostrel::writeSquishConfig(*config, out); });
    ostrel::freeConfig(std::move(config));
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) { return ostrel::runProgram(run, argc, argv); }

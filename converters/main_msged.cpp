// ostrel2msged: writes a Msged configuration from the node's configuration.
#include <cstdio>
#include <string>
#include <utility>

#include "msged.h"
#include "ostrel/config.h"
#include "output.h"
#include "program.h"

namespace {

int usage() {
    std::fputs("\nUsage:\n", stdout);
    std::fputs("   ostrel2msged <msgedConfigFileName>\n", stdout);
    std::fputs("\nExample:\n", stdout);
    std::fputs("   ostrel2msged ~/.msged\n\n", stdout);
    return 1;
}

int run(int argc, char** argv) {
    std::fputs("ostrel2msged\n", stdout);
    std::fputs("-----------\n", stdout);
    if (argc < 2) return usage();
    const std::string target = argv[1];

    std::printf("Generating Config-file %s\n", target.c_str());
    std::unique_ptr<ostrel::Config> config = ostrel::loadConfig();
    if (!config) return 1;

    const int exitCode =
        ostrel::writeProgramOutput(target, [&](ostrel::TextSink& out) { ostrel::writeMsgedConfig(*config, out); });
    ostrel::freeConfig(std::move(config));
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) { return ostrel::runProgram(run, argc, argv); }

// ostrel2golded: writes a GoldEd configuration from the node's configuration.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "golded.h"
#include "ostrel/config.h"
#include "output.h"
#include "program.h"

namespace {

bool isAreasOnlySwitch(const char* argument) {
    return argument[0] == '-' && (argument[1] == 'a' || argument[1] == 'A') && argument[2] == '\0';
}

int usage() {
    std::fputs("\nUsage:\n", stdout);
    std::fputs("   ostrel2golded [-a] <goldedConfigFileName> [<default.cfg>]\n", stdout);
    std::fputs("   (you may read config defaults from default.cfg)\n", stdout);
    std::fputs("   (-a exports areas only)\n", stdout);
    std::fputs("\nExample:\n", stdout);
    std::fputs("   ostrel2golded ~/golded/golded.cfg\n\n", stdout);
    return 1;
}

int run(int argc, char** argv) {
    std::fputs("ostrel2golded\n", stdout);
    std::fputs("------------\n", stdout);
    if (argc < 2) return usage();
    const bool areasOnly = isAreasOnlySwitch(argv[1]);
    const int nameIndex = areasOnly ? 2 : 1;
    // A lone "-a" names no file to write.
    if (nameIndex >= argc) return usage();
    const std::string target = argv[nameIndex];
    std::optional<std::string> defaults;
    if (nameIndex + 1 < argc) defaults = argv[nameIndex + 1];

    std::printf("Generating Config-file %s\n", target.c_str());
    std::unique_ptr<ostrel::Config> config = ostrel::loadConfig();
    if (!config) return 1;

    const int exitCode = ostrel::writeOutputWithDefaults(
        target, defaults, [&](ostrel::TextSink& out) { ostrel::writeGoldedConfig(*config, areasOnly, out); });
    ostrel::freeConfig(std::move(config));
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) { return ostrel::runProgram(run, argc, argv); }

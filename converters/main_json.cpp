// ostrel2json: writes the loaded record as one JSON document.
#include <cstdio>
#include <string>
#include <utility>

#include "json.h"
#include "ostrel/config.h"
#include "output.h"
#include "program.h"

namespace {

bool isSecretsSwitch(const char* argument) {
    return (argument[0] == '-') && (argument[1] == 's' || argument[1] == 'S') && argument[2] == '\0';
}

int usage() {
    std::fputs("\nUsage:\n", stdout);
    std::fputs("   ostrel2json [-s] <jsonFileName>\n", stdout);
    std::fputs("   (-s writes the passwords too)\n", stdout);
    std::fputs("\nExample:\n", stdout);
    std::fputs("   ostrel2json ~/node.json\n\n", stdout);
    return 1;
}

int run(int argc, char** argv) {
    std::fputs("ostrel2json\n", stdout);
    std::fputs("-----------\n", stdout);
    if (argc < 2) return usage();
    bool withSecrets = isSecretsSwitch(argv[1]);
    if (withSecrets && argc < 3) return usage();
    std::string target = argv[withSecrets ? 2 : 1];

    std::printf("Generating Config-file %s\n", target.c_str());
    std::unique_ptr<ostrel::Config> config = ostrel::loadConfig();
    if (!config) return 1;

    ostrel::OutputOptions options;
    // Passwords in the clear: the file is for its owner's eyes only, be it
    // new or not.
    if (withSecrets) {
        options.newFileMode = 0600;
        options.existingMode = ostrel::ExistingMode::OwnerOnly;
    }
    int exitCode = ostrel::writeProgramOutput(
        target, [&](ostrel::TextSink& out) { ostrel::writeJson(*config, withSecrets, out); }, options);
    ostrel::freeConfig(std::move(config));
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) { return ostrel::runProgram(run, argc, argv); }

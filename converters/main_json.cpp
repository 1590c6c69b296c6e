// SPDX-License-Identifier: MIT
// ostrel2json: writes the loaded record as one JSON document.
#include "json.h"
#include "program.h"

namespace {

constexpr ostrel::Switch switches[] = {{'s', nullptr, true}};

// [-s] <output>, further arguments ignored; the output "-" is standard output.
bool readArguments(const ostrel::ConverterArguments& arguments, ostrel::ConverterRun& run) {
    const bool withSecrets = arguments.has('s');
    // A lone "-s" names no file to write.
    if (arguments.names.empty()) return false;
    run.target = arguments.names[0];
    // For a pipe into jq and its kin: the document alone on standard output.
    run.output.standardOutput = run.target == "-";
    // Passwords in the clear: the file is for its owner's eyes only, be it
    // new or not, and a dry run shows none of its lines.
    if (withSecrets) {
        run.output.newFileMode = 0600;
        run.output.existingMode = ostrel::ExistingMode::OwnerOnly;
        run.secretContent = true;
    }
    // Nor the lines of such a file when a dry run without -s would replace it.
    run.holdsSecrets = ostrel::holdsPasswords;
    run.write = [withSecrets](const ostrel::Config& config, ostrel::TextSink& out) {
        ostrel::writeJson(config, withSecrets, out);
    };
    return true;
}

const ostrel::Converter json = {
    {"ostrel2json", "ostrel2json\n-----------\n",
     "\nUsage:\n"
     "   ostrel2json [-s] <jsonFileName>\n"
     "   (-s writes the passwords too)\n"
     "\nExample:\n"
     "   ostrel2json ~/node.json\n\n"},
    switches,
    readArguments,
};

}  // namespace

int main(int argc, char** argv) { return ostrel::runConverter(json, argc, argv); }

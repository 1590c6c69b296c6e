// SPDX-License-Identifier: MIT
// ostrel2golded: writes a GoldEd configuration from the node's configuration.
#include "golded.h"
#include "program.h"

namespace {

constexpr ostrel::Switch switches[] = {{'a', nullptr, true}};

// [-a] <output> [<defaults>], further arguments ignored.
bool readArguments(const ostrel::ConverterArguments& arguments, ostrel::ConverterRun& run) {
    const bool areasOnly = arguments.has('a');
    // A lone "-a" names no file to write.
    if (arguments.names.empty()) return false;
    run.target = arguments.names[0];
    if (arguments.names.size() > 1) run.defaults = arguments.names[1];
    run.write = [areasOnly](const ostrel::Config& config, ostrel::TextSink& out) {
        ostrel::writeGoldedConfig(config, areasOnly, out);
    };
    return true;
}

const ostrel::Converter golded = {
    {"ostrel2golded", "ostrel2golded\n------------\n",
     "\nUsage:\n"
     "   ostrel2golded [-a] <goldedConfigFileName> [<default.cfg>]\n"
     "   (you may read config defaults from default.cfg)\n"
     "   (-a exports areas only)\n"
     "\nExample:\n"
     "   ostrel2golded ~/golded/golded.cfg\n\n"},
    switches,
    readArguments,
};

}  // namespace

int main(int argc, char** argv) { return ostrel::runConverter(golded, argc, argv); }

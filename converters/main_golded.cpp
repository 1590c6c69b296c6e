// SPDX-License-Identifier: MIT
// ostrel2golded: writes a GoldEd configuration from the node's configuration.
#include "golded.h"
#include "program.h"

namespace {

// [-a] <output> [<defaults>], further arguments ignored.
bool readArguments(int count, char** arguments, ostrel::ConverterRun& run) {
    if (count < 1) return false;
    const bool areasOnly = ostrel::isSwitch(arguments[0], 'a');
    const int nameIndex = areasOnly ? 1 : 0;
    // A lone "-a" names no file to write.
    if (nameIndex >= count) return false;
    run.target = arguments[nameIndex];
    if (nameIndex + 1 < count) run.defaults = arguments[nameIndex + 1];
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
    readArguments,
};

}  // namespace

int main(int argc, char** argv) { return ostrel::runConverter(golded, argc, argv); }

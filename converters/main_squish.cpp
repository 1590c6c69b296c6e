// SPDX-License-Identifier: MIT
// ostrel2squish: writes the area lines of a Squish configuration from the
// node's configuration.
#include "program.h"
#include "squish.h"

namespace {

// <output> [<defaults>], further arguments ignored; "-a" is a name here.
bool readArguments(int count, char** arguments, ostrel::ConverterRun& run) {
    if (count < 1) return false;
    run.target = arguments[0];
    if (count > 1) run.defaults = arguments[1];
    run.write = [](const ostrel::Config& config, ostrel::TextSink& out) { ostrel::writeSquishConfig(config, out); };
    return true;
}

const ostrel::Converter squish = {
    {"ostrel2squish", "ostrel2squish\n------------\n",
     "\nUsage:\n"
     "   ostrel2squish <squish.cfg> [<default.cfg>]\n"
     "   (you may read config defaults from default.cfg)\n"
     "\nExample:\n"
     "   ostrel2squish ~/squish/squish.cfg\n\n"},
    readArguments,
};

}  // namespace

int main(int argc, char** argv) { return ostrel::runConverter(squish, argc, argv); }

// SPDX-License-Identifier: MIT
// ostrel2squish: writes the area lines of a Squish configuration from the
// node's configuration.
#include "program.h"
#include "squish.h"

namespace {

constexpr ostrel::Switch switches[] = {{'l', "links", false}};

// <output> [<defaults>], further arguments ignored; "-a" is a name here.
bool readArguments(const ostrel::ConverterArguments& arguments, ostrel::ConverterRun& run) {
    if (arguments.names.empty()) return false;
    run.target = arguments.names[0];
    if (arguments.names.size() > 1) run.defaults = arguments.names[1];
    const bool withLinks = arguments.has('l');
    run.write = [withLinks](const ostrel::Config& config, ostrel::TextSink& out) {
        ostrel::writeSquishConfig(config, out, withLinks);
    };
    return true;
}

const ostrel::Converter squish = {
    {"ostrel2squish", "ostrel2squish\n------------\n",
     "\nUsage:\n"
     "   ostrel2squish <squish.cfg> [<default.cfg>]\n"
     "   (you may read config defaults from default.cfg)\n"
     "\nExample:\n"
     "   ostrel2squish ~/squish/squish.cfg\n\n"},
    switches,
    readArguments,
};

}  // namespace

int main(int argc, char** argv) { return ostrel::runConverter(squish, argc, argv); }

// SPDX-License-Identifier: MIT
// ostrel2msged: writes a Msged configuration from the node's configuration.
#include "msged.h"
#include "program.h"

namespace {

// <output>, further arguments ignored.
bool readArguments(const ostrel::ConverterArguments& arguments, ostrel::ConverterRun& run) {
    if (arguments.names.empty()) return false;
    run.target = arguments.names[0];
    run.write = [](const ostrel::Config& config, ostrel::TextSink& out) { ostrel::writeMsgedConfig(config, out); };
    return true;
}

const ostrel::Converter msged = {
    {"ostrel2msged", "ostrel2msged\n-----------\n",
     "\nUsage:\n"
     "   ostrel2msged <msgedConfigFileName>\n"
     "\nExample:\n"
     "   ostrel2msged ~/.msged\n\n"},
    {},
    readArguments,
};

}  // namespace

int main(int argc, char** argv) { return ostrel::runConverter(msged, argc, argv); }

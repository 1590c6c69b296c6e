// SPDX-License-Identifier: MIT
// Lists the echo areas of a node's configuration, the way another node
// program uses the installed library.
//
//   consumer FILE   reads FILE
//   consumer        finds the configuration as the ostrel programs do
#include <cstddef>
#include <cstdio>
#include <memory>
#include <utility>

#include <ostrel/config.h>

int main(int argc, char** argv) {
    std::unique_ptr<ostrel::Config> config;
    if (argc > 1) {
        // The core: reports bad lines and leaves the decision to us; its
        // findings say what ostrel-check would, on standard error.
        ostrel::LoadResult result = ostrel::loadConfigFile(argv[1]);
        const ostrel::Diagnostics& diagnostics = result.diagnostics;
        for (size_t i = 0; i < diagnostics.size(); ++i)
            if (diagnostics.isFinding(i)) std::fprintf(stderr, "%s\n", diagnostics.finding(i).c_str());
        if (!result.opened || result.wasError) return 1;
        config = std::move(result.config);
    } else {
        // The programs' way: ends the process with exit code 1 on errors.
        config = ostrel::loadConfig();
        if (!config) return 1;
    }
    for (const ostrel::Area& area : config->echoarea)
        std::printf("%s %s\n", area.areaName.c_str(), area.fileName ? area.fileName.c_str() : "(passthrough)");
    ostrel::freeConfig(std::move(config));
    return 0;
}

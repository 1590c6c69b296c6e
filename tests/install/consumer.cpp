// SPDX-License-Identifier: MIT
// Lists the echo areas of a node's configuration, the areas of its uplink
// and its inbound directory, the way another node program uses the
// installed library.
//
//   consumer FILE   reads FILE, printing nothing of the load's own
//   consumer        finds the configuration as the ostrel programs do
#include <cstddef>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <ostrel/config.h>

int main(int argc, char** argv) {
    std::unique_ptr<ostrel::Config> config;
    if (argc > 1) {
        // Prints nothing; true only when the load succeeded. Its findings
        // say what ostrel-check would; they go to standard error.
        ostrel::LoadResult result = ostrel::loadConfigQuietly(argv[1]);
        if (!result) {
            const ostrel::Diagnostics& diagnostics = result.diagnostics;
            for (std::size_t i = 0; i < diagnostics.size(); ++i)
                if (diagnostics.isFinding(i)) std::cerr << diagnostics.finding(i) << '\n';
            return 1;
        }
        config = std::move(result.config);
    } else {
        // The programs' way: ends the process with exit code 1 on errors.
        config = ostrel::loadConfig();
        if (!config) return 1;
    }
    if (std::strcmp(ostrel::version(), OSTREL_VERSION_STRING) != 0) return 1;

    std::unordered_set<ostrel::Text> names;
    for (const ostrel::Area& area : config->echoarea) {
        const std::string_view path = area.fileName ? std::string_view(area.fileName) : "(passthrough)";
        std::cout << area.areaName << ' ' << path << '\n';
        names.insert(area.areaName);
    }
    if (names.size() != config->echoarea.size()) return 1;

    ostrel::Arena arena;
    ostrel::Address uplinkAddress;
    if (ostrel::parseAddressStrict("2:345/1xyz", uplinkAddress, arena)) return 1;
    if (!ostrel::parseAddressStrict("2:345/1", uplinkAddress, arena)) return 1;
    const ostrel::Link* uplink = ostrel::findLinkByAddress(*config, uplinkAddress);
    if (!uplink || !(uplink->aka == uplinkAddress)) return 1;
    for (const ostrel::Area* area : ostrel::areasOfLink(*config, *uplink)) {
        const ostrel::AreaLink* entry = ostrel::findAreaLink(*area, uplinkAddress);
        if (!entry || entry->link != uplink) return 1;
        std::cout << uplink->name << " is in " << area->areaName << '\n';
    }
    const std::set<ostrel::Address> ordered(config->address.begin(), config->address.end());
    if (ordered.size() != config->address.size()) return 1;

    std::cout << "inbound " << ostrel::nativePath(config->inbound) << '\n';
    ostrel::freeConfig(std::move(config));
    return 0;
}

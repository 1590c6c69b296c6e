// SPDX-License-Identifier: MIT
// The benchmark workloads: configurations of a big hub, generated from a
// seed so that every run and every machine measures the same text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel::bench {

struct WorkloadShape {
    std::string_view name;
    int links;
    int echoAreas;
    int routes;
};

// "hub", "huge", "hub-2A", "hub-10L"; nullptr for any other name.
const WorkloadShape* findWorkload(std::string_view name);
// The names, blank-separated, for usage texts.
std::string workloadNames();

constexpr uint64_t kDefaultSeed = 20240917;

// The configuration text. Every directory keyword names a directory below
// `directoryRoot` (an absolute path); every line is valid, so loading it
// reports nothing.
std::string generateWorkload(const WorkloadShape& shape, const std::string& directoryRoot,
                             uint64_t seed = kDefaultSeed);

// Creates the directories and files that the generated text names below
// `directoryRoot`. Returns an empty string, or what went wrong.
std::string createWorkloadTree(const std::string& directoryRoot);

}  // namespace ostrel::bench

// SPDX-License-Identifier: MIT
// ostrel-bench-generate: writes one benchmark workload.
//
//   ostrel-bench-generate <workload> <directory> [<seed>]
//
// writes <directory>/<workload>.cfg and the directories and files it names
// below <directory>/tree, then prints the file name, its lines and bytes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "workload.h"

// Checks the arguments, makes the directory tree, generates the text in memory and writes it out
// in one go, stopping at the first step that fails. The shape is looked up before anything touches
// the disk, so a mistyped workload leaves nothing behind. Exit status 2 means a bad command line,
// 1 a failed file operation.
int main(int argc, char** argv) {
    using namespace ostrel::bench;
    if (argc < 3) {
        std::fprintf(stderr, "usage: ostrel-bench-generate <workload> <directory> [<seed>]\nworkloads: %s\n",
                     workloadNames().c_str());
        return 2;
    }
    const WorkloadShape* shape = findWorkload(argv[1]);
    if (!shape) {
        std::fprintf(stderr, "unknown workload %s (known: %s)\n", argv[1], workloadNames().c_str());
        return 2;
    }
    const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : kDefaultSeed;

    namespace fs = std::filesystem;
    std::error_code error;
    // Made absolute because the path ends up inside the configuration, which may be loaded from
    // another working directory.
    const fs::path directory = fs::absolute(argv[2], error);
    if (!error) fs::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", argv[2], error.message().c_str());
        return 1;
    }
    const std::string root = (directory / "tree").string();
    const std::string problem = createWorkloadTree(root);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }

    const std::string text = generateWorkload(*shape, root, seed);
    const std::string fileName = (directory / (std::string(shape->name) + ".cfg")).string();
    FILE* file = std::fopen(fileName.c_str(), "wb");
    // fclose belongs to the test: buffered bytes may be written out only there, so a full disk can
    // show up this late.
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", fileName.c_str());
        return 1;
    }
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    std::printf("%s %zu lines %zu bytes\n", fileName.c_str(), lines, text.size());
    return 0;
}

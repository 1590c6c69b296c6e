// SPDX-License-Identifier: MIT
// The loader core on a hub configuration held in memory: loadConfigText with
// the messages going nowhere, so that only reading, dispatching and storing
// are measured. The workloads are generated at start-up into memory (their
// directories into a temporary directory, removed at the end); set
// OSTREL_BENCH_CONFIG to a file name to measure that file's text as well.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ostrel/config.h"
#include "workload.h"

namespace {

struct Workload {
    std::string name;
    std::string text;
    int64_t lines = 0;
};

FILE* nullSink() {
    static FILE* sink = std::fopen("/dev/null", "w");
    return sink;
}

// The first lines the load printed, or nothing when it printed none: a
// workload that does not load cleanly measures the error path, not the loader.
std::string firstMessages(const std::string& text) {
    FILE* out = std::tmpfile();
    if (!out) return "cannot make a temporary file";
    ostrel::loadConfigText(text, "config", out, out);
    std::rewind(out);
    std::string messages;
    char buffer[512];
    for (int n = 0; n < 5 && std::fgets(buffer, sizeof buffer, out); ++n) messages += buffer;
    std::fclose(out);
    return messages;
}

void loadText(benchmark::State& state, const Workload* workload) {
    const std::string problem = firstMessages(workload->text);
    if (!problem.empty()) {
        state.SkipWithError(("the workload does not load cleanly: " + problem).c_str());
        return;
    }
    for (auto _ : state) {
        ostrel::LoadResult result = ostrel::loadConfigText(workload->text, "config", nullSink(), nullSink());
        benchmark::DoNotOptimize(result.config.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(workload->text.size()));
    state.SetItemsProcessed(state.iterations() * workload->lines);
    state.counters["lines"] = static_cast<double>(workload->lines);
}

// Configurations of `count` statements of one kind that each look up what
// the statements before them declared, to show that the lookups of a load
// do not grow with the list they search: twice the statements should cost
// about twice as much.
std::string lookupWorkload(const std::string& kind, int count, const std::string& root) {
    std::string text = "address 2:5020/1\n";
    auto pick = [count](int i) { return std::to_string((i * 7919) % count); };
    if (kind == "packers") {
        for (int i = 0; i < count; ++i) text += "pack P" + std::to_string(i) + " zip $a $f\n";
        for (int i = 0; i < count; ++i) text += "link L" + std::to_string(i) + "\npacker p" + pick(i) + "\n";
    } else if (kind == "ownaddresses") {
        for (int i = 0; i < count; ++i) text += "address 2:" + std::to_string(i) + "/1\n";
        for (int i = 0; i < count; ++i) text += "link L" + std::to_string(i) + "\nouraka 2:" + pick(i) + "/1\n";
    } else if (kind == "carbon") {
        for (int i = 0; i < count; ++i) text += "echoarea AREA." + std::to_string(i) + " a\n";
        for (int i = 0; i < count; ++i) text += "carbonto Sysop\ncarbonarea area." + pick(i) + "\n";
    } else if (kind == "includes") {
        for (int i = 0; i < count; ++i) {
            const std::string name = root + "/inc" + std::to_string(i) + ".cfg";
            if (FILE* file = std::fopen(name.c_str(), "w")) std::fclose(file);
            text += "include " + name + "\n";
        }
    }
    return text;
}

int64_t countLines(const std::string& text) {
    int64_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "ostrel-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = pattern;
    const std::string problem = ostrel::bench::createWorkloadTree(root);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }

    std::vector<Workload> workloads;
    workloads.reserve(16);
    for (const char* name : {"hub", "hub-2A", "hub-10L"}) {
        Workload w;
        w.name = name;
        w.text = ostrel::bench::generateWorkload(*ostrel::bench::findWorkload(name), root);
        w.lines = countLines(w.text);
        workloads.push_back(std::move(w));
    }
    if (const char* file = std::getenv("OSTREL_BENCH_CONFIG")) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) {
            std::fprintf(stderr, "cannot read OSTREL_BENCH_CONFIG=%s\n", file);
            return 1;
        }
        Workload w;
        w.name = "file";
        w.text = text.str();
        w.lines = countLines(w.text);
        workloads.push_back(std::move(w));
    }
    for (const char* kind : {"packers", "ownaddresses", "carbon", "includes"})
        for (int count : {10000, 20000}) {
            Workload w;
            w.name = std::string("lookups/") + kind + "/" + std::to_string(count);
            w.text = lookupWorkload(kind, count, root);
            w.lines = countLines(w.text);
            workloads.push_back(std::move(w));
        }
    for (const Workload& w : workloads)
        benchmark::RegisterBenchmark(("loadConfigText/" + w.name).c_str(), loadText, &w)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code error;
    fs::remove_all(root, error);
    return 0;
}

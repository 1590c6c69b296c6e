// SPDX-License-Identifier: MIT
// The dry run's diff on files of a big hub's size, about 50 MB of area
// lines: one line changed (what a run after an area change shows), every
// line new (a first run), and the same lines in another order (the worst
// case, where the diff stops looking for the shortest edit and shows the
// rest replaced). Its memory is linear in the texts: run it under
// /usr/bin/time -f %M to see it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "diff.h"

namespace {

constexpr int kLines = 700000;   // about 50 MB of lines like these

std::vector<std::string> areaLines() {
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        lines.push_back("EchoArea R50.AREA" + std::to_string(i) + " /var/spool/fido/msgbase/r50.area" +
                        std::to_string(i) + " -$ -p2:5020/1.0 2:5020/2 .1 3 7 2:5030/" + std::to_string(i % 977) +
                        "\n");
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

class DiscardingSink final : public ostrel::TextSink {
public:
    DiscardingSink() : TextSink(1 << 16) {}
    size_t size = 0;

private:
    void take(const char*, size_t n) override { size += n; }
};

void diff(benchmark::State& state, const std::string& before, const std::string& after, bool beforeExists) {
    for (auto _ : state) {
        DiscardingSink sink;
        const ostrel::DiffLabels labels{"a/squish.cfg", "b/squish.cfg"};
        benchmark::DoNotOptimize(ostrel::writeUnifiedDiff(before, after, beforeExists, labels, sink));
        sink.flush();
        state.counters["diff MB"] = static_cast<double>(sink.size) / 1e6;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(before.size() + after.size()));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> lines = areaLines();
    const std::string file = joined(lines);
    std::vector<std::string> changed = lines;
    changed[kLines / 2] = "EchoArea R50.NEW /var/spool/fido/msgbase/r50.new -$ -p2:5020/1.0\n";
    std::vector<std::string> shuffled = lines;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(20261222));
    const std::string changedFile = joined(changed);
    const std::string shuffledFile = joined(shuffled);

    benchmark::RegisterBenchmark("diff/one line changed", diff, file, changedFile, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("diff/a new file", diff, std::string(), file, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("diff/the lines shuffled", diff, file, shuffledFile, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

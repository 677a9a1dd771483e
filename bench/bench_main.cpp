// Runs the benchmarks and prints, for each pair measured in this run, the ratio of the
// plug-in's time to the bare OpenCV time of the same work ("NAME/plugin" against
// "NAME/bare" in CPU time, or a "ratio" counter of a benchmark that measures both sides
// itself), and for the benchmarks that count wall and CPU ratios themselves their median with
// the spread of the repetitions. Each benchmark sets OpenCV's threads as it needs them. The
// speed of a shared machine drifts between runs, so unless told otherwise the benchmarks are
// measured in six interleaved repetitions and the ratios compare the medians.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that saved output reads plainly.
    RatioReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular)
    {
    }

    std::map<std::string, double> seconds;
    std::map<std::string, double> medians;
    std::map<std::string, double> pairedRatios;
    // Benchmark -> statistic (median, min, max, or "" for a single run) -> counter -> value.
    std::map<std::string, std::map<std::string, std::map<std::string, double>>> counted;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            // A median, once reported, stands for its repetitions.
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[name] = run.GetAdjustedCPUTime();
            } else if (run.run_type == Run::RT_Iteration && !medians.count(name)) {
                seconds[name] = run.GetAdjustedCPUTime();
            }
        }
        for (const auto &[name, median] : medians)
            seconds[name] = median;
        for (const Run &run : runs) {
            if (run.error_occurred || !run.counters.count("wall_ratio"))
                continue;
            std::string statistic;
            if (run.run_type == Run::RT_Aggregate)
                statistic = run.aggregate_name;
            else if (run.repetitions > 1)
                continue;
            for (const auto &[counter, value] : run.counters)
                counted[run.run_name.str()][statistic][counter] = value.value;
        }
        // A benchmark that measures both sides itself reports its ratio as a counter.
        for (const Run &run : runs) {
            const auto counter = run.counters.find("ratio");
            if (run.error_occurred || counter == run.counters.end())
                continue;
            if (run.run_type == Run::RT_Iteration
                || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
                pairedRatios[run.run_name.str()] = counter->second.value;
        }
    }

    void printRatios() const
    {
        for (const auto &[name, plugin] : seconds) {
            const size_t at = name.find("/plugin");
            if (at == std::string::npos)
                continue;
            std::string bare = name;
            bare.replace(at, 7, "/bare");
            const auto found = seconds.find(bare);
            if (found == seconds.end() || found->second <= 0)
                continue;
            std::string label = name.substr(0, at) + name.substr(at + 7);
            label = label.substr(0, label.find("/min_time"));
            std::printf("ratio %-32s %.2f\n", label.c_str(), plugin / found->second);
        }
        for (const auto &[name, ratio] : pairedRatios) {
            const std::string label = name.substr(0, name.find("/min_time"));
            std::printf("ratio %-32s %.2f\n", label.c_str(), ratio);
        }
        for (const auto &[name, statistics] : counted) {
            const std::string label = name.substr(0, name.find("/min_time"));
            const bool single = statistics.count("");
            const auto &middle = statistics.at(single ? "" : "median");
            auto value = [&](const char *statistic, const char *counter) {
                const auto found = statistics.find(statistic);
                return found == statistics.end() || !found->second.count(counter)
                           ? middle.at(counter)
                           : found->second.at(counter);
            };
            std::printf("ratio %-40s wall %.2f [%.2f-%.2f]  cpu %.2f [%.2f-%.2f]",
                        label.c_str(), value("median", "wall_ratio"), value("min", "wall_ratio"),
                        value("max", "wall_ratio"), value("median", "cpu_ratio"),
                        value("min", "cpu_ratio"), value("max", "cpu_ratio"));
            for (const auto &[counter, v] : middle)
                if (counter != "wall_ratio" && counter != "cpu_ratio")
                    std::printf("  %s %.4g", counter.c_str(), v);
            std::printf("\n");
        }
    }
};

} // namespace

// The memory benchmark's child, in the program that has that benchmark.
namespace bench {
int renderFramesChild(int32_t frames) __attribute__((weak));
int barePass(const char *folder) __attribute__((weak));
}

int main(int argc, char **argv)
{
    // A child of the memory benchmark: one render pass and nothing else.
    if (bench::renderFramesChild != nullptr && argc == 2 &&
        std::strncmp(argv[1], "--render-frames=", 16) == 0)
        return bench::renderFramesChild(std::atoi(argv[1] + 16));
    // The bare side of the end-to-end benchmark.
    if (bench::barePass != nullptr && argc == 2 &&
        std::strncmp(argv[1], "--bare-pass=", 12) == 0)
        return bench::barePass(argv[1] + 12);
    std::vector<char *> args(argv, argv + argc);
    bool chosen = false;
    for (int i = 1; i < argc; ++i)
        chosen = chosen || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    char repetitions[] = "--benchmark_repetitions=6";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    if (!chosen) {
        args.push_back(repetitions);
        args.push_back(interleaving);
        args.push_back(aggregates);
    }
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

// Runs the benchmarks and prints, for each pair measured in this run, the ratio of the
// plug-in's time to the bare OpenCV time of the same work ("NAME/plugin" against
// "NAME/bare"). OpenCV runs on one thread and the ratios compare CPU time, so that both sides
// measure the same serial work and the figures hold on a machine shared with other jobs.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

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

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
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
    }
};

} // namespace

namespace bench {
int renderFramesChild(int32_t frames);
}

int main(int argc, char **argv)
{
    // A child of the memory benchmark: one render pass and nothing else.
    if (argc == 2 && std::strncmp(argv[1], "--render-frames=", 16) == 0)
        return bench::renderFramesChild(std::atoi(argv[1] + 16));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    cv::setNumThreads(1);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

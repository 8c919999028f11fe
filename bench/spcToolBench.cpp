// kovraSpc on a 100 MB multifile (400 subfiles of 65,536 points, written by
// the library's writer): `kovraSpc info` and `kovraSpc plot`, each a process
// of its own as a user runs it, against reading the file's bytes (read() into
// a 1 MiB buffer, the least any reader of the file does). The file is in the
// page cache for all three (an untimed first pass puts it there), so the
// figure is the tool's own work over the cost of the bytes. The three
// alternate within every round; the ratios are medians of the rounds' ratios.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "monotonicClock.h"
#include "output/multifileWriter.h"
#include "statistics.h"

#ifndef KOVRA_SPC_PATH
#error "KOVRA_SPC_PATH must name the built kovraSpc"
#endif

extern char** environ;

namespace {

constexpr int subfiles = 400;
constexpr int points = 65536;

std::filesystem::path scratchFile(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string("kovraBench") + std::to_string(::getpid()) + name);
}

bool writeMultifile(const std::filesystem::path& path) {
    std::vector<double> values(points);
    kovra::MultifileWriter writer(path.wstring().c_str(), 0, 1);
    if (writer.open(nullptr) != 0) return false;
    for (int s = 0; s < subfiles; ++s) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double d = static_cast<double>(i % (points / 2)) - points / 4;
            values[i] = 30000.0 * std::exp(-d * d / 200.0) * std::cos(0.7 * d) +
                        50.0 * std::sin(static_cast<double>(i) * 0.001 + s);
        }
        if (writer.write(values.data(), points, 40.0 * s, 0.0, points - 1.0) != 0) return false;
    }
    writer.close(nullptr);
    return true;
}

// Seconds to read every byte of the file; negative when it cannot be read.
double readBytes(const std::filesystem::path& path) {
    static std::vector<char> buffer(1 << 20);
    const std::int64_t begin = kovrabench::monotonicNs();
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1.0;
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {}
    ::close(fd);
    if (n < 0) return -1.0;
    return kovrabench::secondsBetween(begin, kovrabench::monotonicNs());
}

// Seconds the tool took from its start to its end, its output to /dev/null;
// negative when it failed.
double runTool(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::int64_t begin = kovrabench::monotonicNs();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1.0;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return kovrabench::secondsBetween(begin, kovrabench::monotonicNs());
}

void spcTool(benchmark::State& state) {
    const std::filesystem::path file = scratchFile(".spc");
    if (!writeMultifile(file)) {
        state.SkipWithError("the multifile cannot be written");
        return;
    }
    const std::vector<std::string> info = {KOVRA_SPC_PATH, "info", file.string()};
    const std::vector<std::string> plot = {KOVRA_SPC_PATH, "plot", file.string(), "-o", "/dev/null"};
    // Into the page cache, and the program into memory.
    if (readBytes(file) < 0 || runTool(info) < 0 || runTool(plot) < 0) {
        state.SkipWithError("kovraSpc failed on the multifile");
        std::filesystem::remove(file);
        return;
    }
    std::vector<double> readUs, infoUs, plotUs, infoRatios, plotRatios;
    for (auto _ : state) {
        const double viaRead = readBytes(file);
        const double viaInfo = runTool(info);
        const double viaPlot = runTool(plot);
        if (viaRead <= 0 || viaInfo < 0 || viaPlot < 0) {
            state.SkipWithError("a round failed");
            break;
        }
        state.SetIterationTime(viaInfo);
        readUs.push_back(viaRead * 1e6);
        infoUs.push_back(viaInfo * 1e6);
        plotUs.push_back(viaPlot * 1e6);
        infoRatios.push_back(viaInfo / viaRead);
        plotRatios.push_back(viaPlot / viaRead);
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    std::filesystem::remove(file);
    state.counters["read_us"] = kovrabench::median(readUs);
    state.counters["info_us"] = kovrabench::median(infoUs);
    state.counters["plot_us"] = kovrabench::median(plotUs);
    state.counters["info_ratio_to_read"] = kovrabench::median(infoRatios);
    state.counters["plot_ratio_to_read"] = kovrabench::median(plotRatios);
}

}  // namespace

BENCHMARK(spcTool)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

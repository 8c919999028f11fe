// SPC write: one subfile of 65,536 values (converted to floats, written and
// flushed) through the writer the acquisition loop uses, against a plain
// fwrite and fflush of the same bytes (subfile header and floats) in the same
// run, on the same file system. Each file is started afresh every few hundred
// subfiles, untimed, so that the files stay small.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "monotonicClock.h"
#include "output/multifileWriter.h"

namespace {

constexpr int subfilePoints = 65536;
constexpr int subfilesPerFile = 256;
constexpr std::size_t subfileBytes = 32 + sizeof(float) * subfilePoints;

std::filesystem::path scratchFile(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string("kovraBench") + std::to_string(::getpid()) + name);
}

void multifileWrite(benchmark::State& state) {
    const std::filesystem::path path = scratchFile(".spc");
    const std::wstring widePath = path.wstring();
    std::vector<double> values(subfilePoints);
    for (int i = 0; i < subfilePoints; ++i) values[i] = 1000.0 * ((i * 37) % 101) - 50000.25;
    kovra::MultifileWriter writer(widePath.c_str(), 0, 1);
    int written = 0;
    double time = 0.0;
    for (auto _ : state) {
        if (written % subfilesPerFile == 0 && writer.open(widePath.c_str()) != 0) {
            state.SkipWithError("the SPC file cannot be created");
            break;
        }
        const std::int64_t begin = kovrabench::monotonicNs();
        const int result = writer.write(values.data(), subfilePoints, time, 0.0, subfilePoints - 1.0);
        state.SetIterationTime(kovrabench::secondsBetween(begin, kovrabench::monotonicNs()));
        if (result != 0) {
            state.SkipWithError("the subfile was not written");
            break;
        }
        ++written;
        time += 100.0;
    }
    writer.close(nullptr);
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(subfileBytes));
}

void plainWrite(benchmark::State& state) {
    const std::filesystem::path path = scratchFile(".raw");
    std::vector<unsigned char> bytes(subfileBytes, 0x5A);
    std::FILE* file = nullptr;
    int written = 0;
    for (auto _ : state) {
        if (written % subfilesPerFile == 0) {
            if (file != nullptr) std::fclose(file);
            file = std::fopen(path.c_str(), "wb");
            if (file == nullptr) {
                state.SkipWithError("the file cannot be created");
                break;
            }
        }
        const std::int64_t begin = kovrabench::monotonicNs();
        const std::size_t put = std::fwrite(bytes.data(), 1, bytes.size(), file);
        const int flushed = std::fflush(file);
        state.SetIterationTime(kovrabench::secondsBetween(begin, kovrabench::monotonicNs()));
        if (put != bytes.size() || flushed != 0) {
            state.SkipWithError("the write failed");
            break;
        }
        ++written;
    }
    if (file != nullptr) std::fclose(file);
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(subfileBytes));
}

}  // namespace

BENCHMARK(multifileWrite)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(plainWrite)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// SPC write: one subfile of 65,536 values (converted to floats, written and
// flushed) through the writer the acquisition loop uses, against a plain
// fwrite and fflush of the same bytes (subfile header and floats) to another
// file on the same file system. The two alternate within every round, so
// that both see the same machine; the ratio is the median of the rounds'
// ratios. Both files are started afresh every few hundred subfiles, untimed,
// so that they stay small.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "monotonicClock.h"
#include "output/multifileWriter.h"
#include "statistics.h"

namespace {

constexpr int subfilePoints = 65536;
constexpr int subfilesPerFile = 256;
constexpr std::size_t subfileBytes = 32 + sizeof(float) * subfilePoints;

std::filesystem::path scratchFile(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string("kovraBench") + std::to_string(::getpid()) + name);
}

void spcWrite(benchmark::State& state) {
    const std::filesystem::path spcPath = scratchFile(".spc");
    const std::filesystem::path plainPath = scratchFile(".raw");
    const std::wstring widePath = spcPath.wstring();
    std::vector<double> values(subfilePoints);
    for (int i = 0; i < subfilePoints; ++i) values[i] = 1000.0 * ((i * 37) % 101) - 50000.25;
    const std::vector<unsigned char> bytes(subfileBytes, 0x5A);
    kovra::MultifileWriter writer(widePath.c_str(), 0, 1);
    std::FILE* plain = nullptr;
    std::vector<double> writerNs, plainNs, ratios;
    int written = 0;
    double time = 0.0;
    for (auto _ : state) {
        if (written % subfilesPerFile == 0) {
            if (plain != nullptr) std::fclose(plain);
            plain = std::fopen(plainPath.c_str(), "wb");
            if (writer.open(widePath.c_str()) != 0 || plain == nullptr) {
                state.SkipWithError("the files cannot be created");
                break;
            }
        }
        std::int64_t begin = kovrabench::monotonicNs();
        const int result = writer.write(values.data(), subfilePoints, time, 0.0, subfilePoints - 1.0);
        const double viaWriter = static_cast<double>(kovrabench::monotonicNs() - begin);

        begin = kovrabench::monotonicNs();
        const std::size_t put = std::fwrite(bytes.data(), 1, bytes.size(), plain);
        const int flushed = std::fflush(plain);
        const double viaFwrite = static_cast<double>(kovrabench::monotonicNs() - begin);

        if (result != 0 || put != bytes.size() || flushed != 0) {
            state.SkipWithError("a write failed");
            break;
        }
        state.SetIterationTime(viaWriter * 1e-9);
        writerNs.push_back(viaWriter);
        plainNs.push_back(viaFwrite);
        ratios.push_back(viaWriter / viaFwrite);
        ++written;
        time += 100.0;
    }
    writer.close(nullptr);
    if (plain != nullptr) std::fclose(plain);
    std::filesystem::remove(spcPath);
    std::filesystem::remove(plainPath);
    state.counters["writer_us"] = kovrabench::median(writerNs) / 1000.0;
    state.counters["fwrite_us"] = kovrabench::median(plainNs) / 1000.0;
    state.counters["ratio_to_fwrite"] = kovrabench::median(ratios);
}

}  // namespace

BENCHMARK(spcWrite)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMicrosecond);

// One spectrum of a 2 x 32,768 interferogram with the defaults (both halves,
// Blackman-Harris 3-term, Mertz, zero filling 2: two transforms of 65,536
// points a half), with its wavenumbers and phase, through
// kovra_computeSpectrum; against the same steps in numpy (bench/spectrumNumpy.py,
// in a Python process of its own on the same values) and against one real
// FFT of 65,536 points by Eigen, the library's transform, with its plan made.
// The three alternate in rounds; each figure is the median of its rounds.
// Python's interpreter: KOVRA_BENCH_PYTHON, else python3; without numpy the
// numpy figure is skipped.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

#include <unsupported/Eigen/FFT>

#include "kovraSpectrum.h"
#include "monotonicClock.h"
#include "statistics.h"

namespace {

constexpr int half = 32768;
constexpr int transformSize = 65536;
constexpr int rounds = 5;
constexpr int callsPerRound = 20;

// A broadband source with a few absorption bands, its burst a quarter point
// off index 14000 in the forward half and 14500 in the reverse one: the
// wings differ, so both halves take the ramp and a transform of their own
// double-sided part.
std::vector<double> interferogram() {
    constexpr double dx = 0.5 / 15798.0;
    constexpr double pi = std::numbers::pi;
    std::vector<double> values;
    for (const double centre : {14000.25, 14500.25}) {
        for (int i = 0; i < half; ++i) {
            const double x = (i - centre) * dx;
            double v = std::exp(-2.0 * pi * pi * 700.0 * 700.0 * x * x) * std::cos(2.0 * pi * 2200.0 * x);
            for (const double band : {1028.3, 1601.2, 2849.5, 3060.0}) {
                v -= 0.02 * std::exp(-2.0 * pi * pi * 16.0 * x * x) * std::cos(2.0 * pi * band * x);
            }
            values.push_back(1000.0 * v + 3.0);
        }
    }
    return values;
}

std::string python() {
    const char* chosen = std::getenv("KOVRA_BENCH_PYTHON");
    return chosen != nullptr && chosen[0] != '\0' ? chosen : "python3";
}

// The numpy figure of one round: median microseconds and the largest
// magnitude of its spectrum; false when the script could not run.
bool numpyRound(const std::string& file, double& microseconds, double& largest) {
    const std::string command = python() + " " + KOVRA_SOURCE_DIR "/bench/spectrumNumpy.py " + file + " " +
                                std::to_string(callsPerRound) + " 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    const int read = std::fscanf(pipe, "%lf %lf", &microseconds, &largest);
    return ::pclose(pipe) == 0 && read == 2;
}

void spectrum(benchmark::State& state) {
    const std::vector<double> values = interferogram();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kovraSpectrumBench" + std::to_string(::getpid()) + ".f64");
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 8));
    }
    kovra_SpectrumSettings settings;
    kovra_defaultSpectrumSettings(&settings);
    const int capacity = transformSize / 2 + 1;
    std::vector<double> wavenumbers(capacity), spectrum(capacity), phase(capacity);
    // The implementation's real transform, as the library calls it: the
    // N/2 + 1 points of the half spectrum.
    Eigen::FFT<double> fft;
    std::vector<double> signal(values.begin(), values.begin() + transformSize);
    std::vector<std::complex<double>> transformed(capacity);
    fft.impl().fwd(transformed.data(), signal.data(), transformSize);  // the plan

    std::vector<double> libraryUs, numpyUs, fftUs, numpyRatios, fftRatios;
    bool withNumpy = true;
    for (auto _ : state) {
        const std::int64_t begin = kovrabench::monotonicNs();
        for (int round = 0; round < rounds; ++round) {
            std::vector<double> calls, ffts;
            for (int call = 0; call < callsPerRound; ++call) {
                std::int64_t start = kovrabench::monotonicNs();
                int points = 0;
                const int result =
                    kovra_computeSpectrum(&settings, values.data(), static_cast<int>(values.size()), wavenumbers.data(),
                                          spectrum.data(), phase.data(), capacity, &points);
                calls.push_back(static_cast<double>(kovrabench::monotonicNs() - start) / 1000.0);
                if (result != 0 || points != capacity) {
                    state.SkipWithError("kovra_computeSpectrum refused the interferogram");
                    return;
                }
                benchmark::DoNotOptimize(spectrum.data());
                start = kovrabench::monotonicNs();
                fft.impl().fwd(transformed.data(), signal.data(), transformSize);
                ffts.push_back(static_cast<double>(kovrabench::monotonicNs() - start) / 1000.0);
                benchmark::DoNotOptimize(transformed.data());
            }
            const double library = kovrabench::median(calls);
            const double oneFft = kovrabench::median(ffts);
            libraryUs.push_back(library);
            fftUs.push_back(oneFft);
            fftRatios.push_back(library / oneFft);
            double numpyTime = 0.0, numpyLargest = 0.0;
            if (withNumpy && numpyRound(file.string(), numpyTime, numpyLargest)) {
                double largest = 0.0;
                for (double v : spectrum) largest = std::max(largest, std::fabs(v));
                // The same steps give the same spectrum.
                if (std::fabs(numpyLargest - largest) > 1e-9 * largest) {
                    state.SkipWithError("numpy's spectrum differs from the library's");
                    return;
                }
                numpyUs.push_back(numpyTime);
                numpyRatios.push_back(library / numpyTime);
            } else {
                withNumpy = false;
            }
        }
        state.SetIterationTime(kovrabench::secondsBetween(begin, kovrabench::monotonicNs()));
    }
    std::filesystem::remove(file);
    state.counters["library_us"] = kovrabench::median(libraryUs);
    state.counters["fft_us"] = kovrabench::median(fftUs);
    state.counters["ratio_to_fft"] = kovrabench::median(fftRatios);
    if (withNumpy) {
        state.counters["numpy_us"] = kovrabench::median(numpyUs);
        state.counters["ratio_to_numpy"] = kovrabench::median(numpyRatios);
    }
}

}  // namespace

BENCHMARK(spectrum)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Writes the seed corpus of fuzzSpcReader: a small file of every layout the
// reader takes, composed by the test fixtures, files of the library's own
// writer (closed with a log, and with its subfile count zeroed as a run that
// ended without close left it before the count was kept up to date), and
// spectra as kovraSpc's spectrum writer writes them.
//
//   kovraWriteSpcSeeds <fuzz folder>
//
// writes <fuzz folder>/corpus/fuzzSpcReader/<case>. Every seed is a few
// hundred bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "output/multifileWriter.h"
#include "spcFixtures.h"
#include "spectrumFileWriter.h"

namespace {

namespace fs = std::filesystem;
using kovratest::SpcFixture;
using kovratest::SpcX;
using kovratest::SpcY;

SpcFixture layout(SpcX x, SpcY y, int exponent, const char* log) {
    SpcFixture fixture;
    fixture.x = x;
    fixture.y = y;
    fixture.exponent = exponent;
    fixture.firstX = 4000.0;
    fixture.lastX = 400.0;
    fixture.log = log;
    for (int s = 0; s < 2; ++s) {
        kovratest::SpcFixtureSubfile subfile;
        subfile.time = static_cast<float>(s);
        const int points = x == SpcX::perSubfileWithDirectory || x == SpcX::perSubfileWithoutDirectory ? 6 - s : 6;
        for (int i = 0; i < points; ++i) {
            subfile.y.push_back(
                std::ldexp(static_cast<double>((i * 5 + s) % 7 - 3), y == SpcY::float32 ? -2 : exponent - 20));
            subfile.x.push_back(static_cast<float>(10 * s + i));
        }
        fixture.subfiles.push_back(subfile);
    }
    if (x == SpcX::sharedArray) fixture.sharedX = {1.0F, 2.0F, 4.0F, 8.0F, 16.0F, 32.0F};
    return fixture;
}

bool writeWithTheLibrary(const fs::path& path, bool close) {
    kovra::MultifileWriter writer(path.wstring().c_str(), 0, 1);
    if (writer.open(nullptr) != 0) return false;
    const float first[8] = {1, -2, 3, -400, 5, -6, 7, -8};
    const float second[8] = {0.5F, 1e-30F, -1e30F, 3, 4, 0, -0.0F, 1};
    bool ok = writer.write(first, 8, 1000.0, 0.0, 7.0) == 0 && writer.write(second, 8, 1040.0, 0.0, 7.0) == 0;
    if (close) {
        writer.close("points=8\r\nscans=1");
    } else {
        // A run that ended without close, as writers that did not keep the
        // subfile count up to date left it: the subfiles on disk, fnsub 0.
        std::vector<char> bytes(static_cast<std::size_t>(fs::file_size(path)));
        std::ifstream in(path, std::ios::binary);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        writer.close(nullptr);
        std::fill(bytes.begin() + 24, bytes.begin() + 28, '\0');
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ok = ok && static_cast<bool>(out);
    }
    return ok;
}

// Two single-beam spectra and an absorbance spectrum on even wavenumbers,
// with the settings in the log.
bool writeSpectra(const fs::path& path, std::uint8_t yType, int subfiles) {
    kovraspc::SpectrumAxes axes;
    axes.firstWavenumber = 400.0;
    axes.lastWavenumber = 4000.0;
    axes.points = 8;
    axes.yType = yType;
    kovraspc::SpectrumFileWriter writer(path.string(), axes);
    std::string error;
    bool ok = writer.open(error);
    for (int s = 0; ok && s < subfiles; ++s) {
        std::vector<double> values;
        for (int i = 0; i < 8; ++i) values.push_back(1.0 + 0.25 * ((i * 3 + s) % 5));
        ok = writer.write(values, static_cast<float>(s), error);
    }
    ok = ok && writer.finish("apodization=blackman-harris-3 zeroFilling=2 phaseCorrection=mertz sweeps=both", error);
    if (!ok) std::fprintf(stderr, "kovraWriteSpcSeeds: %s\n", error.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kovraWriteSpcSeeds <fuzz folder>\n");
        return 1;
    }
    const fs::path folder = fs::path(argv[1]) / "corpus" / "fuzzSpcReader";
    fs::create_directories(folder);
    struct Seed {
        const char* name;
        SpcFixture fixture;
    };
    const Seed seeds[] = {
        {"evenly-spaced-float", layout(SpcX::evenlySpaced, SpcY::float32, 0, "")},
        {"evenly-spaced-int32", layout(SpcX::evenlySpaced, SpcY::int32, 12, "")},
        {"evenly-spaced-int16-log", layout(SpcX::evenlySpaced, SpcY::int16, 4, "gain=1")},
        {"shared-x-float-log", layout(SpcX::sharedArray, SpcY::float32, 0, "shared")},
        {"x-per-subfile-directory", layout(SpcX::perSubfileWithDirectory, SpcY::float32, 0, "")},
        {"x-per-subfile-no-directory-int32", layout(SpcX::perSubfileWithoutDirectory, SpcY::int32, 3, "xy")},
    };
    bool ok = true;
    for (const Seed& seed : seeds)
        ok = kovratest::writeSpcFile((folder / seed.name).string(), kovratest::composeSpc(seed.fixture)) && ok;
    SpcFixture single = layout(SpcX::evenlySpaced, SpcY::int16, 0, "");
    single.multifile = false;
    single.subfiles.resize(1);
    ok = kovratest::writeSpcFile((folder / "single-int16").string(), kovratest::composeSpc(single)) && ok;
    ok = writeWithTheLibrary(folder / "library-closed-with-log", true) && ok;
    ok = writeWithTheLibrary(folder / "library-never-closed", false) && ok;
    ok = writeSpectra(folder / "spectrum-writer-single-beam", kovraspc::singleBeamType, 2) && ok;
    ok = writeSpectra(folder / "spectrum-writer-absorbance", kovraspc::absorbanceType, 1) && ok;
    if (!ok) std::fprintf(stderr, "kovraWriteSpcSeeds: a seed could not be written in %s\n", folder.string().c_str());
    return ok ? 0 : 1;
}

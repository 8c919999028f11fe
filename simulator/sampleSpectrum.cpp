#include "sampleSpectrum.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace kovrasim {
namespace {

// Published band positions of a polystyrene film, with peak absorbances of a
// film of a few tens of micrometres. The widths (6 to 16 cm-1) are about those
// of the film; Lorentzian bands of such widths would reach their neighbours
// with their tails (1583.0 cm-1 would move by a twentieth of a wavenumber
// towards 1601.2 cm-1), Gaussian ones do not.
constexpr std::array<AbsorptionBand, 24> kPolystyrene = {{
    {3082.0, 0.35, 7.0}, {3060.0, 0.50, 6.0}, {3026.0, 0.75, 8.0}, {3001.0, 0.15, 6.0},  {2923.0, 1.20, 16.0},
    {2849.5, 0.60, 7.0}, {1942.9, 0.12, 6.0}, {1871.0, 0.10, 8.0}, {1801.0, 0.08, 8.0},  {1745.0, 0.05, 10.0},
    {1601.2, 0.45, 6.0}, {1583.0, 0.20, 6.0}, {1493.0, 1.10, 8.0}, {1452.0, 1.00, 10.0}, {1370.0, 0.08, 10.0},
    {1181.0, 0.10, 6.0}, {1154.5, 0.15, 6.0}, {1069.0, 0.30, 7.0}, {1028.3, 0.35, 6.0},  {906.0, 0.25, 7.0},
    {842.0, 0.08, 8.0},  {757.0, 1.30, 10.0}, {698.0, 1.50, 10.0}, {540.0, 0.50, 12.0},
}};

// The source: a blackbody at this temperature (K), by Planck's law; the second
// radiation constant in cm K.
constexpr double kSourceTemperature = 1300.0;
constexpr double kSecondRadiationConstant = 1.438776877;

// The optics pass from about 450 cm-1 (the beamsplitter's substrate) to about
// 7000 cm-1 (the detector), with smooth edges: a sharp edge would ring far into
// the interferogram's wings.
constexpr double kLowEdge = 450.0;
constexpr double kLowEdgeWidth = 25.0;
constexpr double kHighEdge = 7000.0;
constexpr double kHighEdgeWidth = 300.0;

double logistic(double t) { return 1.0 / (1.0 + std::exp(-t)); }

double absorbance(std::span<const AbsorptionBand> bands, double wavenumber) {
    double total = 0.0;
    for (const AbsorptionBand& band : bands) {
        const double d = (wavenumber - band.wavenumber) / band.width;
        total += band.absorbance * std::exp(-4.0 * std::numbers::ln2 * d * d);
    }
    return total;
}

constexpr std::pair<std::string_view, Sample> kNames[] = {{"none", Sample::none},
                                                          {"background", Sample::background},
                                                          {"polystyrene", Sample::polystyrene}};

}  // namespace

std::span<const AbsorptionBand> polystyreneBands() { return kPolystyrene; }

double transmittance(Sample sample, double wavenumber) {
    if (sample != Sample::polystyrene) return 1.0;
    return std::pow(10.0, -absorbance(kPolystyrene, wavenumber));
}

double singleBeam(Sample sample, double wavenumber) {
    if (!(wavenumber > 0.0)) return 0.0;
    const double source =
        wavenumber * wavenumber * wavenumber / std::expm1(kSecondRadiationConstant * wavenumber / kSourceTemperature);
    const double optics =
        logistic((wavenumber - kLowEdge) / kLowEdgeWidth) * logistic((kHighEdge - wavenumber) / kHighEdgeWidth);
    return source * optics * transmittance(sample, wavenumber);
}

std::string_view sampleName(Sample sample) {
    for (const auto& [name, value] : kNames)
        if (value == sample) return name;
    return "?";
}

std::optional<Sample> sampleNamed(std::string_view name) {
    for (const auto& [text, value] : kNames)
        if (text == name) return value;
    return std::nullopt;
}

}  // namespace kovrasim

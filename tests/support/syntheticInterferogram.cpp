/*
 * Sums each band's closed-form cosine directly at every point, without a transform or shared
 * state.
 */
#include "syntheticInterferogram.h"

#include <cmath>
#include <numbers>

namespace kovratest {

std::vector<double> interferogramOf(const std::vector<Band>& bands, int n, double centre, double laserWavenumber,
                                    double samplingInterval) {
    // By default 0.5 / 15798, about 3.165e-5 cm, so wavenumbers above 1 / (2 dx) = 15798 alias.
    const double dx = samplingInterval / laserWavenumber;
    constexpr double pi = std::numbers::pi;
    std::vector<double> values(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const double x = (i - centre) * dx;
        double sum = 0.0;
        for (const Band& band : bands) {
            // At x = 0 both factors are 1, so a band adds exactly its area there.
            sum += band.area * std::exp(-2.0 * pi * pi * band.sigma * band.sigma * x * x) *
                   std::cos(2.0 * pi * band.wavenumber * x);
        }
        values[static_cast<std::size_t>(i)] = sum;
    }
    return values;
}

}  // namespace kovratest

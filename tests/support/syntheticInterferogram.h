#pragma once
// Interferograms of known spectra, sampled as the instrument samples them:
// point i lies at optical path difference (i - centre) dx, dx = sampling
// interval / laser wavenumber (cm). A Gaussian band of standard deviation
// sigma at wavenumber nu has the interferogram
// area exp(-2 pi^2 sigma^2 x^2) cos(2 pi nu x); a line (sigma 0) a cosine.
#include <vector>

namespace kovratest {

struct Band {
    double wavenumber;  // cm-1
    double sigma;       // cm-1; 0: a line
    double area;
};

// n points of the interferogram of bands, its zero path difference at the
// fractional index centre.
std::vector<double> interferogramOf(const std::vector<Band>& bands, int n, double centre,
                                    double laserWavenumber = 15798.0, double samplingInterval = 0.5);

}  // namespace kovratest

/*
 * A host in plain C that makes a spectrum: the interferogram of one line at
 * 1000 cm-1 (a cosine under a slow decay, its zpd a quarter point off index
 * 300 of each 1024-point half), transformed with the default settings over
 * 400 to 4000 cm-1, and the wavenumber of its largest point printed:
 *
 *   spectrumExample      ->  "line at 1000.9 cm-1 (1867 points)"
 *
 * It needs no instrument; the values are what kovra_getData hands out.
 */
#include <math.h>
#include <stdio.h>

#include "kovraSpectrum.h"

#define HALF 1024
#define CAPACITY 4097

int main(void) {
    static double values[2 * HALF], wavenumbers[CAPACITY], spectrum[CAPACITY];
    const double pi = 3.14159265358979323846;
    kovra_SpectrumSettings settings;
    int i, points = 0, top = 0, result;

    kovra_defaultSpectrumSettings(&settings);
    settings.zeroFilling = 16; /* points 1.93 cm-1 apart */
    settings.firstWavenumber = 400.0;
    settings.lastWavenumber = 4000.0;
    for (i = 0; i < 2 * HALF; ++i) {
        const double x = (i % HALF - 300.25) * settings.samplingInterval / settings.laserWavenumber;
        values[i] = exp(-fabs(x) * 20.0) * cos(2.0 * pi * 1000.0 * x);
    }
    result = kovra_computeSpectrum(&settings, values, 2 * HALF, wavenumbers, spectrum, NULL, CAPACITY, &points);
    if (result != 0) {
        fprintf(stderr, "kovra_computeSpectrum: %d\n", result);
        return 1;
    }
    for (i = 1; i < points; ++i) {
        if (spectrum[i] > spectrum[top]) top = i;
    }
    printf("line at %.1f cm-1 (%d points)\n", wavenumbers[top], points);
    return 0;
}

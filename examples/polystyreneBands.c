/* The wavenumber check that a lab runs on its spectrometer, written only against
 * the public headers: a background and a polystyrene film, each acquired as one
 * interferogram of 16 coadded scans, both turned into spectra with the default
 * settings, and the film's check bands found in the absorbance, beside their
 * published positions. The instrument simulator takes the film in and out on
 * the command "sample NAME".
 *
 *   polystyreneBands ADDRESS [BACKGROUND.spc FILM.spc]
 *
 * With the two names the interferograms are saved as well (kovraSpc turns them
 * into spectra and draws them). Exit status 1 when a band lies further from its
 * position than the pharmacopoeia's 1.0 cm-1, or the acquisition fails.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "kovraDataStreamer.h"
#include "kovraSpectrum.h"

enum { points = 8192, scans = 16 };

static const double checkBands[] = {3060.0, 2849.5, 1942.9, 1601.2, 1583.0, 1154.5, 1028.3};
static const double pharmacopoeiaTolerance = 1.0;

static int fail(const char* what, int code) {
    char text[256];
    kovra_getLastError(code, text, sizeof text);
    printf("%s failed: %d (%s)\n", what, code, text);
    kovra_stop();
    return 0;
}

/* One interferogram with the sample in, as a spectrum: its values into
 * spectrum, their wavenumbers into wavenumbers (capacity of each), the count
 * into *count. 1 on success. */
static int measure(const char* address, const char* sample, const char* file, double* wavenumbers, double* spectrum,
                   int capacity, int* count) {
    static double interferogram[2 * points];
    wchar_t wideFile[521] = L"";
    char command[64], reply[256];
    kovra_SpectrumSettings settings;
    void* files;
    void* error;
    int result, which;

    if (file != NULL && mbstowcs(wideFile, file, 520) == (size_t)-1) return fail("file name", 0);
    result = kovra_connect(address);
    if (result != 0) return fail("kovra_connect", result);
    snprintf(command, sizeof command, "sample %s\r\n", sample);
    result = kovra_sendCommand(command, reply, sizeof reply);
    if (result != 0) return fail(command, result);

    files = kovra_createEvent();
    error = kovra_createEvent();
    result = kovra_start(scans, points, 0, 0, 1, NULL, NULL, files, error, file != NULL ? wideFile : NULL);
    if (result != 0) return fail("kovra_start", result);
    {
        void* wanted[2] = {files, error};
        which = kovra_waitForEvents(wanted, 2, 30000);
    }
    result = which == 0 ? kovra_getData(interferogram, 2 * points, NULL, NULL) : -1;
    kovra_stop();
    kovra_destroyEvent(files);
    kovra_destroyEvent(error);
    if (result != 0) return fail("the acquisition", 0);

    kovra_defaultSpectrumSettings(&settings);
    result = kovra_computeSpectrum(&settings, interferogram, 2 * points, wavenumbers, spectrum, NULL, capacity, count);
    if (result != 0) return fail("kovra_computeSpectrum", result);
    return 1;
}

/* The vertex of the parabola through the highest absorbance within a few
 * wavenumbers of reference and its two neighbours. */
static double bandMaximum(const double* wavenumbers, const double* absorbance, int count, double reference) {
    int k, highest = 0;
    double before, at, after;
    for (k = 1; k + 1 < count; ++k)
        if (fabs(wavenumbers[k] - reference) < 4.0 && (highest == 0 || absorbance[k] > absorbance[highest]))
            highest = k;
    if (highest == 0) return NAN;
    before = absorbance[highest - 1];
    at = absorbance[highest];
    after = absorbance[highest + 1];
    return wavenumbers[highest] +
           (wavenumbers[highest + 1] - wavenumbers[highest]) * 0.5 * (before - after) / (before - 2.0 * at + after);
}

int main(int argc, char** argv) {
    const char* address = argc > 1 ? argv[1] : "127.0.0.1:4443";
    const char* backgroundFile = argc > 3 ? argv[2] : NULL;
    const char* filmFile = argc > 3 ? argv[3] : NULL;
    /* The default zero filling gives 2 x points / 2 + 1 output points. */
    enum { capacity = 2 * points + 1 };
    static double wavenumbers[capacity], background[capacity], film[capacity], absorbance[capacity];
    int count = 0, k, outside = 0;

    if (!measure(address, "background", backgroundFile, wavenumbers, background, capacity, &count)) return 1;
    if (!measure(address, "polystyrene", filmFile, wavenumbers, film, capacity, &count)) return 1;
    for (k = 0; k < count; ++k)
        absorbance[k] = background[k] > 0.0 && film[k] > 0.0 ? -log10(film[k] / background[k]) : NAN;

    printf("polystyrene film, absorbance band maxima (cm-1)\n");
    printf("  reference      found   difference\n");
    for (k = 0; k < (int)(sizeof checkBands / sizeof checkBands[0]); ++k) {
        const double found = bandMaximum(wavenumbers, absorbance, count, checkBands[k]);
        const double difference = found - checkBands[k];
        printf("  %9.1f  %9.2f  %+9.2f\n", checkBands[k], found, difference);
        if (!(fabs(difference) <= pharmacopoeiaTolerance)) ++outside;
    }
    if (outside > 0)
        printf("%d of the bands lie further than %.1f cm-1 from their positions\n", outside, pharmacopoeiaTolerance);
    return outside > 0 ? 1 : 0;
}

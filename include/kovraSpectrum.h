/* SPDX-License-Identifier: MIT */
/*
 * kovraDataStreamer: wavenumber spectra of the interferograms that
 * kovra_getData hands out.
 *
 * The library's second public header; it can be included from C and C++, on
 * its own or beside kovraDataStreamer.h. Its functions need no connection and
 * no streamer: they may be called from any thread at any time, also while an
 * acquisition runs, touch nothing of it and never change the stored last error.
 *
 * Results: 0, or one of the codes below; kovra_getLastError(code, ...) gives
 * the text in the comment after each (as for every code, it needs the streamer
 * that the first kovra_connect made).
 *
 * Each half of n values becomes a spectrum in these steps (dx =
 * samplingInterval / laserWavenumber, in cm):
 *   1. zpd: the setting, or the index of the largest magnitude (the lowest
 *      index on ties);
 *   2. the mean of the half is subtracted;
 *   3. apodization over the longer wing: M = max(zpd + 1, n - zpd), point i
 *      gets w(t), t = (i - zpd) / (M - 1);
 *   4. when the wings differ, the Mertz ramp over the double-sided part of
 *      2S - 1 points, S = min(zpd + 1, n - zpd): point j (from the end of the
 *      short wing) times j / (2S - 2), the zpd point times 1/2 when S is 1;
 *   5. zero filling to N, the smallest power of two at least n x zeroFilling,
 *      rotated so that the zpd point comes first; B = its real DFT (N/2 + 1
 *      points, unscaled);
 *   6. the phase from the 2L + 1 points around zpd, L = min(zpd, n - 1 - zpd),
 *      limited to floor(1 / (dx phaseResolution)) - 1 with a phase resolution,
 *      apodized over L + 1 points without ramp and transformed as in 5 (B when
 *      L is 0): Mertz atan2(Im, Re), signed atan(Im / Re);
 *   7. the spectrum Re B cos(phase) + Im B sin(phase) (Mertz, signed, stored),
 *      |B| (magnitude) or Re B (none);
 *   8. point k lies at wavenumber k / (N dx) cm-1.
 * Two sweeps give the mean of the two spectra, point by point, and the angle
 * of e^(i phase forward) + e^(i phase reverse) as the phase.
 */
#ifndef KOVRA_SPECTRUM_H
#define KOVRA_SPECTRUM_H

/* The export mark of kovraDataStreamer.h, the same in both headers. */
#ifndef KOVRA_API
#if defined(_WIN32)
#if defined(KOVRA_BUILDING_LIBRARY)
#define KOVRA_API __declspec(dllexport)
#elif defined(KOVRA_STATIC)
/* linked into the program from the static library, not imported */
#define KOVRA_API
#else
#define KOVRA_API __declspec(dllimport)
#endif
#else
#define KOVRA_API __attribute__((visibility("default")))
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum kovra_SpectrumCode {
    KOVRA_SPECTRUM_BAD_SETTINGS = 19, /* "Bad spectrum settings": null settings, a struct size this
                                          library does not know, a field out of range, zpd below -1,
                                          a range that is inverted or holds no output point */
    KOVRA_SPECTRUM_BAD_VALUES = 20,   /* "Not an interferogram that can be transformed": null values,
                                          spectrum or points (or phase with KOVRA_PHASE_STORED), a
                                          half shorter than 16 points, more than 65,536 values, an odd
                                          count with two sweeps, a value that is not finite in a half
                                          that is used, a zpd outside a half */
    KOVRA_SPECTRUM_TOO_SMALL = 21     /* "The spectrum buffer is too small": capacity below *points,
                                          which still says how many are needed */
} kovra_SpectrumCode;

/* The apodization function w(t), t in [-1, 1]. */
typedef enum kovra_Apodization {
    KOVRA_BOXCAR = 0,            /* 1 */
    KOVRA_TRIANGULAR = 1,        /* 1 - |t| */
    KOVRA_HAPP_GENZEL = 2,       /* 0.54 + 0.46 cos(pi t) */
    KOVRA_BLACKMAN_HARRIS_3 = 3, /* 0.42323 + 0.49755 cos(pi t) + 0.07922 cos(2 pi t) */
    KOVRA_BLACKMAN_HARRIS_4 = 4, /* 0.35875 + 0.48829 cos(pi t) + 0.14128 cos(2 pi t)
                                    + 0.01168 cos(3 pi t) */
    /* u = 1 - t^2 */
    KOVRA_NORTON_BEER_WEAK = 5,   /* 0.384093 - 0.087577 u + 0.703484 u^2 */
    KOVRA_NORTON_BEER_MEDIUM = 6, /* 0.152442 - 0.136176 u + 0.983734 u^2 */
    KOVRA_NORTON_BEER_STRONG = 7  /* 0.045335 + 0.554883 u^2 + 0.399782 u^4 */
} kovra_Apodization;

typedef enum kovra_PhaseCorrection {
    KOVRA_PHASE_MERTZ = 0,        /* atan2(Im, Re) of the double-sided part */
    KOVRA_PHASE_MERTZ_SIGNED = 1, /* atan(Im / Re): keeps the sign of a band that points down */
    KOVRA_PHASE_MAGNITUDE = 2,    /* |B|; phase out: atan2(Im B, Re B) */
    KOVRA_PHASE_NONE = 3,         /* Re B; phase out: atan2(Im B, Re B) */
    KOVRA_PHASE_STORED = 4        /* the phase array is read: what an earlier call with the same
                                     settings and count wrote */
} kovra_PhaseCorrection;

typedef enum kovra_Sweeps {
    KOVRA_SWEEPS_BOTH = 0,    /* both halves, their spectra averaged */
    KOVRA_SWEEPS_FORWARD = 1, /* the first half */
    KOVRA_SWEEPS_REVERSE = 2, /* the second half */
    KOVRA_SWEEPS_SINGLE = 3   /* all count values as one scan */
} kovra_Sweeps;

typedef struct kovra_SpectrumSettings {
    int structSize;          /* sizeof(kovra_SpectrumSettings) */
    int apodization;         /* default KOVRA_BLACKMAN_HARRIS_3 */
    int phaseCorrection;     /* default KOVRA_PHASE_MERTZ */
    int sweeps;              /* default KOVRA_SWEEPS_BOTH */
    int zeroFilling;         /* 1 to 16, default 2 */
    int zpd;                 /* -1 (default): found in each half */
    double laserWavenumber;  /* cm-1, default 15798.0 */
    double samplingInterval; /* in laser wavelengths, default 0.5 */
    double phaseResolution;  /* cm-1; 0 (default): the whole double-sided part */
    double firstWavenumber;  /* output range, cm-1; both 0 (default): 0 to the last wavenumber */
    double lastWavenumber;
} kovra_SpectrumSettings;

/* Fills settings with the defaults above (structSize included); null: nothing. */
KOVRA_API void kovra_defaultSpectrumSettings(kovra_SpectrumSettings* settings);

/*
 * The spectrum of one interferogram. values: count values as kovra_getData
 * hands them out, count = 2q, the forward half then the reverse half, both in
 * the same direction (with KOVRA_SWEEPS_SINGLE any count of at least 16, all
 * one scan). Writes the points of the output range into spectrum and, unless
 * null, their wavenumbers (cm-1, ascending) and phases (radians) into
 * wavenumbers and phase; with KOVRA_PHASE_STORED phase is read instead (one
 * value per output point) and must not be null. *points receives the number of
 * output points, also when capacity is below it (21). Settings are checked
 * before values. Returns 0, 19, 20 or 21.
 */
KOVRA_API int kovra_computeSpectrum(const kovra_SpectrumSettings* settings, const double* values, int count,
                                    double* wavenumbers, double* spectrum, double* phase, int capacity, int* points);

#ifdef __cplusplus
}
#endif

#endif /* KOVRA_SPECTRUM_H */

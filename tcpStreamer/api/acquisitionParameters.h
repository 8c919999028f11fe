#pragma once
// The process-wide acquisition parameters: kovra_start stores them, the worker
// reads them once when its run begins, kovra_calibrationScan writes the skip.
#include <cstddef>

#include "acquisition/scanRequest.h"

namespace kovra {

constexpr std::size_t fileNameCapacity = 552;
constexpr std::size_t fileNameLimit = 520;  // characters kept of a longer name

struct AcquisitionParameters {
    int scans = 1;
    int points = 16384;
    int gain = 0;
    int skipPoints = 0;
    int files = 0;
    void* scanCompleteEvent = nullptr;
    void* coaddCompleteEvent = nullptr;
    void* filesCompleteEvent = nullptr;
    void* errorEvent = nullptr;
    wchar_t fileName[fileNameCapacity] = {};
};

// Written only by the host thread that holds the command lock, before the
// worker starts; read by the worker after it has started.
AcquisitionParameters& acquisitionParameters();

// The run that parameters ask for, its file name pointing into parameters; no
// gate and no kill event (the worker sets its own).
ScanRequest scanRequestOf(const AcquisitionParameters& parameters);

}  // namespace kovra

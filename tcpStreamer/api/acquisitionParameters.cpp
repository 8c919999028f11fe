/*
 * Keeps one parameter set for the whole process and turns it into the request of a run.
 * kovra_start fills the set before it calls scanRequestOf, so the request carries the values just
 * stored.
 */
#include "api/acquisitionParameters.h"

namespace kovra {

AcquisitionParameters& acquisitionParameters() {
    // Never destroyed: a worker may still read it while the process exits.
    static AcquisitionParameters* parameters = new AcquisitionParameters;
    return *parameters;
}

ScanRequest scanRequestOf(const AcquisitionParameters& parameters) {
    ScanRequest request;
    request.scans = parameters.scans;
    request.points = parameters.points;
    request.gain = parameters.gain;
    request.skip = parameters.skipPoints;
    request.files = parameters.files;
    request.scanCompleteEvent = parameters.scanCompleteEvent;
    request.coaddCompleteEvent = parameters.coaddCompleteEvent;
    request.filesCompleteEvent = parameters.filesCompleteEvent;
    request.errorEvent = parameters.errorEvent;
    // Borrowed, not copied: storing new parameters would change the name under a request still in
    // use.
    request.fileName = parameters.fileName;
    return request;
}

}  // namespace kovra

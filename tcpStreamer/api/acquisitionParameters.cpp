#include "api/acquisitionParameters.h"

namespace kovra {

AcquisitionParameters& acquisitionParameters() {
    // Never destroyed: a worker may still read it while the process exits.
    static AcquisitionParameters* parameters = new AcquisitionParameters;
    return *parameters;
}

}  // namespace kovra

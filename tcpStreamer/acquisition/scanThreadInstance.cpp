// The default instrument's ScanThread, as the tests reach it.
#include "acquisition/instrumentRegistry.h"
#include "acquisition/scanThread.h"

namespace kovra {

ScanThread* existingScanThread() { return defaultInstrument().existingWorker(); }

ScanThread* scanThreadCreatingIt() { return defaultInstrument().workerCreatingIt(); }

}  // namespace kovra

// The run's data file: each stored interferogram goes to it as one subfile.
// The file is the host's record, not the acquisition: an interferogram that it
// does not get is still handed to the host and the run goes on, but the first
// of them stores code 18 (after the run's 0 at its start, which would hide it
// otherwise) and the log says why.
#include "acquisition/scanRun.h"
#include "diagnostics/log.h"
#include "instrument/errorCodes.h"
#include "instrument/kovraStreamer.h"
#include "platform/systemError.h"
#include "platform/wideFile.h"

namespace kovra {

bool ScanRun::fileNamed() const { return request_.fileName != nullptr && request_.fileName[0] != L'\0'; }

void ScanRun::saveInterferogram(std::uint32_t points) {
    if (!fileNamed()) return;
    // Without an open file the write would only convert the values to refuse
    // them: a pass over the interferogram saved.
    const int written =
        writer_.isOpen() ? writer_.write(work_.interferogram, static_cast<int>(points),
                                         static_cast<double>(work_.timestamp), 0.0, static_cast<double>(points) - 1.0)
                         : -1;
    if (written == 0) return;
    if (unsavedCount_++ > 0) return;
    const int number = work_.interferogramNumber;
    if (!writer_.isOpen())
        logMessage("KovraStreamer: interferogram %d not saved: the data file did not open", number);
    else if (written > 0)
        logMessage("KovraStreamer: interferogram %d not saved: writing the data file failed, error %d", number,
                   written);
    else
        logMessage("KovraStreamer: interferogram %d not saved: %s", number,
                   writer_.refusal() != nullptr ? writer_.refusal() : "the data file refused it");
    // The system error behind a failed write is in the line above: the stored
    // one is read as a socket-layer number.
    streamer_.setLastError(errorDataFileNotWritten);
}

void ScanRun::closeDataFile() {
    // Until its first subfile the file holds nothing that a reader opens (at
    // most a count of zero subfiles): a run that ends before its first
    // interferogram leaves no file rather than that.
    if (dataFileClosed_) return;
    dataFileClosed_ = true;
    const bool empty = writer_.isOpen() && writer_.subfileCount() == 0;
    writer_.close(nullptr);
    if (!empty) return;
    // Only a regular file: a device or pipe that the host named stays.
    if (platform::removeRegularWideFile(writer_.path()))
        logMessageW(L"KovraStreamer: no interferogram was saved: data file %s removed", writer_.path());
    else if (platform::lastSystemError() != 0)
        logMessageW(L"KovraStreamer: no interferogram was saved, and data file %s could not be removed: error %d",
                    writer_.path(), platform::lastSystemError());
}

void ScanRun::reportUnsaved() const {
    if (unsavedCount_ > 0)
        logMessage("KovraStreamer: %d interferograms of this run were not saved to the data file", unsavedCount_);
}

}  // namespace kovra

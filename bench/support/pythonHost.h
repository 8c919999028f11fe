#pragma once
// The Python iterator in a process of its own (bench/pythonIterator.py): an
// Instrument of the package kovra that, on each request, takes a run of a
// given number of interferograms through Instrument.acquire and reports its
// rate. The process stays up between runs, so that its runs alternate with
// other clients' on the same instrument.
#include <string>

#include "childProcess.h"

namespace kovrabench {

class PythonHost {
public:
    PythonHost() = default;
    ~PythonHost();  // ends it
    PythonHost(const PythonHost&) = delete;
    PythonHost& operator=(const PythonHost&) = delete;

    // Starts python (a program name or path) on the script for the instrument
    // at address and frames of q pairs per half; false when it does not
    // report ready within 30 s. error() tells why.
    bool start(const std::string& python, const std::string& address, int q);
    // One run: interferograms per second from the iterator's start to its
    // end, and how many of them the loop received; false on a failure.
    bool run(int frames, double& perSecond, int& received);
    void stop();
    bool usesNumpy() const { return numpy_; }
    const std::string& error() const { return error_; }

private:
    kovratest::ChildProcess child_;
    bool numpy_ = false;
    std::string error_;
};

}  // namespace kovrabench

#pragma once
// What one spectrum needs beside the caller's buffers: an FFT object, which
// keeps the plans (twiddle factors) of every size it has transformed, and the
// work arrays. Workspaces are lent from a pool and come back after the call,
// so a stream of spectra of one size plans and allocates nothing after the
// first, and calls on several threads at once each have their own.
#include <complex>
#include <memory>
#include <vector>

#include <unsupported/Eigen/FFT>

#include "spectrum/apodization.h"

namespace kovra::spectrum {

struct Workspace {
    Eigen::FFT<double> fft;
    // The complex signal of N points that holds two real ones (or N doubles
    // of one), and its DFT.
    std::vector<std::complex<double>> signal;
    std::vector<std::complex<double>> transform;
    WindowCache windows;
    // Per output point: the phase as a unit vector (of the first of two
    // halves, or the stored one).
    std::vector<double> phaseCosine;
    std::vector<double> phaseSine;
};

// A workspace for the holder's scope; back to the pool when it ends.
class BorrowedWorkspace {
public:
    BorrowedWorkspace();
    ~BorrowedWorkspace();
    BorrowedWorkspace(const BorrowedWorkspace&) = delete;
    BorrowedWorkspace& operator=(const BorrowedWorkspace&) = delete;

    Workspace& operator*() const { return *workspace_; }
    Workspace* operator->() const { return workspace_.get(); }

private:
    std::unique_ptr<Workspace> workspace_;
};

}  // namespace kovra::spectrum

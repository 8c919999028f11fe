#pragma once
// The apodization functions w(t) over t in [-1, 1], all even in t.
#include <array>
#include <vector>

namespace kovra::spectrum {

// w(d / wing) for d = 0 ... wing into table (wing + 1 values): one side of the
// window, the other side being its mirror. function is a kovra_Apodization;
// wing is at least 1.
void apodizationTable(int function, int wing, double* table);

// The tables of the last few (function, wing) pairs asked for: a stream of
// interferograms of one shape has its windows made once (a call needs at most
// four: the whole half and the double-sided part, of two halves).
class WindowCache {
public:
    // The table of function over wing; valid until the next call.
    const double* table(int function, int wing);

private:
    struct Entry {
        int function = -1;
        int wing = -1;
        std::vector<double> values;
    };
    std::array<Entry, 4> entries_;
    std::size_t next_ = 0;  // the entry replaced next, the oldest
};

}  // namespace kovra::spectrum

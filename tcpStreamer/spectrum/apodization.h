#pragma once
// The apodization functions w(t) over t in [-1, 1], all even in t.

namespace kovra::spectrum {

// w(d / wing) for d = 0 ... wing into table (wing + 1 values): one side of the
// window, the other side being its mirror. function is a kovra_Apodization;
// wing is at least 1.
void apodizationTable(int function, int wing, double* table);

}  // namespace kovra::spectrum

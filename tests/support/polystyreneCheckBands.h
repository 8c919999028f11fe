#pragma once
// The wavenumber checks of a polystyrene film as the pharmacopoeia publishes
// them: the film's reference for the simulator's model and the end-to-end
// spectrum alike, one table case per band, named by its vibration.
#include <ostream>

namespace kovratest {

struct CheckBand {
    const char* name;
    double wavenumber;  // cm-1
};
inline std::ostream& operator<<(std::ostream& out, const CheckBand& band) { return out << band.name; }

inline constexpr CheckBand polystyreneCheckBands[] = {
    {"aromaticStretch3060", 3060.0}, {"methyleneStretch2849", 2849.5}, {"overtone1943", 1942.9},
    {"ringStretch1601", 1601.2},     {"ringStretch1583", 1583.0},      {"ringBend1154", 1154.5},
    {"ringBend1028", 1028.3},
};

}  // namespace kovratest

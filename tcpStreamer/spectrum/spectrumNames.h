#pragma once
// The names of the apodization functions, phase corrections and sweeps, as the
// Python package and kovraSpc take them and the SPC log block shows them
// ("blackman-harris-3", "mertz", "both"): index = the public header's value.
#include <array>
#include <optional>
#include <string_view>

namespace kovra::spectrum {

inline constexpr std::array<std::string_view, 8> apodizationNames{
    "boxcar",           "triangular",         "happ-genzel",       "blackman-harris-3", "blackman-harris-4",
    "norton-beer-weak", "norton-beer-medium", "norton-beer-strong"};
inline constexpr std::array<std::string_view, 5> phaseCorrectionNames{"mertz", "mertz-signed", "magnitude", "none",
                                                                      "stored"};
inline constexpr std::array<std::string_view, 4> sweepsNames{"both", "forward", "reverse", "single"};

// The value of name in names (KOVRA_BOXCAR for "boxcar" ...), or nothing.
template <std::size_t size>
constexpr std::optional<int> valueOfName(const std::array<std::string_view, size>& names, std::string_view name) {
    for (std::size_t index = 0; index < size; ++index) {
        if (names[index] == name) return static_cast<int>(index);
    }
    return std::nullopt;
}

// The name of value, or an empty view for one out of range.
template <std::size_t size>
constexpr std::string_view nameOfValue(const std::array<std::string_view, size>& names, int value) {
    return value >= 0 && static_cast<std::size_t>(value) < size ? names[static_cast<std::size_t>(value)]
                                                                : std::string_view{};
}

}  // namespace kovra::spectrum

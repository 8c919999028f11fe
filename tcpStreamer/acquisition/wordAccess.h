#pragma once
// 32-bit words inside a byte buffer. A frame may start at any offset of the
// receive buffer, so its words are read and written through byte copies: an
// int pointer to such an address would be misaligned, and the compilers turn
// these copies into plain (unaligned-safe) loads and stores anyway.
#include <bit>
#include <cstdint>
#include <cstring>

namespace kovra::wordAccess {

inline std::uint32_t loadUnsigned(const unsigned char* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

inline std::int32_t loadSigned(const unsigned char* bytes) {
    std::int32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

inline std::uint32_t reverseBytes(std::uint32_t word) {
    // Written out so that every compiler sees a byte swap and emits bswap.
    return (word >> 24) | ((word >> 8) & 0x0000FF00u) | ((word << 8) & 0x00FF0000u) | (word << 24);
}

// A word stored in network order (big-endian), as a host-order value.
inline std::uint32_t networkToHost(std::uint32_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        return reverseBytes(word);
    } else {
        return word;
    }
}

// The big-endian word at bytes, as a host-order value.
inline std::uint32_t loadBigEndian(const unsigned char* bytes) { return networkToHost(loadUnsigned(bytes)); }

}  // namespace kovra::wordAccess

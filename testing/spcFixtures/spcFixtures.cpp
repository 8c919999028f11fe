#include "spcFixtures.h"

#include <bit>
#include <cmath>
#include <fstream>

namespace kovratest {

namespace {

// Stores the low size bytes of value, lowest byte first: 0x0200 with size 2 becomes 00 02. The
// buffer grows with zeros when the field reaches past its end, which is what lets append pass the
// current size as offset.
void put(SpcBytes& bytes, std::size_t offset, std::uint64_t value, int size) {
    if (bytes.size() < offset + static_cast<std::size_t>(size)) bytes.resize(offset + static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

void append(SpcBytes& bytes, std::uint64_t value, int size) { put(bytes, bytes.size(), value, size); }
void appendF32(SpcBytes& bytes, float value) { append(bytes, std::bit_cast<std::uint32_t>(value), 4); }

std::uint8_t exponentByte(const SpcFixture& fixture) {
    // 0x80 is the format's mark for float Y; integer encodings store the exponent as a signed
    // byte, so -1 becomes 0xFF.
    return fixture.y == SpcY::float32 ? 0x80 : static_cast<std::uint8_t>(static_cast<std::int8_t>(fixture.exponent));
}

void appendY(SpcBytes& bytes, const SpcFixture& fixture, double value) {
    switch (fixture.y) {
        case SpcY::float32: appendF32(bytes, static_cast<float>(value)); break;
        case SpcY::int32:
            append(bytes,
                   static_cast<std::uint32_t>(static_cast<std::int32_t>(std::ldexp(value, 32 - fixture.exponent))), 4);
            break;
        // The stored integer is value * 2^(16 - exponent): 1.5 with exponent 4 gives 1.5 * 4096 =
        // 6144, bytes 00 18. The scaled value must fit the signed type, and any fraction is cut
        // off.
        case SpcY::int16:
            append(bytes,
                   static_cast<std::uint16_t>(static_cast<std::int16_t>(std::ldexp(value, 16 - fixture.exponent))), 2);
            break;
    }
}

bool perSubfileX(SpcX x) { return x == SpcX::perSubfileWithDirectory || x == SpcX::perSubfileWithoutDirectory; }

}  // namespace

SpcBytes composeSpc(const SpcFixture& fixture) {
    SpcBytes bytes(512, 0);
    std::uint8_t flags = fixture.multifile ? 0x04 : 0x00;
    if (fixture.y == SpcY::int16) flags |= 0x01;
    if (fixture.x == SpcX::sharedArray) flags |= 0x80;
    if (perSubfileX(fixture.x)) flags |= 0xC0;
    if (!fixture.axisLabels.empty()) flags |= 0x20;
    bytes[0] = flags;
    bytes[1] = 0x4B;
    bytes[3] = exponentByte(fixture);
    std::uint32_t points = 0;
    if (fixture.x == SpcX::sharedArray) {
        points = static_cast<std::uint32_t>(fixture.sharedX.size());
    } else if (!perSubfileX(fixture.x) && !fixture.subfiles.empty()) {
        points = static_cast<std::uint32_t>(fixture.subfiles.front().y.size());
    }
    put(bytes, 4, points, 4);
    put(bytes, 8, std::bit_cast<std::uint64_t>(fixture.firstX), 8);
    put(bytes, 16, std::bit_cast<std::uint64_t>(fixture.lastX), 8);
    put(bytes, 24, fixture.subfiles.size(), 4);
    bytes[28] = fixture.xType;
    bytes[29] = fixture.yType;
    bytes[30] = fixture.zType;
    for (std::size_t i = 0; i < fixture.axisLabels.size() && i < 30; ++i)
        bytes[218 + i] = static_cast<std::uint8_t>(fixture.axisLabels[i]);
    for (float x : fixture.sharedX) appendF32(bytes, x);

    std::vector<std::uint32_t> positions;
    for (std::size_t s = 0; s < fixture.subfiles.size(); ++s) {
        const SpcFixtureSubfile& subfile = fixture.subfiles[s];
        positions.push_back(static_cast<std::uint32_t>(bytes.size()));
        const std::size_t header = bytes.size();
        bytes.resize(header + 32, 0);
        bytes[header + 1] = exponentByte(fixture);
        put(bytes, header + 2, s, 2);
        put(bytes, header + 4, std::bit_cast<std::uint32_t>(subfile.time), 4);
        put(bytes, header + 8, std::bit_cast<std::uint32_t>(subfile.time), 4);
        // Writers of the other layouts leave subnpts 0; it counts only with
        // X arrays per subfile.
        if (perSubfileX(fixture.x)) {
            put(bytes, header + 16, subfile.y.size(), 4);
            for (float x : subfile.x) appendF32(bytes, x);
        }
        for (double y : subfile.y) appendY(bytes, fixture, y);
    }
    if (fixture.x == SpcX::perSubfileWithDirectory) {
        put(bytes, 4, bytes.size(), 4);  // fnpts: where the directory is
        for (std::size_t s = 0; s < positions.size(); ++s) {
            const std::uint32_t end =
                s + 1 < positions.size() ? positions[s + 1] : static_cast<std::uint32_t>(bytes.size());
            append(bytes, positions[s], 4);
            append(bytes, end - positions[s], 4);
            appendF32(bytes, fixture.subfiles[s].time);
        }
    }
    if (!fixture.log.empty()) {
        const std::size_t block = bytes.size();
        put(bytes, 248, block, 4);
        const auto length = static_cast<std::uint32_t>(fixture.log.size());
        append(bytes, length + 65, 4);
        append(bytes, ((length + 65) / 4096 + 1) * 4096, 4);
        append(bytes, 64, 4);
        bytes.resize(block + 64, 0);
        bytes.insert(bytes.end(), fixture.log.begin(), fixture.log.end());
        bytes.push_back(0);
    }
    return bytes;
}

std::uint32_t spcLogOffset(const SpcBytes& bytes) {
    // Needs at least 252 bytes. Each byte is widened before its shift, so a high top byte cannot
    // overflow a signed int.
    return static_cast<std::uint32_t>(bytes[248]) | (static_cast<std::uint32_t>(bytes[249]) << 8) |
           (static_cast<std::uint32_t>(bytes[250]) << 16) | (static_cast<std::uint32_t>(bytes[251]) << 24);
}

void putSpcU32(SpcBytes& bytes, std::size_t offset, std::uint32_t value) { put(bytes, offset, value, 4); }

SpcFixture interferogramFixture(int subfiles, int points, int zpd) {
    SpcFixture fixture;
    fixture.firstX = 0.0;
    fixture.lastX = points - 1.0;
    for (int s = 0; s < subfiles; ++s) {
        SpcFixtureSubfile subfile;
        subfile.time = 0.04F * static_cast<float>(s);
        for (int i = 0; i < points; ++i) {
            const double d = i - zpd;
            const double burst = 20000.0 * std::exp(-d * d / 50.0) * std::cos(0.9 * d);
            const double wave = 300.0 * std::sin(6.2831853 * i / points + s);
            // Rounding to float here keeps the fixture's doubles equal to what the float encoding
            // stores. The phase s and the step of -100 per subfile make the subfiles differ.
            subfile.y.push_back(static_cast<float>(burst + wave - 100.0 * s));
        }
        fixture.subfiles.push_back(std::move(subfile));
    }
    return fixture;
}

bool writeSpcFile(const std::string& path, const SpcBytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace kovratest

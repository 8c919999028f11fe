#include "output/spcLayout.h"

namespace kovra::spc {

MainHeaderBytes encodeMainHeader(const MainHeader& header) {
    MainHeaderBytes bytes{};
    bytes[ftflgsOffset] = multifileFlags;
    bytes[fversnOffset] = newFormatLsbFirst;
    bytes[fexperOffset] = 0;
    bytes[fexpOffset] = floatYExponent;
    putU32(&bytes[fnptsOffset], header.pointCount);
    putF64(&bytes[ffirstOffset], header.firstX);
    putF64(&bytes[flastOffset], header.lastX);
    putU32(&bytes[fnsubOffset], 0);
    bytes[fxtypeOffset] = header.xType;
    bytes[fytypeOffset] = header.yType;
    bytes[fztypeOffset] = header.zType;
    putU32(&bytes[flogoffOffset], 0);
    return bytes;
}

SubfileHeaderBytes encodeSubfileHeader(const SubfileHeader& header) {
    SubfileHeaderBytes bytes{};
    bytes[subexpOffset] = floatYExponent;
    putU16(&bytes[subindxOffset], header.index);
    putF32(&bytes[subtimeOffset], header.time);
    putF32(&bytes[subnextOffset], header.time);
    putU32(&bytes[subnptsOffset], header.pointCount);
    return bytes;
}

LogBlockHeaderBytes encodeLogBlockHeader(std::uint32_t textLength) {
    LogBlockHeaderBytes bytes{};
    // The size in memory is derived from the size on disk, not from the text length. A text of 100
    // bytes gives 165 on disk and 4096 in memory; 4031 gives exactly 4096 on disk and so 8192.
    const std::uint32_t sizeOnDisk = logSizeOnDisk(textLength);
    putU32(&bytes[logsizdOffset], sizeOnDisk);
    putU32(&bytes[logsizmOffset], logSizeInMemory(sizeOnDisk));
    putU32(&bytes[logtxtoOffset], static_cast<std::uint32_t>(logBlockHeaderSize));
    return bytes;
}

}  // namespace kovra::spc

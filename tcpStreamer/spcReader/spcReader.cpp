#include "spcReader/spcReader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "output/spcLayout.h"

namespace kovra::spc {
namespace {

// ftflgs bits of the published format.
constexpr std::uint8_t flagShortY = 0x01;       // TSPREC: integer Y values are 16-bit
constexpr std::uint8_t flagMultifile = 0x04;    // TMULTI
constexpr std::uint8_t flagAxisLabels = 0x20;   // TALABS: fcatxt holds the axis labels
constexpr std::uint8_t flagXPerSubfile = 0x40;  // TXYXYS
constexpr std::uint8_t flagXArrays = 0x80;      // TXVALS

constexpr std::uint8_t newFormatMsbFirst = 0x4C;
constexpr std::uint8_t oldFormat = 0x4D;

constexpr std::int64_t directoryEntrySize = 12;  // ssfposn, ssfsize, ssftime

// Main header fields beyond those the writer fills.
constexpr std::size_t fpostOffset = 31;
constexpr std::size_t fdateOffset = 32;
constexpr std::size_t fresOffset = 36;
constexpr std::size_t fresSize = 9;
constexpr std::size_t fsourceOffset = 45;
constexpr std::size_t fsourceSize = 9;
constexpr std::size_t fpeakptOffset = 54;
constexpr std::size_t fcmntOffset = 88;
constexpr std::size_t fcmntSize = 130;
constexpr std::size_t fcatxtOffset = 218;
constexpr std::size_t fcatxtSize = 30;

// Subfile header fields beyond those the writer fills.
constexpr std::size_t subflgsOffset = 0;

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char line[256];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(line, sizeof line, pattern, arguments);
    va_end(arguments);
    return line;
}

double loadF64(const unsigned char* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    return std::bit_cast<double>(bits);
}

// A fixed-size text field up to its first zero, with anything that is not
// printable ASCII shown as '?', so that a report stays one line per field.
std::string textField(const unsigned char* p, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size && p[i] != 0; ++i) {
        const unsigned char c = p[i];
        text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    return text;
}

// fcatxt: the X, Y and Z labels, each ended by a zero byte (the last one may
// fill the field to its end).
SpcAxisLabels axisLabels(const unsigned char* p) {
    SpcAxisLabels labels;
    std::string* const texts[] = {&labels.x, &labels.y, &labels.z};
    std::size_t at = 0;
    for (std::string* text : texts) {
        while (at < fcatxtSize && p[at] != 0) text->push_back(static_cast<char>(p[at++]));
        ++at;  // past its zero
        if (at >= fcatxtSize) break;
    }
    return labels;
}

std::int64_t valueSize(YEncoding encoding) { return encoding == YEncoding::int16 ? 2 : 4; }

// One past the subfile's last byte.
std::int64_t endOf(const SpcSubfile& subfile) {
    return subfile.yOffset + valueSize(subfile.encoding) * static_cast<std::int64_t>(subfile.points);
}

// A stored 32-bit offset: the format's offsets are signed.
std::int64_t signedOffset(std::uint32_t stored) { return static_cast<std::int32_t>(stored); }

class Parser {
public:
    explicit Parser(std::span<const unsigned char> bytes)
        : bytes_(bytes), size_(static_cast<std::int64_t>(bytes.size())) {}

    SpcParse parse();

private:
    bool fail(std::string text) {
        error_ = std::move(text);
        return false;
    }
    bool readMainHeader();
    bool readLog();
    bool readSubfiles();
    bool readSequentialSubfiles(std::int64_t start);
    bool readDirectorySubfiles();
    bool noSubfilesOverlap();
    // The subfile whose header starts at offset: false with the error set
    // when it does not lie within the file. Counting (a multifile whose
    // fnsub was never written) stops quietly at the first incomplete one.
    enum class Found { subfile, incomplete, error };
    Found readSubfile(std::size_t number, std::int64_t offset, bool counting, SpcSubfile& subfile);
    std::uint32_t pointsOf(std::uint32_t subnpts) const;

    std::span<const unsigned char> bytes_;
    std::int64_t size_;
    SpcContents contents_;
    std::string error_;
};

SpcParse Parser::parse() {
    SpcParse result;
    if (readMainHeader() && readLog() && readSubfiles()) {
        contents_.bytes = bytes_;
        result.contents = std::move(contents_);
    } else {
        result.error = std::move(error_);
    }
    return result;
}

bool Parser::readMainHeader() {
    if (size_ == 0) return fail("the file is empty");
    if (size_ >= 2 && bytes_[1] != newFormatLsbFirst) {
        const unsigned version = bytes_[1];
        if (version == oldFormat)
            return fail(
                "version byte 0x4D: an old-format SPC file, which this reader does not read "
                "(it reads the new format, 0x4B)");
        if (version == newFormatMsbFirst)
            return fail(
                "version byte 0x4C: a new-format SPC file with the most significant byte first, "
                "which this reader does not read (it reads 0x4B)");
        bool allZero = true;
        for (unsigned char b : bytes_) allZero = allZero && b == 0;
        if (allZero && size_ < static_cast<std::int64_t>(mainHeaderSize))
            return fail(
                format("%" PRId64 " bytes of zeros: a multifile that never had a subfile written to it", size_));
        return fail(format("version byte 0x%02X is not that of an SPC file (0x4B)", version));
    }
    if (size_ < static_cast<std::int64_t>(mainHeaderSize))
        return fail(format("the file is %" PRId64 " bytes long, shorter than the 512-byte main header", size_));

    const unsigned char* p = bytes_.data();
    SpcMainHeader& h = contents_.header;
    h.ftflgs = p[ftflgsOffset];
    h.fversn = p[fversnOffset];
    h.fexper = p[fexperOffset];
    h.fexp = static_cast<std::int8_t>(p[fexpOffset]);
    h.fnpts = loadU32(p + fnptsOffset);
    h.ffirst = loadF64(p + ffirstOffset);
    h.flast = loadF64(p + flastOffset);
    h.fnsub = loadU32(p + fnsubOffset);
    h.fxtype = p[fxtypeOffset];
    h.fytype = p[fytypeOffset];
    h.fztype = p[fztypeOffset];
    h.fpost = p[fpostOffset];
    h.fdate = loadU32(p + fdateOffset);
    h.fres = textField(p + fresOffset, fresSize);
    h.fsource = textField(p + fsourceOffset, fsourceSize);
    h.fpeakpt = loadU16(p + fpeakptOffset);
    h.fcmnt = textField(p + fcmntOffset, fcmntSize);
    h.flogoff = loadU32(p + flogoffOffset);
    if ((h.ftflgs & flagAxisLabels) != 0) contents_.axisLabels = axisLabels(p + fcatxtOffset);

    if ((h.ftflgs & flagXPerSubfile) != 0) {
        if ((h.ftflgs & flagXArrays) == 0)
            return fail(format("flags 0x%02X: X arrays per subfile (0x40) without X arrays (0x80)", h.ftflgs));
        contents_.xLayout = XLayout::perSubfile;
        // fnpts of an XYXY file is not a count but where its subfile
        // directory is (0: none).
        contents_.directoryOffset = signedOffset(h.fnpts);
        if (contents_.directoryOffset < 0)
            return fail(format("subfile directory offset %" PRId64 " is negative", contents_.directoryOffset));
    } else if ((h.ftflgs & flagXArrays) != 0) {
        contents_.xLayout = XLayout::sharedArray;
        contents_.sharedXOffset = static_cast<std::int64_t>(mainHeaderSize);
        if (contents_.sharedXOffset + 4 * static_cast<std::int64_t>(h.fnpts) > size_)
            return fail(format("the X array of %" PRIu32 " values (fnpts) runs past the end of the file (%" PRId64
                               " bytes)",
                               h.fnpts, size_));
    }
    return true;
}

bool Parser::readLog() {
    const SpcMainHeader& h = contents_.header;
    if (h.flogoff == 0) return true;
    const std::int64_t offset = signedOffset(h.flogoff);
    if (offset < 0) return fail(format("log block offset %" PRId64 " (flogoff) is negative", offset));
    if (offset < static_cast<std::int64_t>(mainHeaderSize))
        return fail(format("log block offset %" PRId64 " (flogoff) lies inside the main header", offset));
    if (offset + static_cast<std::int64_t>(logBlockHeaderSize) > size_)
        return fail(format("the log block at offset %" PRId64 " runs past the end of the file (%" PRId64 " bytes)",
                           offset, size_));
    const unsigned char* block = bytes_.data() + offset;
    const std::int64_t sizeOnDisk = loadU32(block + logsizdOffset);
    const std::int64_t textOffset = loadU32(block + logtxtoOffset);
    if (textOffset > sizeOnDisk)
        return fail(format("the log text offset %" PRId64 " (logtxto) lies beyond its block of %" PRId64 " bytes",
                           textOffset, sizeOnDisk));
    // A block cut short (a writer that stated logsizm's size, or a file copied
    // in part) costs only its log: the values before it are whole, and common
    // readers show them. What of the text is there is read.
    std::int64_t available = sizeOnDisk;
    if (offset + sizeOnDisk > size_) {
        available = size_ - offset;
        contents_.warnings.push_back(format("the log block of %" PRId64 " bytes (logsizd) at offset %" PRId64
                                            " runs past the end of the file (%" PRId64
                                            " bytes): its text is read as far as the file goes",
                                            sizeOnDisk, offset, size_));
    }
    contents_.hasLog = true;
    if (textOffset >= available) return true;
    const unsigned char* text = block + textOffset;
    const std::int64_t length = available - textOffset;
    const void* zero = std::memchr(text, 0, static_cast<std::size_t>(length));
    const std::size_t used = zero == nullptr ? static_cast<std::size_t>(length)
                                             : static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - text);
    contents_.logText.assign(reinterpret_cast<const char*>(text), used);
    return true;
}

std::uint32_t Parser::pointsOf(std::uint32_t subnpts) const {
    switch (contents_.xLayout) {
        case XLayout::perSubfile: return subnpts;
        case XLayout::sharedArray: return contents_.header.fnpts;  // one X array: every subfile has its length
        case XLayout::evenlySpaced: break;
    }
    // This system's writer stores every subfile's count there; its files from
    // before it refused a subfile of another count than the first can hold
    // subfiles of other lengths. Other writers leave it 0 or equal to fnpts.
    return subnpts != 0 ? subnpts : contents_.header.fnpts;
}

Parser::Found Parser::readSubfile(std::size_t number, std::int64_t offset, bool counting, SpcSubfile& subfile) {
    if (offset + static_cast<std::int64_t>(subfileHeaderSize) > size_) {
        if (counting) return Found::incomplete;
        fail(format("subfile %" PRIu64 ": its header at offset %" PRId64 " runs past the end of the file (%" PRId64
                    " bytes)",
                    static_cast<std::uint64_t>(number), offset, size_));
        return Found::error;
    }
    const SpcMainHeader& h = contents_.header;
    const unsigned char* p = bytes_.data() + offset;
    subfile.subflgs = p[subflgsOffset];
    subfile.subexp = static_cast<std::int8_t>(p[subexpOffset]);
    subfile.subindx = loadU16(p + subindxOffset);
    subfile.subtime = loadF32(p + subtimeOffset);
    subfile.subnext = loadF32(p + subnextOffset);
    subfile.subnpts = loadU32(p + subnptsOffset);
    subfile.headerOffset = offset;
    subfile.points = pointsOf(subfile.subnpts);

    // A multifile's subfiles each have their exponent, a single file has the
    // main header's.
    const std::int8_t exponent = (h.ftflgs & flagMultifile) != 0 ? subfile.subexp : h.fexp;
    if (static_cast<std::uint8_t>(exponent) == floatYExponent) {
        subfile.encoding = YEncoding::float32;
    } else {
        subfile.encoding = (h.ftflgs & flagShortY) != 0 ? YEncoding::int16 : YEncoding::int32;
        subfile.exponent = exponent;
    }
    std::int64_t at = offset + static_cast<std::int64_t>(subfileHeaderSize);
    if (contents_.xLayout == XLayout::perSubfile) {
        subfile.xOffset = at;
        at += 4 * static_cast<std::int64_t>(subfile.points);
    }
    subfile.yOffset = at;
    if (endOf(subfile) > size_) {
        if (counting) return Found::incomplete;
        fail(format("subfile %" PRIu64 ": its %" PRIu32 " points at offset %" PRId64
                    " run past the end of the file (%" PRId64 " bytes)",
                    static_cast<std::uint64_t>(number), subfile.points, offset, size_));
        return Found::error;
    }
    return Found::subfile;
}

bool Parser::readSubfiles() {
    const SpcMainHeader& h = contents_.header;
    if (contents_.xLayout == XLayout::perSubfile && contents_.directoryOffset != 0) return readDirectorySubfiles();
    std::int64_t start = static_cast<std::int64_t>(mainHeaderSize);
    if (contents_.xLayout == XLayout::sharedArray) start += 4 * static_cast<std::int64_t>(h.fnpts);
    return readSequentialSubfiles(start);
}

bool Parser::readSequentialSubfiles(std::int64_t start) {
    const SpcMainHeader& h = contents_.header;
    const bool multifile = (h.ftflgs & flagMultifile) != 0;
    // A file whose writer never wrote its subfile count (fnsub 0, left by a
    // run that ended without close) has its subfiles on disk: they are
    // counted up to the log block or the end of the file.
    const bool counting = multifile && h.fnsub == 0;
    const std::uint64_t wanted = !multifile ? 1 : counting ? std::numeric_limits<std::uint64_t>::max() : h.fnsub;
    const std::int64_t end = counting && contents_.hasLog ? signedOffset(h.flogoff) : size_;
    if (!counting && static_cast<std::uint64_t>(size_ - start) / subfileHeaderSize < wanted)
        return fail(format("%" PRIu64 " subfiles (fnsub) cannot fit in a file of %" PRId64 " bytes", wanted, size_));

    const std::int64_t fileSize = size_;
    size_ = end;  // counting stops at the log block
    std::int64_t offset = start;
    bool ok = true;
    for (std::uint64_t number = 0; number < wanted; ++number) {
        SpcSubfile subfile;
        const Found found = readSubfile(static_cast<std::size_t>(number), offset, counting, subfile);
        if (found == Found::error) {
            ok = false;
            break;
        }
        if (found == Found::incomplete) {
            contents_.trailingBytes = std::max<std::int64_t>(end - offset, 0);
            break;
        }
        offset = endOf(subfile);
        contents_.subfiles.push_back(subfile);
        // A subfile of no points takes only its header, so counting always
        // moves on.
    }
    size_ = fileSize;
    if (ok && counting) contents_.subfilesCounted = true;
    return ok;
}

bool Parser::readDirectorySubfiles() {
    const SpcMainHeader& h = contents_.header;
    const std::int64_t directory = contents_.directoryOffset;
    const std::int64_t entries = h.fnsub;
    if (directory + directoryEntrySize * entries > size_)
        return fail(format("the subfile directory of %" PRId64 " entries at offset %" PRId64
                           " runs past the end of the file (%" PRId64 " bytes)",
                           entries, directory, size_));
    // Each entry is followed where it points, in the directory's order, which
    // need not be the order of the subfiles in the file.
    for (std::int64_t number = 0; number < entries; ++number) {
        const unsigned char* entry = bytes_.data() + directory + directoryEntrySize * number;
        const std::int64_t position = signedOffset(loadU32(entry));
        if (position < 0)
            return fail(
                format("subfile %" PRId64 ": its offset %" PRId64 " in the directory is negative", number, position));
        if (position < static_cast<std::int64_t>(mainHeaderSize))
            return fail(format("subfile %" PRId64 ": its offset %" PRId64
                               " in the directory lies inside the main header",
                               number, position));
        SpcSubfile subfile;
        if (readSubfile(static_cast<std::size_t>(number), position, false, subfile) != Found::subfile) return false;
        contents_.subfiles.push_back(subfile);
    }
    return noSubfilesOverlap();
}

// Subfiles that shared bytes would let a small file name one large subfile
// many times over and cost far more than its size to read: in the order of
// their offsets, each must end before the next begins.
bool Parser::noSubfilesOverlap() {
    std::vector<std::size_t> order(contents_.subfiles.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return contents_.subfiles[a].headerOffset < contents_.subfiles[b].headerOffset;
    });
    for (std::size_t k = 1; k < order.size(); ++k) {
        const SpcSubfile& before = contents_.subfiles[order[k - 1]];
        const SpcSubfile& after = contents_.subfiles[order[k]];
        if (after.headerOffset < endOf(before))
            return fail(format("subfiles %" PRIu64 " and %" PRIu64 " of the directory share bytes: offset %" PRId64
                               " lies before %" PRId64 ", the end of the one at %" PRId64,
                               static_cast<std::uint64_t>(order[k - 1]), static_cast<std::uint64_t>(order[k]),
                               after.headerOffset, endOf(before), before.headerOffset));
    }
    return true;
}

}  // namespace

SpcParse parseSpc(std::span<const unsigned char> bytes) { return Parser(bytes).parse(); }

double SpcContents::y(const SpcSubfile& subfile, std::size_t i) const {
    const unsigned char* p = bytes.data() + subfile.yOffset;
    switch (subfile.encoding) {
        case YEncoding::float32: return static_cast<double>(loadF32(p + 4 * i));
        case YEncoding::int32:
            return std::ldexp(static_cast<double>(static_cast<std::int32_t>(loadU32(p + 4 * i))),
                              subfile.exponent - 32);
        case YEncoding::int16:
            return std::ldexp(static_cast<double>(static_cast<std::int16_t>(loadU16(p + 2 * i))),
                              subfile.exponent - 16);
    }
    return 0.0;
}

double SpcContents::x(const SpcSubfile& subfile, std::size_t i) const {
    if (subfile.xOffset >= 0) return static_cast<double>(loadF32(bytes.data() + subfile.xOffset + 4 * i));
    if (sharedXOffset >= 0) return static_cast<double>(loadF32(bytes.data() + sharedXOffset + 4 * i));
    if (header.fnpts <= 1) return header.ffirst + static_cast<double>(i) * (header.flast - header.ffirst);
    return header.ffirst +
           static_cast<double>(i) * (header.flast - header.ffirst) / static_cast<double>(header.fnpts - 1);
}

const char* xTypeName(std::uint8_t fxtype) {
    static const char* const names[] = {
        "arbitrary", "wavenumber (cm-1)",  "micrometers",    "nanometers", "seconds",           "minutes",
        "hertz",     "kilohertz",          "megahertz",      "mass (M/z)", "parts per million", "days",
        "years",     "Raman shift (cm-1)", "electron volts",
    };
    return fxtype < std::size(names) ? names[fxtype] : "";
}

const char* yTypeName(std::uint8_t fytype) {
    static const char* const names[] = {
        "arbitrary intensity",
        "interferogram",
        "absorbance",
        "Kubelka-Munk",
        "counts",
        "volts",
        "degrees",
        "milliamps",
        "millimeters",
        "millivolts",
        "log(1/R)",
        "percent",
        "intensity",
        "relative intensity",
        "energy",
    };
    if (fytype < std::size(names)) return names[fytype];
    switch (fytype) {
        case 128: return "transmission";
        case 129: return "reflectance";
        case 130: return "arbitrary or single beam with valley peaks";
        case 131: return "emission";
        default: return "";
    }
}

}  // namespace kovra::spc

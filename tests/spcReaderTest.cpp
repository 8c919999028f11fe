// The SPC reader on files of every layout it reads (composed byte by byte by
// the fixtures, and written by the library's own writer) and on files it must
// refuse: each refusal is one line that names what is wrong, never a read
// outside the bytes (the sanitizer builds run these too).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "caseName.h"
#include "output/multifileWriter.h"
#include "spcFixtures.h"
#include "spcReader/spcReader.h"

namespace {

namespace fs = std::filesystem;
using kovra::spc::parseSpc;
using kovra::spc::SpcContents;
using kovra::spc::XLayout;
using kovra::spc::YEncoding;
using kovratest::SpcBytes;
using kovratest::SpcFixture;
using kovratest::SpcX;
using kovratest::SpcY;

// Builds a fixture whose y values survive the chosen encoding without rounding, so that the tests
// can compare doubles with ==. The exponent matters for the two integer encodings only; the
// float32 cases use multiples of 0.25. The first and last X run downwards, 4000 to 400, which also
// covers a descending axis.
SpcFixture threeSubfiles(SpcX x, SpcY y, int exponent) {
    SpcFixture fixture;
    fixture.x = x;
    fixture.y = y;
    fixture.exponent = exponent;
    fixture.firstX = 4000.0;
    fixture.lastX = 400.0;
    // Values each encoding holds exactly: multiples of 2^(exponent - 32) or
    // 2^(exponent - 16) within its range.
    const double step = y == SpcY::int16 ? std::ldexp(1.0, exponent - 16) : std::ldexp(1.0, exponent - 32);
    // The factors applied below run from -5 to 5, so an integer value is at most 5000 steps from
    // zero and fits even int16. With int16 and exponent 2 the step is 2^-14, the scale 1000/16384
    // = 0.06103515625, and the first value -5 times that, -0.30517578125.
    const double scale = y == SpcY::float32 ? 0.25 : step * 1000.0;
    for (int s = 0; s < 3; ++s) {
        kovratest::SpcFixtureSubfile subfile;
        // Times 0, 0.5 and 1.0 are exact in a float, so they too can be compared with ==.
        subfile.time = 0.5F * static_cast<float>(s);
        // An X array per subfile lets each subfile have a count of its own.
        const int points = x == SpcX::perSubfileWithDirectory || x == SpcX::perSubfileWithoutDirectory ? 6 - s : 6;
        for (int i = 0; i < points; ++i) {
            // The remainder is 0 to 10, less 5. Point 0 gets the factors -5, -2 and 1 in subfiles
            // 0, 1 and 2, so with float32 the subfiles start with -1.25, -0.5 and 0.25.
            // toleratedCases spells out these three numbers and must change along with this
            // formula.
            subfile.y.push_back(scale * ((i * 7 + s * 3) % 11 - 5));
            // Each subfile starts 10 further on (0, 10, 20) in steps of 0.5, so an X array taken
            // from the wrong subfile shows up. The array is filled for the other layouts as well,
            // where ReadBackExactly does not compare against it.
            subfile.x.push_back(10.0F * static_cast<float>(s) + 0.5F * static_cast<float>(i));
        }
        fixture.subfiles.push_back(subfile);
    }
    // Six values, one for each point, and unevenly spaced on purpose: X computed from a first and
    // a last value could not match them.
    if (x == SpcX::sharedArray) fixture.sharedX = {1.0F, 2.5F, 3.0F, 7.75F, 8.0F, 9.5F};
    return fixture;
}

// One file to compose and what the reader has to report about it. The expected layout and encoding
// are written out by hand in the table rather than derived from the fixture.
struct LayoutCase {
    const char* name;
    SpcFixture fixture;
    XLayout layout;
    YEncoding encoding;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name.
std::ostream& operator<<(std::ostream& out, const LayoutCase& c) { return out << c.name; }

// Takes and returns the fixture by value, as single does, so the two can be nested around
// threeSubfiles in the tables.
SpcFixture withLog(SpcFixture fixture, const char* text) {
    fixture.log = text;
    return fixture;
}

// Keeps the first subfile, the one with time 0 and index 0, which the checks on subtime and
// subindx rely on.
SpcFixture single(SpcFixture fixture) {
    fixture.multifile = false;
    fixture.subfiles.resize(1);
    return fixture;
}

// Covers each X layout with and without a log block, and positive, zero and negative exponents for
// the integer encodings. A new row needs values its encoding holds exactly, because the test
// allows no tolerance on y.
const LayoutCase layoutCases[] = {
    {"EvenlySpacedFloat", threeSubfiles(SpcX::evenlySpaced, SpcY::float32, 0), XLayout::evenlySpaced,
     YEncoding::float32},
    {"EvenlySpacedInt32", threeSubfiles(SpcX::evenlySpaced, SpcY::int32, 8), XLayout::evenlySpaced, YEncoding::int32},
    {"EvenlySpacedInt16NegativeExponent", threeSubfiles(SpcX::evenlySpaced, SpcY::int16, -3), XLayout::evenlySpaced,
     YEncoding::int16},
    {"EvenlySpacedFloatWithLog", withLog(threeSubfiles(SpcX::evenlySpaced, SpcY::float32, 0), "RES=4\r\nGAIN=1"),
     XLayout::evenlySpaced, YEncoding::float32},
    {"SingleFileInt16", single(threeSubfiles(SpcX::evenlySpaced, SpcY::int16, 2)), XLayout::evenlySpaced,
     YEncoding::int16},
    {"SingleFileFloatWithLog", withLog(single(threeSubfiles(SpcX::evenlySpaced, SpcY::float32, 0)), "one spectrum"),
     XLayout::evenlySpaced, YEncoding::float32},
    {"SharedXArrayFloat", threeSubfiles(SpcX::sharedArray, SpcY::float32, 0), XLayout::sharedArray, YEncoding::float32},
    {"SharedXArrayInt32WithLog", withLog(threeSubfiles(SpcX::sharedArray, SpcY::int32, 1), "shared"),
     XLayout::sharedArray, YEncoding::int32},
    {"XPerSubfileWithDirectory", threeSubfiles(SpcX::perSubfileWithDirectory, SpcY::float32, 0), XLayout::perSubfile,
     YEncoding::float32},
    {"XPerSubfileWithDirectoryInt16", threeSubfiles(SpcX::perSubfileWithDirectory, SpcY::int16, 4), XLayout::perSubfile,
     YEncoding::int16},
    {"XPerSubfileWithoutDirectoryWithLog",
     withLog(threeSubfiles(SpcX::perSubfileWithoutDirectory, SpcY::int32, 0), "xy pairs"), XLayout::perSubfile,
     YEncoding::int32},
};

class SpcLayouts : public ::testing::TestWithParam<LayoutCase> {};

// Composes the fixture, parses it and compares the result with the fixture itself. The ASSERT
// lines guard what follows them: the optional must be filled before it is dereferenced, and the
// sizes must agree before both sides are indexed with the same number.
TEST_P(SpcLayouts, ReadBackExactly) {
    const LayoutCase& c = GetParam();
    const SpcBytes bytes = kovratest::composeSpc(c.fixture);
    const kovra::spc::SpcParse parsed = parseSpc(bytes);
    ASSERT_TRUE(parsed.contents) << parsed.error;
    const SpcContents& contents = *parsed.contents;
    EXPECT_EQ(contents.xLayout, c.layout);
    // This flag marks files whose subfiles had to be counted from the bytes, as in
    // NeverClosedIsCountedUpToItsLastCompleteSubfile; a complete file must not end up there.
    EXPECT_FALSE(contents.subfilesCounted);
    EXPECT_EQ(contents.hasLog, !c.fixture.log.empty());
    EXPECT_EQ(contents.logText, c.fixture.log);
    ASSERT_EQ(contents.subfiles.size(), c.fixture.subfiles.size());
    for (std::size_t s = 0; s < contents.subfiles.size(); ++s) {
        const kovra::spc::SpcSubfile& subfile = contents.subfiles[s];
        const kovratest::SpcFixtureSubfile& expected = c.fixture.subfiles[s];
        EXPECT_EQ(subfile.encoding, c.encoding) << "subfile " << s;
        EXPECT_EQ(subfile.subindx, s);
        EXPECT_EQ(subfile.subtime, expected.time);
        ASSERT_EQ(subfile.points, expected.y.size()) << "subfile " << s;
        std::vector<double> visited;
        // The values are read twice, by the visitor here and by index below, so that the two ways
        // of access cannot drift apart. Comparing the whole vectors also checks how many values
        // are visited and in what order.
        contents.forEachY(subfile, [&](double y) { visited.push_back(y); });
        EXPECT_EQ(visited, expected.y) << "subfile " << s;
        for (std::size_t i = 0; i < subfile.points; ++i) {
            EXPECT_EQ(contents.y(subfile, i), expected.y[i]) << "subfile " << s << " point " << i;
            double x = 0.0;
            // Chosen by the expected layout, not the parsed one, so a wrongly detected layout
            // cannot pick its own expectation.
            switch (c.layout) {
                case XLayout::evenlySpaced:
                    // Six points make five intervals of (400 - 4000) / 5 = -720: 4000, 3280, 2560,
                    // 1840, 1120, 400. Dividing by the count less one needs at least two points in
                    // a subfile.
                    x = c.fixture.firstX + static_cast<double>(i) * (c.fixture.lastX - c.fixture.firstX) /
                                               static_cast<double>(expected.y.size() - 1);
                    break;
                case XLayout::sharedArray: x = c.fixture.sharedX[i]; break;
                case XLayout::perSubfile: x = expected.x[i]; break;
            }
            // X may be off by a few units in the last place, since the evenly spaced values come
            // from a division that may be carried out in another order; y above has to match
            // exactly.
            EXPECT_DOUBLE_EQ(contents.x(subfile, i), x) << "subfile " << s << " point " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SpcLayouts, ::testing::ValuesIn(layoutCases), kovratest::CaseName());

// Files of the library's own writer: float values bit for bit, the times the
// writer derives from the timestamps, each subfile's own point count.
class WrittenFiles : public ::testing::Test {
protected:
    // The random number in the name keeps test processes that run at the same time from writing to
    // one another's file.
    void SetUp() override {
        std::random_device random;
        path = fs::temp_directory_path() / ("kovraSpcReaderTest-" + std::to_string(random()) + ".spc");
    }
    // The overload with an error code does not throw, so a file that is missing or cannot be
    // removed does not fail the test.
    void TearDown() override {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    // Reads what is on disk at the moment of the call, which may be before the writer is closed.
    // Binary mode keeps line-end bytes unchanged. If the file cannot be opened the result is
    // empty.
    SpcBytes bytes() const {
        std::ifstream in(path, std::ios::binary);
        return SpcBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The pattern repeats after five points; base 7 gives about 0.33, 7.33, 14.33, 21.33, 28.33
    // and then 0.33 again. A third has no exact binary form, so the low bits of the float are in
    // use and a lossy conversion would show.
    static std::vector<float> values(int count, float base) {
        std::vector<float> v;
        for (int i = 0; i < count; ++i) v.push_back(base * static_cast<float>(i % 5) + 1.0F / 3.0F);
        return v;
    }
    fs::path path;
};

// Must return void, as ASSERT_EQ leaves the function with a plain return. That ends only this
// helper: the calling test goes on, with the failure recorded.
void expectSubfileValues(const SpcContents& contents, std::size_t s, const std::vector<float>& expected) {
    const kovra::spc::SpcSubfile& subfile = contents.subfiles.at(s);
    ASSERT_EQ(subfile.points, expected.size()) << "subfile " << s;
    // Widening a float to double is exact, so the bit patterns have to be equal. Comparing bits
    // rather than values also tells -0.0 from 0.0.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(contents.y(subfile, i)),
                  std::bit_cast<std::uint64_t>(static_cast<double>(expected[i])))
            << "subfile " << s << " point " << i;
}

TEST_F(WrittenFiles, ClosedWithALogIsReadWhole) {
    const std::vector<float> first = values(8, -2.5F);
    const std::vector<float> second = values(8, 1e30F);
    const std::vector<float> third = values(8, 7.0F);
    kovra::MultifileWriter writer(path.wstring().c_str(), 0, 1);
    ASSERT_EQ(writer.open(nullptr), 0);
    // The arguments after the count are the timestamp and the first and last X. Eight points from
    // 0 to 7 lie exactly 1 apart, hence the X of 7.0 expected for point 7 at the end.
    ASSERT_EQ(writer.write(first.data(), 8, 1000.0, 0.0, 7.0), 0);
    ASSERT_EQ(writer.write(second.data(), 8, 2500.0, 0.0, 7.0), 0);
    ASSERT_EQ(writer.write(third.data(), 8, 4000.0, 0.0, 7.0), 0);
    writer.close("operator=ab");

    // Read only after close, which is what hands the log text to the writer.
    const SpcBytes file = bytes();
    const kovra::spc::SpcParse parsed = parseSpc(file);
    ASSERT_TRUE(parsed.contents) << parsed.error;
    const SpcContents& contents = *parsed.contents;
    EXPECT_EQ(contents.header.ftflgs, 0x1C);
    EXPECT_EQ(contents.header.fnpts, 8u);
    EXPECT_EQ(contents.header.fnsub, 3u);
    EXPECT_EQ(contents.header.fytype, 1);
    EXPECT_EQ(contents.xLayout, XLayout::evenlySpaced);
    EXPECT_EQ(contents.logText, "operator=ab");
    ASSERT_EQ(contents.subfiles.size(), 3u);
    expectSubfileValues(contents, 0, first);
    expectSubfileValues(contents, 1, second);
    expectSubfileValues(contents, 2, third);
    // Times count from the first timestamp and in thousandths of its unit: (2500 - 1000) / 1000 =
    // 1.5 and (4000 - 1000) / 1000 = 3.0.
    EXPECT_EQ(contents.subfiles[1].subtime, 1.5F);
    EXPECT_EQ(contents.subfiles[2].subtime, 3.0F);
    EXPECT_EQ(contents.subfiles[2].subindx, 2);
    EXPECT_EQ(contents.x(contents.subfiles[0], 7), 7.0);
}

// A file whose writer never patched the subfile count (fnsub 0, as writers
// before the count was kept up to date left a run that ended without close)
// holds its complete subfiles: they are counted, a torn last one is left out.
TEST_F(WrittenFiles, NeverClosedIsCountedUpToItsLastCompleteSubfile) {
    const std::vector<float> v = values(16, 3.0F);
    kovra::MultifileWriter writer(path.wstring().c_str(), 0, 1);
    ASSERT_EQ(writer.open(nullptr), 0);
    ASSERT_EQ(writer.write(v.data(), 16, 0.0, 0.0, 15.0), 0);
    ASSERT_EQ(writer.write(v.data(), 16, 40.0, 0.0, 15.0), 0);
    // Copied before close, so the bytes are those of a run that was cut off. This relies on each
    // write having reached the file by the time it returns.
    SpcBytes file = bytes();
    writer.close(nullptr);

    // Three ways to end: cleanly, within the 32-byte subfile header (20 bytes), and after a full
    // header with 60 of the 64 bytes that 16 float values take. The last one is the closest miss:
    // a reader that checked the header alone would count a third subfile.
    for (std::size_t torn : {std::size_t{0}, std::size_t{20}, std::size_t{32 + 60}}) {
        SpcBytes damaged = file;
        std::fill(damaged.begin() + 24, damaged.begin() + 28, 0);  // fnsub
        // The appended bytes are nonzero, so the torn part cannot pass for padding.
        damaged.resize(file.size() + torn, 0x41);
        const kovra::spc::SpcParse parsed = parseSpc(damaged);
        ASSERT_TRUE(parsed.contents) << parsed.error;
        EXPECT_TRUE(parsed.contents->subfilesCounted);
        EXPECT_EQ(parsed.contents->subfiles.size(), 2u) << torn << " torn bytes";
        EXPECT_EQ(parsed.contents->trailingBytes, static_cast<std::int64_t>(torn));
        expectSubfileValues(*parsed.contents, 1, v);
    }
}

// A file to refuse and a piece of the message expected for it. The file is a function, so its
// bytes are composed while the test runs and not during static initialization.
struct RefusedCase {
    const char* name;
    std::function<SpcBytes()> file;
    const char* message;  // what the one line names
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) { return out << c.name; }

// The undamaged base of many refused cases: three subfiles of six floats, each a 32-byte header
// followed by 24 bytes of values. The sizes cut off in the table depend on these numbers.
SpcBytes floatFile() { return kovratest::composeSpc(threeSubfiles(SpcX::evenlySpaced, SpcY::float32, 0)); }

// Works on its own copy, as do withByte and truncated, and overwrites the four bytes from offset
// on. The file keeps its length, so a case changes one field and nothing else.
SpcBytes changed(SpcBytes bytes, std::size_t offset, std::uint32_t value) {
    kovratest::putSpcU32(bytes, offset, value);
    return bytes;
}

SpcBytes withByte(SpcBytes bytes, std::size_t offset, std::uint8_t value) {
    bytes.at(offset) = value;
    return bytes;
}

// Meant for shrinking: a size beyond the present one would append zero bytes instead.
SpcBytes truncated(SpcBytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Its subfiles have 6, 5 and 4 points, each with its own X array, and are located through a
// directory of three 12-byte entries.
SpcBytes directoryFile() {
    return kovratest::composeSpc(threeSubfiles(SpcX::perSubfileWithDirectory, SpcY::float32, 0));
}

// Bytes 4 to 7 of the main header, lowest first. In files with a directory they hold its offset;
// in the others the cases below use the same field as the point count. The top byte is cast before
// the shift to keep it out of the sign bit of an int.
std::uint32_t directoryOffset(const SpcBytes& bytes) {
    return bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<std::uint32_t>(bytes[7]) << 24);
}

// Most cases change one main-header field: byte 0 the flags, byte 1 the version, offset 4 the
// point count or directory offset, 24 the subfile count, 248 the log offset. Offsets are reported
// as signed 32-bit numbers, so 0xFFFFFFF0 has to appear as -16 and 0x80000000 as -2147483648.
// Messages count subfiles from 0: a count of 4 in a file of three fails at subfile 3.
const RefusedCase refusedCases[] = {
    {"Empty", [] { return SpcBytes{}; }, "empty"},
    {"ShorterThanTheMainHeader", [] { return truncated(floatFile(), 300); }, "shorter than the 512-byte main header"},
    {"OpenedAndClosedWithoutASubfile", [] { return SpcBytes(28, 0); }, "never had a subfile written"},
    {"WrongVersionByte", [] { return withByte(floatFile(), 1, 0x4A); }, "version byte 0x4A"},
    {"OldFormat", [] { return withByte(floatFile(), 1, 0x4D); }, "old-format"},
    {"MostSignificantByteFirst", [] { return withByte(floatFile(), 1, 0x4C); }, "most significant byte first"},
    {"LastSubfileTruncated",
     [] {
         // One byte less leaves 23 of the 24 bytes that the last six floats need.
         SpcBytes b = floatFile();
         return truncated(b, b.size() - 1);
     },
     "subfile 2: its 6 points"},
    {"LastSubfileHeaderTruncated",
     [] {
         // Takes off the 24 bytes of values and 20 of the header, leaving 12 of its 32 bytes.
         SpcBytes b = floatFile();
         return truncated(b, b.size() - 24 - 20);
     },
     "subfile 2: its header"},
    {"SubfileCountPastTheEnd", [] { return changed(floatFile(), 24, 4); }, "subfile 3: its header"},
    {"HugeSubfileCount", [] { return changed(floatFile(), 24, 0xFFFFFFFFu); }, "cannot fit"},
    {"PointCountPastTheEnd", [] { return changed(floatFile(), 4, 0x40000000u); }, "subfile 0: its 1073741824 points"},
    {"NegativeLogOffset", [] { return changed(floatFile(), 248, 0xFFFFFFF0u); }, "log block offset -16"},
    {"LogOffsetInsideTheMainHeader", [] { return changed(floatFile(), 248, 100); }, "inside the main header"},
    {"LogBlockPastTheEnd",
     [] {
         // Ten bytes before the end there is no room for the 64-byte header of a log block,
         // although the offset itself lies inside the file.
         SpcBytes b = floatFile();
         return changed(b, 248, static_cast<std::uint32_t>(b.size() - 10));
     },
     "log block at offset"},
    {"LogTextOffsetBeyondItsBlock",
     [] {
         // The text offset is the field 8 bytes into the log block; 1000 points far behind the
         // four characters stored there.
         SpcBytes b = kovratest::composeSpc(withLog(threeSubfiles(SpcX::evenlySpaced, SpcY::float32, 0), "text"));
         return changed(b, kovratest::spcLogOffset(b) + 8, 1000);
     },
     "(logtxto)"},
    {"SharedXArrayPastTheEnd",
     [] { return changed(kovratest::composeSpc(threeSubfiles(SpcX::sharedArray, SpcY::float32, 0)), 4, 1u << 20); },
     "X array of 1048576 values"},
    {"XPerSubfileWithoutXArrays", [] { return withByte(directoryFile(), 0, 0x44); }, "without X arrays"},
    {"NegativeDirectoryOffset", [] { return changed(directoryFile(), 4, 0x80000000u); },
     "directory offset -2147483648"},
    {"DirectoryPastTheEnd", [] { return changed(directoryFile(), 24, 1000); }, "directory of 1000 entries"},
    {"NegativeSubfileOffsetInTheDirectory",
     [] {
         // Entries are 12 bytes long and begin with the subfile's position, so 12 bytes in is the
         // position of subfile 1. 0xFFFFFF00 reads as -256.
         SpcBytes b = directoryFile();
         return changed(b, directoryOffset(b) + 12, 0xFFFFFF00u);
     },
     "subfile 1: its offset -256"},
    {"OverlappingSubfilesInTheDirectory",
     [] {
         // Moves subfile 1 to the first byte after the main header, on top of subfile 0. Each of
         // the two would fit the file by itself; only comparing them reveals the fault.
         SpcBytes b = directoryFile();
         return changed(b, directoryOffset(b) + 12, 512);
     },
     "subfiles 0 and 1 of the directory share bytes"},
    {"SubfileInsideTheMainHeaderInTheDirectory",
     [] {
         // The third entry starts at 2 * 12 = 24.
         SpcBytes b = directoryFile();
         return changed(b, directoryOffset(b) + 24, 100);
     },
     "subfile 2: its offset 100 in the directory lies inside the main header"},
    {"SubfilePointsPastTheEndInTheDirectory",
     [] {
         SpcBytes b = directoryFile();
         const std::size_t entry = directoryOffset(b) + 24;  // ssfposn of subfile 2
         // The low three bytes of the position are enough for a file below 16 MiB, which this
         // small one is.
         const std::uint32_t header = b[entry] | (b[entry + 1] << 8) | (b[entry + 2] << 16);
         return changed(b, header + 16, 5000);  // its subnpts
     },
     "subfile 2: its 5000 points"},
};

class RefusedFiles : public ::testing::TestWithParam<RefusedCase> {};

// The message is matched by a part of it, so its wording may change around that part. The checks
// are EXPECTs, so a single run reports a wrong message and a stray line break together.
TEST_P(RefusedFiles, GiveOneLineNamingTheFault) {
    const SpcBytes bytes = GetParam().file();
    const kovra::spc::SpcParse parsed = parseSpc(bytes);
    EXPECT_FALSE(parsed.contents);
    EXPECT_NE(parsed.error.find(GetParam().message), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(Faults, RefusedFiles, ::testing::ValuesIn(refusedCases), kovratest::CaseName());

// Every shorter piece of a complete file is refused rather than read past its
// end (its subfile count says more than the piece holds), up to the end of
// the log block's header; a piece cut in the log text has whole values, and is
// read with the text that is there and a warning.
TEST(TruncatedFiles, AreRefusedAtEveryLengthUpToTheLogText) {
    // Fifteen characters with a line break inside, so some of the cuts fall between \r and \n.
    const std::string log = "gain=1\r\nscans=4";
    for (SpcX x :
         {SpcX::evenlySpaced, SpcX::sharedArray, SpcX::perSubfileWithDirectory, SpcX::perSubfileWithoutDirectory}) {
        const SpcBytes whole = kovratest::composeSpc(withLog(threeSubfiles(x, SpcY::int16, 0), log.c_str()));
        // If the whole file were refused, the refusals of its pieces below would prove nothing.
        ASSERT_TRUE(parseSpc(whole).contents);
        // The text follows the 64-byte header of the log block. From this size on a piece contains
        // that header in full.
        const std::size_t textStart = kovratest::spcLogOffset(whole) + 64;
        for (std::size_t size = 0; size < whole.size(); ++size) {
            const SpcBytes piece(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            const kovra::spc::SpcParse parsed = parseSpc(piece);
            // Equality belongs to the readable side: a piece of exactly textStart bytes has the
            // full log header and no text, and must be read with an empty log and the warning.
            if (size < textStart) {
                EXPECT_FALSE(parsed.contents) << size << " of " << whole.size() << " bytes";
                EXPECT_FALSE(parsed.error.empty());
                continue;
            }
            ASSERT_TRUE(parsed.contents) << size << " of " << whole.size() << " bytes: " << parsed.error;
            EXPECT_EQ(parsed.contents->subfiles.size(), 3u);
            // The characters present are returned as they are: seven bytes past textStart give
            // "gain=1\r", with the lone \r kept.
            EXPECT_EQ(parsed.contents->logText, log.substr(0, size - textStart));
            ASSERT_EQ(parsed.contents->warnings.size(), 1u);
            EXPECT_NE(parsed.contents->warnings[0].find("runs past the end of the file"), std::string::npos);
        }
    }
}

// What common readers read although the file departs from the layout: the
// values are whole, so they are read (with a warning where something was
// passed over).
struct ToleratedCase {
    const char* name;
    std::function<SpcBytes()> file;
    std::vector<double> firstValues;  // of each subfile, in the order read
    const char* log;
    const char* warning;  // empty: none
};

std::ostream& operator<<(std::ostream& out, const ToleratedCase& c) { return out << c.name; }

// Reverses the directory entries and leaves the subfiles where they are, so the order in the
// directory no longer agrees with the order in the file.
SpcBytes directoryReversed() {
    SpcBytes b = directoryFile();
    const std::size_t directory = directoryOffset(b);
    // A copy of the three entries (3 * 12 = 36 bytes) is needed because the loop overwrites the
    // originals: entry 0 is replaced first and is still wanted for the last place.
    SpcBytes entries(b.begin() + static_cast<std::ptrdiff_t>(directory),
                     b.begin() + static_cast<std::ptrdiff_t>(directory) + 36);
    // Place e receives entry 2 - e: bytes 24 to 35 go to 0, bytes 12 to 23 stay, and bytes 0 to 11
    // go to 24.
    for (std::size_t e = 0; e < 3; ++e)
        std::copy(entries.begin() + static_cast<std::ptrdiff_t>(12 * (2 - e)),
                  entries.begin() + static_cast<std::ptrdiff_t>(12 * (3 - e)),
                  b.begin() + static_cast<std::ptrdiff_t>(directory + 12 * e));
    return b;
}

SpcBytes logFile() {
    return kovratest::composeSpc(withLog(threeSubfiles(SpcX::evenlySpaced, SpcY::float32, 0), "text"));
}

// The first values are those of threeSubfiles with float32: 0.25 times -5, -2 and 1. For the
// reversed directory they are expected the other way round, which fixes that subfiles are returned
// in directory order and not by position in the file. That order is accepted without a warning.
const ToleratedCase toleratedCases[] = {
    {"LogSizePastTheEnd",
     [] { return changed(logFile(), kovratest::spcLogOffset(logFile()), 0x7FFFFFFF); },
     {-1.25, -0.5, 0.25},
     "text",
     "(logsizd)"},
    {"LogCutInItsText",
     [] {
         // One more byte follows the text in the file, so cutting three takes that byte and "xt"
         // and leaves "te".
         SpcBytes b = logFile();
         return truncated(b, b.size() - 3);
     },
     {-1.25, -0.5, 0.25},
     "te",
     "runs past the end of the file"},
    {"DirectoryInReverseOrder", directoryReversed, {0.25, -0.5, -1.25}, "", ""},
};

class ToleratedFiles : public ::testing::TestWithParam<ToleratedCase> {};

TEST_P(ToleratedFiles, AreReadWhole) {
    const ToleratedCase& c = GetParam();
    const SpcBytes bytes = c.file();
    const kovra::spc::SpcParse parsed = parseSpc(bytes);
    ASSERT_TRUE(parsed.contents) << parsed.error;
    const SpcContents& contents = *parsed.contents;
    std::vector<double> firstValues;
    // The first point is enough to recognise a subfile, since the three start with different
    // values.
    for (const kovra::spc::SpcSubfile& subfile : contents.subfiles) firstValues.push_back(contents.y(subfile, 0));
    EXPECT_EQ(firstValues, c.firstValues);
    EXPECT_EQ(contents.logText, c.log);
    // An empty expectation demands that there are no warnings at all; otherwise there must be
    // exactly one, again on a single line. So an additional warning fails the test in both
    // branches.
    if (c.warning[0] == '\0') {
        EXPECT_TRUE(contents.warnings.empty());
    } else {
        ASSERT_EQ(contents.warnings.size(), 1u);
        EXPECT_NE(contents.warnings[0].find(c.warning), std::string::npos) << contents.warnings[0];
        EXPECT_EQ(contents.warnings[0].find('\n'), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(DepartingFiles, ToleratedFiles, ::testing::ValuesIn(toleratedCases), kovratest::CaseName());

// The field is a std::string because the labels in it are separated by NUL bytes, which a plain C
// string could not carry.
struct AxisLabelCase {
    const char* name;
    std::string field;  // fcatxt as stored; empty: the flag is not set
    bool flagged;
    kovra::spc::SpcAxisLabels labels;
};

std::ostream& operator<<(std::ostream& out, const AxisLabelCase& c) { return out << c.name; }

// The explicit lengths keep the literals from ending at their first NUL: 10 + 1 + 10 + 1 + 4 = 26.
// Two rows fill 30 bytes with no NUL at the end, one with a single label and one with 2 + 2 + 26,
// so the last label has to stop at the end of the field. Labels that are not there come back
// empty.
const AxisLabelCase axisLabelCases[] = {
    {"XYAndZ", std::string("Wavenumber\0Absorbance\0Time", 26), true, {"Wavenumber", "Absorbance", "Time"}},
    {"XOnly", "Raman shift", true, {"Raman shift", "", ""}},
    {"FillingTheField", std::string(30, 'x'), true, {std::string(30, 'x'), "", ""}},
    {"LastFillingTheField", std::string("a\0b\0", 4) + std::string(26, 'z'), true, {"a", "b", std::string(26, 'z')}},
    {"NoFlag", "", false, {}},
};

class AxisLabels : public ::testing::TestWithParam<AxisLabelCase> {};

TEST_P(AxisLabels, AreReadWhenTheFlagSaysSo) {
    const AxisLabelCase& c = GetParam();
    SpcFixture fixture = threeSubfiles(SpcX::evenlySpaced, SpcY::float32, 0);
    fixture.axisLabels = c.field;
    const kovra::spc::SpcParse parsed = parseSpc(kovratest::composeSpc(fixture));
    ASSERT_TRUE(parsed.contents) << parsed.error;
    ASSERT_EQ(parsed.contents->axisLabels.has_value(), c.flagged);
    // Without the flag there are no labels to compare, and the optional must not be dereferenced.
    if (!c.flagged) return;
    EXPECT_EQ(parsed.contents->axisLabels->x, c.labels.x);
    EXPECT_EQ(parsed.contents->axisLabels->y, c.labels.y);
    EXPECT_EQ(parsed.contents->axisLabels->z, c.labels.z);
}

INSTANTIATE_TEST_SUITE_P(Fcatxt, AxisLabels, ::testing::ValuesIn(axisLabelCases), kovratest::CaseName());

}  // namespace

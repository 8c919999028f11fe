// The SPC multifile writer, checked on the bytes of the files it writes: the
// main header, the subfile headers and values, the patches of close, the log
// block, and what a failure leaves behind.
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#if defined(__unix__)
#include <csignal>
#include <sys/resource.h>
#endif

#include "caseName.h"
#include "integerWrite.h"
#include "logCapture.h"
#include "output/multifileWriter.h"
#include "output/spcLayout.h"
#include "platformExpectations.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using kovra::MultifileWriter;

// Every offset in these tests follows from these two sizes: with p points in each subfile, subfile
// n begins at 512 + n x (32 + 4p). With 100 points, subfile 1 begins at 512 + 432 = 944.
constexpr std::size_t mainHeaderSize = 512;
constexpr std::size_t subfileHeaderSize = 32;

// Little-endian encodings, written out here so that the tests do not lean on
// the writer's own encoders.
Bytes u8(unsigned value) { return {static_cast<std::uint8_t>(value)}; }
// Each round shifts the wanted byte to the bottom and the cast drops the rest, so le(0x1234, 2)
// gives 34 12. size must not exceed 8, because shifting a 64-bit value by 64 or more is undefined.
Bytes le(std::uint64_t value, int size) {
    Bytes bytes;
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return bytes;
}
Bytes u16(std::uint16_t value) { return le(value, 2); }
Bytes u32(std::uint32_t value) { return le(value, 4); }
// bit_cast keeps the exact bit pattern where a cast to an integer would convert the value: 1.5F is
// 0x3FC00000 and is expected in the file as 00 00 C0 3F.
Bytes f32(float value) { return le(std::bit_cast<std::uint32_t>(value), 4); }
Bytes f64(double value) { return le(std::bit_cast<std::uint64_t>(value), 8); }

// The inverse of u32, reading from the highest byte down. at() throws when the file is too short,
// which fails the test instead of reading past the end of the vector.
std::uint32_t u32At(const Bytes& file, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | file.at(offset + static_cast<std::size_t>(i));
    }
    return value;
}

// One expected stretch of a header. The offset counts from the start of the block, not of the
// file, and the name serves the failure message only. offset plus the number of bytes must stay
// within the block, since expectBlock indexes its marks without a check.
struct Field {
    const char* name;
    std::size_t offset;
    Bytes bytes;
};

// Every listed field holds its bytes and every other byte of the block is zero.
void expectBlock(const Bytes& file, std::size_t base, std::size_t size, const std::vector<Field>& fields) {
    // The loops below index the file unchecked, so a short file must stop here. A failed ASSERT
    // returns from this helper alone: the calling test goes on to its next statement.
    ASSERT_GE(file.size(), base + size);
    std::vector<bool> listed(size, false);
    for (const Field& field : fields) {
        for (std::size_t i = 0; i < field.bytes.size(); ++i) {
            EXPECT_EQ(file[base + field.offset + i], field.bytes[i])
                << field.name << " byte " << i << " (block at " << base << ")";
            // Marks the byte as accounted for even if it was wrong, so that the second pass
            // reports only bytes that no field names.
            listed[field.offset + i] = true;
        }
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (!listed[i]) {
            EXPECT_EQ(file[base + i], 0) << "unlisted byte " << i << " of the block at " << base;
        }
    }
}

// The main header fields that differ between tests. The tests fill it by position, so a change in
// the order of the members silently changes what each braced list means: {100, 0.0, 99.0, 2, 0x0D,
// 0x03, 0} is 100 points, X from 0 to 99, two subfiles, the two type codes and no log block.
struct MainHeaderValues {
    std::uint32_t points;
    double firstX;
    double lastX;
    std::uint32_t subfiles;
    unsigned xType;
    unsigned yType;
    std::uint32_t logOffset;
};

// Bytes 0 to 3 are expected to be the same in every file, so they are fixed here. Since
// expectBlock wants zero in all unlisted bytes, a field newly written by the writer fails these
// tests until it is added to the list.
void expectMainHeader(const Bytes& file, const MainHeaderValues& v) {
    expectBlock(file, 0, mainHeaderSize,
                {{"ftflgs", 0, u8(0x1C)},
                 {"fversn", 1, u8(0x4B)},
                 {"fexper", 2, u8(0)},
                 {"fexp", 3, u8(0x80)},
                 {"fnpts", 4, u32(v.points)},
                 {"ffirst", 8, f64(v.firstX)},
                 {"flast", 16, f64(v.lastX)},
                 {"fnsub", 24, u32(v.subfiles)},
                 {"fxtype", 28, u8(v.xType)},
                 {"fytype", 29, u8(v.yType)},
                 {"flogoff", 248, u32(v.logOffset)}});
}

// Checks one subfile, header and values. The time is expected twice, in subtime and in subnext,
// and the point count is taken from the number of expected values.
void expectSubfile(const Bytes& file, std::size_t offset, std::uint16_t index, float time,
                   const std::vector<float>& values) {
    expectBlock(file, offset, subfileHeaderSize,
                {{"subflgs", 0, u8(0)},
                 {"subexp", 1, u8(0x80)},
                 {"subindx", 2, u16(index)},
                 {"subtime", 4, f32(time)},
                 {"subnext", 8, f32(time)},
                 {"subnois", 12, u32(0)},
                 {"subnpts", 16, u32(static_cast<std::uint32_t>(values.size()))}});
    // Repeated for the values because expectBlock covers only the 32 header bytes, and because its
    // own failed ASSERT does not end this function.
    ASSERT_GE(file.size(), offset + subfileHeaderSize + 4 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Compares bit patterns rather than floats, so 0.0 and -0.0 count as different. ASSERT
        // ends the loop at the first wrong value, which keeps a shifted subfile of 16384 values
        // from printing thousands of failures.
        ASSERT_EQ(u32At(file, offset + subfileHeaderSize + 4 * i), std::bit_cast<std::uint32_t>(values[i]))
            << "value " << i << " of the subfile at " << offset;
    }
}

// Neighbouring values differ by 0.5, so a value that is lost, doubled or shifted shows up.
// rampValues(4, 2.0F) gives 2, 2.5, 3, 3.5. The bases and counts used here are small enough for
// every value to be exact in a float.
std::vector<float> rampValues(std::size_t count, float base) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = base + 0.5F * static_cast<float>(i);
    }
    return values;
}

// Binary mode keeps Windows from translating line ends within the data. A file that cannot be
// opened gives an empty vector, so it shows up as a wrong size in the caller.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A directory of its own for each test, removed afterwards.
class WriterFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Two random numbers in the name keep test processes that run at the same time out of each
        // other's directories.
        std::random_device random;
        dir = fs::temp_directory_path() /
              ("kovraMultifileTest-" + std::to_string(random()) + "-" + std::to_string(random()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a directory that cannot be removed
        // does not turn a passed test into a failed one.
        std::error_code ignored;
        fs::remove_all(kovratest::longPathCapable(dir), ignored);  // it may hold paths beyond 260 characters
    }

    // Only builds the path. Nothing is created, so a test can check with fs::exists whether the
    // writer made the file.
    fs::path file(const char* name) const { return dir / name; }
    static std::wstring wide(const fs::path& path) { return path.wstring(); }

    fs::path dir;
};

TEST_F(WriterFiles, OneSubfileGivesTheListedHeaders) {
    const fs::path path = file("one.spc");
    const std::vector<float> values = rampValues(16384, -1000.0F);
    MultifileWriter writer(wide(path).c_str(), 0, 1);
    ASSERT_EQ(writer.open(nullptr), 0);
    // The first write sets the zero of the time axis: its 123456.0 appears in the file as subfile
    // time 0.0.
    ASSERT_EQ(writer.write(values.data(), 16384, 123456.0, 0.0, 16383.0), 0);
    EXPECT_EQ(writer.subfileCount(), 1);
    writer.close(nullptr);

    const Bytes bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 512u + 32u + 65536u);
    expectMainHeader(bytes, {16384, 0.0, 16383.0, 1, 0, 1, 0});
    expectSubfile(bytes, 512, 0, 0.0F, values);
}

TEST_F(WriterFiles, LaterSubfilesCarryTheirTimeIndexAndCount) {
    const fs::path path = file("two.spc");
    const std::vector<float> first = rampValues(100, 1.0F);
    const std::vector<float> second = rampValues(100, -7.0F);
    // Only the low bytes of the type codes are written.
    MultifileWriter writer(nullptr, 0x10D, 0x203);
    ASSERT_EQ(writer.open(wide(path).c_str()), 0);
    ASSERT_EQ(writer.write(first.data(), 100, 1000.0, 0.0, 99.0), 0);
    // Other X values leave the main header as the first write made it.
    ASSERT_EQ(writer.write(second.data(), 100, 2500.0, 5.0, 7.0), 0);
    writer.close(nullptr);

    const Bytes bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 512u + 2 * (32u + 400u));
    expectMainHeader(bytes, {100, 0.0, 99.0, 2, 0x0D, 0x03, 0});
    expectSubfile(bytes, 512, 0, 0.0F, first);
    expectSubfile(bytes, 512 + 32 + 400, 1, 1.5F, second);
}

// Every subfile has the main header's point count, which readers take for all
// of them: one of another count would put every later subfile at the wrong
// offset for them. It is refused, and the file goes on as before.
TEST_F(WriterFiles, ASubfileOfAnotherPointCountIsRefused) {
    const fs::path path = file("sizes.spc");
    const std::vector<float> first = rampValues(100, 1.0F);
    const std::vector<float> longer = rampValues(200, 3.0F);
    const std::vector<float> next = rampValues(100, -7.0F);
    kovratest::LogCapture log;
    MultifileWriter writer(wide(path).c_str(), 0, 1);
    ASSERT_EQ(writer.open(nullptr), 0);
    ASSERT_EQ(writer.write(first.data(), 100, 1000.0, 0.0, 99.0), 0);
    EXPECT_EQ(writer.write(longer.data(), 200, 2000.0, 0.0, 199.0), -1);
    // A count of 0 is refused like any other differing count; it does not add an empty subfile.
    EXPECT_EQ(writer.write(longer.data(), 0, 2000.0, 0.0, 0.0), -1);
    EXPECT_STREQ(writer.refusal(), "its point count differs from the file's");
    EXPECT_EQ(writer.subfileCount(), 1);
    ASSERT_EQ(writer.write(next.data(), 100, 4000.0, 0.0, 99.0), 0);
    // The refusal text describes the latest write only, so a write that succeeds sets it back to
    // null.
    EXPECT_EQ(writer.refusal(), nullptr);
    writer.close(nullptr);
    EXPECT_TRUE(log.contains("MultifileWriter::write point count 200, file has 100"));
    EXPECT_TRUE(log.contains("MultifileWriter::write point count 0, file has 100"));

    const Bytes bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 512u + 2 * (32u + 400u));
    expectMainHeader(bytes, {100, 0.0, 99.0, 2, 0, 1, 0});
    expectSubfile(bytes, 512, 0, 0.0F, first);
    // The refused writes used up neither an index nor file space: the next subfile has index 1 and
    // lies directly behind the first. Its time is still measured from the first write, (4000 -
    // 1000) / 1000 = 3.
    expectSubfile(bytes, 512 + 32 + 400, 1, 3.0F, next);
}

// A file whose writer is never closed (the host was killed) declares every
// subfile that has reached it: the count follows each write.
TEST_F(WriterFiles, TheSubfileCountIsInTheFileAfterEveryWrite) {
    const fs::path path = file("unclosed.spc");
    const std::vector<float> values = rampValues(64, 2.0F);
    MultifileWriter writer(wide(path).c_str(), 0, 1);
    ASSERT_EQ(writer.open(nullptr), 0);
    for (std::uint32_t written = 1; written <= 3; ++written) {
        ASSERT_EQ(writer.write(values.data(), 64, 100.0 * written, 0.0, 63.0), 0);
        // Reads through a second stream while the writer still has the file open. Bytes that were
        // still in the writer's buffer would be missing here, so each write must flush both the
        // subfile and the new count before it returns.
        const Bytes bytes = readFile(path);
        ASSERT_EQ(bytes.size(), 512u + written * (32u + 256u)) << "after subfile " << written;
        EXPECT_EQ(u32At(bytes, 24), written) << "fnsub after subfile " << written;
    }
    writer.close(nullptr);
    EXPECT_EQ(u32At(readFile(path), 24), 3u);
}

TEST_F(WriterFiles, OpenThenCloseLeavesOnlyTheSubfileCount) {
    const fs::path path = file("empty.spc");
    kovratest::LogCapture log;
    MultifileWriter writer(nullptr, 0, 1);
    ASSERT_EQ(writer.open(wide(path).c_str()), 0);
    writer.close(nullptr);
    EXPECT_FALSE(writer.isOpen());

    // The main header comes with the first write, not with open. Here close alone writes the
    // 4-byte count at offset 24, so the file ends at 28, and the 24 bytes before the count read as
    // zero.
    EXPECT_EQ(readFile(path), Bytes(28, 0));
    EXPECT_TRUE(log.contains("MultifileWriter::open " + path.string() + " OK"));
    EXPECT_TRUE(log.contains("MultifileWriter::close"));
}

TEST_F(WriterFiles, CloseWithoutAFileOnlyLogs) {
    kovratest::LogCapture log;
    MultifileWriter writer(wide(file("never.spc")).c_str(), 0, 1);
    writer.close("text");
    // Compares the whole list of log lines, so a second line would fail as well. The text given to
    // close is dropped, because there is no file to append it to.
    EXPECT_EQ(log.texts(), std::vector<std::string>{"MultifileWriter::close"});
    EXPECT_TRUE(fs::is_empty(dir));
    const float value = 1.0F;
    // A path given to the constructor does not open the file by itself: without open, write gives
    // -1.
    EXPECT_EQ(writer.write(&value, 1, 0.0, 0.0, 0.0), -1);
}

// logsizd is the 64-byte block header, the text and its closing zero: 64 + 10 + 1 = 75. logsizm is
// the next multiple of 4096 strictly above that, so 75 gives 4096, while 4096 already gives 8192.
struct LogBlockCase {
    const char* name;
    std::size_t textLength;
    std::uint32_t logsizd;
    std::uint32_t logsizm;
};
// GoogleTest finds this function by argument lookup and uses it to print the parameter. Without it
// a failure would show the raw bytes of the struct.
void PrintTo(const LogBlockCase& c, std::ostream* out) { *out << c.name; }

// Takes WithParamInterface and not TestWithParam, because the latter brings in a second
// ::testing::Test base beside the one of WriterFiles. The other parameterised fixtures with a
// directory do the same.
class LogBlock : public WriterFiles, public ::testing::WithParamInterface<LogBlockCase> {};

TEST_P(LogBlock, IsAppendedAndPointedTo) {
    const LogBlockCase& c = GetParam();
    std::string text;
    for (std::size_t i = 0; i < c.textLength; ++i) {
        // The repeating alphabet makes a shifted or cut text visible. It contains no zero byte,
        // which would end the text early, since close receives it as a C string.
        text.push_back(static_cast<char>('a' + i % 26));
    }
    const fs::path path = file("log.spc");
    const std::vector<float> values = rampValues(4, 2.0F);
    MultifileWriter writer(wide(path).c_str(), 0, 1);
    ASSERT_EQ(writer.open(nullptr), 0);
    ASSERT_EQ(writer.write(values.data(), 4, 0.0, 0.0, 3.0), 0);
    writer.close(text.c_str());

    const Bytes bytes = readFile(path);
    // One subfile of four floats: 512 + 32 + 16 = 560, which is also the value expected in
    // flogoff.
    const std::size_t blockOffset = 512 + 32 + 16;
    ASSERT_EQ(bytes.size(), blockOffset + 64 + c.textLength + 1);
    expectMainHeader(bytes, {4, 0.0, 3.0, 1, 0, 1, static_cast<std::uint32_t>(blockOffset)});
    expectSubfile(bytes, 512, 0, 0.0F, values);
    expectBlock(bytes, blockOffset, 64,
                {{"logsizd", 0, u32(c.logsizd)}, {"logsizm", 4, u32(c.logsizm)}, {"logtxto", 8, u32(64)}});
    EXPECT_GT(c.logsizm, c.logsizd);
    // Leaves out the last byte of the file, the closing zero, which the next line checks by
    // itself.
    EXPECT_EQ(std::string(bytes.begin() + blockOffset + 64, bytes.end() - 1), text);
    EXPECT_EQ(bytes.back(), 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, LogBlock,
                         ::testing::Values(LogBlockCase{"tenCharacters", 10, 75, 4096},
                                           LogBlockCase{"blockOfExactly4096", 4031, 4096, 8192},
                                           // logsizd 4097: a memory size of 4096 would be too small for it.
                                           LogBlockCase{"blockJustAbove4096", 4032, 4097, 8192},
                                           LogBlockCase{"characters4095", 4095, 4160, 8192}),
                         kovratest::CaseName{});

// Chooses the way in: the writer's own overload for doubles, or writeIntegers, which takes 32-bit
// integers and passes them to the writer.
enum class FrontEnd { doubles, ints };

struct CountCase {
    const char* name;
    FrontEnd frontEnd;
    int count;
    int result;
};
void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

class FrontEndCount : public WriterFiles, public ::testing::WithParamInterface<CountCase> {};

TEST_P(FrontEndCount, AcceptsAtMost65536Points) {
    const CountCase& c = GetParam();
    const fs::path path = file("count.spc");
    MultifileWriter writer(wide(path).c_str(), 0, 1);
    ASSERT_EQ(writer.open(nullptr), 0);
    // A negative count still needs a vector to point into. With one element the pointer is valid,
    // so the refusal must come from the count and not from a null pointer.
    const std::size_t room = c.count > 0 ? static_cast<std::size_t>(c.count) : 1;
    std::vector<double> doubles(room);
    std::vector<std::int32_t> ints(room);
    for (std::size_t i = 0; i < room; ++i) {
        // Starting at -3 covers negative values and zero. The largest value, 65535 - 3 = 65532, is
        // exact in a float, so rounding plays no part in this test.
        doubles[i] = static_cast<double>(i) - 3.0;
        ints[i] = static_cast<std::int32_t>(i) - 3;
    }
    const double last = c.count - 1;
    const int result = c.frontEnd == FrontEnd::doubles
                           ? writer.write(doubles.data(), c.count, 0.0, 0.0, last)
                           : kovra::reference::writeIntegers(writer, ints.data(), c.count, 0.0, 0.0, last);
    EXPECT_EQ(result, c.result);
    writer.close(nullptr);

    const Bytes bytes = readFile(path);
    if (c.result != 0) {
        // 28 zero bytes are what open and close leave without any write, so a refused write must
        // not have put down even the main header.
        EXPECT_EQ(bytes, Bytes(28, 0)) << "the refused write changed the file";
        return;
    }
    std::vector<float> expected(static_cast<std::size_t>(c.count));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        expected[i] = static_cast<float>(i) - 3.0F;
    }
    ASSERT_EQ(bytes.size(), 512u + 32u + 4u * expected.size());
    expectMainHeader(bytes, {static_cast<std::uint32_t>(c.count), 0.0, last, 1, 0, 1, 0});
    expectSubfile(bytes, 512, 0, 0.0F, expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, FrontEndCount,
                         ::testing::Values(CountCase{"doubles65536", FrontEnd::doubles, 65536, 0},
                                           CountCase{"doubles65537", FrontEnd::doubles, 65537, -1},
                                           CountCase{"doublesNegative", FrontEnd::doubles, -1, -1},
                                           CountCase{"ints65536", FrontEnd::ints, 65536, 0},
                                           CountCase{"ints65537", FrontEnd::ints, 65537, -1},
                                           CountCase{"intsNegative", FrontEnd::ints, -1, -1}),
                         kovratest::CaseName{});

TEST_F(WriterFiles, FrontEndsRoundToTheNearestFloat) {
    // 16777217 is 2^24 + 1 and lies halfway between two floats; the tie goes to the even one,
    // 16777216. Plus and minus 1e300 exceed the range of a float and become infinities.
    const std::vector<double> doubles = {0.5, -1.25, 1.0 / 3.0, 16777217.0, 1e300, -1e300};
    // The largest int, 2147483647, has no float of its own and rounds up to 2147483648. The
    // smallest is -2^31 and stays exact.
    const std::vector<std::int32_t> ints = {0, -5, 16777217, std::numeric_limits<std::int32_t>::max(),
                                            std::numeric_limits<std::int32_t>::min()};
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<float> fromDoubles = {0.5F, -1.25F, 0.333333343F, 16777216.0F, infinity, -infinity};
    const std::vector<float> fromInts = {0.0F, -5.0F, 16777216.0F, 2147483648.0F, -2147483648.0F};

    // One file for each: every subfile of a file has the same point count.
    const fs::path doublePath = file("doubles.spc");
    MultifileWriter doubleWriter(wide(doublePath).c_str(), 0, 1);
    ASSERT_EQ(doubleWriter.open(nullptr), 0);
    ASSERT_EQ(doubleWriter.write(doubles.data(), static_cast<int>(doubles.size()), 0.0, 0.0, 5.0), 0);
    doubleWriter.close(nullptr);
    const fs::path intPath = file("ints.spc");
    MultifileWriter intWriter(wide(intPath).c_str(), 0, 1);
    ASSERT_EQ(intWriter.open(nullptr), 0);
    ASSERT_EQ(kovra::reference::writeIntegers(intWriter, ints.data(), static_cast<int>(ints.size()), 0.0, 0.0, 4.0), 0);
    intWriter.close(nullptr);

    expectSubfile(readFile(doublePath), 512, 0, 0.0F, fromDoubles);
    expectSubfile(readFile(intPath), 512, 0, 0.0F, fromInts);
}

TEST_F(WriterFiles, NegativeCountIsRefused) {
    const fs::path path = file("negative.spc");
    const float value = 1.0F;
    MultifileWriter writer(wide(path).c_str(), 0, 1);
    ASSERT_EQ(writer.open(nullptr), 0);
    EXPECT_EQ(writer.write(&value, -1, 0.0, 0.0, 0.0), -1);
    // The smallest int has no positive counterpart, so a check that negated the count would
    // overflow on it.
    EXPECT_EQ(writer.write(&value, std::numeric_limits<int>::min(), 0.0, 0.0, 0.0), -1);
    EXPECT_EQ(writer.subfileCount(), 0);
    writer.close(nullptr);
    EXPECT_EQ(readFile(path), Bytes(28, 0));
}

// One combination of a path given to the constructor and a path given to open. L"file" is only a
// marker, because the real path lies in a directory whose name is known at run time and cannot
// stand in this table.
struct OpenCase {
    const char* name;
    bool constructWithPath;
    const wchar_t* openPath;  // nullptr, L"" or L"file": the test's file
    int result;
};
void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

class OpenPath : public WriterFiles, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenPath, UsesTheGivenOrTheStoredPath) {
    const OpenCase& c = GetParam();
    const std::wstring path = wide(file("open.spc"));
    MultifileWriter writer(c.constructWithPath ? path.c_str() : nullptr, 0, 1);
    // The null check must come first: constructing a std::wstring from a null pointer is
    // undefined.
    const bool namesFile = c.openPath != nullptr && std::wstring(c.openPath) == L"file";
    EXPECT_EQ(writer.open(namesFile ? path.c_str() : c.openPath), c.result);
    EXPECT_EQ(writer.isOpen(), c.result == 0);
    // A failed open must not leave a file behind, and a successful one creates it at once, before
    // any write.
    EXPECT_EQ(fs::exists(file("open.spc")), c.result == 0);
    writer.close(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenPath,
                         ::testing::Values(OpenCase{"noPathAnywhere", false, nullptr, -1},
                                           OpenCase{"emptyPathNoneStored", false, L"", -1},
                                           OpenCase{"storedPath", true, nullptr, 0},
                                           OpenCase{"emptyPathUsesStored", true, L"", 0},
                                           OpenCase{"givenPath", false, L"file", 0}),
                         kovratest::CaseName{});

TEST_F(WriterFiles, ASecondOpenFinishesTheFirstFile) {
    const fs::path first = file("first.spc");
    const fs::path second = file("second.spc");
    const std::vector<float> values = rampValues(8, 0.0F);
    MultifileWriter writer(nullptr, 0, 1);
    ASSERT_EQ(writer.open(wide(first).c_str()), 0);
    ASSERT_EQ(writer.write(values.data(), 8, 0.0, 0.0, 7.0), 0);
    // Opening while a file is open completes that file first. The count starts again at 0, and
    // with it the time zero and the fixed point count, which is why the next write may have 4
    // points instead of 8.
    ASSERT_EQ(writer.open(wide(second).c_str()), 0);
    EXPECT_EQ(writer.subfileCount(), 0);
    ASSERT_EQ(writer.write(values.data(), 4, 500.0, 0.0, 3.0), 0);
    writer.close(nullptr);

    const Bytes firstBytes = readFile(first);
    ASSERT_EQ(firstBytes.size(), 512u + 32u + 32u);
    expectMainHeader(firstBytes, {8, 0.0, 7.0, 1, 0, 1, 0});
    // The new file has a header of its own, and its first subfile is time 0.
    const Bytes secondBytes = readFile(second);
    ASSERT_EQ(secondBytes.size(), 512u + 32u + 16u);
    expectMainHeader(secondBytes, {4, 0.0, 3.0, 1, 0, 1, 0});
    expectSubfile(secondBytes, 512, 0, 0.0F, std::vector<float>(values.begin(), values.begin() + 4));
}

TEST_F(WriterFiles, AFileThatCannotBeCreatedGivesTheSystemError) {
    const fs::path path = dir / "missing" / "file.spc";
    kovratest::LogCapture log;
    MultifileWriter writer(nullptr, 0, 1);
    // Here open returns the system's error number and not the -1 it gives for an unusable path.
    // The number depends on the platform, so a helper supplies it.
    EXPECT_EQ(writer.open(wide(path).c_str()), kovratest::missingDirectoryError());
    EXPECT_FALSE(writer.isOpen());
    EXPECT_TRUE(log.contains("DataFileWriter::open " + path.string() + " FAILED"));
    const float value = 1.0F;
    EXPECT_EQ(writer.write(&value, 1, 0.0, 0.0, 0.0), -1);
    const double doubleValue = 1.0;
    // The overload for doubles is checked as well, since it has a path of its own to the file and
    // must also refuse when none is open.
    EXPECT_EQ(writer.write(&doubleValue, 1, 0.0, 0.0, 0.0), -1);
    writer.close(nullptr);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// A path of exactly length characters below dir, its directories created.
std::wstring pathOfLength(const fs::path& dir, std::size_t length) {
    const std::wstring separator(1, static_cast<wchar_t>(fs::path::preferred_separator));
    std::wstring path = dir.wstring() + separator;
    // Adds 151 characters a round while more than 200 are left, so between 50 and 200 remain for
    // the file name, and no name passes the usual limit of 255. With 60 characters at the start
    // and a length of 521: 461, 310, 159 left. length must exceed the starting path, or the
    // unsigned subtraction wraps round.
    while (length - path.size() > 200) {
        path += std::wstring(150, L'd') + separator;
    }
    fs::create_directories(fs::path(path));
    path += std::wstring(length - path.size(), L'f');
    return path;
}

// Counts files only, because pathOfLength has already created directories below dir. The search
// covers the whole tree, since a path cut short could end in any of them.
int regularFilesBelow(const fs::path& dir) {
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    return files;
}

TEST_F(WriterFiles, PathsUpTo520CharactersOpen) {
    const fs::path base = kovratest::longPathCapable(dir);
    // The directories exist by now, so a failed open below can only be due to the length of the
    // path.
    const std::wstring tooLong = pathOfLength(base, 521);
    ASSERT_EQ(tooLong.size(), 521u);
    kovratest::LogCapture log;
    MultifileWriter refused(nullptr, 0, 1);
    EXPECT_EQ(refused.open(tooLong.c_str()), -1);
    EXPECT_TRUE(log.contains("DataFileWriter::open path too long"));
    EXPECT_FALSE(refused.isOpen());
    // Nor does a stored path that did not fit open anything.
    MultifileWriter storedTooLong(tooLong.c_str(), 0, 1);
    EXPECT_EQ(storedTooLong.open(nullptr), -1);
    EXPECT_EQ(regularFilesBelow(base), 0) << "a path that was too long (or cut short) was created";

    const std::wstring longest = pathOfLength(base, 520);
    ASSERT_EQ(longest.size(), 520u);
    MultifileWriter fits(longest.c_str(), 0, 1);
    EXPECT_EQ(fits.open(nullptr), 0);
    fits.close(nullptr);
    EXPECT_TRUE(fs::exists(fs::path(longest)));
}

TEST_F(WriterFiles, AWidePathOpensTheFileOfItsUtf8Name) {
    // "spektrum-é-中-😀.spc"
    const std::wstring name = L"spektrum-\u00e9-\u4e2d-\U0001F600.spc";
    const std::string utf8 = "spektrum-\xc3\xa9-\xe4\xb8\xad-\xf0\x9f\x98\x80.spc";
    const std::wstring path = dir.wstring() + L"/" + name;
    // Built from UTF-8 on every platform (a narrow path is the ANSI code page on Windows).
    const std::u8string utf8Path =
        dir.u8string() + u8"/" + std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size());
    const fs::path expected(utf8Path);
    const std::string expectedText(reinterpret_cast<const char*>(utf8Path.data()), utf8Path.size());

    kovratest::LogCapture log;
    MultifileWriter writer(nullptr, 0, 1);
    ASSERT_EQ(writer.open(path.c_str()), 0);
    const float value = 2.0F;
    ASSERT_EQ(writer.write(&value, 1, 0.0, 0.0, 0.0), 0);
    writer.close(nullptr);
    EXPECT_TRUE(log.contains("MultifileWriter::open " + expectedText + " OK"));
    ASSERT_TRUE(fs::exists(expected));
    EXPECT_EQ(readFile(expected).size(), 512u + 32u + 4u);
}

TEST_F(WriterFiles, ASubfileBeyondTheLargestOffsetIsRefused) {
    const fs::path path = file("full.spc");
    const std::vector<float> values = rampValues(4, 0.0F);
    kovratest::LogCapture log;
    MultifileWriter writer(wide(path).c_str(), 0, 1);
    ASSERT_EQ(writer.open(nullptr), 0);
    // 512 + 32 + 4 x 536870776 = 2^31: one byte too many. The count is
    // refused before a single value is read.
    EXPECT_EQ(writer.write(values.data(), 536870776, 0.0, 0.0, 3.0), -1);
    EXPECT_STREQ(writer.refusal(), "the data file has reached its largest size, 2147483647 bytes");
    EXPECT_TRUE(log.contains("MultifileWriter::write file full"));
    EXPECT_EQ(writer.subfileCount(), 0);
    writer.close(nullptr);
    EXPECT_EQ(readFile(path), Bytes(28, 0));
}

// The same limit after some subfiles, brought down to two of them: the third
// is refused and the file stays valid up to the second.
TEST_F(WriterFiles, TheSubfileThatWouldPassTheLimitIsRefused) {
    const fs::path path = file("limited.spc");
    const std::vector<float> values = rampValues(4, 0.0F);
    // Room for the main header and two subfiles of four values: 512 + 2 x 48 = 608. The third
    // would end at 656.
    kovra::reference::limitFileSize(512 + 2 * (32 + 16));
    kovratest::LogCapture log;
    MultifileWriter writer(wide(path).c_str(), 0, 1);
    ASSERT_EQ(writer.open(nullptr), 0);
    EXPECT_EQ(writer.write(values.data(), 4, 0.0, 0.0, 3.0), 0);
    EXPECT_EQ(writer.write(values.data(), 4, 1000.0, 0.0, 3.0), 0);
    EXPECT_EQ(writer.write(values.data(), 4, 2000.0, 0.0, 3.0), -1);
    // The lowered limit is shared state outside this writer, so it must be raised again before
    // other tests write their files.
    kovra::reference::limitFileSize(std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(log.contains("MultifileWriter::write file full"));
    EXPECT_EQ(writer.subfileCount(), 2);
    writer.close(nullptr);

    const Bytes bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 512u + 2 * (32u + 16u));
    expectMainHeader(bytes, {4, 0.0, 3.0, 2, 0, 1, 0});
}

// A subfile fits when offset + 32 + 4 x count is at most 2147483647. From offset 512, a count of
// 536870775 ends at 2147483644 and fits; one more ends at 2147483648 and does not. The fields have
// 64 bits because four times the largest int does not fit into 32.
struct FitCase {
    const char* name;
    std::int64_t offset;
    std::int64_t count;
    bool fits;
};
void PrintTo(const FitCase& c, std::ostream* out) { *out << "offset " << c.offset << ", count " << c.count; }

class SubfileFits : public ::testing::TestWithParam<FitCase> {};

TEST_P(SubfileFits, EndsAtMost2GiBMinusOne) {
    EXPECT_EQ(kovra::spc::subfileFits(GetParam().offset, GetParam().count), GetParam().fits);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, SubfileFits,
                         ::testing::Values(FitCase{"endsAt2GiBMinus4", 512, 536870775, true},
                                           FitCase{"endsAt2GiB", 512, 536870776, false},
                                           FitCase{"emptyEndingAt2GiBMinus1", 2147483615, 0, true},
                                           FitCase{"emptyEndingAt2GiB", 2147483616, 0, false},
                                           FitCase{"largestIntCount", 512, std::numeric_limits<int>::max(), false},
                                           FitCase{"negativeCount", 512, -1, false}),
                         kovratest::CaseName{});

#if defined(__unix__)

// /dev/full accepts the open and fails every write that reaches it with
// ENOSPC: small subfiles fail in the flush, large ones in the write itself.
class FullDevice : public ::testing::TestWithParam<int> {};

TEST_P(FullDevice, AFailedWriteReturnsTheErrorAndDoesNotCount) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    const std::vector<float> values = rampValues(static_cast<std::size_t>(GetParam()), 1.0F);
    MultifileWriter writer(L"/dev/full", 0, 1);
    ASSERT_EQ(writer.open(nullptr), 0);
    // A failure of the system comes back as its positive error number, while a refusal by the
    // writer itself is -1.
    EXPECT_EQ(writer.write(values.data(), GetParam(), 0.0, 0.0, 1.0), ENOSPC);
    EXPECT_EQ(writer.subfileCount(), 0);
    // The same call again shows that the writer stays open after a failure and tries anew, and
    // that the failed subfile is still not counted.
    EXPECT_EQ(writer.write(values.data(), GetParam(), 0.0, 0.0, 1.0), ENOSPC);
    EXPECT_EQ(writer.subfileCount(), 0);
    writer.close(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FullDevice, ::testing::Values(4, 16384), [](const ::testing::TestParamInfo<int>& row) {
    return std::to_string(row.param) + "_values";
});

// A file size limit that makes the first write fail part-way, as a full disk
// would, and is lifted again; SIGXFSZ is ignored meanwhile so the write fails
// with EFBIG instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The signal must be ignored before the limit is lowered, since its default action ends
        // the process.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        // Lowers only the soft limit. The hard limit stays as it was, because a process without
        // privileges could not raise that again in lift.
        limited.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Lifts the limit also when a failed ASSERT leaves the test early, so that later tests are not
    // held to it.
    ~FileSizeLimit() { lift(); }
    // A copy would restore the limit and the handler a second time, so copying is ruled out.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }
    // Restores in reverse order, the limit first, so the default signal action does not return
    // while the low limit is in force. Each part is marked as done, so the destructor does nothing
    // after an explicit call.
    void lift() {
        if (active_) {
            setrlimit(RLIMIT_FSIZE, &old_);
            active_ = false;
        }
        // SIG_ERR stands for nothing to restore: it is the initial value, what a failed signal
        // call returns, and what is set once the handler is back.
        if (oldHandler_ != SIG_ERR) {
            std::signal(SIGXFSZ, oldHandler_);
            oldHandler_ = SIG_ERR;
        }
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_ERR;
    bool active_ = false;
};

// With limit 520 and 4 values the file would need 560 bytes, and the flush fails 8 bytes into the
// subfile header. With 4096 and 16384 values the main header and part of the values get through
// first.
struct InterruptedCase {
    const char* name;
    rlim_t limit;
    int firstCount;
};
void PrintTo(const InterruptedCase& c, std::ostream* out) { *out << c.name; }

class InterruptedFirstWrite : public WriterFiles, public ::testing::WithParamInterface<InterruptedCase> {};

// After a first write that failed part-way the next write lays the file out
// from offset 0 with its own header, and the failed subfile was never counted.
TEST_P(InterruptedFirstWrite, TheNextWriteStartsTheFileAgain) {
    const InterruptedCase& c = GetParam();
    const fs::path path = file("interrupted.spc");
    const std::vector<float> failed = rampValues(static_cast<std::size_t>(c.firstCount), 9.0F);
    const std::vector<float> values = rampValues(100, -3.0F);
    MultifileWriter writer(wide(path).c_str(), 0, 1);
    ASSERT_EQ(writer.open(nullptr), 0);
    {
        FileSizeLimit limit(c.limit);
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(writer.write(failed.data(), c.firstCount, 100.0, 0.0, c.firstCount - 1.0), EFBIG);
    }
    EXPECT_EQ(writer.subfileCount(), 0);
    // Differs from the failed write in count and time. It is accepted with 100 points and stored
    // at time 0, so the failure fixed neither the point count nor the time zero.
    ASSERT_EQ(writer.write(values.data(), 100, 9000.0, 0.0, 99.0), 0);
    writer.close(nullptr);

    const Bytes bytes = readFile(path);
    expectMainHeader(bytes, {100, 0.0, 99.0, 1, 0, 1, 0});
    expectSubfile(bytes, 512, 0, 0.0F, values);
}

INSTANTIATE_TEST_SUITE_P(Failures, InterruptedFirstWrite,
                         ::testing::Values(InterruptedCase{"inTheFlush", 520, 4},
                                           InterruptedCase{"inTheValues", 4096, 16384}),
                         kovratest::CaseName{});

// room is added to the end of the first subfile. For 4 points that end is 512 + 32 + 16 = 560, so
// room 8 puts the limit at 568, while the second subfile needs 608.
struct LaterFailureCase {
    const char* name;
    rlim_t room;  // bytes the file may grow behind its first subfile
    int count;    // points of every subfile
};
void PrintTo(const LaterFailureCase& c, std::ostream* out) { *out << c.name; }

class FailedLaterSubfile : public WriterFiles, public ::testing::WithParamInterface<LaterFailureCase> {};

// A failed later subfile is not counted, and the next write puts its subfile
// where the failed one began. A small subfile fails only in the flush.
TEST_P(FailedLaterSubfile, IsOverwrittenByTheNext) {
    const LaterFailureCase& c = GetParam();
    const fs::path path = file("later.spc");
    const auto count = static_cast<std::size_t>(c.count);
    const std::vector<float> first = rampValues(count, 1.0F);
    const std::vector<float> failed = rampValues(count, 5.0F);
    const std::vector<float> next = rampValues(count, -1.0F);
    const double lastX = c.count - 1.0;
    MultifileWriter writer(wide(path).c_str(), 0, 1);
    ASSERT_EQ(writer.open(nullptr), 0);
    ASSERT_EQ(writer.write(first.data(), c.count, 1000.0, 0.0, lastX), 0);
    {
        // Set only after the first subfile is in the file, so that the failure hits the second
        // one.
        FileSizeLimit limit(512 + 32 + 4 * count + c.room);
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(writer.write(failed.data(), c.count, 2000.0, 0.0, lastX), EFBIG);
    }
    EXPECT_EQ(writer.subfileCount(), 1);
    ASSERT_EQ(writer.write(next.data(), c.count, 4000.0, 0.0, lastX), 0);
    writer.close(nullptr);

    const Bytes bytes = readFile(path);
    expectMainHeader(bytes, {static_cast<std::uint32_t>(c.count), 0.0, lastX, 2, 0, 1, 0});
    expectSubfile(bytes, 512, 0, 0.0F, first);
    // Index 1 and the place behind the first subfile are used again after the failure. The time is
    // (4000 - 1000) / 1000 = 3, still measured from the first write.
    expectSubfile(bytes, 512 + 32 + 4 * count, 1, 3.0F, next);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedLaterSubfile,
                         // Room for part of the next subfile behind the first: a small one goes to
                         // the stream's buffer whole and fails only in the flush.
                         ::testing::Values(LaterFailureCase{"inTheFlush", 8, 4},
                                           LaterFailureCase{"inTheValues", 4096, 16384}),
                         kovratest::CaseName{});

#endif  // __unix__

}  // namespace

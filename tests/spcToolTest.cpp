// kovraSpc: its exit statuses and one-line complaints, the info report's
// subfile lines, CSV that reads back to the stored bits, and plots that name
// what they show and keep a trace's peaks at 65,536 points.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "caseName.h"
#include "output/multifileWriter.h"
#include "reports.h"
#include "spcFixtures.h"
#include "spcReader/spcReader.h"
#include "spcTool.h"
#include "spectrumFileWriter.h"

#if !defined(_WIN32)
#include "childProcess.h"
#endif

namespace {

namespace fs = std::filesystem;
using kovratest::SpcBytes;
using kovratest::SpcFixture;

// Base of the tests that need files. Each test gets a fresh folder in dir, puts SPC files there
// with file(), calls the tool through run() and looks at what came back or at what is now in the
// folder. SpcRatio and SpcSpectrum derive from it to add a parameter.
class SpcToolFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Two random numbers go into the name, so test processes that run at the same time do not
        // share a folder and delete each other's files in TearDown.
        std::random_device random;
        dir = fs::temp_directory_path() / ("kovraSpcToolTest-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The overload with an error code does not throw: a file that cannot be removed leaves the
        // folder behind instead of failing a test that has passed.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Puts the bytes into the test's folder and returns the full path, the form the tool takes on
    // its command line. Loops that reuse a name such as "sample.spc" count on the second call
    // replacing the first file.
    std::string file(const std::string& name, const SpcBytes& bytes) const {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(kovratest::writeSpcFile(path, bytes));
        return path;
    }
    // Reads a whole file that must already exist, as its size fixes the length of the text. Binary
    // mode keeps CR LF pairs and SPC bytes as they are on disk, so that size and content match on
    // Windows too.
    static std::string read(const std::string& path) {
        std::error_code missing;
        std::string text(static_cast<std::size_t>(fs::file_size(path, missing)), '\0');
        std::ifstream in(path, std::ios::binary);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        return text;
    }

    // What a caller of the program would see: the exit status and the full text of both streams.
    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    // The tool in this process, its streams caught in files of the test's
    // folder (not tmpfile(), which Windows makes in the root of the drive and
    // may refuse).
    Run run(const std::vector<std::string>& arguments) const {
        // The same two file names serve every call within a test. "w+b" empties them at each call,
        // lets contents() read back through the same stream, and leaves line ends untranslated.
        const fs::path outPath = dir / "tool.out";
        const fs::path errPath = dir / "tool.err";
        std::FILE* out = std::fopen(outPath.string().c_str(), "w+b");
        std::FILE* err = std::fopen(errPath.string().c_str(), "w+b");
        EXPECT_NE(out, nullptr);
        EXPECT_NE(err, nullptr);
        // Status -1 is none of the statuses the tests expect, so a test fails at its own status
        // check instead of handing a null stream to the tool.
        if (out == nullptr || err == nullptr) return {-1, "", ""};
        // The order matters: a braced list is evaluated from left to right, so the tool has
        // finished before contents() reads the two streams. As arguments of an ordinary function
        // call they could run in any order.
        Run r{kovraspc::runSpcTool(arguments, out, err), contents(out), contents(err)};
        std::fclose(out);
        std::fclose(err);
        return r;
    }
    // Reads back what has been written to a stream that is still open. C requires a flush or a
    // reposition between writing and reading on one stream; rewind() also takes the position from
    // the end back to the start.
    static std::string contents(std::FILE* stream) {
        std::fflush(stream);
        std::rewind(stream);
        std::string text;
        char buffer[4096];
        // Appends n bytes and not the whole buffer, since the last block is usually short; a read
        // of 0 bytes ends the loop, so an empty stream gives an empty text.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) text.append(buffer, n);
        return text;
    }

    fs::path dir;
};

// Counts newline characters, so a last line without one is not counted. The checks for exactly one
// complaint therefore also require that it ends with a newline.
std::size_t lines(const std::string& text) {
    std::size_t count = 0;
    for (char c : text) count += c == '\n';
    return count;
}

// An input no command can read. name becomes the file's name, and message is a fragment that must
// occur somewhere in the complaint.
struct UnreadableCase {
    const char* name;
    SpcBytes bytes;
    const char* message;
};

// Three subfiles, numbered 0 to 2, of 64 points each, with the burst at point 20. Tests rely on
// the count: subfile 3 is the first that does not exist.
SpcBytes smallFile() { return kovratest::composeSpc(kovratest::interferogramFixture(3, 64, 20)); }
// The file has no log, so its last bytes are the Y values of subfile 2. Taking 3 away damages the
// last value alone, and the complaint has to name that subfile and its 64 points.
SpcBytes truncatedFile() {
    SpcBytes b = smallFile();
    b.resize(b.size() - 3);
    return b;
}
// A good file but for its version byte, so the refusal must come from that byte and not from the
// size or the values.
SpcBytes oldFormatFile() {
    SpcBytes b = smallFile();
    b[1] = 0x4D;
    return b;
}

TEST_F(SpcToolFiles, AnUnreadableFileGivesOneLineAndStatus2) {
    const UnreadableCase cases[] = {
        {"truncated", truncatedFile(), "subfile 2: its 64 points"},
        {"old-format", oldFormatFile(), "old-format"},
        {"empty", SpcBytes{}, "empty"},
    };
    for (const UnreadableCase& c : cases) {
        const std::string path = file(std::string(c.name) + ".spc", c.bytes);
        // The three commands must refuse a file in the same way, whichever report was asked for.
        for (const char* command : {"info", "csv", "plot"}) {
            const Run r = run({command, path});
            EXPECT_EQ(r.status, kovraspc::exitUnreadable) << c.name << " " << command;
            EXPECT_EQ(lines(r.err), 1u) << r.err;
            // rfind() with position 0 can match at the very start and nowhere else, so a result of
            // 0 means "starts with". The same idiom is used throughout these tests.
            EXPECT_EQ(r.err.rfind("kovraSpc: " + path + ": ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    // A file that does not exist counts as unreadable, status 2, and not as a mistake on the
    // command line.
    const Run missing = run({"info", (dir / "none.spc").string()});
    EXPECT_EQ(missing.status, kovraspc::exitUnreadable);
    EXPECT_EQ(lines(missing.err), 1u) << missing.err;
    // Without -o a plot goes beside its input, so the refused plot of truncated.spc would have
    // left its file here.
    EXPECT_FALSE(fs::exists(dir / "truncated.svg"));
}

TEST_F(SpcToolFiles, ACommandLineOutsideTheUsageGivesStatus1) {
    const std::string path = file("three.spc", smallFile());
    // Each entry is one complete command line after the program's name, beginning with no
    // arguments at all. The file itself is good, so a refusal can come from the arguments alone.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"show", path},
        {"info"},
        {"csv", path, "--subfile"},
        {"csv", path, "--subfile", "two"},
        {"csv", path, "--subfile", "-1"},
        {"csv", path, "--subfile", "all"},  // only a plot draws several
        {"plot", path, "--subfile", "3"},   // subfiles 0 to 2
        {"plot", path, "-o"},
        {"info", path, "extra"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const Run r = run(arguments);
        // Joins the arguments for the failure message, since the cases have no names.
        std::string line;
        for (const std::string& a : arguments) line += a + " ";
        EXPECT_EQ(r.status, kovraspc::exitUsage) << line;
        EXPECT_NE(r.err, "") << line;
        EXPECT_EQ(r.out, "") << line;
    }
    // The input is readable here and the folder for the output does not exist. That is reported as
    // status 1, because the path given is what is wrong.
    const Run unwritable = run({"csv", path, "-o", (dir / "no" / "such" / "dir.csv").string()});
    EXPECT_EQ(unwritable.status, kovraspc::exitUsage);
    EXPECT_NE(unwritable.err.find("cannot create"), std::string::npos) << unwritable.err;
}

TEST_F(SpcToolFiles, HelpAskedForGoesToStandardOutputWithStatus0) {
    for (const char* option : {"--help", "-h"}) {
        // Help that was asked for is a success. A command line without arguments fails instead,
        // with its text on standard error.
        const Run r = run({option});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_TRUE(r.out.starts_with("usage: kovraSpc info FILE\n")) << option << ": " << r.out;
        EXPECT_EQ(r.err, "") << option;
    }
}

TEST_F(SpcToolFiles, InfoNamesTheHeaderAndALinePerSubfile) {
    SpcFixture fixture;
    fixture.firstX = 0.0;
    fixture.lastX = 4.0;
    // The two log lines are separated by CR LF, and each must come out as a "log:" line of its own
    // without the CR.
    fixture.log = "GAIN=2\r\nSCANS=1";
    // In subfile 0 the largest magnitude is -9 at index 1, although the maximum is 5 at index 2,
    // so the last column tells magnitude from maximum. In subfile 1 the values 3, 3 and -3 tie at
    // indices 1, 2 and 3, and index 1 must be shown.
    fixture.subfiles = {{{1.0, -9.0, 5.0, 2.0, 0.5}, {}, 0.0F}, {{0.0, 3.0, 3.0, -3.0, 2.0}, {}, 1.5F}};
    const Run r = run({"info", file("two.spc", kovratest::composeSpc(fixture))});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* field : {"fnpts: 5\n", "fnsub: 2\n", "ffirst: 0\n", "flast: 4\n", "fytype: 1 (interferogram)\n",
                              "Y: 32-bit floats\n", "log: GAIN=2\n", "log: SCANS=1\n"})
        EXPECT_NE(r.out.find(field), std::string::npos) << field << " in\n" << r.out;
    // index, time, points, minimum, maximum, index of the largest magnitude
    // (the first of equal ones).
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n +0 +0 +5 +-9 +5 +1\n"))) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n +1 +1\\.5 +5 +-3 +3 +1\n"))) << r.out;
}

// Every value the library stores, printed and read back, has its bits.
TEST_F(SpcToolFiles, CsvOfAWrittenFileReadsBackToTheStoredBits) {
    // Values that a careless number format would spoil: 1/3 needs nine significant digits, -0 has
    // to keep its sign, and the smallest and largest floats test the range of the exponent.
    // 16777217 is 2^24 + 1, which a float cannot hold, so 16777216 is what is stored.
    const std::vector<float> first = {
        1.0F / 3.0F, -0.0F,    std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
        16777217.0F, -2.5e-20F};
    // The float just after 1 differs from it in the last bit; with fewer than eight significant
    // digits it would print as 1.
    const std::vector<float> second = {std::nextafter(1.0F, 2.0F), 3.14159274F, -1e30F, 1e-38F, 65504.0F, 2.0F / 3.0F};
    const std::string path = (dir / "written.spc").string();
    kovra::MultifileWriter writer(fs::path(path).wstring().c_str(), 0, 1);
    ASSERT_EQ(writer.open(nullptr), 0);
    // Six points from 0 to 5 make each X equal to its row number, which is what the first cell of
    // a row is compared with below.
    ASSERT_EQ(writer.write(first.data(), static_cast<int>(first.size()), 0.0, 0.0, 5.0), 0);
    ASSERT_EQ(writer.write(second.data(), static_cast<int>(second.size()), 40.0, 0.0, 5.0), 0);
    // The tool opens the same path next, so the writer is closed first.
    writer.close(nullptr);

    const std::string csv = (dir / "written.csv").string();
    const Run r = run({"csv", path, "-o", csv});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream text(read(csv));
    std::string line;
    std::getline(text, line);
    EXPECT_EQ(line, "x,subfile 0,subfile 1");
    for (std::size_t row = 0; std::getline(text, line); ++row) {
        // Stops at a surplus row before first[row] and second[row] are read beyond their ends.
        ASSERT_LT(row, first.size());
        std::vector<std::string> cells;
        std::stringstream split(line);
        for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
        // getline() yields no cell after a trailing comma: "0,1," would split into two. The empty
        // third cell is added by hand so that the count below stays true.
        if (!line.empty() && line.back() == ',') cells.push_back("");
        ASSERT_EQ(cells.size(), 3u) << line;
        EXPECT_EQ(cells[0], std::to_string(row));
        // Bits are compared because == would accept 0 for -0. The text is read as a float
        // directly, so it is rounded once.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::strtof(cells[1].c_str(), nullptr)),
                  std::bit_cast<std::uint32_t>(first[row]))
            << cells[1];
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::strtof(cells[2].c_str(), nullptr)),
                  std::bit_cast<std::uint32_t>(second[row]))
            << cells[2];
    }
}

TEST_F(SpcToolFiles, CsvOfScaledIntegersAndXArraysPerSubfile) {
    SpcFixture fixture;
    fixture.x = kovratest::SpcX::perSubfileWithDirectory;
    fixture.y = kovratest::SpcY::int32;
    // Scaled integers stand for integer * 2^(exponent - 32), so exponent 40 gives steps of 2^8 =
    // 256.
    fixture.exponent = 40;  // integer * 2^8: beyond what a float holds exactly
    // 256 * 16777217 = 4294967552 needs 25 significant bits and a float has 24. The exact number
    // in the output shows that the values are carried as doubles. The subfiles have two points and
    // one.
    fixture.subfiles = {{{256.0 * 16777217.0, -512.0}, {100.5F, 200.25F}, 0.0F}, {{768.0}, {7.0F}, 1.0F}};
    const std::string path = file("xy.spc", kovratest::composeSpc(fixture));
    const Run all = run({"csv", path});
    ASSERT_EQ(all.status, 0) << all.err;
    // With X stored per subfile, each subfile brings its own X column, numbered like its Y column.
    // The shorter subfile leaves both of its cells empty in row 2, hence the two commas at the
    // end.
    EXPECT_EQ(all.out, "x 0,subfile 0,x 1,subfile 1\n100.5,4294967552,7,768\n200.25,-512,,\n");
    // A subfile picked out keeps its number from the file in the headings and does not become
    // subfile 0.
    const Run one = run({"csv", path, "--subfile", "1"});
    EXPECT_EQ(one.out, "x 1,subfile 1\n7,768\n");
}

// A drawn plot in two forms: the SVG text, for labels and notes, and the traces taken out of it as
// numbers, for positions.
struct Plot {
    std::string svg;
    // The coordinates of every trace's path, in order.
    std::vector<std::vector<std::pair<double, double>>> traces;
};

// Goes from bytes to a drawing without the command line or a file: parseSpc(), then writePlot(),
// then a scan of the SVG for its path elements. An empty subfile asks for the default choice of
// subfiles.
Plot plotOf(const SpcBytes& bytes, const std::string& name, std::optional<std::size_t> subfile) {
    Plot plot;
    const kovra::spc::SpcParse parsed = kovra::spc::parseSpc(bytes);
    EXPECT_TRUE(parsed.contents) << parsed.error;
    // After a failed parse there is nothing to draw. The empty plot makes the caller's own checks
    // fail instead of reading an optional that holds nothing.
    if (!parsed.contents) return plot;
    kovraspc::writePlot(plot.svg, name, *parsed.contents, subfile);
    // By hand, not with std::regex: its matcher recurses per character and a
    // trace's path is tens of kilobytes long.
    for (std::size_t at = plot.svg.find("<path "); at != std::string::npos; at = plot.svg.find("<path ", at + 1)) {
        // The marker is four characters long, so the coordinates start at d + 4 and run to the
        // closing quote. The space before the d keeps names that merely end in d from matching.
        const std::size_t d = plot.svg.find(" d=\"", at);
        const std::size_t end = plot.svg.find('"', d + 4);
        std::vector<std::pair<double, double>> coordinates;
        const char* p = plot.svg.c_str() + d + 4;
        const char* const stop = plot.svg.c_str() + end;
        // Each step reads a letter and two numbers. strtod() skips white space and reports where
        // it stopped, so the second call goes on from the end of the first, and p lands on the
        // next letter.
        while (p < stop && (*p == 'M' || *p == 'L')) {
            char* next = nullptr;
            const double x = std::strtod(p + 1, &next);
            const double y = std::strtod(next, &next);
            coordinates.emplace_back(x, y);
            p = next;
        }
        // Any other command letter, or text after the last point, ends the loop early and leaves p
        // short of stop.
        EXPECT_EQ(p, stop) << "a path of M and L points only";
        plot.traces.push_back(coordinates);
    }
    return plot;
}

TEST(SpcPlot, NamesItsFileCountAxesAndWhatItLeavesOut) {
    // 12 subfiles are more than a plot draws by default. Subfiles 0 to 7 are drawn and listed in
    // the legend, and a note names the remaining four, 8 to 11.
    const Plot plot =
        plotOf(kovratest::composeSpc(kovratest::interferogramFixture(12, 512, 100)), "run & test.spc", std::nullopt);
    EXPECT_NE(plot.svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    // The ampersand of the file name has to be escaped for the SVG to stay well-formed XML. The
    // three bytes are the UTF-8 form of a long dash, written as escapes so that the source's
    // encoding does not matter.
    EXPECT_NE(plot.svg.find("run &amp; test.spc \xE2\x80\x94 12 subfiles</text>"), std::string::npos);
    EXPECT_NE(plot.svg.find(">point index</text>"), std::string::npos);
    EXPECT_NE(plot.svg.find(">interferogram</text>"), std::string::npos);
    EXPECT_NE(plot.svg.find(">500</text>"), std::string::npos) << "an X tick";
    EXPECT_NE(plot.svg.find("not drawn: 4 more, subfiles 8 to 11"), std::string::npos);
    EXPECT_NE(plot.svg.find(">subfile 7 ("), std::string::npos);
    EXPECT_EQ(plot.svg.find(">subfile 8 ("), std::string::npos);
    EXPECT_NE(plot.svg.find("ZPD region, peak at point 100"), std::string::npos);
    EXPECT_EQ(plot.traces.size(), kovraspc::maxPlottedTraces);

    // Subfile 10 lies beyond the eight drawn by default. Asked for by number it is drawn alone,
    // and nothing is reported as left out.
    const Plot one = plotOf(kovratest::composeSpc(kovratest::interferogramFixture(12, 512, 100)), "run.spc", 10);
    EXPECT_NE(one.svg.find("run.spc \xE2\x80\x94 subfile 10 of 12</text>"), std::string::npos);
    EXPECT_EQ(one.traces.size(), 1u);
    EXPECT_EQ(one.svg.find("not drawn"), std::string::npos);
}

// This system's interferograms hold a forward and a reverse half, each with
// its centre burst; a single-sided one gets one region.
TEST(SpcPlot, MarksTheZeroPathDifferenceOfEachHalfThatHasABurst) {
    SpcFixture twoHalves = kovratest::interferogramFixture(1, 1024, 200);
    const SpcFixture reverse = kovratest::interferogramFixture(1, 512, 100);
    // Replaces points 512 to 1023 with a shorter interferogram whose burst is at 100, which puts
    // the second burst at 512 + 100 = 612.
    for (std::size_t i = 0; i < 512; ++i) twoHalves.subfiles[0].y[512 + i] = reverse.subfiles[0].y[i];
    const Plot both = plotOf(kovratest::composeSpc(twoHalves), "both.spc", std::nullopt);
    EXPECT_NE(both.svg.find("peak at point 200"), std::string::npos);
    EXPECT_NE(both.svg.find("peak at point 612"), std::string::npos);

    // The burst at 700 of 1024 lies in what would be the second half. The first half has none and
    // must not get a mark of its own.
    const Plot single =
        plotOf(kovratest::composeSpc(kovratest::interferogramFixture(1, 1024, 700)), "single.spc", std::nullopt);
    EXPECT_NE(single.svg.find("peak at point 700"), std::string::npos);
    // Looks for a second mark, starting one character after the first.
    EXPECT_EQ(single.svg.find("ZPD region", single.svg.find("ZPD region") + 1), std::string::npos) << "one region only";
}

// 65,536 points of noise with one spike up and one down: the decimated trace
// stays near two points per pixel column and still reaches both.
TEST(SpcPlot, ALongTraceKeepsItsPeaksAndStaysSmall) {
    SpcFixture fixture;
    // Makes X equal to the point index, so the pixel expected for a spike follows from its index.
    fixture.lastX = 65535.0;
    fixture.subfiles.resize(1);
    std::vector<double>& y = fixture.subfiles[0].y;
    // The fixed seed gives the same noise in each run with the same library. The values are
    // rounded to float because the file stores 32-bit floats.
    std::mt19937 random(7);
    for (int i = 0; i < 65536; ++i)
        y.push_back(static_cast<float>(std::uniform_real_distribution<>(-1.0, 1.0)(random)));
    // The two large spikes are neighbours. At 65535 / 870, about 75 points to a pixel, both fall
    // into column 531, so the trace must keep both extremes of a column. The third spike is alone
    // in its column and is not an extreme of the whole trace.
    y[40001] = 1000.0;
    y[40002] = -1000.0;
    y[12345] = -500.0;
    const Plot plot = plotOf(kovratest::composeSpc(fixture), "long.spc", std::nullopt);
    ASSERT_EQ(plot.traces.size(), 1u);
    const auto& trace = plot.traces[0];
    // The drawing area is 870 pixels wide, from 100 to 970, and a minimum and a maximum for each
    // column make two points.
    EXPECT_LE(trace.size(), 2u * 870u);
    EXPECT_LT(plot.svg.size(), 64u * 1024u);
    // Pixels count downwards in SVG, so the highest value has the smallest Y. Both searches start
    // beyond the opposite end, and the first point replaces them.
    double top = 1e9, bottom = -1e9, topX = 0, bottomX = 0;
    for (const auto& [x, yPixel] : trace) {
        if (yPixel < top) top = yPixel, topX = x;
        if (yPixel > bottom) bottom = yPixel, bottomX = x;
    }
    // The value range with 5 % on either side fills the area from 100 down to 530.
    EXPECT_NEAR(top, 530.0 - 430.0 * 1.05 / 1.1, 0.06);
    // The values span 2000, or 2200 with the margins. The upward spike lies 1.05 / 1.1 of the way
    // up, at pixel 119.55, and the downward one 0.05 / 1.1, at 510.45. The tolerance of 0.06
    // admits coordinates rounded to a tenth of a pixel.
    EXPECT_NEAR(bottom, 530.0 - 430.0 * 0.05 / 1.1, 0.06);
    EXPECT_NEAR(topX, 100.0 + 40001.0 / 65535.0 * 870.0, 0.06);
    EXPECT_NEAR(bottomX, 100.0 + 40002.0 / 65535.0 * 870.0, 0.06);
    // The axis starts at -1100, so -500 lies 600 of 2200 above its foot: 530 - 430 * 600 / 2200 =
    // 412.73.
    const double minus500 = 530.0 - 430.0 * (0.05 * 2000.0 + 500.0) / (1.1 * 2000.0);
    bool sawMinus500 = false;
    for (const auto& point : trace) sawMinus500 = sawMinus500 || std::fabs(point.second - minus500) < 0.06;
    EXPECT_TRUE(sawMinus500) << "the smaller spike at point 12345";
}

TEST_F(SpcToolFiles, PlotGoesBesideTheFileUnlessToldOtherwise) {
    const std::string path = file("run.spc", smallFile());
    const Run beside = run({"plot", path});
    ASSERT_EQ(beside.status, 0) << beside.err;
    // The extension .spc is replaced by .svg, and the path written is reported so that the user
    // can find it.
    EXPECT_EQ(beside.out, "plot: " + (dir / "run.svg").string() + "\n");
    EXPECT_EQ(read((dir / "run.svg").string()).rfind("<?xml", 0), 0u);
    const Run elsewhere = run({"plot", path, "--subfile", "all", "-o", (dir / "other.svg").string()});
    ASSERT_EQ(elsewhere.status, 0) << elsewhere.err;
    EXPECT_NE(read((dir / "other.svg").string()).find("3 subfiles</text>"), std::string::npos);
    // "-" as the output means standard output. The drawing must be the first thing there, without
    // a "plot:" line ahead of it that would spoil the XML.
    const Run toOutput = run({"plot", path, "-o", "-"});
    EXPECT_EQ(toOutput.out.rfind("<?xml", 0), 0u);
    // An SPC file that is named .svg is not drawn over.
    const std::string named = file("odd.svg", smallFile());
    ASSERT_EQ(run({"plot", named}).status, 0);
    // Replacing the extension would give the input's own name. The drawing goes to odd.svg.svg
    // instead, and the input must still not begin like an XML file.
    EXPECT_EQ(read(named).rfind("<?xml", 0), std::string::npos);
    EXPECT_EQ(read(named + ".svg").rfind("<?xml", 0), 0u);
}

// A file name or a log line has no bound on its length: the report and the
// plot carry it whole, and the plot stays well-formed around it.
TEST(SpcLongTexts, AreReportedAndPlottedWhole) {
    const std::string longName = std::string(3000, 'n') + ".spc";
    // Built by hand with a log and no subfiles, so the report and the plot are also tried on
    // contents without any data.
    kovra::spc::SpcContents contents;
    contents.hasLog = true;
    const std::string longLogLine = "Comment=" + std::string(2000, 'c') + ";";
    contents.logText = longLogLine + "\r\nafter\r\n";
    std::string info;
    kovraspc::writeInfo(info, longName, 4096, contents);
    EXPECT_NE(info.find("file: " + longName + " (4096 bytes)\n"), std::string::npos);
    EXPECT_NE(info.find("log: " + longLogLine + "\nlog: after\n"), std::string::npos);

    std::string svg;
    kovraspc::writePlot(svg, longName, contents, std::nullopt);
    EXPECT_NE(svg.find(longName + " \xE2\x80\x94 0 subfiles</text>\n"), std::string::npos);
    // The closing tag and its newline are 7 characters. Finding them at the very end shows that
    // the text was not cut off after the long name.
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

// Every command explains itself on --help, to standard output, and succeeds.
TEST_F(SpcToolFiles, HelpOnEveryCommandGoesToStandardOutput) {
    // A command line that asks for help, and how the answer has to begin.
    struct HelpCase {
        std::vector<std::string> arguments;
        const char* usage;
    };
    // The plot case names a file that is not in the test's folder: help is answered before the
    // input is opened. The general help starts with the text for info.
    const HelpCase cases[] = {
        {{"--help"}, "usage: kovraSpc info FILE\n"},
        {{"-h"}, "usage: kovraSpc info FILE\n"},
        {{"info", "--help"}, "usage: kovraSpc info FILE\n"},
        {{"csv", "--help"}, "usage: kovraSpc csv FILE"},
        {{"plot", "some.spc", "--help"}, "usage: kovraSpc plot FILE"},
        {{"spectrum", "--help"}, "usage: kovraSpc spectrum IN.spc -o OUT.spc"},
        {{"ratio", "--help"}, "usage: kovraSpc ratio SAMPLE.spc BACKGROUND.spc -o OUT.spc"},
    };
    for (const HelpCase& c : cases) {
        const Run r = run(c.arguments);
        EXPECT_EQ(r.status, 0) << c.arguments[0];
        EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // The cases above check only how the general help begins. The usage of ratio, found further
    // down, shows that it goes on to other commands.
    EXPECT_NE(run({"--help"}).out.find("usage: kovraSpc ratio"), std::string::npos) << "every command";
}

// Changes the encoding of one subfile in bytes already composed. This holds only for evenly spaced
// X and 32-bit values: subfile 1 then starts at 512 + 36 = 548, and its exponent is at 549. at()
// throws if the file is too short for that.
SpcBytes withSubfileExponent(SpcBytes bytes, std::size_t subfile, std::uint8_t exponent) {
    // The fixture's subfiles of one point each: 32-byte header and 4 bytes.
    bytes.at(512 + subfile * 36 + 1) = exponent;
    return bytes;
}

// The info report names units and types, shows the file's own axis labels,
// each subfile's encoding where they differ, and log text escaped so that it
// stays one line of valid UTF-8 per line of the log.
TEST_F(SpcToolFiles, InfoNamesUnitsLabelsEncodingsAndEscapesTheLog) {
    SpcFixture fixture;
    fixture.y = kovratest::SpcY::int32;
    fixture.exponent = 8;
    fixture.xType = 1;
    fixture.yType = 2;
    fixture.zType = 4;
    // The length is given because the labels are separated by NUL characters, and a string made
    // from the literal alone would stop after the first: 11 + 11 + 4 = 26.
    fixture.axisLabels = std::string("Wavenumber\0Absorbance\0Time", 26);
    // A valid two-byte letter must come through unchanged. The byte FF, the CR without an LF and
    // the control character 01 must appear as visible escapes. Only the CR LF starts a new line of
    // the report.
    fixture.log = "caf\xC3\xA9 ok\r\nbad \xFF byte\rstray\x01";
    fixture.subfiles = {{{256.0}, {}, 0.0F}, {{512.0}, {}, 1.0F}};
    // With exponent 8 for subfile 0 and 16 for subfile 1 the scales are 2^(8 - 32) = 2^-24 and
    // 2^(16 - 32) = 2^-16, so no single line can describe both.
    const std::string path = file("units.spc", withSubfileExponent(kovratest::composeSpc(fixture), 1, 16));
    const Run r = run({"info", path});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* field :
         {"fxtype: 1 (wavenumber (cm-1))\n", "fytype: 2 (absorbance)\n", "fztype: 4 (seconds)\n",
          "axis labels: X \"Wavenumber\", Y \"Absorbance\", Z \"Time\"\n", "Y: stored in more than one way",
          "log: caf\xC3\xA9 ok\n", "log: bad \\xFF byte\\rstray\\x01\n"})
        EXPECT_NE(r.out.find(field), std::string::npos) << field << " in\n" << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(" 32-bit integers x 2\\^-24\n"))) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(" 32-bit integers x 2\\^-16\n"))) << r.out;
}

// A log block cut short: the values are whole, so the file is shown, with a
// warning and the log that is there.
TEST_F(SpcToolFiles, ALogCutShortIsShownWithAWarning) {
    SpcFixture fixture = kovratest::interferogramFixture(2, 16, 4);
    fixture.log = "gain=1 scans=16";
    SpcBytes bytes = kovratest::composeSpc(fixture);
    // The log text has 15 characters and one more byte closes the block. Taking 7 away leaves the
    // 9 characters "gain=1 sc".
    bytes.resize(bytes.size() - 7);
    const std::string path = file("cut.spc", bytes);
    const Run r = run({"info", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("log: gain=1 sc\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("subfiles: 2\n"), std::string::npos) << r.out;
    // The warning goes to standard error although the status is 0, which keeps the report on
    // standard output free of it.
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("kovraSpc: " + path + ": warning: the log block", 0), 0u) << r.err;
}

TEST_F(SpcToolFiles, CsvNamesItsXColumnByUnit) {
    // header is the complete first line expected. labels holds the file's own axis labels,
    // separated by NUL; an empty string means that the heading comes from the X type.
    struct CsvCase {
        const char* name;
        kovratest::SpcX x;
        std::uint8_t xType;
        std::string labels;
        const char* header;
    };
    const CsvCase cases[] = {
        {"wavenumbers", kovratest::SpcX::evenlySpaced, 1, "", "wavenumber (cm-1),subfile 0,subfile 1\n"},
        {"arbitrary", kovratest::SpcX::evenlySpaced, 0, "", "x,subfile 0,subfile 1\n"},
        {"own label with a comma", kovratest::SpcX::evenlySpaced, 1, std::string("Shift, cm-1\0Y", 13),
         "\"Shift, cm-1\",subfile 0,subfile 1\n"},
        {"X per subfile", kovratest::SpcX::perSubfileWithDirectory, 2, "",
         "micrometers 0,subfile 0,micrometers 1,subfile 1\n"},
    };
    for (const CsvCase& c : cases) {
        SpcFixture fixture;
        fixture.x = c.x;
        fixture.xType = c.xType;
        fixture.axisLabels = c.labels;
        fixture.firstX = 4000.0;
        fixture.lastX = 400.0;
        // One fixture serves both layouts: firstX and lastX for even spacing, here from high to
        // low, and the short arrays for X per subfile.
        fixture.subfiles = {{{1.0, 2.0}, {1.5F, 2.5F}, 0.0F}, {{3.0, 4.0}, {1.5F, 2.5F}, 1.0F}};
        const Run r = run({"csv", file("csv.spc", kovratest::composeSpc(fixture))});
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        // Takes the first line with its newline. If there is none, npos + 1 wraps to 0 and the
        // comparison is with an empty text, which fails as it should.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.header) << c.name;
    }
}

// Where each trace's points land: against the file's own X values, a
// wavenumber axis from high to low, labelled by unit or by the file's labels,
// the legend's Z in the unit of fztype, the zero-path-difference marks on
// interferograms only.
struct PlotAxisCase {
    const char* name;
    SpcFixture fixture;
    const char* xLabel;
    const char* yLabel;
    const char* legend;
    std::vector<double> firstPixels;  // X pixels of the first trace's first points
    bool zpdMarks;
};

// GoogleTest prints a parameter with this operator when a test fails; without it the message would
// be a dump of the struct's bytes. The operators for the later case types serve the same end.
std::ostream& operator<<(std::ostream& out, const PlotAxisCase& c) { return out << c.name; }

// One subfile of four points at Z 1.5, with X data for whichever layout is asked for. Evenly
// spaced, the points lie at 400, 1600, 2800 and 4000.
SpcFixture plotFixture(kovratest::SpcX x, std::uint8_t xType, std::uint8_t yType, std::uint8_t zType) {
    SpcFixture fixture;
    fixture.x = x;
    fixture.xType = xType;
    fixture.yType = yType;
    fixture.zType = zType;
    fixture.firstX = 400.0;
    fixture.lastX = 4000.0;
    // Unequal steps, so a plot that spaced the points evenly would miss the expected pixels: X 2
    // lies 1/31 along the axis and X 4 lies 3/31.
    if (x == kovratest::SpcX::sharedArray) fixture.sharedX = {1.0F, 2.0F, 4.0F, 32.0F};
    // The X values 10, 20, 15 and 30 are out of order on purpose. The trace must visit them as
    // stored: halfway along the axis for 20, then back to a quarter for 15.
    fixture.subfiles = {{{1.0, 3.0, 2.0, 5.0}, {10.0F, 20.0F, 15.0F, 30.0F}, 1.5F}};
    return fixture;
}

// Works on its own copy of the fixture, so a case in the table can be written as one expression.
SpcFixture labelled(SpcFixture fixture, std::string labels) {
    fixture.axisLabels = std::move(labels);
    return fixture;
}

// The drawing area runs from pixel 100 to 970. The type numbers passed to plotFixture() are X, Y
// and Z in that order, and the texts after them are what those types must be called. With its own
// labels a file shows those in place of the names by type, for Z in the legend too.
const PlotAxisCase plotAxisCases[] = {
    // 400 to 4000 cm-1: 400 at the right end (970), 1600 a third of the way in from it.
    {"EvenWavenumbersRunHighToLow",
     plotFixture(kovratest::SpcX::evenlySpaced, 1, 128, 4),
     "wavenumber (cm-1)",
     "transmission",
     "subfile 0 (1.5 s)",
     {970.0, 680.0, 390.0},
     false},
    {"SharedXArray",
     plotFixture(kovratest::SpcX::sharedArray, 3, 0, 5),
     "nanometers",
     "arbitrary intensity",
     "subfile 0 (1.5 min)",
     {100.0, 100.0 + 870.0 / 31.0, 100.0 + 3.0 * 870.0 / 31.0},
     false},
    {"XPerSubfile",
     plotFixture(kovratest::SpcX::perSubfileWithDirectory, 2, 4, 0),
     "micrometers",
     "counts",
     "subfile 0 (z 1.5)",
     {100.0, 100.0 + 870.0 / 2.0, 100.0 + 870.0 / 4.0},
     false},
    {"OwnAxisLabels",
     labelled(plotFixture(kovratest::SpcX::evenlySpaced, 13, 0, 4), std::string("Shift\0Counts\0Temperature", 25)),
     "Shift",
     "Counts",
     "subfile 0 (Temperature 1.5)",
     {100.0, 390.0},
     false},
    {"Interferogram",
     plotFixture(kovratest::SpcX::evenlySpaced, 0, 1, 0),
     "x (arbitrary)",
     "interferogram",
     "subfile 0 (z 1.5)",
     {100.0, 390.0},
     true},
};

// These tests draw in memory through plotOf(), so they do without the temporary folder.
class SpcPlotAxes : public ::testing::TestWithParam<PlotAxisCase> {};

TEST_P(SpcPlotAxes, PlaceEveryPointAtItsXAndNameTheAxes) {
    const PlotAxisCase& c = GetParam();
    const Plot plot = plotOf(kovratest::composeSpc(c.fixture), "axes.spc", std::nullopt);
    EXPECT_NE(plot.svg.find(std::string(">") + c.xLabel + "</text>"), std::string::npos) << plot.svg;
    EXPECT_NE(plot.svg.find(std::string(">") + c.yLabel + "</text>"), std::string::npos) << plot.svg;
    EXPECT_NE(plot.svg.find(std::string(">") + c.legend + "</text>"), std::string::npos) << plot.svg;
    // Compares presence with expectation, so a mark on a trace that is not an interferogram fails
    // just as a missing one does.
    EXPECT_EQ(plot.svg.find("ZPD region") != std::string::npos, c.zpdMarks);
    ASSERT_EQ(plot.traces.size(), 1u);
    // Guards the loop below, which indexes the trace by the number of pixels expected.
    ASSERT_GE(plot.traces[0].size(), c.firstPixels.size());
    for (std::size_t i = 0; i < c.firstPixels.size(); ++i)
        EXPECT_NEAR(plot.traces[0][i].first, c.firstPixels[i], 0.06) << "point " << i;
}

// The last argument supplies the suffix of each test's name. GoogleTest wants these unique and
// without spaces, which is why the cases of the parameterised tables have names in one word.
INSTANTIATE_TEST_SUITE_P(Axes, SpcPlotAxes, ::testing::ValuesIn(plotAxisCases), kovratest::CaseName());

TEST_F(SpcToolFiles, PlotSubfileAllDrawsEveryOne) {
    const std::string path = file("twelve.spc", kovratest::composeSpc(kovratest::interferogramFixture(12, 64, 20)));
    // "all" lifts the limit of eight traces that applies when no subfile is named.
    const Run r = run({"plot", path, "--subfile", "all", "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.err), 0u);
    std::size_t paths = 0;
    // Counts the traces by their path elements, moving on one character after each find.
    for (std::size_t at = r.out.find("<path "); at != std::string::npos; at = r.out.find("<path ", at + 1)) ++paths;
    EXPECT_EQ(paths, 12u);
    EXPECT_EQ(r.out.find("not drawn"), std::string::npos);
    // All twelve are drawn, but the legend still lists eight; the others share one line of text.
    EXPECT_NE(r.out.find("subfiles 8 to 11"), std::string::npos) << "beyond the legend's eight";
}

// Spectra as the spectrum commands write them: one multifile the reader (and
// common readers) take, with even wavenumbers, the type, the times and the log.
TEST_F(SpcToolFiles, TheSpectrumWriterWritesAWholeFileOrNothing) {
    kovraspc::SpectrumAxes axes;
    axes.firstWavenumber = 400.0;
    axes.lastWavenumber = 4000.0;
    // Three points from 400 to 4000 are 1800 apart, so the middle one is at 2200, as checked
    // below.
    axes.points = 3;
    axes.yType = kovraspc::absorbanceType;
    axes.zType = 4;
    const std::string path = (dir / "spectra.spc").string();
    {
        // The calls have a fixed order: open(), one write() per spectrum, then finish() with the
        // log. The block ends the writer's life before the file is read back.
        kovraspc::SpectrumFileWriter writer(path, axes);
        std::string error;
        ASSERT_TRUE(writer.open(error)) << error;
        // The values are given as doubles and stored as 32-bit floats, so 1/3 must come back as
        // the float nearest to it.
        ASSERT_TRUE(writer.write(std::vector<double>{0.5, 1.0 / 3.0, -2.0}, 0.0F, error)) << error;
        ASSERT_TRUE(writer.write(std::vector<double>{1.0, 2.0, 3.0}, 12.5F, error)) << error;
        // Until finish() the data is under another name, so nobody can mistake a half-written file
        // for a result.
        EXPECT_FALSE(fs::exists(path)) << "named only when finished";
        ASSERT_TRUE(writer.finish("apodization=boxcar zeroFilling=2", error)) << error;
    }
    const std::string bytes = read(path);
    const kovra::spc::SpcParse parsed =
        kovra::spc::parseSpc({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(parsed.contents) << parsed.error;
    const kovra::spc::SpcContents& c = *parsed.contents;
    EXPECT_EQ(c.header.ftflgs, 0x1C);
    EXPECT_EQ(c.header.fversn, 0x4B);
    EXPECT_EQ(c.header.fxtype, 1);
    EXPECT_EQ(c.header.fytype, 2);
    EXPECT_EQ(c.header.fztype, 4);
    EXPECT_EQ(c.header.fnpts, 3u);
    EXPECT_EQ(c.header.fnsub, 2u);
    EXPECT_EQ(c.xLayout, kovra::spc::XLayout::evenlySpaced);
    EXPECT_EQ(c.logText, "apodization=boxcar zeroFilling=2\r\n") << "its lines ended with CR LF";
    EXPECT_TRUE(c.warnings.empty());
    ASSERT_EQ(c.subfiles.size(), 2u);
    EXPECT_EQ(c.subfiles[1].subtime, 12.5F);
    EXPECT_EQ(c.subfiles[1].subindx, 1);
    EXPECT_EQ(c.x(c.subfiles[0], 1), 2200.0);
    EXPECT_EQ(c.y(c.subfiles[0], 1), static_cast<double>(1.0F / 3.0F));
    EXPECT_EQ(c.y(c.subfiles[1], 2), 3.0);

    // A writer that does not finish, or is refused a spectrum, leaves no file
    // and keeps the one of that name.
    for (bool refused : {false, true}) {
        kovraspc::SpectrumFileWriter writer(path, axes);
        std::string error;
        ASSERT_TRUE(writer.open(error)) << error;
        if (refused) {
            EXPECT_FALSE(writer.write(std::vector<double>{1.0, 2.0}, 0.0F, error));
            EXPECT_NE(error.find("2 points"), std::string::npos) << error;
        } else {
            ASSERT_TRUE(writer.write(std::vector<double>{1.0, 2.0, 3.0}, 0.0F, error)) << error;
        }
    }
    // Byte for byte the file of the finished writer above: opening another writer on the same path
    // must not touch it.
    EXPECT_EQ(read(path), bytes);
    EXPECT_FALSE(fs::exists(path + ".partial"));
}

// Spectra on wavenumbers 0 to 4500 cm-1, 500 apart, composed byte by byte.
SpcBytes spectrumFile(const std::vector<std::vector<double>>& subfiles, std::uint8_t yType = 0, double lastX = 4500.0) {
    // Ten values make nine steps, so 4500 / 9 gives the 500 cm-1. Another lastX keeps the count
    // and shifts the points, which is how a file on different wavenumbers is made. The subfiles
    // are 10 apart in time.
    SpcFixture fixture;
    fixture.xType = 1;
    fixture.yType = yType;
    fixture.zType = 4;
    fixture.firstX = 0.0;
    fixture.lastX = lastX;
    fixture.log = "apodization=boxcar";
    for (std::size_t s = 0; s < subfiles.size(); ++s)
        fixture.subfiles.push_back({subfiles[s], {}, 10.0F * static_cast<float>(s)});
    return kovratest::composeSpc(fixture);
}

// flat and band have to stay above ratioCases: objects of one source file are initialised in the
// order of their definitions, and the table copies both.
const std::vector<double> flat(10, 2.0);
// One band at 1500 cm-1 that lets through a tenth.
const std::vector<double> band = {2.0, 2.0, 2.0, 0.2, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0};

// A sample and a background, the options given, and the one spectrum that must result: its Y type,
// its first and last wavenumber and its values.
struct RatioCase {
    const char* name;
    std::vector<std::vector<double>> sample;
    std::vector<std::vector<double>> background;
    std::vector<std::string> options;
    std::uint8_t yType;
    double first;
    double last;
    std::vector<double> values;
};

std::ostream& operator<<(std::ostream& out, const RatioCase& c) { return out << c.name; }

// Absorbance is log10(background / sample): at 1500 cm-1 log10(2 / 0.2) = 1, elsewhere log10(2 /
// 2) = 0. Transmittance there is 100 * 0.2 / 2 = 10 %. Asked for 1000 to 2000, three points remain
// with the band in the middle. Samples of 1 and 3 average to 2, the background's value.
const RatioCase ratioCases[] = {
    // 400 to 4000 cm-1 by default: the points from 500 to 4000.
    {"AbsorbanceByDefault", {band}, {flat}, {}, 2, 500.0, 4000.0, {0, 0, 1, 0, 0, 0, 0, 0}},
    {"TransmittanceInPercent",
     {band},
     {flat},
     {"--transmittance"},
     128,
     500.0,
     4000.0,
     {100, 100, 10, 100, 100, 100, 100, 100}},
    {"RangeAsked", {band}, {flat}, {"--absorbance", "--range", "1000", "2000"}, 2, 1000.0, 2000.0, {0, 1, 0}},
    // The sample's two subfiles average to the background's one: no absorbance.
    {"SubfilesAveraged",
     {std::vector<double>(10, 1.0), std::vector<double>(10, 3.0)},
     {flat},
     {},
     2,
     500.0,
     4000.0,
     std::vector<double>(8, 0.0)},
    // A background of zero outside the range does not matter.
    {"UndefinedOutsideTheRange",
     {band},
     {{0, 2, 2, 2, 2, 2, 2, 2, 2, 0}},
     {},
     2,
     500.0,
     4000.0,
     {0, 0, 1, 0, 0, 0, 0, 0}},
};

// The parameter comes in through WithParamInterface, because TestWithParam would bring a second
// copy of the base class Test beside the one from SpcToolFiles.
class SpcRatio : public SpcToolFiles, public ::testing::WithParamInterface<RatioCase> {};

TEST_P(SpcRatio, WritesOneSubfileOverTheRange) {
    const RatioCase& c = GetParam();
    const std::string out = (dir / "ratio.spc").string();
    std::vector<std::string> arguments = {"ratio", file("sample.spc", spectrumFile(c.sample)),
                                          file("background.spc", spectrumFile(c.background)), "-o", out};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Run r = run(arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string bytes = read(out);
    const kovra::spc::SpcParse parsed =
        kovra::spc::parseSpc({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(parsed.contents) << parsed.error;
    const kovra::spc::SpcContents& result = *parsed.contents;
    EXPECT_EQ(result.header.fxtype, 1);
    EXPECT_EQ(result.header.fytype, c.yType);
    EXPECT_EQ(result.header.ffirst, c.first);
    EXPECT_EQ(result.header.flast, c.last);
    ASSERT_EQ(result.subfiles.size(), 1u);
    // Subfiles lie at times 0 and 10, so one gives a mean of 0 and two give 5.
    EXPECT_EQ(result.subfiles[0].subtime, 5.0F * static_cast<float>(c.sample.size() - 1)) << "the mean time";
    ASSERT_EQ(result.subfiles[0].points, c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i)
        EXPECT_NEAR(result.y(result.subfiles[0], i), c.values[i], 1e-5) << "point " << i;
    // The line that describes the ratio comes first, and the sample's own log follows after a CR
    // LF.
    EXPECT_EQ(result.logText.rfind("ratio=", 0), 0u) << result.logText;
    EXPECT_NE(result.logText.find("\r\napodization=boxcar"), std::string::npos) << "the sample's log kept";
}

INSTANTIATE_TEST_SUITE_P(SampleAgainstBackground, SpcRatio, ::testing::ValuesIn(ratioCases), kovratest::CaseName());

// A ratio that cannot be made is refused in one line, with status 2 for what
// is wrong with the files and 1 for the command line, and writes nothing.
TEST_F(SpcToolFiles, ARatioThatCannotBeMadeIsRefusedAndWritesNothing) {
    // status and message tell the two kinds of refusal apart; the files are kept as bytes and
    // written just before each run.
    struct RefusedRatio {
        const char* name;
        SpcBytes sample;
        SpcBytes background;
        std::vector<std::string> options;
        int status;
        const char* message;
    };
    // A wavenumber in a message follows from the index of the bad value: the zero is value 4, at 4
    // * 500 = 2000 cm-1, and the -1 is value 2, at 1000. Both lie inside the default range of 400
    // to 4000, where a ratio has to exist.
    const RefusedRatio cases[] = {
        {"zero background",
         spectrumFile({band}),
         spectrumFile({{2, 2, 2, 2, 0, 2, 2, 2, 2, 2}}),
         {},
         2,
         "the ratio is undefined at 2000 cm-1"},
        {"negative sample",
         spectrumFile({{2, 2, -1, 2, 2, 2, 2, 2, 2, 2}}),
         spectrumFile({flat}),
         {},
         2,
         "the ratio is undefined at 1000 cm-1"},
        {"other wavenumbers",
         spectrumFile({band}),
         spectrumFile({flat}, 0, 4600.0),
         {},
         2,
         "not on the same wavenumbers"},
        {"interferograms", spectrumFile({band}, 1), spectrumFile({flat}), {}, 2, "kovraSpc spectrum makes spectra"},
        {"no point in the range",
         spectrumFile({band}),
         spectrumFile({flat}),
         {"--range", "5000", "6000"},
         2,
         "no point lies from 5000 to 6000 cm-1"},
        {"inverted range",
         spectrumFile({band}),
         spectrumFile({flat}),
         {"--range", "4000", "400"},
         1,
         "FIRST must lie below LAST"},
        {"range not numbers",
         spectrumFile({band}),
         spectrumFile({flat}),
         {"--range", "low", "high"},
         1,
         "not two numbers"},
        {"both ratios",
         spectrumFile({band}),
         spectrumFile({flat}),
         {"--absorbance", "--transmittance"},
         1,
         "exclude each other"},
        {"unreadable background", spectrumFile({band}), SpcBytes(100, 0x41), {}, 2, "version byte 0x41"},
    };
    // The cases share one output path. As none may write it, a file found there is the doing of
    // the case just run.
    const std::string out = (dir / "ratio.spc").string();
    for (const RefusedRatio& c : cases) {
        std::vector<std::string> arguments = {"ratio", file("sample.spc", c.sample),
                                              file("background.spc", c.background), "-o", out};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Run r = run(arguments);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(lines(r.err), 1u) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.name;
        EXPECT_FALSE(fs::exists(out + ".partial")) << c.name;
    }
    // Command lines that lack a part: the background, then -o, then both inputs.
    const std::string sample = file("sample.spc", spectrumFile({band}));
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"ratio", sample}, {"ratio", sample, sample}, {"ratio", "-o", out}}) {
        const Run r = run(arguments);
        EXPECT_EQ(r.status, 1) << arguments.size();
        EXPECT_EQ(lines(r.err), 1u) << r.err;
    }
}

// Interferograms as this system acquires them, at the default laser
// wavenumber and sampling interval: two equal halves of 1024 points, their zpd
// at 300, cosine lines at known wavenumbers on a narrow burst (the
// interferogram of a broad, positive continuum).
constexpr double defaultLaser = 15798.0;
constexpr double defaultSampling = 0.5;

// A cosine in the interferogram, which shows as a line in the spectrum. The amplitude is on the
// scale of the burst, which is 50 high.
struct Line {
    double wavenumber;
    double amplitude;
};

std::vector<double> interferogramOf(const std::vector<Line>& lines, double scale = 1.0) {
    constexpr int half = 1024;
    constexpr int zpd = 300;
    // The path difference between neighbouring points in cm: 0.5 / 15798, about 3.2e-5.
    const double dx = defaultSampling / defaultLaser;
    std::vector<double> values;
    // The second half repeats the first in the same direction; it is not its mirror image.
    for (int sweep = 0; sweep < 2; ++sweep) {
        for (int i = 0; i < half; ++i) {
            // The distance from the zpd in points, negative before it. The cosines and the burst
            // are both symmetric about 0, so the interferogram has no phase error to start with.
            const double d = i - zpd;
            // The burst fades within a few points: 50 at the centre, 50 * exp(-2) = 6.8 at 4
            // points away.
            double v = 50.0 * std::exp(-d * d / 8.0);
            for (const Line& line : lines)
                v += line.amplitude * std::cos(2.0 * std::numbers::pi * line.wavenumber * d * dx);
            // The offset is added after scaling, so half the light halves the burst and the lines
            // but leaves the 7. A constant belongs at 0 cm-1 in a spectrum, away from the range
            // that the ratio of such files is compared over.
            values.push_back(scale * v + 7.0);
        }
    }
    return values;
}

SpcBytes interferogramFile(const std::vector<std::vector<double>>& subfiles) {
    // Neither axis type is set: a fixture is an interferogram by default. X counts the points from
    // 0, which takes at least one subfile, and the subfiles are 2 apart in time.
    SpcFixture fixture;
    fixture.firstX = 0.0;
    fixture.lastX = static_cast<double>(subfiles.front().size()) - 1.0;
    fixture.log = "points=1024\r\nscans=1";
    for (std::size_t s = 0; s < subfiles.size(); ++s)
        fixture.subfiles.push_back({subfiles[s], {}, 2.0F * static_cast<float>(s)});
    return kovratest::composeSpc(fixture);
}

// Where a spectrum subfile peaks, as the wavenumber of its largest point.
double peakWavenumber(const kovra::spc::SpcContents& contents, const kovra::spc::SpcSubfile& subfile, double from) {
    std::size_t best = 0;
    double largest = -1e300;
    for (std::size_t i = 0; i < subfile.points; ++i) {
        // Leaves out the low end of the spectrum, where the offset and the continuum of the burst
        // are strong and could outdo the line being looked for.
        if (contents.x(subfile, i) < from) continue;
        if (contents.y(subfile, i) > largest) largest = contents.y(subfile, i), best = i;
    }
    return contents.x(subfile, best);
}

// A line on the 2048-point grid of the default settings, at bin 100 or 150.
const double lineAt100 = 100.0 * defaultLaser / (defaultSampling * 2048.0);
// One bin is 15798 / 1024 = 15.43 cm-1, so the lines lie at 1542.8 and 2314.2 cm-1. As whole bins
// they fall exactly on a point of the spectrum, which makes the largest point the line itself.
const double lineAt150 = 150.0 * defaultLaser / (defaultSampling * 2048.0);

struct SpectrumCase {
    const char* name;
    std::vector<std::string> options;
    double wavenumberScale;  // of the lines found: the laser and sampling assumed against those acquired
    std::size_t points;      // of each spectrum
    const char* logged;      // in the settings line
};

std::ostream& operator<<(std::ostream& out, const SpectrumCase& c) { return out << c.name; }

// A transform of 2048 points gives 2048 / 2 + 1 = 1025 wavenumbers, and zero filling by 4 doubles
// it to 4096 and 2049. Assuming another laser or sampling interval rescales the whole axis: with
// 15000 the line of bin 100 is found at 1464.8 cm-1, with an interval of 1 at 771.4, half of where
// it was put.
const SpectrumCase spectrumCases[] = {
    {"Defaults",
     {},
     1.0,
     1025,
     "apodization=blackman-harris-3 zeroFilling=2 phaseCorrection=mertz sweeps=both laserWavenumber=15798 "
     "samplingInterval=0.5 phaseResolution=0 firstWavenumber=0 lastWavenumber=0 source=lines.spc"},
    {"ForwardSweepBoxcarMagnitude",
     {"--sweeps", "forward", "--apodization", "boxcar", "--phase", "magnitude"},
     1.0,
     1025,
     "apodization=boxcar zeroFilling=2 phaseCorrection=magnitude sweeps=forward"},
    {"StoredPhaseOfTheFirst",
     {"--phase", "stored", "--apodization", "norton-beer-strong"},
     1.0,
     1025,
     "apodization=norton-beer-strong zeroFilling=2 phaseCorrection=stored"},
    {"ZeroFilling4PhaseResolution",
     {"--zero-filling", "4", "--phase-resolution", "32"},
     1.0,
     2049,
     "zeroFilling=4 phaseCorrection=mertz sweeps=both laserWavenumber=15798 samplingInterval=0.5 phaseResolution=32"},
    {"OtherLaser", {"--laser", "15000"}, 15000.0 / defaultLaser, 1025, "laserWavenumber=15000 samplingInterval=0.5"},
    {"OtherSampling", {"--sampling", "1"}, 0.5, 1025, "samplingInterval=1"},
    // 1000 to 3000 cm-1 at 15.43 cm-1 a point: points 65 to 194.
    {"Range", {"--range", "1000", "3000"}, 1.0, 130, "firstWavenumber=1000 lastWavenumber=3000"},
};

// Combines the folder of SpcToolFiles with a parameter, in the way SpcRatio does.
class SpcSpectrum : public SpcToolFiles, public ::testing::WithParamInterface<SpectrumCase> {};

// Each interferogram subfile becomes a spectrum subfile whose line is where
// it was put, on even wavenumbers, with the subfile's time and the settings.
TEST_P(SpcSpectrum, FindsEachLineAtItsWavenumber) {
    const SpectrumCase& c = GetParam();
    // The two subfiles have different lines, so spectra written in the wrong order, or one written
    // twice, would be noticed.
    const std::string in =
        file("lines.spc",
             interferogramFile({interferogramOf({{lineAt100, 30.0}}), interferogramOf({{lineAt150, 30.0}})}));
    const std::string out = (dir / "spectra.spc").string();
    std::vector<std::string> arguments = {"spectrum", in, "-o", out};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Run r = run(arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string bytes = read(out);
    const kovra::spc::SpcParse parsed =
        kovra::spc::parseSpc({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(parsed.contents) << parsed.error;
    const kovra::spc::SpcContents& spectra = *parsed.contents;
    EXPECT_EQ(spectra.header.fxtype, 1);
    EXPECT_EQ(spectra.header.fytype, 0);
    EXPECT_EQ(spectra.header.fnpts, c.points);
    ASSERT_EQ(spectra.subfiles.size(), 2u);
    // The distance between neighbouring points, one step fewer than there are points. Taken from
    // the output's header, it holds for a restricted range as well.
    const double spacing = (spectra.header.flast - spectra.header.ffirst) / static_cast<double>(c.points - 1);
    const double lines[] = {lineAt100, lineAt150};
    for (std::size_t s = 0; s < 2; ++s) {
        EXPECT_EQ(spectra.subfiles[s].subtime, 2.0F * static_cast<float>(s));
        // Half a step of tolerance means that the point nearest to the line must be the largest.
        // The lower limit of the search is scaled along with the axis.
        EXPECT_NEAR(peakWavenumber(spectra, spectra.subfiles[s], 500.0 * c.wavenumberScale),
                    lines[s] * c.wavenumberScale, 0.5 * spacing)
            << "subfile " << s;
    }
    EXPECT_NE(spectra.logText.find(c.logged), std::string::npos) << spectra.logText;
    EXPECT_NE(spectra.logText.find("\r\npoints=1024\r\nscans=1"), std::string::npos) << "the input's log kept";
}

INSTANTIATE_TEST_SUITE_P(Settings, SpcSpectrum, ::testing::ValuesIn(spectrumCases), kovratest::CaseName());

// The transform is linear: a sample that lets half of the light through at
// every wavenumber has an absorbance of log10 2 = 0.30103 and a transmittance
// of 50 % everywhere, whatever the lines of the source.
TEST_F(SpcToolFiles, SpectraOfASampleThatHalvesTheLightRatioToLog2) {
    const std::vector<Line> source = {{lineAt100, 30.0}, {lineAt150, 20.0}};
    const std::string background = (dir / "background.spc").string();
    const std::string sample = (dir / "sample.spc").string();
    // The interferograms are named b.spc and s.spc because background.spc and sample.spc in the
    // same folder are the spectra made from them. The background's two equal subfiles average to
    // one of them.
    ASSERT_EQ(run({"spectrum", file("b.spc", interferogramFile({interferogramOf(source), interferogramOf(source)})),
                   "-o", background})
                  .status,
              0);
    // The factor 0.5 acts on the burst and the lines, so each wavenumber of the range below loses
    // half of its light.
    ASSERT_EQ(run({"spectrum", file("s.spc", interferogramFile({interferogramOf(source, 0.5)})), "-o", sample}).status,
              0);
    struct Expected {
        const char* option;
        double value;
    };
    for (const Expected& e : {Expected{"--absorbance", std::log10(2.0)}, Expected{"--transmittance", 50.0}}) {
        // The second pass writes to the path of the first, so a finished output must be able to
        // replace an older file.
        const std::string out = (dir / "ratio.spc").string();
        const Run r = run({"ratio", sample, background, "-o", out, e.option, "--range", "1000", "3000"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bytes = read(out);
        const kovra::spc::SpcParse parsed =
            kovra::spc::parseSpc({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
        ASSERT_TRUE(parsed.contents) << parsed.error;
        const kovra::spc::SpcSubfile& subfile = parsed.contents->subfiles.at(0);
        // Points 65 to 194 of the spectra lie within 1000 to 3000 cm-1, 130 in number.
        EXPECT_EQ(subfile.points, 130u);
        for (std::size_t i = 0; i < subfile.points; ++i)
            EXPECT_NEAR(parsed.contents->y(subfile, i), e.value, 1e-4 * e.value) << e.option << " point " << i;
        EXPECT_NE(parsed.contents->logText.find("apodization=blackman-harris-3"), std::string::npos)
            << "the settings of the sample's spectra";
    }
}

// A spectrum that cannot be made is refused in one line (1: the command line,
// 2: the input), and nothing is written, also when the refused subfile comes
// after others that were transformed.
TEST_F(SpcToolFiles, ASpectrumThatCannotBeMadeIsRefusedAndWritesNothing) {
    const std::vector<double> good = interferogramOf({{lineAt100, 30.0}});
    std::vector<double> notFinite = good;
    // One value is enough for a refusal. It goes into the second subfile of a file whose first is
    // good.
    notFinite[40] = std::numeric_limits<double>::quiet_NaN();
    const std::string in = file("in.spc", interferogramFile({good}));
    // input is a path and not bytes, since several cases share in.spc.
    struct RefusedSpectrum {
        const char* name;
        std::string input;
        std::vector<std::string> options;
        int status;
        const char* message;
    };
    // The files are written while the table is built and exist side by side, so each needs a name
    // of its own. The odd count is one value short of 2048 and cannot be split into two equal
    // halves. The last file has the right version byte, but its 64 bytes do not even fill the
    // header.
    const RefusedSpectrum cases[] = {
        {"unknown apodization",
         in,
         {"--apodization", "hann"},
         1,
         "unknown apodization \"hann\": one of boxcar, triangular, happ-genzel, blackman-harris-3, "
         "blackman-harris-4, norton-beer-weak, norton-beer-medium, norton-beer-strong"},
        {"unknown phase",
         in,
         {"--phase", "auto"},
         1,
         "unknown phase correction \"auto\": one of mertz, mertz-signed, magnitude, none, stored"},
        {"unknown sweeps", in, {"--sweeps", "all"}, 1, "unknown sweeps \"all\": one of both, forward, reverse, single"},
        {"zero filling too large", in, {"--zero-filling", "40"}, 1, "spectrum settings are refused"},
        {"laser not a number", in, {"--laser", "red"}, 1, "--laser red: not a number"},
        {"no output", in, {}, 1, "needs -o"},
        {"a spectrum for input", file("spectra.spc", spectrumFile({flat})), {}, 2, "no interferograms (fytype 0"},
        {"odd count",
         file("odd.spc", interferogramFile({std::vector<double>(good.begin(), good.end() - 1)})),
         {},
         2,
         "subfile 0: not an interferogram that can be transformed (2047 values"},
        {"second subfile not finite",
         file("nan.spc", interferogramFile({good, notFinite})),
         {},
         2,
         "subfile 1: not an interferogram that can be transformed"},
        {"unreadable", file("bad.spc", SpcBytes(64, 0x4B)), {}, 2, "shorter than the 512-byte main header"},
    };
    const std::string out = (dir / "out.spc").string();
    for (const RefusedSpectrum& c : cases) {
        std::vector<std::string> arguments = {"spectrum", c.input};
        // This case is recognised by its name: if it were renamed here or in the table alone, it
        // would be given -o and would no longer test its absence.
        if (std::string(c.name) != "no output") arguments.insert(arguments.end(), {"-o", out});
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Run r = run(arguments);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(lines(r.err), 1u) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.name;
        EXPECT_FALSE(fs::exists(out + ".partial")) << c.name;
    }
}

#if !defined(_WIN32)
// The program itself: its status and its one line on standard error.
TEST_F(SpcToolFiles, TheProgramExitsWithTheToolsStatus) {
    // Runs the built program to cover what run() cannot: that its main passes on the arguments and
    // the tool's status. The output of the child process holds standard error for the unreadable
    // file and standard output for the good one.
    const std::string bad = file("bad.spc", truncatedFile());
    const kovratest::CommandResult unreadable = kovratest::runCommand({KOVRA_SPC_PATH, "info", bad});
    EXPECT_EQ(unreadable.exitCode, 2) << unreadable.output;
    EXPECT_EQ(lines(unreadable.output), 1u) << unreadable.output;
    const std::string good = file("good.spc", smallFile());
    const kovratest::CommandResult info = kovratest::runCommand({KOVRA_SPC_PATH, "info", good});
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("subfiles: 3\n"), std::string::npos) << info.output;
}
#endif

}  // namespace

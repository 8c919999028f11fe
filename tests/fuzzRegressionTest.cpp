// Every input that a fuzz run found a fault with, and every seed of the
// committed corpus, replayed through the same entry function as its fuzzer.
// The entries check the library's promises themselves and abort when one is
// broken; under the sanitizer build a memory fault shows up here as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzzEntries.h"
#include "streamerFixture.h"

namespace {

namespace fs = std::filesystem;

struct FuzzInput {
    std::string target;
    fs::path file;
};

const kovrafuzz::FuzzTarget* findTarget(const std::string& name) {
    for (const kovrafuzz::FuzzTarget& target : kovrafuzz::fuzzTargets())
        if (target.name == name) return &target;
    return nullptr;
}

// The inputs under fuzz/<folder>/<target>/, in name order.
std::vector<FuzzInput> inputsIn(const char* folder) {
    std::vector<FuzzInput> inputs;
    for (const kovrafuzz::FuzzTarget& target : kovrafuzz::fuzzTargets()) {
        const fs::path directory = fs::path(KOVRA_FUZZ_DIR) / folder / std::string(target.name);
        if (!fs::is_directory(directory)) continue;
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) inputs.push_back({std::string(target.name), file});
    }
    return inputs;
}

std::ostream& operator<<(std::ostream& out, const FuzzInput& input) { return out << input.file.string(); }

std::string caseName(const ::testing::TestParamInfo<FuzzInput>& info) {
    std::string name = info.param.target + "_" + info.param.file.filename().string();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// Every input replays in milliseconds (a flood in tens of them, a few hundred
// under the sanitizers); one that searched the received bytes from the start
// after every read took seconds natively and minutes under the sanitizers. A
// generous bound on a hang, not a speed measurement.
constexpr double replayLimitSeconds = 5.0;

class FuzzReplayTest : public ::testing::TestWithParam<FuzzInput> {};

TEST_P(FuzzReplayTest, RunsThroughItsFuzzEntryWithoutFault) {
    const kovrafuzz::FuzzTarget* target = findTarget(GetParam().target);
    ASSERT_NE(target, nullptr);
    std::ifstream in(GetParam().file, std::ios::binary);
    ASSERT_TRUE(in) << GetParam().file;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int result = -1;
    const double seconds = kovratest::secondsTaken(
        [&] { result = target->entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()); });
    EXPECT_EQ(result, 0);
    EXPECT_LT(seconds, replayLimitSeconds);
}

INSTANTIATE_TEST_SUITE_P(Regressions, FuzzReplayTest, ::testing::ValuesIn(inputsIn("regressions")), caseName);
INSTANTIATE_TEST_SUITE_P(SeedCorpus, FuzzReplayTest, ::testing::ValuesIn(inputsIn("corpus")), caseName);

// A regression input in a folder that names no target would never be replayed.
TEST(FuzzRegressionFolderTest, EveryFolderNamesAFuzzTarget) {
    const fs::path regressions = fs::path(KOVRA_FUZZ_DIR) / "regressions";
    ASSERT_TRUE(fs::is_directory(regressions));
    for (const fs::directory_entry& entry : fs::directory_iterator(regressions)) {
        if (!entry.is_directory()) continue;
        EXPECT_NE(findTarget(entry.path().filename().string()), nullptr) << entry.path();
    }
}

// The seed corpus is there for every target: a fuzz run from an empty corpus
// would start blind.
TEST(FuzzRegressionFolderTest, EveryTargetHasSeeds) {
    for (const kovrafuzz::FuzzTarget& target : kovrafuzz::fuzzTargets()) {
        const fs::path directory = fs::path(KOVRA_FUZZ_DIR) / "corpus" / std::string(target.name);
        ASSERT_TRUE(fs::is_directory(directory)) << directory;
        EXPECT_FALSE(fs::is_empty(directory)) << directory;
    }
}

}  // namespace

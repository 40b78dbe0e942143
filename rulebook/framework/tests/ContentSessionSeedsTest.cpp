/*
 * Replays each regular file of the seed directory as its own parameterized test and checks that a
 * stopped session leaves no chunks behind. The same sorted list of names feeds a second check,
 * which walks the scenario directory and demands a seed for each scenario. A session goes through
 * Start, Play and Stop in that order, and the leftover count is read last.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "rulebook/framework/fuzz/TContentFuzzSession.h"
#include "rulebook/framework/tests/TContentSessionFixture.h"

// Every checked-in input of the content session fuzzer (the scenarios as the fuzzer reads
// them, and what it once stopped on), played on a whole session with the content library,
// so the sanitizer builds of the suite see them too.
namespace
{
std::filesystem::path SeedDir()
{
    return std::filesystem::path(QV_SOURCE_DIR) / "rulebook" / "framework" / "fuzz" / "session-seeds";
}

std::vector<std::string> SeedNames()
{
    // The error_code overload turns a directory that can't be opened into an empty list instead of
    // an exception while the tests are being registered.
    std::vector<std::string> names;
    std::error_code error;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(SeedDir(), error))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so sorting keeps the test order stable.
    std::sort(names.begin(), names.end());
    return names;
}

class ContentSessionSeedsTest : public TContentSessionFixture, public ::testing::WithParamInterface<std::string>
{
};

TEST_P(ContentSessionSeedsTest, SeedIsSurvivedThroughTheShutdown)
{
    std::ifstream in(SeedDir() / GetParam(), std::ios::binary);
    ASSERT_TRUE(in) << GetParam();
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TFuzzSession session(ContentFuzzSession::Libraries());
    ASSERT_TRUE(session.Start());
    session.Play(data.data(), data.size());
    session.Stop();
    EXPECT_EQ(session.GetChunksLeft(), 0u) << "elements left outside every tree";
}

INSTANTIATE_TEST_SUITE_P(Seeds, ContentSessionSeedsTest, ::testing::ValuesIn(SeedNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             // Test names must be unique and hold only letters, digits and
                             // underscores. Since a-b becomes a_b, two seeds can't differ in
                             // punctuation alone.
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

TEST(ContentSessionSeedListTest, EveryScenarioHasASeed)
{
    const std::vector<std::string> seeds = SeedNames();
    std::error_code error;
    const std::filesystem::path scenarios = std::filesystem::path(QV_SOURCE_DIR) / "tools/scripted-server/scenarios";
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(scenarios, error))
    {
        if (entry.path().extension() != ".scn")
            continue;
        // The stem drops the extension, so x.scn needs a seed named exactly x.
        EXPECT_NE(std::find(seeds.begin(), seeds.end(), entry.path().stem().string()), seeds.end())
            << entry.path().filename().string() << " has no seed";
    }
}
}  // namespace

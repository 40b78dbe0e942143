#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "bedrock/core/tests/TEngineDataFixture.h"
#include "bedrock/messages/fuzz/TFuzzSession.h"

// Every checked-in input of the session fuzzer, played on a whole session. The fuzzer only
// runs in its own build; here the inputs also meet the sanitizer builds of the suite, so a
// lock taken out of order on one of these paths shows under the thread sanitizer.
namespace
{
std::filesystem::path CorpusDir()
{
    return std::filesystem::path(QV_SOURCE_DIR) / "bedrock" / "messages" / "fuzz" / "session-corpus";
}

std::vector<std::string> SeedNames()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(CorpusDir(), error))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SessionCorpusTest : public TEngineDataFixture, public ::testing::WithParamInterface<std::string>
{
};

TEST_P(SessionCorpusTest, SeedIsSurvivedThroughTheShutdown)
{
    std::ifstream in(CorpusDir() / GetParam(), std::ios::binary);
    ASSERT_TRUE(in) << GetParam();
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TFuzzSession session;
    ASSERT_TRUE(session.Start());
    session.Play(data.data(), data.size());
    session.Stop();
}

INSTANTIATE_TEST_SUITE_P(Seeds, SessionCorpusTest, ::testing::ValuesIn(SeedNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

TEST(SessionCorpusListTest, CorpusIsFound)
{
    EXPECT_GE(SeedNames().size(), 10u);
}
}  // namespace

/*
 * Two threads each name 200 elements of type 240, cycling through subtypes 0 to 3, and the client
 * log must then hold the missing-prototype message exactly once per subtype. The log is read only
 * after the join and Stop, when neither thread is naming any more.
 */
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/world/ElementNames.h"

// Built into the thread-sanitizer binary: the interface thread and the distributor thread
// name elements of a class without prototype at once.
namespace
{
class ElementNamesThreadsTest : public TContentFixture
{
};

TEST_F(ElementNamesThreadsTest, TwoThreadsNamingAClassWithoutPrototypeLogItOnce)
{
    Start(prNoCommClient);
    constexpr int c_Names = 200;
    // The ids run from 0 to 199 and from 200 to 399, so no id repeats.
    auto name = [](int from) {
        for (int i = 0; i < c_Names; ++i)
            GenerateFullNameFromId(TUniqueID::FromParts(static_cast<uint32_t>(from + i), 0), 240,
                                   static_cast<uint8_t>(i % 4));
    };
    std::thread other([&] { name(c_Names); });
    name(0);
    other.join();
    Stop();
    for (int subType = 0; subType < 4; ++subType)
    {
        const std::string text =
            "Recoverable error. No prototype of type 240 subtype " + std::to_string(subType) + " to name";
        size_t count = 0;
        for (const auto& line : LogTexts(prNoCommClient))
            count += line.find(text) != std::string::npos ? 1 : 0;
        EXPECT_EQ(count, 1u) << subType;
    }
}
}  // namespace

/*
 * Checks that one name generator can serve two threads at once. The names are first made on a
 * single thread as the reference; then the test thread and a second one make the same names
 * together, each into its own vector, and both results must match the reference.
 */
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/world/CNameGenerator.h"
#include "rulebook/world/CWorldMap.h"

// Built into the thread-sanitizer binary: the interface thread and the distributor thread
// generate names at once.
namespace
{
class CNameGeneratorThreadsTest : public TContentFixture
{
};

TEST_F(CNameGeneratorThreadsTest, TwoThreadsGetTheNamesOneThreadGets)
{
    Start(prNoCommClient);
    const CNameGenerator& names = *m_Content->GetNameGenerator();
    auto* map = CreateElementInChunk<CWorldMap>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(4, 0), false);
    ASSERT_NE(map, nullptr);
    static_cast<CBTreeElement*>(m_Core.GetGlobalRoot())->InsertChild(*map);
    constexpr int c_Names = 400;
    // Each step appends three names, and the start value only rotates the order of the seeds. The
    // name buffer and the output vector belong to one call; the generator and the map are shared
    // by both threads.
    auto generate = [&](int from, std::vector<std::u16string>& out) {
        out.clear();
        for (int i = 0; i < c_Names; ++i)
        {
            const int n = (from + i) % c_Names;
            std::u16string name;
            out.push_back(names.GenerateName(name, 34, 0, static_cast<uint32_t>(n * 8192), 0));
            out.push_back(names.GetPositionName(name, CMapLocation(map, n * 64, -n * 64)));
            out.push_back(names.GetPlaceName(name, CMapLocation(map, n * 64, 64), true));
        }
    };
    std::vector<std::u16string> alone;
    generate(0, alone);
    std::vector<std::u16string> first, second;
    // The second thread walks the seeds in another order, so different seeds meet.
    std::thread other([&] { generate(c_Names / 2, second); });
    generate(0, first);
    // The join comes before the comparisons, since the second vector may be read only when its
    // writer has ended.
    other.join();
    EXPECT_EQ(first, alone);
    ASSERT_EQ(second.size(), alone.size());
    for (int i = 0; i < c_Names; ++i)
    {
        // Step i of the second thread used n = (200 + i) % 400, so its step 0 is found at index
        // 600 of the reference and its step 200 at index 0.
        const size_t from = static_cast<size_t>(((c_Names / 2 + i) % c_Names) * 3);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(second[static_cast<size_t>(i) * 3 + k], alone[from + k]) << i << " " << k;
    }
}
}  // namespace

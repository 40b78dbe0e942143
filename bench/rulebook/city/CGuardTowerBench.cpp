#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bench/rulebook/TBenchPlayersWorld.h"
#include "bench/rulebook/TQuietLogger.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/city/CGuardTower.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/place/CPlaceElement.h"

namespace
{
constexpr int32_t c_Centre = 24;  // the middle of square (1, 1)
// The other terrain modifiers, all in the tower's square; the first stands on its east wall.
constexpr int32_t c_Others[4][2] = {{28, 24}, {20, 20}, {28, 28}, {20, 28}};

// A built guard tower with walls of 6 at the centre of a square and `others` places in it.
class TTowerWorld : public TBenchPlayersWorld
{
public:
    explicit TTowerWorld(int64_t others)
    {
        if (!BuildPlayers())
            return;
        CCoreGlobals& core = m_Install.Core();
        m_Tower = Placed<CGuardTower>(0x4100, c_Centre, c_Centre, 0x21, CGuardTower::c_ElementType);
        if (m_Tower)
            for (int32_t wall = 0; wall < CGuardTower::gwCount; ++wall)
                m_Tower->SetWallLength(CGuardTower::TWall(wall), 6);
        for (int64_t i = 0; i < others && i < 4; ++i)
            (void)Placed<CPlaceElement>(0x4101 + uint32_t(i), c_Others[i][0], c_Others[i][1],
                                        static_cast<uint8_t>(0x46 + i), cetWildernessBuilding);
        core.GetRevPosHT()->ProcessSquareDeactivations();
        m_Ready = m_Tower && m_Tower->OccupiesSingleSquare() && m_Elements.size() == static_cast<size_t>(1 + others);
        m_KeptLogger = GLogger;
        GLogger = &m_Quiet;
    }
    ~TTowerWorld()
    {
        if (m_KeptLogger)
            GLogger = m_KeptLogger;
        DeleteElements(m_Elements);
    }
    bool IsReady() const { return m_Ready; }
    CGuardTower& Tower() { return *m_Tower; }

private:
    template <class T>
    T* Placed(uint32_t low, int32_t x, int32_t y, uint8_t terrain, uint8_t type)
    {
        CCoreGlobals& core = m_Install.Core();
        auto* place = CreateElementInChunk<T>(*core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
        if (!place)
            return nullptr;
        static_cast<CBTreeElement&>(*m_Monsters).InsertChild(*place);
        place->SetOwner(m_Monsters);
        place->ChangeControllerOfSubTree(*m_Monsters, false, false);
        place->SetType(type);
        place->SetElementState(static_cast<TElementState>(psWorking));
        place->SetPositionoffsets(2, 2);
        place->SetTerrainBelowPlace(terrain);
        place->SetPosition(CMapLocation(m_Map, x, y));
        m_Elements.push_back(place);
        return place;
    }

    CGuardTower* m_Tower = nullptr;
    std::vector<CPlaceElement*> m_Elements;
    bool m_Ready = false;
    TQuietLogger m_Quiet;
    CLogger* m_KeptLogger = nullptr;
};

// The baseline: the tower offers each of its square's 256 cells to its area and walls.
void BM_GuardTowerApplyTerrain(benchmark::State& state)
{
    TTowerWorld world(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("the tower world did not start");
        return;
    }
    for (auto _ : state)
        world.Tower().ApplyTerrainModification();
}
BENCHMARK(BM_GuardTowerApplyTerrain)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// Taking it back: each cell of its area and walls from the map, then through each other
// modifier in the square.
void BM_GuardTowerRemoveTerrain(benchmark::State& state)
{
    TTowerWorld world(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("the tower world did not start");
        return;
    }
    for (auto _ : state)
        world.Tower().RemoveTerrainModification();
}
BENCHMARK(BM_GuardTowerRemoveTerrain)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
}  // namespace

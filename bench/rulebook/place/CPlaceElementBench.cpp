#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/TContentElementType.h"
#include "bench/rulebook/TBenchPlayersWorld.h"
#include "bench/rulebook/TQuietLogger.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CMonsterPlayer.h"
#include "rulebook/world/CWorldMap.h"

namespace
{
constexpr uint8_t c_PlaceSize = 4;
constexpr int32_t c_Centre = 24;  // the middle of square (1, 1)
// Where the other places stand: all in the measured place's square, the first one
// overlapping it.
constexpr int32_t c_Others[4][2] = {{26, 24}, {20, 20}, {28, 28}, {20, 28}};

// The content library on the sample tree, the world map (id 4), a monster player with the
// measured place at the centre of a square and `others` more places in that square.
class TPlaceWorld : public TBenchPlayersWorld
{
public:
    explicit TPlaceWorld(int64_t others)
    {
        if (!BuildPlayers())
            return;
        CCoreGlobals& core = m_Install.Core();
        m_Place = Place(0x4100, c_Centre, c_Centre, 0x45);
        for (int64_t i = 0; i < others && i < 4; ++i)
            (void)Place(0x4101 + uint32_t(i), c_Others[i][0], c_Others[i][1], static_cast<uint8_t>(0x46 + i));
        core.GetRevPosHT()->ProcessSquareDeactivations();
        m_Ready = m_Place && m_Places.size() == static_cast<size_t>(1 + others);
        // The place's per-cell lines stay out while the bench runs.
        m_KeptLogger = GLogger;
        GLogger = &m_Quiet;
    }
    ~TPlaceWorld()
    {
        if (m_KeptLogger)
            GLogger = m_KeptLogger;
        DeleteElements(m_Places);
    }
    bool IsReady() const { return m_Ready; }
    CPlaceElement& Measured() { return *m_Place; }

private:
    CPlaceElement* Place(uint32_t low, int32_t x, int32_t y, uint8_t terrain)
    {
        CCoreGlobals& core = m_Install.Core();
        auto* place = CreateElementInChunk<CPlaceElement>(*core.GetElementsAllocator(), TUniqueID::FromParts(low, 0),
                                                          false);
        if (!place)
            return nullptr;
        static_cast<CBTreeElement&>(*m_Monsters).InsertChild(*place);
        place->SetOwner(m_Monsters);
        place->ChangeControllerOfSubTree(*m_Monsters, false, false);
        place->SetType(cetWildernessBuilding);
        place->SetElementState(static_cast<TElementState>(psWorking));
        place->SetPositionoffsets(c_PlaceSize, c_PlaceSize);
        place->SetTerrainBelowPlace(terrain);
        place->SetPosition(CMapLocation(m_Map, x, y));
        m_Places.push_back(place);
        return place;
    }

    CPlaceElement* m_Place = nullptr;
    std::vector<CPlaceElement*> m_Places;
    bool m_Ready = false;
    TQuietLogger m_Quiet;
    CLogger* m_KeptLogger = nullptr;
};

// The baseline: a place of size 4 writing its 25 cells (and the squares' refresh).
void BM_PlaceApplyTerrain(benchmark::State& state)
{
    TPlaceWorld world(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("the place world did not start");
        return;
    }
    CPlaceElement& place = world.Measured();
    for (auto _ : state)
        place.ApplyTerrainModification();
}
BENCHMARK(BM_PlaceApplyTerrain)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// Taking it back: every cell asks the map and each other place in its square.
void BM_PlaceRemoveTerrain(benchmark::State& state)
{
    TPlaceWorld world(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("the place world did not start");
        return;
    }
    CPlaceElement& place = world.Measured();
    for (auto _ : state)
        place.RemoveTerrainModification();
}
BENCHMARK(BM_PlaceRemoveTerrain)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();

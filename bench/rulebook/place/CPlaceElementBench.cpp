#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/elements/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CMonsterPlayer.h"
#include "rulebook/world/CWorldMap.h"

namespace
{
// Admits nothing but crashes: the terrain work is measured, not the file logger.
class TQuietLogger : public CLogger
{
public:
    void SetLogFileName(const char*) override {}
    void WriteLine(int, int, const char*) override {}
    void WriteRecord(int, int, uint32_t, uint32_t, const uint64_t*) override {}
    bool Start() override { return true; }
    bool Poll() override { return true; }
    void Flush(int, int) override {}
    int GetThreshold(int) const override { return lsCrash; }
};

constexpr uint8_t c_PlaceSize = 4;
constexpr int32_t c_Centre = 24;   // the middle of square (1, 1)
// Where the other places stand: all in the measured place's square, the first one
// overlapping it.
constexpr int32_t c_Others[4][2] = {{26, 24}, {20, 20}, {28, 28}, {20, 28}};

// The content library on the sample tree, the world map (id 4), a monster player with the
// measured place at the centre of a square and `others` more places in that square.
class TPlaceWorld
{
public:
    explicit TPlaceWorld(int64_t others)
    {
        if (!m_Install.Prepare(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles") || !m_Install.Start(prNoCommClient))
            return;
        CCoreGlobals& core = m_Install.Core();
        auto* root = static_cast<CBTreeElement*>(core.GetGlobalRoot());
        m_Map = CreateElementInChunk<CWorldMap>(*core.GetElementsAllocator(), TUniqueID::FromParts(4, 0), false);
        m_Avatar = CreateElementInChunk<CAvatarPlayer>(*core.GetElementsAllocator(), TUniqueID::FromParts(0x2000, 0),
                                                       false);
        m_Monsters = CreateElementInChunk<CMonsterPlayer>(*core.GetElementsAllocator(),
                                                          TUniqueID::FromParts(0x4000, 0), false);
        if (!m_Map || !m_Avatar || !m_Monsters)
            return;
        root->InsertChild(*m_Map);
        m_Map->SetElementState(static_cast<TElementState>(32));
        for (CPlayerElement* player : {static_cast<CPlayerElement*>(m_Avatar), static_cast<CPlayerElement*>(m_Monsters)})
        {
            root->InsertChild(*player);
            player->SetElementState(static_cast<TElementState>(32));
            player->SetOwner(player);
            player->ChangeControllerOfSubTree(*player, false, false);
        }
        core.m_ClientPlayerElement = m_Avatar;
        core.GetRevPosHT()->m_HTController = m_Avatar;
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
        CCoreGlobals& core = m_Install.Core();
        for (auto it = m_Places.rbegin(); it != m_Places.rend(); ++it)
        {
            if ((*it)->IsInRevPos())
                (*it)->SetPosition(NULLPOINT);
            (*it)->RemoveSubTree();
            delete *it;
        }
        if (core.GetRevPosHT())
        {
            core.GetRevPosHT()->ProcessSquareDeactivations();
            core.GetRevPosHT()->m_HTController = nullptr;
        }
        core.m_ClientPlayerElement = nullptr;
        for (CMapLocatedElement* element : {static_cast<CMapLocatedElement*>(m_Monsters),
                                            static_cast<CMapLocatedElement*>(m_Avatar),
                                            static_cast<CMapLocatedElement*>(m_Map)})
            if (element)
            {
                element->RemoveSubTree();
                delete element;
            }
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

    TContentInstall m_Install;
    CWorldMap* m_Map = nullptr;
    CAvatarPlayer* m_Avatar = nullptr;
    CMonsterPlayer* m_Monsters = nullptr;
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

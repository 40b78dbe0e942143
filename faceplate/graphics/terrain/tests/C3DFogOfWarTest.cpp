#include <gtest/gtest.h>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CGraphicElement.h"
#include "faceplate/graphics/camera/C3DTerrainSource.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/terrain/C3DFogOfWar.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/graphics/view/tests/TViewEngineFixture.h"

using Graphics::C3DFogOfWar;
using Graphics::C3DTerrainSquare;
using Graphics::C3DTerrainSquareHash;

namespace
{
// Cells -16 to 47 in x and y with their words as atomics (stamps in bits 16-23); a square's
// status is 4 (sight data) unless set.
class CStampTerrain final : public C3DTerrainSource
{
public:
    static constexpr int32_t c_Low = -16;
    static constexpr int32_t c_Side = 64;

    CStampTerrain()
    {
        for (auto& cell : m_Cells)
            cell.store(128, std::memory_order_relaxed);
    }
    std::atomic<uint32_t>* Cell(int32_t x, int32_t y)
    {
        const int32_t i = x - c_Low;
        const int32_t j = y - c_Low;
        return i < 0 || j < 0 || i >= c_Side || j >= c_Side ? nullptr : &m_Cells[size_t(i * c_Side + j)];
    }
    uint32_t GetCellWord(const CMapLocation& where) override
    {
        std::atomic<uint32_t>* cell = Cell(where.x, where.y);
        return cell ? cell->load(std::memory_order_relaxed) : c_NoMapWord;
    }
    uint32_t GetHighestHeight(const CMapLocation&) override { return 128; }
    int32_t GetSquareStatus(const CMapLocation& where) override
    {
        const auto it = m_Status.find({where.x >> 4, where.y >> 4});
        return it == m_Status.end() ? c_SightStatus : it->second;
    }
    void AgeSquareStamps(const CMapLocation& origin, uint8_t tick) override
    {
        for (int32_t x = 0; x < 16; ++x)
            for (int32_t y = 0; y < 16; ++y)
                if (std::atomic<uint32_t>* cell = Cell(origin.x + x, origin.y + y))
                    AgeCellStamp(*cell, tick);
    }
    // As the engine's tick stages write it: only the stamp byte, no compare.
    void Stamp(int32_t x, int32_t y, uint32_t tick)
    {
        std::atomic<uint32_t>& cell = *Cell(x, y);
        const uint32_t word = cell.load(std::memory_order_relaxed);
        cell.store((word & ~0x00FF0000u) | ((tick & 0xFFu) << 16), std::memory_order_relaxed);
    }
    uint8_t StampOf(int32_t x, int32_t y) { return uint8_t(Cell(x, y)->load() >> 16); }
    // Every cell of the grid stamped `tick`.
    void StampAll(uint32_t tick)
    {
        for (int32_t x = c_Low; x < c_Low + c_Side; ++x)
            for (int32_t y = c_Low; y < c_Low + c_Side; ++y)
                Stamp(x, y, tick);
    }

    std::map<std::pair<int32_t, int32_t>, int32_t> m_Status;

private:
    std::atomic<uint32_t> m_Cells[c_Side * c_Side];
};

struct TVisibility
{
    bool m_Visible = false;
    uint32_t m_FadeStart = 0;
    int m_Calls = 0;
};

// The fog over square (1, 1) (cells 16 to 31) of a map, on the recording device.
class C3DFogOfWarTest : public TViewEngineFixture
{
protected:
    void SetUp() override
    {
        TViewEngineFixture::SetUp();
        ASSERT_TRUE(m_Device.Start());
        m_Content = std::make_unique<C3DContentManager>(m_Device.M());
        m_Map = Make<CBaseElement>(0x4000);
        m_Map->SetType(1);
        m_Hash = std::make_unique<C3DTerrainSquareHash>(12, 4);
        m_Hash->Init();
        m_Fog = std::make_unique<C3DFogOfWar>(&m_Terrain);
        m_Fog->SetFogColour(0x80102030u);
        m_Fog->SetVisibleHook([this](CMapLocatedElement& e, bool visible, uint32_t fade) {
            TVisibility& v = m_Seen[&e];
            v.m_Visible = visible;
            v.m_FadeStart = fade;
            ++v.m_Calls;
        });
        m_Square = m_Hash->FindOrGenerateTerrainSquare(Origin());
    }
    void TearDown() override
    {
        m_Fog.reset();
        m_Hash.reset();
        m_Content.reset();
        TViewEngineFixture::TearDown();
    }
    CMapLocation Cell(int32_t x, int32_t y) const { return CMapLocation(m_Map, x, y); }
    CMapLocation Origin() const { return Cell(16, 16); }
    CGraphicElement* Element(uint32_t low, int32_t x, int32_t y)
    {
        CGraphicElement* element = Make<CGraphicElement>(low);
        element->SetPosition(Cell(x, y));
        m_Square->AddElement(*element);
        return element;
    }
    void Update(uint32_t tick, uint32_t time = 5000) { m_Fog->UpdateSquareFog(Origin(), *m_Square, time, tick); }
    bool Bit(int32_t x, int32_t y) const { return m_Square->GetFogBit(x - 16 + 1, y - 16 + 1); }
    // The texel of cell (x, y) of the square's current fog texture.
    uint32_t Texel(int32_t x, int32_t y)
    {
        C3DRuntimeTexture* texture = m_Square->GetFogTexture();
        EXPECT_NE(texture, nullptr);
        if (!texture)
            return 0;
        TGfxLockedRect locked;
        texture->Lock(locked, C3DRuntimeTexture::lmRead, nullptr);
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.m_Bits) +
                                                            size_t(y - 16 + 1) * size_t(locked.m_Pitch));
        const uint32_t texel = row[x - 16 + 1];
        texture->Unlock();
        return texel;
    }

    CRecordingManagerFixture m_Device;
    std::unique_ptr<C3DContentManager> m_Content;  // runtime textures find the device through it
    CStampTerrain m_Terrain;
    CBaseElement* m_Map = nullptr;
    std::unique_ptr<C3DTerrainSquareHash> m_Hash;
    std::unique_ptr<C3DFogOfWar> m_Fog;
    C3DTerrainSquare* m_Square = nullptr;
    std::map<CMapLocatedElement*, TVisibility> m_Seen;
};

TEST_F(C3DFogOfWarTest, SeenWindowAndNeighbourRule)
{
    const uint32_t tick = 300;
    m_Terrain.StampAll(tick - 10);
    m_Terrain.Stamp(20, 20, tick - 2);  // seen 2 ticks ago
    m_Terrain.Stamp(25, 25, tick - 3);  // too old, but its four neighbours were seen
    for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
        m_Terrain.Stamp(25 + dx, 25 + dy, tick);
    m_Terrain.Stamp(28, 28, tick - 3);  // too old, three neighbours seen
    for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}})
        m_Terrain.Stamp(28 + dx, 28 + dy, tick);
    m_Terrain.Stamp(15, 18, tick);  // the border column belongs to the bits too
    Update(tick);
    EXPECT_TRUE(Bit(20, 20));
    EXPECT_TRUE(Bit(25, 25));
    EXPECT_FALSE(Bit(28, 28));
    EXPECT_TRUE(Bit(15, 18));
    EXPECT_FALSE(Bit(21, 20));
    EXPECT_FALSE(m_Square->m_CompletelyFogged);
    EXPECT_FALSE(m_Square->m_AllVisible);
    EXPECT_TRUE(m_Fog->IsLocationVisible(*m_Hash, Cell(20, 20), tick));
    EXPECT_FALSE(m_Fog->IsLocationVisible(*m_Hash, Cell(21, 20), tick));
    // Squares the hash does not hold read the stamp itself.
    m_Terrain.Stamp(40, 40, tick - 1);
    EXPECT_TRUE(m_Fog->IsLocationVisible(*m_Hash, Cell(40, 40), tick));
    EXPECT_FALSE(m_Fog->IsLocationVisible(*m_Hash, Cell(41, 40), tick));
}

TEST_F(C3DFogOfWarTest, BorderCellsOfSquaresWithoutSightDataAreUnseen)
{
    m_Terrain.StampAll(70);
    m_Terrain.m_Status[{0, 1}] = 3;  // the square left of ours
    Update(70);
    EXPECT_FALSE(Bit(15, 20));
    EXPECT_TRUE(Bit(16, 20));
    EXPECT_TRUE(Bit(32, 20));
    EXPECT_FALSE(m_Square->m_AllVisible);
}

TEST_F(C3DFogOfWarTest, LeavingTotalFogStartsTransitionAndFade)
{
    CGraphicElement* seen = Element(0x10, 20, 20);
    CGraphicElement* hidden = Element(0x11, 30, 30);
    m_Terrain.StampAll(100);
    Update(199);  // all fogged: no texture
    EXPECT_TRUE(m_Square->m_CompletelyFogged);
    EXPECT_EQ(m_Square->GetFogTexture(), nullptr);
    EXPECT_EQ(m_Seen[seen].m_Visible, false);
    m_Terrain.Stamp(20, 20, 200);
    Update(200, 7000);
    EXPECT_FALSE(m_Square->m_CompletelyFogged);
    EXPECT_EQ(m_Square->m_FogTransitionStart, 7000u);
    ASSERT_NE(m_Square->GetFogTexture(), nullptr);
    EXPECT_TRUE(m_Seen[seen].m_Visible);
    EXPECT_EQ(m_Seen[seen].m_FadeStart, 7000u);
    EXPECT_FALSE(m_Seen[hidden].m_Visible);
    EXPECT_EQ(m_Seen[hidden].m_FadeStart, 7000u);
    // Texels: the fog colour, clear where visible.
    EXPECT_EQ(Texel(20, 20), 0x00102030u);
    EXPECT_EQ(Texel(30, 30), 0x80102030u);
    // The same tick again does nothing.
    const int calls = m_Seen[seen].m_Calls;
    Update(200);
    EXPECT_EQ(m_Seen[seen].m_Calls, calls);
}

TEST_F(C3DFogOfWarTest, ChangesWithoutGapTransitionWithGapDoNot)
{
    CGraphicElement* element = Element(0x10, 22, 22);
    m_Terrain.StampAll(10);
    m_Terrain.Stamp(20, 20, 50);
    Update(50);
    C3DRuntimeTexture* first = m_Square->GetFogTexture();
    ASSERT_NE(first, nullptr);
    // One tick later a bit changed: transition, the old texture kept as the previous one.
    m_Terrain.Stamp(22, 22, 51);
    Update(51, 8000);
    EXPECT_TRUE(Bit(22, 22));
    EXPECT_EQ(m_Square->GetPreviousFogTexture(), first);
    ASSERT_NE(m_Square->GetFogTexture(), nullptr);
    EXPECT_NE(m_Square->GetFogTexture(), first);
    EXPECT_EQ(m_Square->m_FogTransitionStart, 8000u);
    EXPECT_EQ(m_Seen[element].m_FadeStart, 8000u);
    // The fade finished: the previous texture goes back and is the next one taken.
    m_Fog->GiveBackPreviousFogTexture(*m_Square);
    EXPECT_EQ(m_Square->GetPreviousFogTexture(), nullptr);
    EXPECT_EQ(m_Fog->GetFreeCount(), 1u);
    // Three ticks later (a gap): bits and texels follow, no transition, no fade.
    m_Terrain.Stamp(24, 24, 54);
    Update(54, 9000);
    EXPECT_TRUE(Bit(24, 24));
    EXPECT_FALSE(Bit(20, 20));
    EXPECT_EQ(m_Square->m_FogTransitionStart, 8000u);
    EXPECT_EQ(m_Seen[element].m_FadeStart, 0u);
    EXPECT_EQ(m_Square->GetPreviousFogTexture(), nullptr);
    EXPECT_EQ(Texel(24, 24), 0x00102030u);
    EXPECT_EQ(Texel(20, 20), 0x80102030u);
}

TEST_F(C3DFogOfWarTest, NoSightDataFogsVisibleSquareAndLeavesFoggedOne)
{
    CGraphicElement* element = Element(0x10, 20, 20);
    m_Terrain.StampAll(30);
    Update(30);
    EXPECT_TRUE(m_Square->m_AllVisible);
    m_Terrain.m_Status[{1, 1}] = 3;
    Update(31, 6000);
    EXPECT_TRUE(m_Square->m_CompletelyFogged);
    EXPECT_FALSE(m_Square->m_AllVisible);
    EXPECT_EQ(m_Square->m_FogTransitionStart, 6000u);  // changes 2000
    EXPECT_EQ(m_Square->GetFogTexture(), nullptr);
    EXPECT_FALSE(m_Seen[element].m_Visible);
    EXPECT_EQ(m_Seen[element].m_FadeStart, 6000u);
    Update(32, 6100);
    EXPECT_EQ(m_Square->m_FogTransitionStart, 6000u);
    EXPECT_EQ(m_Seen[element].m_FadeStart, 0u);
    // The hash square's cells without sight data are not seen either.
    EXPECT_FALSE(m_Fog->IsLocationVisible(*m_Hash, Cell(20, 20), 32));
}

TEST_F(C3DFogOfWarTest, DrawFogOfWarOffShowsEveryElementAndKeepsBits)
{
    CGraphicElement* element = Element(0x10, 30, 30);
    m_Fog->SetDrawFogOfWar(false);
    m_Terrain.StampAll(0);
    m_Terrain.Stamp(20, 20, 90);
    Update(90);
    EXPECT_TRUE(m_Seen[element].m_Visible);
    EXPECT_TRUE(Bit(20, 20));
    EXPECT_FALSE(Bit(30, 30));
    EXPECT_NE(m_Square->GetFogTexture(), nullptr);
    EXPECT_TRUE(m_Fog->IsElementVisible(*m_Hash, *element, m_Map, 90));
}

TEST_F(C3DFogOfWarTest, OldStampsAreAgedAndStayUnseenAcrossTheWrap)
{
    // Seen at tick 100; the square is updated at tick 102 and then 300 (200 ticks later).
    m_Terrain.StampAll(0);
    m_Terrain.Stamp(20, 20, 100);
    Update(102);
    EXPECT_TRUE(Bit(20, 20));
    EXPECT_EQ(m_Terrain.StampOf(20, 20), 100);
    EXPECT_EQ(m_Terrain.StampOf(21, 20), uint8_t(102 - 128));  // aged
    EXPECT_EQ(m_Terrain.StampOf(15, 20), 0);                   // outside the square: not aged
    Update(103);
    EXPECT_EQ(m_Terrain.StampOf(20, 20), uint8_t(103 - 128));
    // Without the ageing, 100 would read as seen again at tick 100 + 256.
    Update(356);
    EXPECT_FALSE(Bit(20, 20));
    EXPECT_TRUE(m_Square->m_CompletelyFogged);
}

TEST_F(C3DFogOfWarTest, ElementVisibility)
{
    m_Terrain.StampAll(0);
    m_Terrain.Stamp(20, 20, 60);
    Update(60);
    CGraphicElement* small = Element(0x10, 22, 22);
    CGraphicElement* big = Element(0x11, 22, 22);
    big->SetPositionoffsets(4, 4);  // corners 20 and 24 in each axis
    EXPECT_FALSE(m_Fog->IsElementVisible(*m_Hash, *small, m_Map, 60));
    EXPECT_TRUE(m_Fog->IsElementVisible(*m_Hash, *big, m_Map, 60));
    // A record showing the element on another map than the camera's hides it.
    CBaseElement* other = Make<CBaseElement>(0x4001);
    m_Fog->SetRecordLocationHook([&](const CMapLocatedElement& e, CMapLocation& out) {
        if (&e != small)
            return false;
        out = CMapLocation(other, 20, 20);
        return true;
    });
    EXPECT_FALSE(m_Fog->IsElementVisible(*m_Hash, *small, m_Map, 60));
    m_Fog->SetDrawFogOfWar(false);
    EXPECT_FALSE(m_Fog->IsElementVisible(*m_Hash, *small, m_Map, 60));
    EXPECT_TRUE(m_Fog->IsElementVisible(*m_Hash, *big, m_Map, 60));
}

TEST_F(C3DFogOfWarTest, TexturesAreReusedAfterWarmUp)
{
    // Four squares in turn seen and fogged, many times: the textures circulate.
    std::vector<C3DTerrainSquare*> squares;
    for (int32_t n = 0; n < 4; ++n)
        squares.push_back(m_Hash->FindOrGenerateTerrainSquare(Cell(n * 16, 0)));
    uint32_t tick = 1000;
    uint32_t createdAfterWarmUp = 0;
    for (int round = 0; round < 20; ++round)
    {
        for (int32_t x = -16; x < 48; ++x)
            for (int32_t y = -16; y < 48; ++y)
                m_Terrain.Stamp(x, y, (round % 2) ? tick : tick - 50);
        for (int32_t n = 0; n < 4; ++n)
            m_Fog->UpdateSquareFog(Cell(n * 16, 0), *squares[size_t(n)], tick * 10, tick);
        ++tick;
        if (round == 3)
            createdAfterWarmUp = m_Fog->GetCreatedCount();
    }
    EXPECT_EQ(m_Fog->GetCreatedCount(), createdAfterWarmUp);
    EXPECT_LE(m_Fog->GetCreatedCount(), 8u);
    for (C3DTerrainSquare* square : squares)
        m_Fog->GiveBackFogTextures(*square);
    EXPECT_EQ(m_Fog->GetInUseCount(), 0u);
    EXPECT_EQ(m_Fog->GetFreeCount(), m_Fog->GetCreatedCount());
    EXPECT_TRUE(squares[0]->m_CompletelyFogged);
    EXPECT_EQ(squares[0]->m_LastFogUpdateTick, 0u);
}

TEST_F(C3DFogOfWarTest, FailedTextureCreationCountsAsFogged)
{
    CGraphicElement* element = Element(0x10, 20, 20);
    m_Terrain.StampAll(40);
    m_Content.reset();  // no device to create textures on
    Update(40);
    EXPECT_TRUE(m_Square->m_CompletelyFogged);
    EXPECT_EQ(m_Square->GetFogTexture(), nullptr);
    EXPECT_FALSE(m_Seen[element].m_Visible);
}

// A cell word on which a tick stage writes a fresh stamp between the ager's read and its
// write, once.
struct TRacedCell
{
    uint32_t m_Word;
    uint32_t m_Fresh;
    bool m_Raced = false;
    uint32_t load(std::memory_order) const { return m_Word; }
    bool compare_exchange_weak(uint32_t& expected, uint32_t desired, std::memory_order)
    {
        if (!m_Raced)
        {
            m_Raced = true;
            m_Word = m_Fresh;
        }
        if (m_Word != expected)
        {
            expected = m_Word;
            return false;
        }
        m_Word = desired;
        return true;
    }
};

TEST(C3DFogOfWarStampTest, AgeingKeepsAStampWrittenMeanwhile)
{
    // Stamp 10 at tick 77 is old; the stage sees the cell at 77 just then: 77 stays.
    TRacedCell raced{0x120A3480u, 0x124D3480u};
    AgeCellStamp(raced, 77);
    EXPECT_EQ(raced.m_Word, 0x124D3480u);
    // Without a race the old stamp goes to 77 - 128 and the other bytes stay.
    std::atomic<uint32_t> plain{0x120A3480u};
    AgeCellStamp(plain, 77);
    EXPECT_EQ(plain.load(), 0x12CD3480u);
    // Stamps 75 to 77 are within the window and stay.
    for (uint32_t stamp : {75u, 76u, 77u})
    {
        std::atomic<uint32_t> seen{0xAB000000u | (stamp << 16) | 0x0102u};
        AgeCellStamp(seen, 77);
        EXPECT_EQ(seen.load(), 0xAB000000u | (stamp << 16) | 0x0102u) << stamp;
    }
}

// A tick stage stamps cells while the view ages the same square: a fresh stamp is never
// overwritten. The stage marks a cell unseen and sees it again, over and over, and reads
// each fresh stamp back at once; the view ages in a loop meanwhile.
TEST(C3DFogOfWarStampTest, TwoThreadsStampingWhileAgeing)
{
    CStampTerrain terrain;
    const uint32_t tick = 77;
    terrain.StampAll(tick - 40);
    std::atomic<bool> done{false};
    std::thread ager([&] {
        while (!done.load())
            terrain.AgeSquareStamps(CMapLocation(nullptr, 0, 0), uint8_t(tick));
    });
    int lost = 0;
    for (int round = 0; round < 400; ++round)
        for (int32_t x = 0; x < 16; ++x)
            for (int32_t y = 0; y < 16; ++y)
            {
                terrain.Stamp(x, y, tick - 40);
                terrain.Stamp(x, y, tick);
                if (terrain.StampOf(x, y) != uint8_t(tick))
                    ++lost;
            }
    done.store(true);
    ager.join();
    EXPECT_EQ(lost, 0);
    for (int32_t x = 0; x < 16; ++x)
        for (int32_t y = 0; y < 16; ++y)
            EXPECT_EQ(terrain.StampOf(x, y), tick) << x << "," << y;
}
}  // namespace

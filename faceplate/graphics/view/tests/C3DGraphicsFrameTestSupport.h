/*
 * Supplies the traced view and the small world that the frame tests share. TFrameFixture sets up a
 * map, the client's player and a foe; StartFrameView then creates a CFrameView over flat ground,
 * after which Define and Unit can fill the world. CFrameView overrides the steps of the frame:
 * some note what they were given and go on to the real step, others answer in its place. RunFrame
 * empties most notes and renders once, and the tests read the notes afterwards. TearDown destroys
 * the view before it takes the elements off the map.
 */
#pragma once
#include <unistd.h>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "faceplate/graphics/animation/C3DAnimation.h"
#include "faceplate/graphics/camera/C3DTerrainSource.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "platform/files/CPathResolver.h"
#include "faceplate/graphics/view/tests/C3DGraphicsTestSupport.h"
#include "platform/gfxmath/GfxMath.h"
#include "platform/image/PngWriter.h"

// A view whose frame hooks and passes are traced, over a small world: a map, the client's
// player and a foe, units of a content type and graphic elements, on the recording device.
class CFrameView : public CTestView
{
public:
    using CTestView::CTestView;

    // (what, device calls so far) in the order the frame reached them.
    std::vector<std::pair<std::string, size_t>> m_Trace;
    // Null on OpenGL and until Init has returned. Without it marks carry 0 and no draws are kept.
    CRecordingGfxDevice* m_Recording = nullptr;
    // Each starts as the opposite of what the test expects, so a pass that never runs fails the
    // check.
    bool m_DeferringInElements = false, m_DeferringInWater = true;
    // Counts over the life of the view; RunFrame does not reset it.
    int m_Picks = 0;
    bool m_RealPick = false;  // the view's own hover pick instead of only counting
    // Square indexes, not cells, and never cleared here: after two frames over the same squares
    // each appears twice. m_WaterHeights, in contrast, starts anew with RunFrame.
    std::vector<std::pair<int32_t, int32_t>> m_WaterSquares;
    // Square indexes as well. RunFrame leaves them, so a test clears them itself before the move
    // it looks at.
    std::vector<std::pair<int32_t, int32_t>> m_FogReleased;
    std::vector<uint32_t> m_Factors;
    std::vector<CMapLocation> m_CoverQueries;
    // The answer that HasCoverNeighbour gives for every cell; a test sets it before the frame.
    bool m_CoverAnswer = false;
    std::set<const CMapLocatedElement*> m_Hidden;  // elements the fog hides
    std::vector<float> m_WaterHeights;             // z of each water square drawn
    // One draw of the passes: the record's element (null for a plain instance), the drawn
    // type and subtype, the mode, the stencil write mask and the texture factor in force.
    struct TDraw
    {
        // Not owned and only compared by address.
        const CDrawableElement* m_Element;
        uint8_t m_Type, m_Subtype;
        int32_t m_Mode;
        uint32_t m_WriteMask, m_Factor;
        bool m_Stencil;
    };
    std::vector<TDraw> m_Draws;
    // Copies of the matching draws in the order they were made; the size tells how often an object
    // was drawn.
    std::vector<TDraw> DrawsOf(uint8_t type, uint8_t subtype) const
    {
        std::vector<TDraw> out;
        for (const TDraw& draw : m_Draws)
            if (draw.m_Type == type && draw.m_Subtype == subtype)
                out.push_back(draw);
        return out;
    }
    // The first draw of the element, null if it was not drawn. The pointer leads into m_Draws, so
    // it is valid only until another draw is kept or RunFrame clears the list.
    const TDraw* DrawOf(const CDrawableElement* element) const
    {
        for (const TDraw& draw : m_Draws)
            if (draw.m_Element == element)
                return &draw;
        return nullptr;
    }

    void DrawElements(uint32_t time) override
    {
        Mark("elements");
        // Read before the real pass runs, so it shows the state the frame set up for the pass and
        // not one left behind by it.
        m_DeferringInElements = GetContentDatabase()->IsDeferring();
        C3DGraphics::DrawElements(time);
    }
    void DrawEffects(uint32_t time) override
    {
        Mark("effects");
        C3DGraphics::DrawEffects(time);
    }
    void DrawWaterAndShadows(uint32_t time) override
    {
        Mark("water");
        m_DeferringInWater = GetContentDatabase()->IsDeferring();
        C3DGraphics::DrawWaterAndShadows(time);
    }
    // The number stored is the index that the next device call will get.
    void Mark(const std::string& what) { m_Trace.emplace_back(what, m_Recording ? m_Recording->GetCalls().size() : 0); }
    // Index in m_Trace of the first mark `what`; -1 if none.
    int Find(const std::string& what) const
    {
        for (size_t i = 0; i < m_Trace.size(); ++i)
        {
            if (m_Trace[i].first == what)
                return int(i);
        }
        return -1;
    }

protected:
    void DrawRecord(C3DAnimation& record, uint32_t time, int32_t mode) override
    {
        // Kept before the real draw, so the states are those the pass had set by then; changes
        // made inside the draw itself do not show.
        Keep(record.GetInstance().GetElement(), record.GetInstance(), mode);
        C3DGraphics::DrawRecord(record, time, mode);
    }
    void DrawInstance(C3DObjectInstance& instance, int32_t mode, uint32_t time) override
    {
        Keep(instance.GetElement(), instance, mode);
        C3DGraphics::DrawInstance(instance, mode, time);
    }
    void Keep(const CDrawableElement* element, const C3DObjectInstance& instance, int32_t mode)
    {
        // Only the recording device is asked for its states, so on OpenGL m_Draws stays empty.
        if (!m_Recording)
            return;
        m_Draws.push_back(TDraw{element, instance.GetType(), instance.GetSubtype(), mode,
                                m_Recording->GetRenderState(grsStencilWriteMask),
                                m_Recording->GetRenderState(grsTextureFactor),
                                m_Recording->GetRenderState(grsStencilEnable) != 0});
    }
    // Replaces the real visibility test: an element is shown unless a test puts it into m_Hidden,
    // so no fog has to be built up.
    bool IsElementShown(const CMapLocatedElement& element) override { return m_Hidden.count(&element) == 0; }
    // Leaves its mark but draws no terrain, so the calls of the other passes are not mixed with
    // terrain calls.
    void DrawTerrainPass(uint32_t) override { Mark("terrain"); }
    void PickHoverElement(uint32_t now) override
    {
        ++m_Picks;
        Mark("pick");
        if (m_RealPick)
            C3DGraphics::PickHoverElement(now);
    }
    // Stands in for the drawing of the water. It notes the square and the height the pass had set
    // in the world matrix, then returns true as if the square had been drawn.
    bool DrawSquareWater(Graphics::CRevPosHTGraphicSquare& square) override
    {
        m_WaterSquares.emplace_back(square.GetSquareX(), square.GetSquareY());
        if (!m_Recording)
            return true;
        TGfxMatrix world{};
        (void)m_Recording->GetTransform(gtsWorld, world);
        // Row 3 holds the translation, and its third value is the height.
        m_WaterHeights.push_back(world(3, 2));
        return true;
    }
    // Notes the square only; the view's own release is not called.
    void ReleaseSquareFog(Graphics::CRevPosHTGraphicSquare& square) override
    {
        m_FogReleased.emplace_back(square.GetSquareX(), square.GetSquareY());
    }
    void SetTextureFactor(uint32_t argb) override
    {
        m_Factors.push_back(argb);
        // Passed on, because Keep reads the factor back from the device for each draw.
        C3DGraphics::SetTextureFactor(argb);
    }
    bool HasCoverNeighbour(const CMapLocation& cell) override
    {
        m_CoverQueries.push_back(cell);
        return m_CoverAnswer;
    }
};

// Flat ground at height byte 128 (level 0) on every placed square.
class CFlatTerrain final : public C3DTerrainSource
{
public:
    // The height fills the low byte, so values up to 255 leave the bits above it alone.
    uint32_t GetCellWord(const CMapLocation&) override { return m_Height | (0x37u << 16); }
    // Equal to the height of each cell, so the highest point and the ground agree everywhere.
    uint32_t GetHighestHeight(const CMapLocation&) override { return m_Height; }
    int32_t GetSquareStatus(const CMapLocation&) override { return 4; }
    // Open to the tests, which can raise the ground between two frames; the camera reads it
    // through the pointer given to Attach.
    uint32_t m_Height = 128;
};

class TFrameFixture : public TViewFixture
{
protected:
    // Used both as the element type and as the graphic type of the units.
    static constexpr uint8_t c_UnitType = 33;

    void SetUp() override
    {
        TViewFixture::SetUp();
        m_Core.m_MMIController = &m_MMI;
        // Tests of fades over a tick count on this length: 500 is half a tick.
        m_Core.GetTimer()->SetTickPeriod(1000);
        // Ties the type byte to CMovingElement and its factory, for the units made later with this
        // type.
        m_Core.GetEngineElementTypeMngr()->RegisterElementClass(c_UnitType, CMovingElement::c_ElementType,
                                                                &ElementFactory<CMovingElement>, sizeof(CMovingElement),
                                                                0, "Unit", "", 0.f, nullptr, esPresent, false);
        m_Map = Make<CBaseElement>(0x4000);
        m_Map->SetType(1);
        m_Map->SetStateAndTicking(esPresent);
        m_Client = Make<CPlayerElement>(0x3000);
        m_Client->SetStateAndTicking(esPresent);
        m_Foe = Make<CPlayerElement>(0x7000);  // death objects differ from the client's
        m_Foe->SetStateAndTicking(esPresent);
        // Tells the view whose elements are the client's own, which decides highlights and
        // silhouettes.
        m_Core.m_ClientPlayerElement = m_Client;
        m_Core.GetRevPosHT()->m_HTController = m_Client;
    }
    void TearDown() override
    {
        // The view goes first, while the elements it draws and the ground its camera points to
        // still exist.
        m_View.reset();
        m_Frame = nullptr;
        // Elements leave the map before its squares are deactivated and before the base fixture
        // tears down the core.
        for (CMapLocatedElement* element : m_Placed)
            element->SetPosition(NULLPOINT);
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        m_Core.GetRevPosHT()->m_HTController = nullptr;
        m_Core.m_ClientPlayerElement = nullptr;
        // The handler is a member of this fixture, so the core must not keep its address.
        m_Core.m_MMIController = nullptr;
        // Players outside the tree do not take their death objects with them.
        for (CPlayerElement* player : {m_Client, m_Foe})
        {
            CBaseElement* death = player ? player->GetDeathObject() : nullptr;
            // A death object that is still a child of its player is left to the player; deleting
            // it here as well would free it twice.
            if (death && death->GetParent() != player)
                delete death;
        }
        TViewFixture::TearDown();
        // Empty if the view was never started or its Init failed; there is then no directory to
        // remove.
        if (!m_Media.empty())
            std::filesystem::remove_all(m_Media);
    }
    // Starts a CFrameView with `gfxExtra` in Gfx.ini, active and centred on (40, 40), on the
    // recording device or on OpenGL.
    bool StartFrameView(const std::string& gfxExtra = {}, bool openGl = false)
    {
        // Written before Init, which reads it.
        WriteDataFile("Gfx.ini", MinimalGfxIni(gfxExtra));
        auto view = std::make_unique<CFrameView>(&m_Clock);
        // Taken before the move below; m_View owns the view and m_Frame only points to it.
        m_Frame = view.get();
        // Called when the view creates its device. It keeps a typed pointer to the device that the
        // view goes on to own.
        view->SetDeviceFactory([this, openGl](CGfxWindow& window, const TGfxPresentParams& params) {
            TGfxDeviceOptions options;
            options.m_NoMultisample = true;
            std::unique_ptr<CGfxDevice> made = CreateGfxDevice(openGl ? gbkOpenGl : gbkRecording, window, params, options);
            // The cast holds only because this branch asked for the recording backend.
            m_Recording = openGl ? nullptr : static_cast<CRecordingGfxDevice*>(made.get());
            return made;
        });
        m_View = std::move(view);
        if (!m_View->Init(m_Window.get()))
            return false;
        m_Frame->m_Recording = m_Recording;
        // Every definition of the world draws the same small picture.
        m_Media = (std::filesystem::temp_directory_path() / ("qv-frame-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(m_Media);
        // 4 x 4 pixels of one grey. The three colour bytes are equal, so their order does not
        // matter.
        const std::vector<uint32_t> pixels(16, 0xff808080u);
        if (!WritePngFile(m_Media + "/marker.png", reinterpret_cast<const uint8_t*>(pixels.data()), 4, 4, 16, true))
            return false;
        ForgetResolvedPaths();
        m_View->GetContentDatabase()->SetMediaDirectory(m_Media);
        // Attached after Init, since the camera needs the created device; from here on heights
        // come from the flat ground.
        m_View->GetCamera().Attach(m_View->GetManager()->GetDevice(), &m_Ground);
        m_View->SetActive(true);
        m_View->SetCenterLocation(Cell(40, 40));
        return true;
    }
    CMapLocation Cell(int32_t x, int32_t y) const { return CMapLocation(m_Map, x, y); }
    // One frame, its traces fresh.
    void RunFrame(float seconds = 0.05f)
    {
        // Clears what the passes note for one frame. Picks, water squares and released fog run on.
        m_Frame->m_Trace.clear();
        m_Frame->m_Draws.clear();
        m_Frame->m_Factors.clear();
        m_Frame->m_CoverQueries.clear();
        m_Frame->m_WaterHeights.clear();
        if (m_Recording)
            m_Recording->ClearCalls();
        m_View->Render(seconds);
    }
    // A unit of `player` (controller and owner) at a cell, drawn with graphic type (33, subtype).
    CMovingElement* Unit(uint32_t low, int32_t x, int32_t y, CPlayerElement* player, uint8_t subtype = 1)
    {
        // `low` must differ for each element of a test, as it makes the element's id.
        CMovingElement* unit = Make<CMovingElement>(low);
        unit->SetType(c_UnitType);
        unit->SetStateAndTicking(esPresent);
        unit->ChangeController(*player, false, false);
        unit->SetOwner(player);
        unit->SetPosition(Cell(x, y));
        unit->SetGraphicType(c_UnitType, subtype, 0);
        // TearDown takes everything in this list off the map.
        m_Placed.push_back(unit);
        return unit;
    }
    // The definition a type and subtype draws with: the marker picture at `size` with `options`.
    C3DObjectDefinition* Define(uint8_t type, uint8_t subtype, const std::string& options, float size = 1.f)
    {
        // A size of 1 and "Hiding" give the line "marker.d 1.000000 Hiding".
        return DefineLine(type, subtype, "marker.d " + std::to_string(size) + " " + options);
    }
    // Stores the line as a resource of the MMI handler and asks the content database for the
    // definition made from it, so the view must be running. Null means that no definition came of
    // it.
    C3DObjectDefinition* DefineLine(uint8_t type, uint8_t subtype, const std::string& line)
    {
        (void)m_MMI.SetResourceData(11, type, subtype, line.c_str(), 0);
        return m_View->GetContentDatabase()->GetDefinition(type, subtype);
    }
    // Null if the element cannot be drawn or has no record of this kind. Tests that use the result
    // directly render a frame first.
    C3DAnimation* RecordOf(CMapLocatedElement& element)
    {
        CDrawableElement* drawable = dynamic_cast<CDrawableElement*>(&element);
        return drawable ? dynamic_cast<C3DAnimation*>(drawable->GetAnimations()) : nullptr;
    }
    void Tick(int32_t coreTick)
    {
        // Stored before OnTick, so the view finds the new tick number when it reacts.
        Core()->m_LastTick.store(coreTick);
        m_View->OnTick();
    }
    // Device calls since `from` that start with `prefix`.
    std::vector<std::string> CallsFrom(size_t from, const std::string& prefix) const
    {
        std::vector<std::string> out;
        const auto& calls = m_Recording->GetCalls();
        for (size_t i = from; i < calls.size(); ++i)
        {
            // Searching backwards from position 0 can match only at the start of the call.
            if (calls[i].rfind(prefix, 0) == 0)
                out.push_back(calls[i]);
        }
        return out;
    }

    CRecordingMMIHandler m_MMI;
    // Must outlive the view, whose camera keeps its address; TearDown sees to that.
    CFlatTerrain m_Ground;
    std::string m_Media;
    CFrameView* m_Frame = nullptr;
    CBaseElement* m_Map = nullptr;
    CPlayerElement* m_Client = nullptr;
    CPlayerElement* m_Foe = nullptr;
    std::vector<CMapLocatedElement*> m_Placed;
};

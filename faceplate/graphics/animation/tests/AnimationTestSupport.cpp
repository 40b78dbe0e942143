/*
 * Builds the surroundings the animation tests run in and offers short helpers on top. SetUp swaps
 * in its own core globals and logger, writes a small image and model to a temporary directory and
 * starts the content manager on them; TearDown undoes this. Tests make a unit and its driver,
 * build actions with Move or Aimed, and use Tick and Frames to play them. Sub-units that appear on
 * the way gather in m_New until FreeNew returns them to the caches.
 */
#include "faceplate/graphics/animation/tests/AnimationTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/graphics/CAnimPU.h"
#include "faceplate/graphics/animation/AnimationRandom.h"
#include "faceplate/graphics/animation/C3DAnimationSequences.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "platform/files/CPathResolver.h"
#include "platform/files/Profile.h"
#include "platform/image/PngWriter.h"

namespace
{
// ViewTick is handed out as a plain function pointer, so it can reach the view only through this
// variable.
TAnimationView* s_View = nullptr;

uint32_t ViewTick()
{
    return s_View ? s_View->m_Tick : 0;
}

// Type 14 with subtype 1 gives 0x0E0100; the low byte stays 0.
uint32_t Key(uint8_t type, uint8_t subType)
{
    return uint32_t(type) << 16 | uint32_t(subType) << 8;
}
}  // namespace

void CAnimationFixture::SetUp()
{
    TEngineElementsFixture::SetUp();
    m_PreviousCore = CoreGlobals;
    CoreGlobals = &m_Core;
    m_Core.m_MMIController = &m_MMI;
    m_PreviousLogger = GLogger;
    GLogger = &m_Log;
    m_Core.GetEngineElementTypeMngr()->RegisterElementClass(c_UnitType, CMovingElement::c_ElementType,
                                                            &ElementFactory<CMovingElement>, sizeof(CMovingElement),
                                                            0, "Unit", "", 0.f, nullptr, esPresent, false);
    ASSERT_TRUE(m_Device.Start());
    // The process id keeps test processes running side by side apart.
    m_Media = (std::filesystem::temp_directory_path() / ("qv-animation-" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(m_Media);
    std::filesystem::create_directories(m_Media);
    // 16 opaque grey pixels make the 4 by 4 image, with 4 * 4 = 16 bytes to a row.
    const std::vector<uint32_t> pixels(16, 0xff808080);
    ASSERT_TRUE(WritePngFile(m_Media + "/marker.png", reinterpret_cast<const uint8_t*>(pixels.data()), 4, 4, 16, true));
    TTestModel model;
    model.m_Animations = {{gaStand, 2, c_Stand}, {gaWalk, 2, c_Walk}, {gaAttack, 2, c_Attack}, {gaDie, 2, c_Die}, {gaCast, 2, c_Cast}, {gaRemoteAttack, 2, c_Remote}, {gaStandShowOff, 2, c_Stand}};
    model.m_Tracks.push_back({otLink, "firepos", {}});
    const std::vector<uint8_t> bytes = model.Bytes();
    // The temporary stream closes at the end of the statement, so the model is written out before
    // the content manager starts.
    std::ofstream(m_Media + "/unit.k3o", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ForgetResolvedPaths();
    m_Res.m_Lines[Key(14, 0)] = "marker.d 1.0";
    m_Res.m_Lines[Key(14, 1)] = "unit.k3o 1";
    // Subtype 1 has a FireTime and subtype 2 has none, so tests can compare a set fire delay with
    // one left open.
    m_Res.m_Lines[Key(c_ModelType, 1)] = "unit.k3o 1 FireTime=300 StepSize=300";
    m_Res.m_Lines[Key(c_ModelType, 2)] = "unit.k3o 1";
    m_Content = std::make_unique<C3DContentManager>(m_Device.M());
    m_Content->SetMediaDirectory(m_Media);
    m_Content->SetResManager(&m_Res);
    ASSERT_TRUE(m_Content->Init());
    ASSERT_TRUE(RegisterAnimationSequences());
    // A fixed seed makes random speeds and scatter repeat from run to run.
    SeedAnimationRandom(1);
    m_View = std::make_unique<TAnimationView>();
    s_View = m_View.get();
    CDrawableElement::SetDrawableServices(TDrawableServices{&ViewTick, m_Content.get()});
}

void CAnimationFixture::TearDown()
{
    // Needs the caches, so it must run before m_Content is reset.
    FreeNew();
    // Elements hand their records back as they go, so the content database outlives them.
    TEngineElementsFixture::TearDown();
    CDrawableElement::SetDrawableServices(TDrawableServices{});
    s_View = nullptr;
    m_View.reset();
    m_Content.reset();
    CAnimPU::ClearSequenceDefinitions();
    CoreGlobals = m_PreviousCore;
    GLogger = m_PreviousLogger;
    std::error_code ignored;
    std::filesystem::remove_all(m_Media, ignored);
    ForgetResolvedPaths();
    FlushPrivateProfileCache();
}

CMapLocatedElement* CAnimationFixture::Map(int which)
{
    // Only the addresses count: two distinct values that serve as map 0 and map 1. They must not
    // be dereferenced as elements, and which must be 0 or 1.
    static char s_Maps[2];
    return reinterpret_cast<CMapLocatedElement*>(&s_Maps[which]);
}

CMovingElement* CAnimationFixture::Unit(uint32_t low, int32_t x, int32_t y, int map)
{
    CMovingElement* element = Make<CMovingElement>(low);
    element->SetType(c_UnitType);
    element->SetStateAndTicking(esGraphicInitial);
    element->SetPosition(CMapLocation(Map(map), x, y));
    element->SetGraphicType(c_ModelType, 1, 0);
    return element;
}

C3DAnimations* CAnimationFixture::Driver(CMovingElement* element)
{
    C3DAnimations* driver = m_Content->GetCaches().TakeElementRecord(element);
    element->SetAnimations(driver);
    element->SetLastVisibleTick(m_View->m_Tick);
    return driver;
}

void CAnimationFixture::Tick(C3DAnimations& driver, uint32_t time)
{
    driver.GetElement()->SetLastVisibleTick(m_View->m_Tick);
    driver.StartTickActions(time);
}

void CAnimationFixture::Frames(C3DAnimation& animation, std::initializer_list<uint32_t> times)
{
    for (uint32_t time : times)
        animation.Process(time, 0, m_New);
}

void CAnimationFixture::FreeNew()
{
    for (C3DAnimation* record : m_New)
        m_Content->GetCaches().FreeRecord(record);
    m_New.clear();
}

size_t CAnimationFixture::LinesWith(const std::string& part) const
{
    return size_t(std::count_if(m_Log.m_Lines.begin(), m_Log.m_Lines.end(),
                                [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

CAnimationAction* CAnimationFixture::Move(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, float speed,
                                          int map)
{
    // The caller owns the new action until it hands it to a queue.
    auto* action = new CAnimationAction;
    action->m_Type = aaeMove;
    action->m_From = CMapLocation(Map(map), fromX, fromY);
    action->m_To = CMapLocation(Map(map), toX, toY);
    action->m_MoveSpeed[0] = speed;
    action->m_MoveSpeed[1] = 1.f;
    return action;
}

CAnimationAction* CAnimationFixture::Aimed(int32_t type, const CMapLocatedElement* target,
                                           std::vector<uint8_t> parameters)
{
    auto* action = new CAnimationAction;
    action->m_Type = type;
    if (target)
    {
        action->m_Element = target->GetUniqueID();
        action->m_To = target->GetPosition();
    }
    // The positions match AddRangedAnimation: {5, 7, 0, 1} is projectile 5 with explosion 7 and
    // the bit for a returning missile. Values after the fourth are ignored, and those left out
    // keep their default.
    for (size_t i = 0; i < parameters.size() && i < 4; ++i)
        action->m_Parameters[i] = parameters[i];
    return action;
}

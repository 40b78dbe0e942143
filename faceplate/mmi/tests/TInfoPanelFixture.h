/*
 * Starts the interface over a world in which the content classes are registered, and offers
 * helpers to make players, make owned elements and set the controller's selection. SetUp registers
 * the classes first, then loads the sample window file and creates the two players under the
 * global root. A test may go on with StartOnOpenGlWithSampleTextures when it needs real textures;
 * the slots that makes are remembered and released in TearDown while the manager still exists.
 * Element and Select then supply what a panel is to show.
 */
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/players/CBasicPlayer.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/device/CGfxTexture.h"
#include "platform/device/GfxFormats.h"
#include "platform/image/ImageFile.h"
#include "rulebook/city/CBastilium.h"
#include "rulebook/city/CCityBuilding.h"
#include "rulebook/city/CCityShop.h"
#include "rulebook/city/CControlPoint.h"
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CContentPlayer.h"
#include "rulebook/unit/CArtificialUnit.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/CTraderUnit.h"
#include "rulebook/unit/CTransportUnit.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/world/CAIMarkerElement.h"

// A player named in code; the resource texts would name it otherwise.
template <class TBase>
class TNamed final : public TBase
{
public:
    TNamed(TUniqueID id, bool aiWorld) : TBase(id, aiWorld) {}
    std::u16string GetName() override { return m_Name; }
    // Empty until set; Player fills it right after making the object.
    std::u16string m_Name;
};

// The interface started on the recording device with the repository's sample window file,
// the content classes the info panel tells apart registered, a client player "Me" and a
// rival content player "Rival". Elements are made present, owned and named.
class TInfoPanelFixture : public TMMIFixture
{
protected:
    // A type number of its own on the plain CPlaceElement class, so an element can differ from
    // other places by type alone.
    static constexpr uint8_t c_WildernessBuilding = 49;

    void SetUp() override
    {
        TMMIFixture::SetUp();
        EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
        // Fixes the arguments that are the same for the classes below. `player` is true only for
        // the two player classes at the end.
        const auto add = [&](uint8_t type, uint8_t parent, TElementFactory factory, size_t size, bool player) {
            types.RegisterElementClass(type, parent, factory, size, 0, "InfoTestClass", "", 0.f, nullptr, esPresent,
                                       player);
        };
        // Each class registered here comes after its parent when that parent is also in this list,
        // as CFightingElement, CUnitElement, CRaceUnit, CHeroUnit do. Keep that order when adding
        // one. The size and the factory must name the same class.
        add(CFightingElement::c_ElementType, CMovingElement::c_ElementType, &ElementFactory<CFightingElement>,
            sizeof(CFightingElement), false);
        add(CUnitElement::c_ElementType, CFightingElement::c_ElementType, &ElementFactory<CUnitElement>,
            sizeof(CUnitElement), false);
        add(CRaceUnit::c_ElementType, CUnitElement::c_ElementType, &ElementFactory<CRaceUnit>, sizeof(CRaceUnit), false);
        add(CHeroUnit::c_ElementType, CRaceUnit::c_ElementType, &ElementFactory<CHeroUnit>, sizeof(CHeroUnit), false);
        add(CTraderUnit::c_ElementType, CUnitElement::c_ElementType, &ElementFactory<CTraderUnit>, sizeof(CTraderUnit),
            false);
        add(CArtificialUnit::c_ElementType, CUnitElement::c_ElementType, &ElementFactory<CArtificialUnit>,
            sizeof(CArtificialUnit), false);
        add(CTransportUnit::c_ElementType, CArtificialUnit::c_ElementType, &ElementFactory<CTransportUnit>,
            sizeof(CTransportUnit), false);
        add(CPlaceElement::c_ElementType, CFightingElement::c_ElementType, &ElementFactory<CPlaceElement>,
            sizeof(CPlaceElement), false);
        add(c_WildernessBuilding, CPlaceElement::c_ElementType, &ElementFactory<CPlaceElement>, sizeof(CPlaceElement),
            false);
        add(CCityBuilding::c_ElementType, CPlaceElement::c_ElementType, &ElementFactory<CCityBuilding>,
            sizeof(CCityBuilding), false);
        add(CIndustryBuilding::c_ElementType, CCityBuilding::c_ElementType, &ElementFactory<CIndustryBuilding>,
            sizeof(CIndustryBuilding), false);
        add(CTownHall::c_ElementType, CIndustryBuilding::c_ElementType, &ElementFactory<CTownHall>, sizeof(CTownHall),
            false);
        add(CCityShop::c_ElementType, CIndustryBuilding::c_ElementType, &ElementFactory<CCityShop>, sizeof(CCityShop),
            false);
        add(CMarketPlace::c_ElementType, CCityShop::c_ElementType, &ElementFactory<CMarketPlace>, sizeof(CMarketPlace),
            false);
        add(CBastilium::c_ElementType, CIndustryBuilding::c_ElementType, &ElementFactory<CBastilium>,
            sizeof(CBastilium), false);
        add(CMineralElement::c_ElementType, CPlaceElement::c_ElementType, &ElementFactory<CMineralElement>,
            sizeof(CMineralElement), false);
        add(CItemElement::c_ElementType, CAttributeElement::c_ElementType, &ElementFactory<CItemElement>,
            sizeof(CItemElement), false);
        // This class and CControlPoint are registered with parent type 0, not under one of the
        // classes above.
        add(CAIMarkerElement::c_ElementType, 0, &ElementFactory<CAIMarkerElement>,
            sizeof(CAIMarkerElement), false);
        add(CControlPoint::c_ElementType, 0, &ElementFactory<CControlPoint>,
            sizeof(CControlPoint), false);
        add(CContentPlayer::c_ElementType, CBasicPlayer::c_ElementType, &ElementFactory<CContentPlayer>,
            sizeof(CContentPlayer), true);
        add(CAvatarPlayer::c_ElementType, CContentPlayer::c_ElementType, &ElementFactory<CAvatarPlayer>,
            sizeof(CAvatarPlayer), true);
        // The file has to be written before the configuration is told to read it.
        WriteDataFile("MMI/MMIWnd.dat", SampleWindowFile());
        ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMIWnd.dat"));
        m_Client = Player<CAvatarPlayer>(0x6000, CAvatarPlayer::c_ElementType, u"Me");
        // The core holds a plain pointer to the client player, so TearDown clears it before the
        // base teardown.
        m_Core.m_ClientPlayerElement = m_Client;
        m_Rival = Player<CContentPlayer>(0x7000, CContentPlayer::c_ElementType, u"Rival");
    }
    void TearDown() override
    {
        // The slots are released before the base teardown, through the manager that made them.
        // Both checks are needed because a test may fail before the interface has started, or
        // never start it.
        if (m_Controller && m_Controller->GetManager())
            for (int32_t slot : m_SampleTextures)
                m_Controller->GetManager()->ReleaseTexture(slot);
        m_Core.m_ClientPlayerElement = nullptr;
        TMMIFixture::TearDown();
    }
    // The interface on the OpenGL device at the screen the sample windows are laid out for,
    // the window set made, the game desktop current and the sample textures in slots 0 to 2.
    void StartOnOpenGlWithSampleTextures()
    {
        // Written before the start so that the interface finds the resolution when it reads its
        // settings.
        WriteDataFile("Settings.ini", "[Graphics]\nResolutionX=1024\nResolutionY=768\nFullScreen=0\n"
                                      "ChangeResolution=0\n[Sound]\nActive=0\n");
        ASSERT_TRUE(StartOnOpenGl(true));
        m_Controller->SetDesktop(m_Controller->GetGameDesktop());
        // The position in this list is the slot number given to SetTextureSlot: MmiWnd.dds goes to
        // 0, MmiIcons.dds to 1 and MmiElementPics.dds to 2. Reordering the names would swap the
        // pictures.
        const char* files[] = {"MmiWnd.dds", "MmiIcons.dds", "MmiElementPics.dds"};
        for (size_t i = 0; i < std::size(files); ++i)
            m_Controller->SetTextureSlot(i, LoadSampleTexture(files[i]));
    }
    // A texture of the repository's sample data in a new slot; the teardown releases it.
    int32_t LoadSampleTexture(const char* name)
    {
        // The checks are EXPECT and not ASSERT because this method returns a value, and ASSERT
        // compiles only in functions returning void.
        TImage image;
        const std::string path = std::string(QV_SOURCE_DIR) + "/DataFiles/qel/" + name;
        EXPECT_TRUE(ReadImageFile(path, image)) << path;
        C3DManager& manager = *m_Controller->GetManager();
        const int32_t slot = manager.CreateTexture(image.m_Width, image.m_Height, TTexture::texPlain, image.m_Format);
        CGfxTexture* texture = manager.GetTextureSlot(slot).Texture;
        TGfxLockedRect locked;
        EXPECT_EQ(texture->LockRect(0, locked, nullptr, 0), grOk);
        // Row length in bytes and number of rows come from the format helpers, since a format that
        // packs pixels in blocks has fewer rows of data than the picture has lines.
        const uint32_t pitch = GfxRowPitch(image.m_Format, image.m_Width);
        const uint32_t rows = GfxRowCount(image.m_Format, image.m_Height);
        EXPECT_GE(image.m_Pixels.size(), size_t(pitch) * rows);
        // Copies row by row because the locked texture may have a longer pitch than the image. The
        // second condition stops before reading past a short image: with a pitch of 64, 10 rows
        // and 600 bytes, rows 0 to 8 are copied (576 bytes) and row 9, which would need 640, is
        // not.
        for (uint32_t y = 0; y < rows && size_t(y + 1) * pitch <= image.m_Pixels.size(); ++y)
            std::memcpy(static_cast<uint8_t*>(locked.m_Bits) + y * uint32_t(locked.m_Pitch),
                        image.m_Pixels.data() + size_t(y) * pitch, pitch);
        (void)texture->UnlockRect(0);
        // Remembered here so that TearDown releases the slot; callers need not do it.
        m_SampleTextures.push_back(slot);
        return slot;
    }
    template <class T>
    TNamed<T>* Player(uint32_t low, uint8_t type, const char16_t* name)
    {
        // The wrapped class has its name set in code, while SetType gives it the number of the
        // registered class, so `type` should be the one registered for T.
        auto* player = Make<TNamed<T>>(low);
        player->SetType(type);
        player->SetStateAndTicking(esPresent);
        player->m_Name = name;
        m_Core.GetGlobalRoot()->InsertChild(*player, false);
        return player;
    }
    // An element of `type` under `parent` (its owner's tree when null), owned by `owner`.
    template <class T>
    T* Element(uint32_t low, uint8_t type, CBaseElement* owner, CBaseElement* parent = nullptr,
               const char16_t* name = u"Scout")
    {
        T* element = Make<T>(low);
        element->SetType(type);
        element->SetStateAndTicking(esPresent);
        // Without an owner the element keeps the owner it was made with.
        if (owner)
            element->SetOwner(owner);
        // An explicit parent wins, then the owner, then the global root. An element can therefore
        // belong to one player and stand in another's tree.
        CBaseElement* under = parent ? parent : owner ? owner
                                                      : static_cast<CBaseElement*>(m_Core.GetGlobalRoot());
        under->InsertChild(*element, false);
        // Only classes derived from CAttributeElement get the name; for others the `name` argument
        // has no effect.
        if constexpr (std::is_base_of_v<CAttributeElement, T>)
            element->SetElementName(name);
        return element;
    }
    // The controller's selection set to `elements`.
    void Select(std::initializer_list<CBaseElement*> elements)
    {
        // EditSelection requires this variable, but the new count is taken from `i` below.
        int32_t count = 0;
        auto& selection = m_Controller->EditSelection(count);
        // Clears the whole array first, so no entry of an earlier, longer selection remains.
        // Select({a, b}) leaves the two ids in slots 0 and 1, NullElementID in the rest and a
        // count of 2; an empty list clears the selection.
        selection.fill(NullElementID);
        int32_t i = 0;
        // The list must hold no null pointers and no more elements than the array has slots, as
        // neither is checked.
        for (CBaseElement* element : elements)
            selection[size_t(i++)] = element->GetUniqueID();
        m_Controller->SetSelectionCount(i);
    }

    CAvatarPlayer* m_Client = nullptr;
    CContentPlayer* m_Rival = nullptr;
    // Slots made by LoadSampleTexture, each released once in TearDown.
    std::vector<int32_t> m_SampleTextures;
};

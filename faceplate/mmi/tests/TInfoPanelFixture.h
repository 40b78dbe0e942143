#pragma once
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/players/CBasicPlayer.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"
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
    std::u16string m_Name;
};

// The interface started on the recording device with the repository's sample window file,
// the content classes the info panel tells apart registered, a client player "Me" and a
// rival content player "Rival". Elements are made present, owned and named.
class TInfoPanelFixture : public TMMIFixture
{
protected:
    static constexpr uint8_t c_WildernessBuilding = 49;

    void SetUp() override
    {
        TMMIFixture::SetUp();
        EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
        const auto add = [&](uint8_t type, uint8_t parent, TElementFactory factory, size_t size, bool player) {
            types.RegisterElementClass(type, parent, factory, size, 0, "InfoTestClass", "", 0.f, nullptr, esPresent,
                                       player);
        };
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
        add(CAIMarkerElement::c_ElementType, 0, &ElementFactory<CAIMarkerElement>,
            sizeof(CAIMarkerElement), false);
        add(CControlPoint::c_ElementType, 0, &ElementFactory<CControlPoint>,
            sizeof(CControlPoint), false);
        add(CContentPlayer::c_ElementType, CBasicPlayer::c_ElementType, &ElementFactory<CContentPlayer>,
            sizeof(CContentPlayer), true);
        add(CAvatarPlayer::c_ElementType, CContentPlayer::c_ElementType, &ElementFactory<CAvatarPlayer>,
            sizeof(CAvatarPlayer), true);
        std::ifstream in(std::string(QV_SOURCE_DIR) + "/DataFiles/Lang/English/MMI/MMIWnd.dat", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        WriteDataFile("MMI/MMIWnd.dat", text.str());
        ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMIWnd.dat"));
        m_Client = Player<CAvatarPlayer>(0x6000, CAvatarPlayer::c_ElementType, u"Me");
        m_Core.m_ClientPlayerElement = m_Client;
        m_Rival = Player<CContentPlayer>(0x7000, CContentPlayer::c_ElementType, u"Rival");
    }
    void TearDown() override
    {
        m_Core.m_ClientPlayerElement = nullptr;
        TMMIFixture::TearDown();
    }
    template <class T>
    TNamed<T>* Player(uint32_t low, uint8_t type, const char16_t* name)
    {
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
        if (owner)
            element->SetOwner(owner);
        CBaseElement* under = parent ? parent : owner ? owner
                                                      : static_cast<CBaseElement*>(m_Core.GetGlobalRoot());
        under->InsertChild(*element, false);
        if constexpr (std::is_base_of_v<CAttributeElement, T>)
            element->SetElementName(name);
        return element;
    }
    // The controller's selection set to `elements`.
    void Select(std::initializer_list<CBaseElement*> elements)
    {
        int32_t count = 0;
        auto& selection = m_Controller->EditSelection(count);
        selection.fill(NullElementID);
        int32_t i = 0;
        for (CBaseElement* element : elements)
            selection[size_t(i++)] = element->GetUniqueID();
        m_Controller->SetSelectionCount(i);
    }

    CAvatarPlayer* m_Client = nullptr;
    CContentPlayer* m_Rival = nullptr;
};

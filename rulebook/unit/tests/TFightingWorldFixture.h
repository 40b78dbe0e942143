#pragma once
#include <memory>
#include <vector>
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "rulebook/framework/tests/TTickHookElement.h"
#include "rulebook/skills/tests/TSkillWorldFixture.h"
#include "wirebus/CComm.h"
#include "wirebus/transport/CLoopbackTransport.h"

// The small world with the client's unit A at (40, 40) and a monster B beside it, both
// armed for close combat; the engine's timer drives ticks, and what the client sends reaches
// a loopback transport.
class TFightingWorldFixture : public TSkillWorldFixture
{
protected:
    void Begin()
    {
        StartWorld();
        auto loopback = std::make_unique<CLoopbackTransport>();
        m_Loopback = loopback.get();
        ASSERT_TRUE(m_Core.GetComm()->SetTransport(std::move(loopback)));
        ASSERT_TRUE(m_Core.GetComm()->Start());
        m_Timer = m_Core.GetTimer();
        m_A = Fighter(0x2001, *m_Avatar, 40, 40);
        m_B = Fighter(0x4001, *m_Monsters, 41, 40);
    }
    // A plain fighting element (type 32) of `owner` at (x, y), alive and armed.
    template <class T = CFightingElement>
    T* Fighter(uint32_t low, CPlayerElement& owner, int32_t x, int32_t y, uint8_t high = 0)
    {
        auto* unit = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, high), false);
        static_cast<CBTreeElement&>(owner).InsertChild(*unit);
        unit->SetOwner(&owner);
        unit->SetElementState(esThinking);
        unit->ChangeControllerOfSubTree(owner, false, false);
        unit->SetMaxLife(c_Life);
        unit->SetLife(c_Life);
        unit->SetVulnerability(1);
        unit->SetMaxActionPoints(10);
        unit->SetCurrentActionPoints(10);
        Arm(*unit);
        unit->SetPosition(CMapLocation(m_World, x, y));
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        m_Placed.push_back(unit);
        return unit;
    }
    static void Arm(CFightingElement& unit)
    {
        unit.SetAttack(20);
        unit.SetDefense(10);
        unit.SetAttackDamage(30);
        unit.SetAttackRange(1);
        unit.SetAttackType(atClose);
        unit.SetAttackSpeed(4);
        unit.SetAttackCorporeality(62);
        unit.SetDamageType(0);
        unit.SetDefenseType(0);
    }
    // One tick of the engine's timer at `tick`: every ticking element's step.
    void Tick(uint32_t tick)
    {
        m_Timer->SetCurrentTimeTick(tick);
        m_Timer->ProcessTick();
    }
    // `onTick` inside a tick (the dice need a ticking element), at `tick`.
    void InTick(uint32_t tick, std::function<void()> onTick)
    {
        if (!m_Hook)
            m_Hook = std::make_unique<TTickHookElement>(TUniqueID(0x7001, 0), &m_HookTable);
        m_Hook->SetPosition(CMapLocation(nullptr, 10, 20));
        m_Hook->TickAt(*m_Timer, tick, std::move(onTick));
    }
    // A message for `element`, queued as the distributor does.
    void Queue(CLowLevelElement& element, uint16_t id, const std::vector<uint8_t>& body)
    {
        element.PushMessage(m_Msgs.WithBody(id, body, 0, element.GetUniqueID()));
    }
    std::vector<TCapturedMsg> SentOfType(uint16_t id) const
    {
        std::vector<TCapturedMsg> out;
        for (const TCapturedMsg& msg : m_Loopback->Captured())
            if (msg.m_Image.size() >= CMsg::c_HeaderSize && TypeOf(msg) == id)
                out.push_back(msg);
        return out;
    }
    // Header bytes 17-18 hold the id in their low 10 bits, 33-40 the element addressed.
    static uint16_t TypeOf(const TCapturedMsg& msg)
    {
        return static_cast<uint16_t>((msg.m_Image[17] | (msg.m_Image[18] << 8)) & 0x3FF);
    }
    static uint64_t ElementOf(const TCapturedMsg& msg)
    {
        uint64_t id = 0;
        for (int i = 7; i >= 0; --i)
            id = (id << 8) | msg.m_Image[33 + i];
        return id;
    }
    static std::vector<uint8_t> BodyOf(const TCapturedMsg& msg)
    {
        return std::vector<uint8_t>(msg.m_Image.begin() + CMsg::c_HeaderSize, msg.m_Image.end());
    }
    static std::vector<uint8_t> Id(const TUniqueID& id)
    {
        const uint32_t low = id.GetLowPart();
        return {static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8), static_cast<uint8_t>(low >> 16),
                static_cast<uint8_t>(low >> 24), id.GetHighPart(), 0, 0, 0};
    }
    void TearDown() override
    {
        if (m_Hook && m_Hook->GetTickStage() != etsNotInList)
            m_Timer->RemoveFromTickList(*m_Hook);
        m_Hook.reset();
        TSkillWorldFixture::TearDown();
    }

    CLoopbackTransport* m_Loopback = nullptr;  // owned by the communication object
    CHighLevelTimer* m_Timer = nullptr;
    CFightingElement* m_A = nullptr;
    CFightingElement* m_B = nullptr;
    CIDToPointerConverter m_HookTable;
    std::unique_ptr<TTickHookElement> m_Hook;
};

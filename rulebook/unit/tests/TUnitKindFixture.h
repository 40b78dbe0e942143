#pragma once
#include <string>
#include <vector>
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "rulebook/unit/CArtificialUnit.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"
#include "wirebus/CMsg.h"

// The fighting world with unit prototype files and helpers for built and received messages.
class TUnitKindFixture : public TFightingWorldFixture
{
protected:
    // A unit prototype file: the unit's keys, then `classKeys`.
    std::string UnitFile(const std::string& classKeys)
    {
        const std::string name = "Content/Units/Probe" + std::to_string(++m_Files) + ".dat";
        WriteDataFile(name, "[BASE CLASS PARAMETERS]\nCorporeal=2\nName=Tester\n[MOVEMENT CLASS PARAMETERS]\n"
                            "Move Type=0x1\nMove Point Base=6\n[FIGHTING CLASS PARAMETERS]\nMaximum Wounds=80\n"
                            "Attack Damage=12\nAttack Radius=0\nAttack Range=1\nAttack=5\nDefense=9\nRank=2\n"
                            "[UNIT CLASS PARAMETERS]\nColor=5\n" +
                                classKeys);
        return "../DataFiles/" + name;
    }
    static std::vector<uint8_t> Take(CMsg* msg)
    {
        EXPECT_NE(msg, nullptr);
        if (!msg)
            return {};
        std::vector<uint8_t> body(msg->GetBody(), msg->GetBody() + msg->GetDataLen());
        CMsg_delete(msg);
        return body;
    }
    // A received message of `id` with exactly `body`.
    CMsg* Received(uint16_t id, const std::vector<uint8_t>& body) { return m_Msgs.WithBody(id, body); }
    uint32_t m_Files = 0;
};

#pragma once
#include <fstream>
#include <iterator>
#include <string>
#include "bedrock/core/ProcessRole.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/skills/CSkillSystem.h"
#include "wirebus/CMsg.h"

// The content start-up on skill files the test writes (the sample files where it writes
// none), read through the real configuration object with the content classes registered.
class TSkillFixture : public TContentFixture
{
protected:
    // The common keys every skill section needs, without "Skill Type" and the keys a test
    // varies ("Discipline", "Range Factors").
    static std::string Common(const std::string& targets = "FightingElement")
    {
        return "Valid Targets=" + targets +
               "\nValid Buy Place=Academium\nSunpower=5\nAction Points=3\nCooldown=2\nAuto Cast=1\n"
               "Use Before Battle=0\nUse After Battle=1\n";
    }
    // One section: name, kind, discipline, range, then `extra` lines.
    static std::string Section(const std::string& name, const std::string& kind, const std::string& discipline = "Polemics",
                               const std::string& extra = "", const std::string& targets = "FightingElement",
                               const std::string& range = "1, 0.2")
    {
        return "[" + name + "]\nSkill Type=" + kind + "\nDiscipline=" + discipline + "\nRange Factors=" + range + "\n" +
               Common(targets) + extra + "\n";
    }
    void WriteSkills(const std::string& text) { WriteDataFile("Content/Skills/Skills.dat", text); }
    void WriteEffects(const std::string& text)
    {
        WriteDataFile("Content/Skills/Effects.dat", c_BuiltInEffects + text);
    }
    void WritePowers(const std::string& text)
    {
        WriteDataFile("Content/Skills/AvatarPowers.dat",
                      Section("CreateAIMarker", "CreateAIMarkerPower", "Politics",
                              "Max Number Of Markers=3\nMarker LOS Range=4\n", "UnitElement", "0, 0.0") +
                          text);
    }
    void RestoreSampleSkillFiles()
    {
        for (const char* name : {"Effects.dat", "Skills.dat", "AvatarPowers.dat", "Constants.dat"})
        {
            std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles/Content/Skills" / name, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            WriteDataFile(std::string("Content/Skills/") + name, text);
        }
    }
    CSkillSystem& StartClient()
    {
        Start(prClient, std::move(m_StartEconomy));
        return *m_Content->GetSkillSystem();
    }

    // An element of class T under the World root (so the engine's tear-down deletes it).
    template <class T>
    T* Make(uint32_t low, TElementState state = esThinking)
    {
        T* element = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
        EXPECT_NE(element, nullptr);
        static_cast<CBTreeElement*>(m_Core.GetGlobalRoot())->InsertChild(*element);
        element->SetElementState(state);
        return element;
    }

    // A 275 carrying `length` body bytes 10, 11, 12 ...
    static CMsg* CostMessage(uint16_t length)
    {
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + length, 275, 1);
        if (msg)
            for (uint16_t i = 0; i < length; ++i)
                msg->GetBody()[i] = static_cast<uint8_t>(10 + i);
        return msg;
    }

    // The city and economy services the next start uses (the content's own when null).
    std::unique_ptr<CCityEconomyServices> m_StartEconomy;

    static constexpr const char* c_BuiltInEffects =
        "[Self Destruct]\nBad Effect=1\nSystem Effect=1\n\n[Summoned Unit]\nBad Effect=0\nSystem Effect=1\n\n"
        "[LOS Increase]\nBad Effect=0\nSystem Effect=0\nChar Bonus0=FightnigElementAttackRange(2, 0.0)\n\n"
        "[PromoteUnit]\nBad Effect=0\nSystem Effect=1\n\n[ParalyzeUnit]\nBad Effect=1\nSystem Effect=0\n\n";
};

// A death-test pattern that matches `text` literally.
inline std::string Literally(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "rulebook/RulebookExport.h"

class CContentGlobals;

// The table of skills, effects and avatar powers shared by units, the avatar player and the
// windows. Until its loader is built it holds the three placeholders (skill 0, effect 0,
// power 0). Built and owned by the content globals object at start-up, which registers the
// skill messages; read from every thread afterwards.
class RULEBOOK_API CSkillSystem
{
public:
    static constexpr uint32_t c_MaxEntries = 128;

    explicit CSkillSystem(CContentGlobals& owner);
    virtual ~CSkillSystem();
    CSkillSystem(const CSkillSystem&) = delete;
    CSkillSystem& operator=(const CSkillSystem&) = delete;

    // Skills defined, the placeholder skill 0 included.
    uint32_t GetNumOfSkills() const { return static_cast<uint32_t>(m_SkillNames.size()); }
    uint32_t GetNumOfEffects() const { return static_cast<uint32_t>(m_EffectNames.size()); }
    uint32_t GetNumOfPowers() const { return static_cast<uint32_t>(m_PowerNames.size()); }
    // One line per defined skill about what its AI knows of it.
    void LogAIInfo() const;
    // Messages 266 to 281; 275 carries 4 x (skills + 32) bytes.
    void RegisterMessages() const;

private:
    [[maybe_unused]] CContentGlobals& m_Owner;   // not owned; the loader reads through it
    std::vector<std::string> m_SkillNames;
    std::vector<std::string> m_EffectNames;
    std::vector<std::string> m_PowerNames;
};

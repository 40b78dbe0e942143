#pragma once
#include <cstdint>
#include <string>
#include "rulebook/players/CNPCPlayer.h"
#include "rulebook/RulebookExport.h"

class CSanctuary;
struct TCountyEntry;

// Type 28: the player that owns a county of the world map, a square block of s_CountySize
// cells, and the wild land's sanctuaries in it. Registers its block with the regional system
// when its Create Instance arrives and keeps the entry it was given.
class RULEBOOK_API CCountyPlayer : public CNPCPlayer
{
public:
    static constexpr uint8_t c_ElementType = 28;
    static constexpr int32_t c_BadLandsState = 24;

    CCountyPlayer(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CCountyPlayer(TElementSnapshot& kept);
    ~CCountyPlayer() override;

    CMsg* BuildCreatePrototypeMsg() override;  // 6
    CMsg* BuildAdditionalDataMsg() override;   // 7
    CMsg* BuildCreateInstanceMsg() override;   // 8
    CMsg* BuildUpdateInstanceMsg() override;   // 9
    void KillSelf() override;                  // 51
    // "CountyLogSize" of the class constants; a shift beyond 1 to 20 stops the load.
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CNPCPlayer::ReadConstantsFromFile;
    std::u16string GetName() override;            // 72
    bool HasDiplomacy() const override;           // 111
    bool InitPlayerInstance(CMsg& msg) override;  // 116

    // A county that holds a block refuses a Create Instance whose home map is unknown: the
    // regional system could not place it, and the block would be lost.
    bool AcceptsInstanceMsg(CMsg& msg) override;

    bool IsBadLands() const { return GetElementState() == c_BadLandsState; }
    // The first of the nearest sanctuaries among the county's children within ten county
    // sides of `where`; null when none is that near.
    CSanctuary* GetNearSanctuary(const CMapLocation& where);
    TCountyEntry* GetCountyEntry() const { return m_CountyEntry; }

    static constexpr int32_t c_MaxCountyLogSize = 20;
    // Cells on a side of a county: 1 << s_CountyLogSize.
    static int32_t s_CountyLogSize;
    static int32_t s_CountySize;

private:
    TCountyEntry* m_CountyEntry = nullptr;  // the regional system's; not owned
};

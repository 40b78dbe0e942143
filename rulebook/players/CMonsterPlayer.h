#pragma once
#include <cstdint>
#include <string>
#include "rulebook/players/CContentPlayer.h"
#include "rulebook/RulebookExport.h"

// Type 23: the player that owns a group of monsters and their lairs. Its prototype says how
// many KPockets it needs and which subtypes they take (byte attributes 0 to 2); it joins the
// regional system's entry of its home block when its Create Instance arrives.
class RULEBOOK_API CMonsterPlayer : public CContentPlayer
{
public:
    static constexpr uint8_t c_ElementType = 23;
    static constexpr size_t c_PrototypePartBytes = 3;
    static constexpr int32_t c_MinReqKPocketsAttribute = 0;
    static constexpr int32_t c_MinKPocketSubTypeAttribute = 1;
    static constexpr int32_t c_MaxKPocketSubTypeAttribute = 2;
    static constexpr uint8_t c_KPocketType = 66;
    static constexpr int32_t c_HostileToAll = 191;
    static constexpr int32_t c_Neutral = 96;

    CMonsterPlayer(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CMonsterPlayer(TElementSnapshot& kept);
    ~CMonsterPlayer() override;

    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    void KillSelf() override;                                   // 51
    // The attribute element's reading, then "MONSTERPLAYER CLASS PARAMETERS".
    bool ReadFromFile(const char* fileName) override;  // 56
    using CContentPlayer::ReadFromFile;
    // Sets the default hostility of monster players.
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CContentPlayer::ReadConstantsFromFile;
    std::u16string GetName() override;            // 72
    bool HasDiplomacy() const override;           // 111
    bool InitPlayerInstance(CMsg& msg) override;  // 116

    uint8_t GetMinReqKPockets() { return GetCharAttribute(c_MinReqKPocketsAttribute); }
    uint8_t GetMinKPocketSubType() { return GetCharAttribute(c_MinKPocketSubTypeAttribute); }
    uint8_t GetMaxKPocketSubType() { return GetCharAttribute(c_MaxKPocketSubTypeAttribute); }

    // Monster players are hostile to every player type but their own and the county players'.
    static void SetDefaultHostilities();

private:
    void CopyMonsterPart(CMapLocatedElement& other, bool instance);
    // A decimal value, or the name of a KPocket prototype; required.
    int32_t ReadKPocketSubType(const char* fileName, const char* key);
};

#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/players/CPlayerElement.h"

// Type 4, named "OfflineClient": the player of an offline client. Its three class-wide values
// come from the settings when the type's constants are read (host thread, at start-up). Its
// element messages carry one byte more than the player's. Threads and locks as the player's.
class BEDROCK_API COfflinePlayerElement : public CPlayerElement
{
public:
    static constexpr uint8_t c_ElementType = 4;

    COfflinePlayerElement(TUniqueID id, bool aiMirror);
    // Re-typing in place: named "OfflineClient" unless it is the type's default element.
    explicit COfflinePlayerElement(TElementSnapshot& kept);
    ~COfflinePlayerElement() override;

    CMsg* BuildCreatePrototypeMsg() override;  // 6
    CMsg* BuildAdditionalDataMsg() override;   // 7
    CMsg* BuildCreateInstanceMsg() override;   // 8
    CMsg* BuildUpdateInstanceMsg() override;   // 9
    // The file name is not used: the values live in Quelvaris.ini and Debug.ini.
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CPlayerElement::ReadConstantsFromFile;

    static int32_t GetTicksBetweenTakingNewPlayers() { return s_TicksBetweenTakingNewPlayers; }
    static int32_t GetNewPlayersPerTick() { return s_NewPlayersPerTick; }
    static int32_t GetPingPongClientsBetweenOfflines() { return s_PingPongClientsBetweenOfflines; }

private:
    static int32_t s_TicksBetweenTakingNewPlayers;
    static int32_t s_NewPlayersPerTick;
    static int32_t s_PingPongClientsBetweenOfflines;
};

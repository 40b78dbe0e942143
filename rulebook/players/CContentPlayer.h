#pragma once
#include <cstdint>
#include "bedrock/players/CBasicPlayer.h"
#include "rulebook/RulebookExport.h"

// Type 22: the base of the content players (factory only; no default element). A player with
// a home location; one the server leaves unnamed is named after that location, the same on
// every client.
class RULEBOOK_API CContentPlayer : public CBasicPlayer
{
public:
    static constexpr uint8_t c_ElementType = 22;

    CContentPlayer(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CContentPlayer(TElementSnapshot& kept);
    ~CContentPlayer() override;

    // A body that ends before the home location is refused before any layer applies it.
    bool InitInstance(CMsg& msg) override;                      // 3
    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CBasicPlayer::ReadConstantsFromFile;
    bool HasDiplomacy() const override;           // 111
    bool InitPlayerInstance(CMsg& msg) override;  // 116

    bool AcceptsInstanceMsg(CMsg& msg) override;

    // Body offset of the home location in a Create Instance whose base part ends at `end`.
    static constexpr size_t HomeLocationAt(size_t end) { return end + 1 + 10; }

protected:
    // Kills every child (the successor taken first), logs "<what> %I64X has been destroyed",
    // then dies as a player.
    void KillChildrenAndSelf(const char* what);
    // Checks that the body holds the whole home location; logs the refusal.
    bool HasHomeLocation(CMsg& msg);
    // The map id of the home location in a Create Instance that holds it.
    static TUniqueID HomeMapID(CMsg& msg);
};

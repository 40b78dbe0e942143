#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/map/CMapLocation.h"

// Type 5: the base of the content library's players; a player element with a place in the
// world (map, x, y), which Create Instance carries after the player's part. The location is
// not kept when an element is re-typed in place. Threads and locks as the player's: the
// location changes on the distributor thread under the element's lock.
class BEDROCK_API CBasicPlayer : public CPlayerElement
{
public:
    static constexpr uint8_t c_ElementType = 5;
    // Its part of Create Instance, after the player's: map id, x, y.
    static constexpr size_t c_LocationInstanceBytes = 16;

    CBasicPlayer(TUniqueID id, bool aiMirror);
    explicit CBasicPlayer(TElementSnapshot& kept);
    ~CBasicPlayer() override;

    CMsg* BuildCreatePrototypeMsg() override;  // 6
    CMsg* BuildAdditionalDataMsg() override;   // 7
    CMsg* BuildCreateInstanceMsg() override;   // 8
    CMsg* BuildUpdateInstanceMsg() override;   // 9
    // Only from a kind of this element's type: the player's part, then the location.
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    // An unknown map leaves the location without one but keeps x and y.
    bool InitPlayerInstance(CMsg& msg) override;     // 116
    bool CreateInstanceMessage(CMsg& msg) override;  // 117

    const CMapLocation& GetPlayerLocation() const { return m_PlayerLocation; }
    void SetPlayerLocation(const CMapLocation& where) { m_PlayerLocation = where; }

private:
    CMapLocation m_PlayerLocation = NULLPOINT;
};

#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/map/CMapLocation.h"

// Type 8: a server node of the world's cluster, a World-root-like player. Holds the borders
// of the node's part of the world and its two neighbours, and hands them to the main spatial
// hash when the server creates it. Runs on the distributor's tick like its base; a server
// element is never killed.
class BEDROCK_API CServerElement : public CConnectionManagerElement
{
public:
    static constexpr uint8_t c_ElementType = 8;
    // The right border of a node that was never told its part of the world, in squares.
    static constexpr int32_t c_UnboundedRightBorder = 0x7FFFFFF;
    // Its part of Create Instance, after the connection manager's reserved bytes.
    static constexpr size_t c_ClusterInstanceBytes = 48;

    CServerElement(TUniqueID id, bool aiMirror);
    explicit CServerElement(TElementSnapshot& kept);
    ~CServerElement() override;

    CMsg* BuildCreatePrototypeMsg() override;  // 6
    CMsg* BuildAdditionalDataMsg() override;   // 7
    CMsg* BuildCreateInstanceMsg() override;   // 8
    CMsg* BuildUpdateInstanceMsg() override;   // 9
    bool ProcessTick() override;               // 34
    // Refused: the node stands for a part of the world (logged as bad server data).
    void KillSelf() override;                        // 51
    bool InitPlayerInstance(CMsg& msg) override;     // 116
    bool CreateInstanceMessage(CMsg& msg) override;  // 117

    const CMapLocation& GetLeftBorder() const { return m_LeftBorder; }
    const CMapLocation& GetRightBorder() const { return m_RightBorder; }
    const TUniqueID& GetFirstNeighbour() const { return m_FirstNeighbour; }
    const TUniqueID& GetSecondNeighbour() const { return m_SecondNeighbour; }

private:
    CMapLocation m_LeftBorder = NULLPOINT;
    CMapLocation m_RightBorder = CMapLocation(nullptr, c_UnboundedRightBorder, NULLPOINT.y);
    TUniqueID m_FirstNeighbour = NullElementID;
    TUniqueID m_SecondNeighbour = NullElementID;
};

#pragma once
#include <cstdint>
#include <vector>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/FaceplateExport.h"

class CMsg;

// The owner's change of a store (message 310): money moved between the owner's avatar and
// the store, and the cells whose resource or prices changed. The registered body holds ten
// cells; the data length is that of the cells given.
class FACEPLATE_API CUpdateStoreMsg
{
public:
    static constexpr uint16_t c_Type = 310;
    static constexpr uint32_t c_BodySize = 73;
    static constexpr uint32_t c_Size = 41 + c_BodySize;
    static constexpr uint32_t c_FixedBody = 13;  // store id, transfer, count
    static constexpr uint32_t c_CellBytes = 6;
    static constexpr size_t c_MaxCells = 10;

    struct TCell
    {
        uint8_t m_Cell = 0;
        uint8_t m_Type = 0;
        uint16_t m_Sell = 0;
        uint16_t m_Buy = 0;
    };

    // Addressed to `actor`, the cells in the order given; null for more than c_MaxCells
    // cells or when no message could be made.
    static CMsg* Build(const TUniqueID& actor, const TUniqueID& store, int32_t transfer,
                       const std::vector<TCell>& cells);
};

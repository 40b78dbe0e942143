#pragma once
#include "bedrock/map/CRevPosHT.h"

// The county spatial hash (member 34): a small hash of county squares beside the main one.
// It holds no elements. Built and deleted by the engine globals object.
class BEDROCK_API CCountyRevPos : public CRevPosHT
{
public:
    static constexpr uint32_t c_CountySquareSize = sizeof(CRevPosHTSquare);

    CCountyRevPos(uint32_t poolSize, uint32_t logHashSize, uint32_t squareSize);
    ~CCountyRevPos() override;

    void ValidateActiveList() override;
    void AddElement(CMapLocatedElement& element) override;
    void RemoveElement(CMapLocatedElement& element) override;
    // The square of (map, x >> 9, y >> 9): one square per 8192 x 8192 cells.
    virtual CRevPosHTSquare* GetCountySquare(const CMapLocation& where);
};

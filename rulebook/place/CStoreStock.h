#pragma once
#include <cstdint>
#include "bedrock/elements/CBaseElement.h"
#include "rulebook/RulebookExport.h"

// Type 92: the stock record of a store, a child element of it.
class RULEBOOK_API CStoreStock : public CBaseElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CStoreStock, CBaseElement, eclStoreStock)
    static constexpr uint8_t c_ElementType = 92;
    static constexpr size_t c_StockBytes = 70;

    CStoreStock(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CStoreStock(TElementSnapshot& kept);
    // The element's chunk goes back to its allocator with the deletion (ElementChunk).
    ~CStoreStock() override;

    bool InitInstance(CMsg& msg) override;    // 3
    CMsg* BuildCreateInstanceMsg() override;  // 8
    // Under the other element's lock, and only from an element of the stock's own type.
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11

    const uint8_t* GetStock() const { return m_Stock; }
    uint8_t* GetStock() { return m_Stock; }

    // Cell i (0..9) holds sell price, buy price and amount (s16 each) and the resource type
    // (u8) at bytes 7i..7i+6 of the block.
    static constexpr int32_t c_Cells = 10;
    static constexpr size_t c_CellBytes = 7;
    int16_t GetSellPrice(int32_t cell) const { return ReadCellShort(cell, 0); }
    int16_t GetBuyPrice(int32_t cell) const { return ReadCellShort(cell, 2); }
    int16_t GetAmount(int32_t cell) const { return ReadCellShort(cell, 4); }
    uint8_t GetResourceType(int32_t cell) const { return ValidCell(cell) ? m_Stock[c_CellBytes * cell + 6] : 0; }
    void SetSellPrice(int32_t cell, int16_t v) { WriteCellShort(cell, 0, v); }
    void SetBuyPrice(int32_t cell, int16_t v) { WriteCellShort(cell, 2, v); }
    void SetAmount(int32_t cell, int16_t v) { WriteCellShort(cell, 4, v); }
    void SetResourceType(int32_t cell, uint8_t v)
    {
        if (ValidCell(cell))
            m_Stock[c_CellBytes * cell + 6] = v;
    }
    bool ReadFromFile(const char* fileName) override;  // 56
    using CBaseElement::ReadFromFile;

private:
    static bool ValidCell(int32_t cell) { return cell >= 0 && cell < c_Cells; }
    int16_t ReadCellShort(int32_t cell, size_t at) const;
    void WriteCellShort(int32_t cell, size_t at, int16_t value);

    uint8_t m_Stock[c_StockBytes] = {};
};

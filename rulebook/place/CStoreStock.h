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

    bool InitInstance(CMsg& msg) override;                                         // 3
    CMsg* BuildCreateInstanceMsg() override;                                       // 8
    // Under the other element's lock, and only from an element of the stock's own type.
    void CopyStateFrom(CMapLocatedElement& other) override;                        // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;                     // 11

    const uint8_t* GetStock() const { return m_Stock; }
    uint8_t* GetStock() { return m_Stock; }

private:
    uint8_t m_Stock[c_StockBytes] = {};
};

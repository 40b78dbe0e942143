/*
 * Declares a layer on top of the item class that packs each bonus into one long attribute. The
 * message overrides handle this layer's bytes behind the item's, the take and use overrides put
 * the amounts on the holder and take them off, and the copy overrides carry them between items of
 * a fitting type.
 */
#pragma once
#include <cstdint>
#include "rulebook/items/CItemElement.h"
#include "rulebook/RulebookExport.h"

// Type 81: an item that adds up to three fixed amounts to attributes of the unit using it.
// Each bonus is a long-attribute half: low byte the attribute's combined index (255 none),
// high byte the signed amount.
class RULEBOOK_API CItem3Bonuses : public CItemElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CItem3Bonuses, CItemElement, eclItem3Bonuses)
    static constexpr uint8_t c_ElementType = 81;
    static constexpr int32_t c_Bonuses = 3;
    static constexpr uint8_t c_NoBonus = 255;
    // The largest value of the four bits per bonus that hold an instance's difference from its
    // prototype.
    static constexpr int32_t c_MaxBonusDelta = 15;

    CItem3Bonuses(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CItem3Bonuses(TElementSnapshot& kept);
    ~CItem3Bonuses() override;

    bool InitInstance(CMsg& msg) override;                          // 3
    CMsg* BuildCreatePrototypeMsg() override;                       // 6
    CMsg* BuildAdditionalDataMsg() override;                        // 7
    CMsg* BuildCreateInstanceMsg() override;                        // 8
    CMsg* BuildUpdateInstanceMsg() override;                        // 9
    void CopyStateFrom(CMapLocatedElement& other) override;         // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;      // 11
    bool InitPrototype(CMsg& msg) override;                         // 16
    bool CreatePrototypeMessage(CMsg& msg) override;                // 18
    int32_t RecalculateDesiresFulfilment() override;                // 46
    bool ReadFromFile(const char* fileName) override;               // 56
    std::u16string GetName() override;                              // 72
    void UnnamedSlot110(int32_t a, int32_t b, int32_t c) override;  // 110
    void TakenBy(CMapLocatedElement& picker) override;              // 111
    bool ApplyUse(CAttributeElement& user) override;                // 113
    void ReverseUse(CAttributeElement& user) override;              // 114

    uint8_t GetBonusSelector(int32_t i) const { return static_cast<uint8_t>(GetLongAttribute(i) & 0xFF); }
    // The cast to int8_t restores the sign: 0xFE05 gives selector 5 and amount -2.
    int8_t GetBonusValue(int32_t i) const { return static_cast<int8_t>((GetLongAttribute(i) >> 8) & 0xFF); }
    void SetBonus(int32_t i, uint8_t selector, int8_t value);
    // Read from the definition file and copied along with the bonuses.
    uint8_t GetMaxBonusModifier() { return GetCharAttribute(4); }

private:
    // Sign is 1 to apply the bonuses and -1 to reverse them.
    void AddBonuses(CAttributeElement& user, int32_t sign);
    void CopyBonuses(CItem3Bonuses& other);
};

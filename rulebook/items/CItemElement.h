#pragma once
#include <cstdint>
#include <string>
#include "bedrock/elements/CAttributeElement.h"
#include "rulebook/RulebookExport.h"

// Types 71 and 72: a thing that lies on the map or that a unit carries. It records who
// holds it, whether its use is applied to the holder and which units may use it; it never
// acts. Its bonus words sit in the long attributes.
class RULEBOOK_API CItemElement : public CAttributeElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CItemElement, CAttributeElement, eclItem)
    static constexpr uint8_t c_ElementType = 71;
    static constexpr uint8_t c_NoInvalidUser = 254;
    // Layer sizes after the attribute element's parts.
    static constexpr size_t c_PrototypeLayerSize = 4;
    static constexpr size_t c_InstanceLayerSize = 9;

    CItemElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CItemElement(TElementSnapshot& kept);
    ~CItemElement() override;

    bool InitInstance(CMsg& msg) override;                      // 3
    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    int32_t RecalculateDesiresFulfilment() override;            // 46
    void DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                           uint8_t& graphicSubtype) override;    // 48
    void KillSelf() override;                                    // 51
    bool ReadFromFile(const char* fileName) override;            // 56
    bool ReadConstantsFromFile(const char* fileName) override;   // 60
    std::u16string GetName() override;                           // 72
    std::u16string GetShortName() override;                      // 74
    bool AdminIsLongAttributeReadOnly(int32_t index) override;   // 95
    bool AdminIsShortAttributeReadOnly(int32_t index) override;  // 96
    bool AdminIsCharAttributeReadOnly(int32_t index) override;   // 97
    int32_t ParseCharAttributeName(const char* name) override;   // 104
    const char* GetCharAttributeName(int32_t place) override;    // 107

    // The operations this class adds, in slot order.
    virtual bool UnnamedQuery109();                                // 109
    virtual void UnnamedSlot110(int32_t a, int32_t b, int32_t c);  // 110
    virtual void TakenBy(CMapLocatedElement& picker);              // 111
    virtual void DroppedTo();                                      // 112
    virtual bool ApplyUse(CAttributeElement& user);                // 113
    virtual void ReverseUse(CAttributeElement& user);              // 114
    virtual void UnnamedSlot115();                                 // 115
    virtual void UnnamedSlot116();                                 // 116

    // The user's type is of the valid family and not of the invalid one.
    bool IsValidUser(const CEngineElement& user);
    bool TryUse(CAttributeElement* user);
    // The holder takes the item, under the item's lock (the pick and give steps of units).
    void TakeLocked(CEngineElement& holder);

    bool IsVisible() { return GetCharAttribute(0) != 0; }
    uint8_t GetRarity() { return GetCharAttribute(1); }
    uint8_t GetValidUser() { return GetCharAttribute(2); }
    uint8_t GetInvalidUser() { return GetCharAttribute(3); }
    void SetVisible(bool visible) { SetCharAttributeUnchecked(0, visible ? 1 : 0); }
    void SetValidUser(uint8_t type) { SetCharAttributeUnchecked(2, type); }
    void SetInvalidUser(uint8_t type) { SetCharAttributeUnchecked(3, type); }
    bool IsUsed() const { return m_InUse; }
    int32_t GetTakenTick() const { return m_TakenTick; }

protected:
    void SetUsed(bool used) { m_InUse = used; }
    // A built element message with its body length moved to `length` (null stays null).
    static CMsg* WithBodyLength(CMsg* msg, size_t length);
    // The item's layers, for the classes below that append their own.
    bool WriteItemPrototypeLayer(CMsg& msg);
    bool ReadItemPrototypeLayer(CMsg& msg);
    void CopyItemState(CItemElement& other);
    void CopyItemInstance(CItemElement& other);
    // The container that holds the item, or null on the map.
    CMapLocatedElement* GetHolder() const;
    void TakeOwner(CMapLocatedElement& owner);

private:
    bool m_InUse = false;
    int32_t m_TakenTick = 0;
};

#pragma once
#include <cstdint>
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/RulebookExport.h"

// Type 53: a building of a city (the base of the city's buildings). An inner building turns
// back into a placeholder of its city's layout when it is destroyed and collected; an
// outer building dies and is collected like any place.
class RULEBOOK_API CCityBuilding : public CPlaceElement
{
public:
    static constexpr uint8_t c_ElementType = 53;
    static constexpr TElementState c_PlaceholderState = static_cast<TElementState>(16);
    static constexpr uint8_t c_PlaceholderGraphic = 21;
    static constexpr const char* c_ClassSection = "CITY BUILDING CLASS PARAMETERS";
    // The city building's prototype part, after the place's (body 84 + n).
    static constexpr size_t c_PrototypePartStart = 84 - 47;
    static constexpr size_t c_PrototypePartSize = 3;
    static constexpr size_t c_InstancePartEnd = 20;  // one byte past the place's part
    static constexpr size_t c_UpdateLength = 39;
    static constexpr size_t c_AdditionalLength = 18;

    CCityBuilding(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CCityBuilding(TElementSnapshot& kept);
    ~CCityBuilding() override;

    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    void DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                           uint8_t& graphicSubtype) override;  // 48
    using CFightingElement::DecideGraphicType;
    void KillSelf() override;                          // 51
    bool ReadFromFile(const char* fileName) override;  // 56
    using CFightingElement::ReadFromFile;
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;  // 75
    bool CollectElement() override;                                                 // 83
    void FinishBuilding() override;                                                 // 126

    virtual void BeginConstruction();
    virtual void TurnToPlaceholder();

    bool IsBuilt() { return GetCharAttribute(11) != 0; }
    bool IsOuterBuilding() const { return m_OuterBuilding != 0; }
    void SetOuterBuilding(bool outer) { m_OuterBuilding = outer ? 1 : 0; }
    uint8_t GetMinPlaceHolderSubType() { return GetCharAttribute(21); }
    uint8_t GetMaxPlaceHolderSubType() { return GetCharAttribute(22); }
    // A maximum below the minimum is taken as the minimum.
    void SetPlaceHolderSubTypes(uint8_t min, uint8_t max);

protected:
    // One editor row: its label, the file key it edits, and where the value lives.
    struct TMetaRow
    {
        const char* m_Label;
        const char* m_Key;
        int32_t m_Kind;
        int32_t m_Storage;
        int32_t m_Index;
    };
    static void AppendMetaRows(const TMetaRow* rows, size_t rowCount, const char* section, TMetaData* table,
                               int32_t& count, int32_t capacity);

    void CopyCityBuildingFields(CCityBuilding& other);
    // The instance message of the place with the data length `length` after the base part.
    CMsg* BuildInstanceWithLength(size_t partEnd);
    // A class parameter that must be present and hold a number.
    int32_t ReadRequiredNumber(const char* section, const char* key, const char* fileName);

private:
    template <class TCopy>
    void CopyUnderLock(CMapLocatedElement& other, TCopy copy);

    uint8_t m_OuterBuilding = 0;
};

#pragma once
#include <cstddef>
#include <cstdint>
#include "bedrock/elements/CBaseElement.h"
#include "rulebook/RulebookExport.h"

// The economic state of a city: the record its town hall keeps and the server sends inside
// the city data element's Create Instance part, 105 bytes in a fixed order.
struct TCityDataRecord
{
    static constexpr int c_StockPileSize = 16;
    static constexpr int c_NumOfRaces = 7;
    static constexpr int c_DevelTypes = 7;
    static constexpr int c_Modifiers = 6;
    static constexpr size_t c_Bytes = 105;

    int16_t m_ResourceStock[c_StockPileSize] = {};
    uint16_t m_PopulationOfRace[c_NumOfRaces] = {};
    uint8_t m_CurrentDevelLevel[c_DevelTypes] = {};
    uint8_t m_Modifiers[c_Modifiers] = {};
    uint16_t m_CommodityBaseValue = 0;
    uint16_t m_ResourceBaseValue = 0;
    uint8_t m_CityCommition = 0;
    uint8_t m_RaceDistribution[c_NumOfRaces] = {};
    uint8_t m_DevelDistribution[c_DevelTypes] = {};
    uint8_t m_SharedControl = 0;
    int32_t m_CityMFU = 0;
    uint16_t m_TotalDevelLevel = 0;
    uint16_t m_MilitiaLevel = 0;
    uint16_t m_LuxuryLevel = 0;
    uint16_t m_TotalPopulation = 0;
    uint16_t m_KnowledgeLevel = 0;
    int32_t m_PatronAccount = 0;
    uint32_t m_UpgradeMask = 0;
    int32_t m_LastUpdateTime = 0;

    // Field by field at the record's offsets; false (nothing changed) when `size` is short.
    bool Read(const uint8_t* bytes, size_t size);
    bool Write(uint8_t* bytes, size_t size) const;
    bool operator==(const TCityDataRecord&) const = default;
};

// Type 91: the data record of a city, a child element of its town hall, which alone
// changes it. No messages or ticks of its own.
class RULEBOOK_API CCityData : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 91;
    static constexpr uint32_t c_AdditionalDataLength = 10;
    static constexpr uint32_t c_ElementNumberBits = 13;

    CCityData(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CCityData(TElementSnapshot& kept);
    ~CCityData() override;

    bool InitInstance(CMsg& msg) override;  // 3
    // A record that does not fit is refused before the element is re-made, so it keeps its own.
    bool AcceptsInstanceMsg(CMsg& msg) override;
    CMsg* BuildAdditionalDataMsg() override;  // 7
    CMsg* BuildCreateInstanceMsg() override;  // 8
    // Under the other element's lock, and only from a type the registry relates to this one.
    void CopyStateFrom(CMapLocatedElement& other) override;           // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;        // 11
    void LogElement(bool controlledByMe, int32_t severity) override;  // 52

    // The id of a town hall's city data: its per-player element number plus one, wrapping
    // within the 13 bits; a wrap to 0 gives the null id.
    static TUniqueID GetCityDataID(const TUniqueID& townHall);

    const TCityDataRecord& GetRecord() const { return m_Record; }
    TCityDataRecord& GetRecord() { return m_Record; }

private:
    bool CopyRecordFrom(CMapLocatedElement& other, bool state);

    TCityDataRecord m_Record;
};

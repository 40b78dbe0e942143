#pragma once
#include <cstdint>
#include <string>
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/RulebookExport.h"

// Type 36: a unit of a non-player character. Now and then it shouts a line over its head: a
// complaint about its city's shortage, or one of its own lines.
class RULEBOOK_API CNPCUnit : public CUnitElement
{
public:
    static constexpr uint8_t c_ElementType = 36;
    // The keys of the line table, in the order of GetLineName.
    enum TLine : int32_t
    {
        nlShout = 0,
        nlCityInTroubleFirst = 1,  // one for each resource the town hall can lack
        nlCityInTroubleError = 8,
        nlDialogTradeDefault = 9,
        nlDialogDefaultGreet = 10,
        nlDialogGossipNoInfo = 11,
        nlNamePrefix = 12,
        nlNameSuffix = 13,
        nlLineCount = 14,
    };
    // The resource a town hall lacks most, or -1. The town hall answers once it exists;
    // until then no city is in trouble.
    using TShortageSource = int32_t (*)(CBaseElement& townHall);

    CNPCUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CNPCUnit(TElementSnapshot& kept);
    ~CNPCUnit() override;

    bool InitInstance(CMsg& msg) override;                      // 3
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool ProcessTick() override;                                // 34
    // "NPC Unit Constants" after the unit's tables.
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CUnitElement::ReadConstantsFromFile;
    virtual void Shout();  // 148

    static const char* GetLineName(int32_t line);
    // The "STRINGS" entry of `line` in the prototype's content string file; empty (logged)
    // when the file is not named or the entry is empty.
    std::u16string GetLine(int32_t line);
    // One of the "num" entries of the line's own section, picked by `choice` (a random one
    // when negative); the plain line when the section has none.
    std::u16string GetRandomLine(int32_t line, int32_t choice, bool allowEmpty);
    // The shout, then the unit's start-of-tick update.
    void UpdateTickState();

    static int32_t GetShoutingFrequency() { return s_ShoutingFrequency; }
    static void SetShoutingFrequency(int32_t frequency) { s_ShoutingFrequency = frequency; }
    static void SetShortageSource(TShortageSource source) { s_ShortageSource = source; }

protected:
    // The non-player part: the previous owner's 8-byte id behind the unit's part.
    static constexpr size_t c_NPCInstanceOffset = 33;
    static constexpr size_t c_NPCInstanceSize = 8;
    size_t GetUnitPrototypeSpare() const override { return 1; }
    size_t GetUnitInstanceSpare() const override { return 1; }
    // The unit's Create Instance with the non-player part and `unwritten` bytes after it.
    CMsg* BuildNPCCreateInstanceMsg(size_t unwritten);
    // The city's town hall, alive, or null.
    CBaseElement* FindTownHall() const;

private:
    static int32_t s_ShoutingFrequency;
    static TShortageSource s_ShortageSource;
};

#pragma once
#include <cstdint>
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/RulebookExport.h"

// Type 66: a monster lair. It regenerates by the sun's colour, asks the server for targets to
// send its monsters against, and switches between its normal and big-boss forms.
class RULEBOOK_API CKPocket : public CPlaceElement
{
public:
    static constexpr uint8_t c_ElementType = 66;
    static constexpr uint16_t c_ReturnToNormalMsg = 262;
    static constexpr uint16_t c_ReturnToNormalEffectMsg = 263;
    static constexpr uint16_t c_QueryServerMsg = 59;
    static constexpr uint16_t c_ReturnToNormalBody = 8;
    static constexpr uint16_t c_QueryServerBody = 28;
    static constexpr uint16_t c_ContentRequestBody = 24;
    static constexpr int32_t c_DummyTargetQuery = 2;
    // The lair's own AI verbs, and the one they leave behind so they run once.
    static constexpr int32_t c_RequestTargetVerb = 51;
    static constexpr int32_t c_RequestDummyTargetVerb = 52;
    static constexpr int32_t c_RequestedVerb = 53;
    static constexpr uint8_t c_NoSubType = 255;
    // Create Prototype: behind the place's part (84 + n), body 94 + n.
    static constexpr size_t c_PrototypeLayerAt = 84 - TCreatePrototypeBase::c_FixedSize;
    static constexpr size_t c_PrototypeLayerSize = 10;

    CKPocket(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CKPocket(TElementSnapshot& kept);
    ~CKPocket() override;

    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    // 262 is the lair's own echo; 263 its return to normal.
    bool HandleMessage(CMsg* msg) override;  // 33
    // The place's tick with the regeneration of a live lair before its update.
    bool ProcessTick() override;  // 34
    // The lair's own verbs 51 and 52 send their request once, then the fighting orders.
    bool TranslateToLowLevel() override;  // 47
    // With a big-boss form the lair takes it instead of dying; without, its terrain
    // modifiers die with it.
    void KillSelf() override;  // 51
    // "KPOCKET CLASS PARAMETERS" after the place's keys.
    bool ReadFromFile(const char* fileName) override;  // 56
    using CPlaceElement::ReadFromFile;
    bool ReadConstantsFromFile(const char*) override { return true; }  // 60
    using CPlaceElement::ReadConstantsFromFile;
    bool UnnamedQuery128(int32_t) override { return false; }        // 128
    bool UnnamedQuery129(CBaseElement&) override { return false; }  // 129
    bool HandleContentRequest(CMsg& msg) override;
    // The server's target: its id at body offset 9.
    bool HandleContentReply(CMsg& msg) override;

    bool SendRequestDummyTargetMsg();
    // False (nothing sent) without a normal form.
    bool SendReturnToNormalMsg();
    bool SendTargetRequestMsg();
    // 263: the lair it names goes back to its normal form. False (logged) when it names no lair.
    bool HandleReturnToNormal(CMsg& msg);
    // Life by the sun's colour and the lair's colour affinity; nothing before the sun exists.
    void RegenerateLife();
    // Takes the form of this class's prototype `subType`; false (nothing changed) when that
    // names no prototype.
    bool ChangeForm(uint8_t subType);

    uint8_t GetKarmaReward() { return GetCharAttribute(22); }
    uint8_t GetTerrainModifierSubType() { return GetCharAttribute(23); }
    uint8_t GetBigBossSubType() { return GetCharAttribute(24); }
    uint8_t GetNormalSubType() { return GetCharAttribute(25); }
    uint8_t GetTreasureGroup() { return GetCharAttribute(26); }
    void SetKarmaReward(uint8_t v) { SetCharAttributeUnchecked(22, v); }
    void SetTerrainModifierSubType(uint8_t v) { SetCharAttributeUnchecked(23, v); }
    void SetBigBossSubType(uint8_t v) { SetCharAttributeUnchecked(24, v); }
    void SetNormalSubType(uint8_t v) { SetCharAttributeUnchecked(25, v); }
    void SetTreasureGroup(uint8_t v) { SetCharAttributeUnchecked(26, v); }
    const TUniqueID& GetTargetID() const { return m_TargetID; }
    void SetTargetID(const TUniqueID& id) { m_TargetID = id; }

private:
    void CopyPocketFields(CMapLocatedElement& other, bool instance);

    TUniqueID m_TargetID = NullElementID;
};

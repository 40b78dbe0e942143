#pragma once
#include <cstddef>
#include <cstdint>
#include "bedrock/identity/TUniqueID.h"
#include "bedrock/map/CMapLocation.h"
#include "rulebook/RulebookExport.h"

class CMapLocatedElement;
class CMsg;

// The skill and power messages of units and the avatar.
enum TSkillMsgId : uint16_t
{
    smActivateSkillOnElement = 266,
    smActivateSkillOnAbsPosition = 267,
    smActivateSkillOnSelf = 268,
    smSkillActionOnElement = 269,
    smSkillActionOnAbsPosition = 270,
    smSkillActionOnSelf = 271,
    smSkillBSEffect = 272,
    smSkillEffect = 273,
    smSkillEffectOnAbsPosition = 274,
    smUpdateSkillCosts = 275,
    smPerformPowerOnElement = 278,
    smPerformPowerOnAbsPosition = 279,
    smAddEffect = 280,
    smPowerEffect = 281,
};

// Body offsets the handlers and the skills read.
namespace SkillMsg
{
inline constexpr size_t c_ActionElementWord = 8;    // 269
inline constexpr size_t c_ActionPositionWord = 16;  // 270
inline constexpr size_t c_ActionSelfWord = 0;       // 271
inline constexpr size_t c_BSEffectPlayer = 8;       // 272
inline constexpr size_t c_BSEffectWord = 16;
inline constexpr size_t c_EffectWord = 8;         // 273
inline constexpr size_t c_EffectPositionMap = 8;  // 274
inline constexpr size_t c_EffectPositionWord = 24;
inline constexpr size_t c_PowerElementIndex = 8;  // 278, 281
inline constexpr size_t c_PowerPositionMap = 8;   // 279
inline constexpr size_t c_PowerPositionIndex = 24;
}  // namespace SkillMsg

// The skill word: the low byte is the skill index, bits 8-11 the strength.
struct TSkillWord
{
    uint8_t m_Index = 0;
    uint8_t m_Strength = 0;
};
inline TSkillWord DecodeSkillWord(uint32_t word)
{
    return {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>((word >> 8) & 0xF)};
}

// Readers of a received body; each refuses (false, a "Recoverable error." line naming the
// message) what lies beyond its data length.
RULEBOOK_API bool ReadSkillMsgByte(const CMsg& msg, size_t at, uint8_t& out);
RULEBOOK_API bool ReadSkillMsgWord(const CMsg& msg, size_t at, TSkillWord& out);
RULEBOOK_API bool ReadSkillMsgID(const CMsg& msg, size_t at, TUniqueID& out);
// A location: the map's id (looked up, no map when unknown), x, y.
RULEBOOK_API bool ReadSkillMsgLocation(const CMsg& msg, size_t at, CMapLocation& out);
// The element an id names in the core object's element-id table, or null.
RULEBOOK_API CMapLocatedElement* FindSkillMsgElement(const TUniqueID& id);
// 269's skill word and its target when the client holds it in an active square (else null);
// false for a short body.
RULEBOOK_API bool ReadSkillActionOnElement(const CMsg& msg, TSkillWord& word, CMapLocatedElement*& visible,
                                           TUniqueID& target);

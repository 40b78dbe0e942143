/*
 * Holds what all skills share: reading their rules from a file section, judging targets and cost,
 * moving the unit into range, building the description and queueing animations. Construction
 * copies the names, sets defaults and then reads the file, after which a derived kind adjusts
 * flags and hostility windows. Operations a kind does not have end in NotAnOperation or
 * RefusedByKind. The description parts are guarded by their own mutex, and graphics are added to a
 * target or to the shared effect element under that element's lock. CAvatarPower reuses the
 * loading but replaces the unit operations with ones run for a player.
 */
#include "rulebook/skills/CSkill.h"
#include <cstring>
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/skills/TSkillKeyReader.h"
#include "rulebook/unit/CUnitElement.h"

namespace
{
constexpr const char* c_SkillStrings = "Strings/SkillStrings.dat";
constexpr int32_t c_CooldownTimer = 39;  // unit char attribute
constexpr int32_t c_Sunpower = 7;        // unit short attribute
// Caps the section name inside the event string, in characters.
constexpr uint32_t c_EventNameSize = 499;
constexpr int32_t c_ProjectileAction = 9;  // animation action kinds of the renderer
constexpr int32_t c_TargetEffectAction = 11;

// Null while the core globals or the graphic core are missing, or when the effect element is not
// drawable, so callers must test it.
CDrawableElement* EffectElement()
{
    CGraphicCore* graphics = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr;
    return graphics ? dynamic_cast<CDrawableElement*>(graphics->m_EffectElement) : nullptr;
}

// Keeps the low eight bits, because animation parameters are passed as bytes: 300 becomes 44 and
// -1 becomes 255.
uint8_t Low(int32_t value) { return static_cast<uint8_t>(value & 0xFF); }

// Null text becomes an empty string and long text is cut. The last byte is set by hand because
// strncpy writes no terminator when the source fills the space.
void CopyBounded(char (&out)[CSkill::c_NameSize], const char* text)
{
    std::strncpy(out, text ? text : "", CSkill::c_NameSize - 1);
    out[CSkill::c_NameSize - 1] = '\0';
}

// Each byte becomes one UTF-16 unit of the same value; multi-byte text is not decoded. Null gives
// an empty string.
std::u16string Widen(const char* text, size_t limit)
{
    std::u16string out;
    // The step through unsigned char stops sign extension: where char is signed, byte 0xE9 would
    // otherwise become 0xFFE9 instead of 0x00E9.
    for (size_t i = 0; text && text[i] && i < limit; ++i)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
    return out;
}

const EngineElementTypeMngr* Classes() { return CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr; }

bool IsOfType(int32_t type, int32_t queried)
{
    const EngineElementTypeMngr* classes = Classes();
    // Numbers outside a byte are turned away before the casts, otherwise -1 from a missing key
    // would be looked up as type 255.
    if (!classes || type < 0 || type > 255 || queried < 0 || queried > 255)
        return false;
    return classes->IsElementOfType(static_cast<uint8_t>(type), static_cast<uint8_t>(queried));
}

// "Auto Cast" and the battle keys: required in effect, -1 being the marker of a missing key.
uint32_t FlagFromKey(const TSkillKeyReader& reader, const char* key)
{
    const int32_t value = reader.Int(key, -1);
    if (value == -1)
        reader.Fail(key, "is missing", "value != -1", lmContentSkills);
    // Only the lowest bit counts: 1 and 3 switch the flag on, 0 and 2 switch it off.
    return static_cast<uint32_t>(value) & 1u;
}

// A player stands for itself; any other element for its owner (the World root included).
CMapLocatedElement* PlayerOf(CMapLocatedElement& element)
{
    if (element.IsElementOfType(eetPlayer))
        return &element;
    // Goes up one owner only. The cast gives null when there is no owner or when the owner has no
    // place on the map.
    return dynamic_cast<CMapLocatedElement*>(element.GetOwnerPtr());
}
}  // namespace

// A placeholder for an index without a skill. It reads no file and sets no defaults; the index
// goes into both names in hexadecimal, so 26 gives "NO_SKILL_FILE 1a".
CSkill::CSkill(uint8_t index) : m_Index(index)
{
    SNPrintf(m_FileName, c_NameSize, "NO_SKILL_FILE %x", static_cast<uint32_t>(index));
    SNPrintf(m_SectionName, c_NameSize, "NO_SKILL_NAME %x", static_cast<uint32_t>(index));
}

CSkill::CSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : m_Index(index), m_SkillSystem(system)
{
    // The names are copied first because the read below takes them from the members, already cut
    // to c_NameSize.
    CopyBounded(m_FileName, file);
    CopyBounded(m_SectionName, section);
    // Defaults come before the read, since the reader leaves some fields alone when their key is
    // absent. The calls are qualified because a base constructor cannot reach a derived override;
    // each derived kind runs its own read afterwards.
    CSkill::SetDefaults();
    (void)CSkill::ReadFromFile(system, m_FileName, m_SectionName);
}

CSkill::~CSkill() = default;

// The call is virtual, so the override of the actual kind runs. SetDefaults is not repeated, so a
// field that the override does not write keeps its present value.
bool CSkill::Reload()
{
    // When the content globals exist their skill system is used, even if it differs from the
    // stored one.
    CSkillSystem* system = ContentGlobals ? ContentGlobals->GetSkillSystem() : m_SkillSystem;
    return ReadFromFile(system, m_FileName, m_SectionName);
}

// Returns true in every case; bad or missing keys are reported through the reader instead.
bool CSkill::ReadFromFile(CSkillSystem* system, const char* file, const char* section)
{
    const TSkillKeyReader reader(file, section, lmContentSkills);
    constexpr const char* c_TypeCondition = "Value >= 0";
    m_ValidTargets = reader.ClassName("Valid Targets", true, c_TypeCondition, lmContentSkills);
    const int32_t invalidTargets = reader.ClassName("Invalid Targets", false, c_TypeCondition, lmContentSkills);
    // A negative result means no type was named. The exclusion then falls back to 254, the same
    // number SetDefaults uses.
    m_InvalidTargets = invalidTargets < 0 ? 254 : invalidTargets;
    m_MinValidState = reader.Int("Min Valid State", 16);
    m_MaxValidState = reader.Int("Max Valid State", 254);
    // The owner types are written only when the key names a type; otherwise 33 and 254 from
    // SetDefaults stay.
    const int32_t validOwner = reader.ClassName("Valid Owners", false, c_TypeCondition, lmContentSkills);
    if (validOwner >= 0)
        m_ValidOwner = validOwner;
    const int32_t invalidOwner = reader.ClassName("Invalid Owners", false, c_TypeCondition, lmContentSkills);
    if (invalidOwner >= 0)
        m_InvalidOwner = invalidOwner;
    m_ValidBuyPlace = reader.ClassName("Valid Buy Place", true, c_TypeCondition, lmContentSkills);
    const int32_t invalidBuy = reader.ClassName("Invalid Buy Place", false, c_TypeCondition, lmContentSkills);
    m_InvalidBuyPlace = invalidBuy < 0 ? 254 : invalidBuy;

    // WHITE_SUN marks a name that matched no discipline. It also closes the valid range, which is
    // why GetDescription asks only for names below it.
    m_Discipline = ParseSkillDiscipline(reader.Required("Discipline").c_str());
    if (m_Discipline == WHITE_SUN)
        reader.Fail("Discipline", "names no discipline", "m_Discipline != WHITE_SUN", lmContentSkills);
    m_Sunpower = reader.RequiredInt("Sunpower");
    reader.RequiredFactors("Range Factors", m_RangeBase, m_RangeFactor);
    m_ActionPoints = reader.RequiredInt("Action Points");
    m_Cooldown = reader.RequiredInt("Cooldown");
    // Any nonzero value switches this on, and the valid target type must then be a unit type. It
    // has to follow the reading of "Valid Targets", which the check uses.
    if (reader.Int("SunPowerDamage", 0) != 0)
    {
        m_SunPowerDamage = true;
        if (!IsOfType(m_ValidTargets, cetUnitElement))
            reader.Fail("SunPowerDamage", "needs unit targets",
                        "CoreGlobals->GetEngineElementTypeMngr().IsElementOfType(m_ValidTargets,cetUnit)", lmContent);
    }
    // The functions are linear, so both ends bound every strength: a negative range at
    // either end is as wrong as one that leaves the square.
    const int32_t rangeLow = GetRange(0);
    const int32_t rangeHigh = GetRange(_MAX_SKILL_STRENGTH_);
    // Range 15 still passes and 16 is reported. MoveToTarget relies on this when it sends the
    // range as one signed byte.
    if (rangeHigh >= _SIZE_OF_SQUARE_ || rangeLow >= _SIZE_OF_SQUARE_ || rangeLow < 0 || rangeHigh < 0)
        reader.Fail("Range Factors", "leaves the map square (0 to 15 at strengths 0 and 15)",
                    "GetRange(_MAX_SKILL_STRENGTH_) < _SIZE_OF_SQUARE_", lmContentSkills);

    // The shifts must agree with the bit positions of the masks: 10 for auto cast, 7 for before
    // battle, 6 for after battle. Clearing first lets a key that now says 0 switch off a flag that
    // was on.
    m_Flags = (m_Flags & ~sfAutoCast) | (FlagFromKey(reader, "Auto Cast") << 10);
    m_Flags = (m_Flags & ~sfBeforeBattle) | (FlagFromKey(reader, "Use Before Battle") << 7);
    m_Flags = (m_Flags & ~sfAfterBattle) | (FlagFromKey(reader, "Use After Battle") << 6);
    reader.OptionalFactors("Damage Factors", "0, 0.0", m_DamageBase, m_DamageFactor);
    const std::string effect = reader.Text("Effect");
    // Without an "Effect" key or a skill system the index is 0, so later lookups still have an
    // index to use.
    m_Effect = effect.empty() || !system ? 0 : system->GetEffectIndexByName(effect.c_str());
    reader.OptionalFactors("Duration Factors", "0, 0.0", m_DurationBase, m_DurationFactor);
    reader.OptionalFactors("Parameter Factors", "0, 0.0", m_ParameterBase, m_ParameterFactor);
    reader.OptionalFactors("Radius Factors", "0, 0.0", m_RadiusBase, m_RadiusFactor);
    // Empties the cached texts, so parts built from earlier values are not handed out before
    // GetDescription runs again.
    PublishDescription(u"", u"", u"");

    const std::u16string sectionName = Widen(section, c_NameSize - 1);
    // The section name is both the fallback given to the string table and the replacement for an
    // empty answer, so a skill with a named section always has a name. The tooltip falls back to
    // the name in the same way.
    m_Name = CoreGlobals ? CoreGlobals->GetStringFromStringTable("SKILL NAMES", section, sectionName.c_str(),
                                                                 c_SkillStrings)
                         : sectionName;
    if (m_Name.empty())
        m_Name = sectionName;
    m_Tooltip = CoreGlobals ? CoreGlobals->GetStringFromStringTable("SKILL TOOLTIPS", section, m_Name.c_str(),
                                                                    c_SkillStrings)
                            : m_Name;
    if (m_Tooltip.empty())
        m_Tooltip = m_Name;
    // The cost is added to a freshly assigned tooltip, so repeated reads do not pile it up. A cost
    // of 12 appends " (12)", and a cost of 0 appends nothing.
    if (m_Sunpower != 0)
        m_Tooltip += StrPrintfW(u" (%d)", m_Sunpower);

    // These graphics are optional. For the two target effects, AddTargetEffect takes 0 as nothing
    // to draw.
    m_IconIndex = reader.Int("Icon Index", 0);
    m_CasterEffect = reader.Int("Caster Effect", 0);
    m_ProjectileObject = reader.Int("Projectile Object", 0);
    m_TargetEffectObject = reader.Int("Target Effect Object", 0);
    m_TargetInstantEffectObject = reader.Int("Target Instant Effect Object", 0);
    m_FlightSpeed = reader.Int("Flight Speed", 0);
    CopyBounded(m_CastEffect, reader.Text("Cast Effect").c_str());
    CopyBounded(m_TargetEffect, reader.Text("Target Effect").c_str());

    // Spaces turn into underscores, so a section "Stone Strike" gives
    // "EventString=Stone_Strike&EventID=2".
    std::u16string eventName = Widen(section, c_EventNameSize);
    for (char16_t& c : eventName)
        if (c == u' ')
            c = u'_';
    m_EventString = u"EventString=" + eventName + StrPrintfW(u"&EventID=%i", 2);
    return true;
}

// Gives every rule that may be absent from the file a value before the first read. The numbers for
// states, types and owners are the ones the reader falls back to or leaves standing.
void CSkill::SetDefaults()
{
    // Shown as the name only until ReadFromFile puts the real one in its place.
    m_Name = u"(error)";
    m_DamageBase = m_DurationBase = m_ParameterBase = m_RadiusBase = 0;
    m_DamageFactor = m_DurationFactor = m_ParameterFactor = m_RadiusFactor = 0.0f;
    m_Sunpower = 0;
    SetCost(0);
    m_Discipline = sdEnlightment;
    m_ActionPoints = 4;
    m_Cooldown = 1;
    m_MinValidState = 16;
    m_MaxValidState = 254;
    // Wide enough for both windows of the effect kinds, 0 to 63 and 128 to 191; a kind that wants
    // less calls SetWindows.
    m_MinHostility = 0;
    m_MaxHostility = 191;
    m_ValidTargets = 32;
    m_InvalidTargets = 254;
    m_ValidOwner = 33;
    m_InvalidOwner = 254;
    m_Effect = 0;
    // Assigns the whole word, so flags from before are lost. Auto cast is decided again by its
    // key, while sfInstant stays until a kind clears it.
    m_Flags = sfInstant | sfAutoCast;
    m_AffectedAttribute = -1;
    m_AIMinHostility = 0;
    m_AIMaxHostility = 191;
    m_CastEffect[0] = '\0';
    m_TargetEffect[0] = '\0';
}

// Rebuilds the three cached parts but returns only the middle one, with casting time, sunpower and
// cooldown. The others are fetched through GetDescriptionPart.
std::u16string CSkill::GetDescription()
{
    std::u16string discipline;
    // The range test comes before the cast to unsigned, where a negative discipline would become a
    // huge index. Outside the range the brackets stay empty.
    if (ContentGlobals && m_Discipline >= 0 && m_Discipline < WHITE_SUN)
        discipline = ContentGlobals->GetAttributeName(static_cast<uint32_t>(m_Discipline));
    std::u16string part0 = u"(" + discipline + u")" + u"\n\n" + m_Tooltip + u"\n\n";
    // Each line is cut to 255 characters on its own, so one long line cannot push out the next.
    std::u16string part1 = StrPrintfW(u"Casting Time:%d\n", m_ActionPoints).substr(0, 255);
    part1 += StrPrintfW(u"Sunpower:%d\n", m_Sunpower).substr(0, 255);
    part1 += StrPrintfW(u"Cooldown Time:%d\n", m_Cooldown).substr(0, 255);
    // Copied before part1 is moved away below; returning part1 after the move would give an
    // unspecified string.
    std::u16string result = part1;
    // Carries the present third part over unchanged. The call takes the description lock itself,
    // so it must not be made while that lock is held.
    std::u16string part2 = GetDescriptionPart(2);
    PublishDescription(std::move(part0), std::move(part1), std::move(part2));
    return result;
}

// Returns a copy made under the lock, so the caller's text stays whole when another thread
// publishes. A part number above 2 gives an empty string.
std::u16string CSkill::GetDescriptionPart(uint32_t part) const
{
    std::lock_guard<std::mutex> lock(m_DescriptionLock);
    return part < 3 ? m_Description[part] : std::u16string();
}

// Swaps all three parts under one lock. The mutex is not recursive, so the caller must not hold it
// already.
void CSkill::PublishDescription(std::u16string part0, std::u16string part1, std::u16string part2)
{
    std::lock_guard<std::mutex> lock(m_DescriptionLock);
    m_Description[0] = std::move(part0);
    m_Description[1] = std::move(part1);
    m_Description[2] = std::move(part2);
}

int32_t CSkill::GetAIBonus(uint8_t) { return 0; }
// Strength 1 stands for all strengths: a skill with range 0 there counts as not ranged even if its
// range grows later.
bool CSkill::IsRanged() { return GetRange(1) != 0; }
bool CSkill::CanAffect(CUnitElement&, CMapLocatedElement&) { return true; }

void CSkill::LogAIInfo()
{
    // Reads the flags by bit number, so these numbers have to follow the layout of the sf flags.
    // The order of the calls below must match the labels in the format text.
    const auto bit = [this](uint32_t n) { return static_cast<int32_t>((m_Flags >> n) & 1u); };
    GLog(lmContentSkills, lsDebug,
         "AI Info for %s: Affected Att.: %d Bonus:%d Is Pos:%d Is Elem:%d Is Multi:%d Before:%d After:%d instant:%d\n",
         m_SectionName, m_AffectedAttribute, GetAIBonus(1), bit(4), bit(3), bit(5), bit(7), bit(6), bit(9));
}

// Must not return: callers such as CanActivate have a result type but no return statement after
// this call.
void CSkill::NotAnOperation(const char* operation) const
{
    GLog(lmContent, lsCrash, "Skill %s (kind %d) has no operation %s\n", m_SectionName, m_SkillType, operation);
    AssertionFailed("false", lmContent, __FILE__, __LINE__, nullptr);
}

// A kind that can be activated has to override this; reaching the base version is treated as a
// programming error.
int32_t CSkill::CanActivate(CUnitElement&, uint8_t, const CVariant&) { NotAnOperation("CanActivate"); }

// Only gives the chase order; true means it was given, not that the unit has arrived.
bool CSkill::MoveToTarget(CUnitElement& unit, uint8_t strength, const CVariant& target)
{
    const int32_t range = GetRange(strength);
    const uint64_t unitId = unit.GetUniqueID().Get64();
    if (range == 0)
    {
        // With range 0 the skill works on the caster, so the unit chases itself at distance 0 and
        // the target is ignored.
        unit.ChaseElement(&unit, 0, 0);
        return true;
    }
    const bool onElement = target.GetType() == alvtElement || target.GetType() == alvtElementID;
    CMapLocatedElement* element = onElement ? target.GetElement() : nullptr;
    // A named element that cannot be found becomes NULLPOINT and leaves by the next test. That is
    // what makes it valid to dereference element in the branch below.
    const CMapLocation where = onElement ? (element ? element->GetPosition() : NULLPOINT) : target.GetPosition();
    if (where == NULLPOINT)
        return false;
    // The range travels as a signed byte.
    const auto byteRange = static_cast<uint8_t>(static_cast<int8_t>(range));
    // An element is chased as such, so the order names the element itself; a position target gives
    // the unit a fixed point.
    if (onElement)
    {
        GLogRecord(lmContentSkills, lsDebug, 1, unitId, static_cast<int32_t>(m_Index), static_cast<int32_t>(strength),
                   element->GetUniqueID().Get64());
        unit.ChaseElement(element, byteRange, 6);
    }
    else
    {
        GLogRecord(lmContentSkills, lsDebug, 2, unitId, static_cast<int32_t>(m_Index), static_cast<int32_t>(strength),
                   where.x, where.y);
        unit.ChasePosition(where, byteRange, 6);
    }
    GLogRecord(lmContentSkills, lsDebug, 3, unitId, static_cast<int32_t>(m_Index), static_cast<int32_t>(strength));
    return true;
}
bool CSkill::Perform(CUnitElement&, uint8_t, bool) { NotAnOperation("Perform"); }
// The message operations are reached by whatever skill index the server names.
bool CSkill::OnActionOnSelf(CUnitElement&, CMsg& msg) { return RefusedByKind("OnActionOnSelf", &msg); }
bool CSkill::OnActionOnAbsPosition(CUnitElement&, CMsg& msg) { return RefusedByKind("OnActionOnAbsPosition", &msg); }
bool CSkill::OnActionOnElement(CUnitElement&, CMsg& msg) { return RefusedByKind("OnActionOnElement", &msg); }
// There is no message behind this call, so null is passed in its place.
bool CSkill::ApplyOnPosition(CUnitElement&, const CMapLocation&, uint8_t)
{
    return RefusedByKind("ApplyOnPosition", nullptr);
}
bool CSkill::ApplyToElement(CUnitElement&, CPlayerElement*, CMapLocatedElement&, uint8_t)
{
    return RefusedByKind("ApplyToElement", nullptr);
}

bool CSkill::IsValidTarget(CMapLocatedElement& element) const
{
    const int32_t type = element.GetType();
    // The excluded type wins: an element matching both types is refused. Without type information
    // IsOfType says no, so nothing is valid.
    if (!IsOfType(type, m_ValidTargets) || IsOfType(type, m_InvalidTargets))
        return false;
    const int32_t state = static_cast<int32_t>(element.GetElementState());
    // Both bounds count as valid: with the defaults, state 16 passes and 15 does not. Hostility
    // and owner are not looked at here.
    return state >= m_MinValidState && state <= m_MaxValidState;
}

// The base rule takes no account of who casts.
bool CSkill::IsValidTargetFor(CUnitElement&, CMapLocatedElement& element) const { return IsValidTarget(element); }

// The result is either a hostility value or one of the sr codes, so callers must tell the two
// apart before using it as a number.
int32_t CSkill::GetTargetHostility(CMapLocatedElement& caster, CMapLocatedElement& target) const
{
    // The caster's side has to be a real player, since it is the one asked for its hostility. The
    // target's side may be any map element that stands as owner.
    auto* casterPlayer = dynamic_cast<CPlayerElement*>(PlayerOf(caster));
    CMapLocatedElement* targetPlayer = PlayerOf(target);
    if (!casterPlayer || !targetPlayer)
        return srInvalidTarget;
    const int32_t hostility = casterPlayer->GetHostilityTo(*targetPlayer);
    // Both bounds belong to the window. With 128 to 191, a hostility of 128 is returned as it is
    // and 127 gives srHostilityOutside.
    return hostility < m_MinHostility || hostility > m_MaxHostility ? srHostilityOutside : hostility;
}

// Checks again and then charges, so a refusal leaves the unit's sunpower untouched. It only reads
// the cooldown timer and does not start it.
bool CSkill::PaySunpowerCost(CUnitElement& unit) const
{
    if (unit.GetCharAttribute(c_CooldownTimer) != 0)
        return false;
    // The difference is taken in signed 32 bits so that it can go below zero: 5 sunpower against a
    // cost of 8 gives -3 and is refused, while 8 against 8 passes and leaves 0.
    if (static_cast<int32_t>(unit.GetShortAttribute(c_Sunpower)) - m_Sunpower < 0)
        return false;
    unit.AddToShortAttribute(c_Sunpower, -m_Sunpower);
    return true;
}

// The same two conditions as PaySunpowerCost, without taking anything. Only the cooldown refusal
// writes a log line.
bool CSkill::CanUnitActivate(CUnitElement& unit) const
{
    const int32_t cooldown = unit.GetCharAttribute(c_CooldownTimer);
    if (cooldown != 0)
    {
        GLog(lmContent, lsDebug, "unit %I64X unable to activate skill due to cooldown (%d)\n", unit.GetUniqueID(),
             cooldown);
        return false;
    }
    return static_cast<int32_t>(unit.GetShortAttribute(c_Sunpower)) >= m_Sunpower;
}

bool CSkill::IsTypeOf(int32_t type, int32_t queried) { return IsOfType(type, queried); }

void CSkill::LoadFails(const char* key, const char* what, const char* condition, int module) const
{
    // A short-lived reader is built just so that the failure names this skill's own file and
    // section.
    TSkillKeyReader(m_FileName, m_SectionName, module).Fail(key, what, condition, module);
}

// For derived constructors, which pass in the result of their own read. The power argument changes
// only the text of the assertion.
void CSkill::CheckKindRead(bool res, bool power) const
{
    if (res)
        return;
    GLog(lmContent, lsCrash, "%s: [%s] could not be read\n", m_FileName, m_SectionName);
    AssertionFailed(power ? "0==\"Error Reading Entry\"" : "res", lmContent, __FILE__, __LINE__, nullptr);
}

// A target-effect action on the effect element, under its lock; nothing without one.
static void QueueTargetEffect(const CMapLocation& where, TUniqueID element, int32_t graphic)
{
    // Tested before the action is allocated, so leaving early has nothing to free.
    CDrawableElement* effects = EffectElement();
    if (!effects)
        return;
    auto* effect = new CAnimationAction;
    CElementLock held(*effects);
    effect->m_From = effects->GetPosition();
    effect->m_To = where;
    effect->m_Element = element;
    effect->m_Type = c_TargetEffectAction;
    effect->m_Parameters[0] = Low(graphic);
    effects->AddAnimationAction(effect);
}

// Takes no lock itself. With NullElementID as the element, the projectile flies to a bare
// position.
void CSkill::QueueProjectile(CDrawableElement& caster, const CMapLocation& to, TUniqueID element) const
{
    auto* action = new CAnimationAction;
    action->m_From = caster.GetPosition();
    action->m_To = to;
    action->m_Element = element;
    action->m_Type = c_ProjectileAction;
    // The slots have a fixed order: projectile, effect at the target, speed, effect at the caster.
    // Each is cut to one byte by Low.
    action->m_Parameters[0] = Low(m_ProjectileObject);
    action->m_Parameters[1] = Low(m_TargetEffectObject);
    action->m_Parameters[2] = Low(m_FlightSpeed);
    action->m_Parameters[3] = Low(m_CasterEffect);
    caster.AddAnimationAction(action);
}

void CSkill::AddProjectileAnimation(CDrawableElement& caster, CDrawableElement& target) const
{
    const CMapLocation from = caster.GetPosition();
    const CMapLocation to = target.GetPosition();
    // Checked before anything is queued, so a refused target leaves no half-built animation.
    // PutEffect is a separate call and is not held back by this.
    if (target.GetUniqueID() == NullElementID || to == NULLPOINT)
    {
        LogRecoverable(lmContent, "Skill %s: no projectile to a target without id or position\n", m_SectionName);
        return;
    }
    QueueProjectile(caster, to, target.GetUniqueID());
    if (m_TargetInstantEffectObject != 0)
    {
        // The lock covers only the change to the target; the projectile was queued on the caster
        // before it.
        CElementLock held(target);
        target.AddTemporaryGraphicEffect(Low(m_TargetInstantEffectObject));
    }
    GLog(lmGraphics, lsDebug, "Skill System: Added skill animation for %I64X from %d,%d to %d,%d\n", caster.GetUniqueID(),
         from.x, from.y, to.x, to.y);
}

void CSkill::AddProjectileToPosition(CDrawableElement& caster, const CMapLocation& where) const
{
    if (where == NULLPOINT)
    {
        LogRecoverable(lmContent, "Skill %s: no projectile to a null position\n", m_SectionName);
        return;
    }
    const CMapLocation from = caster.GetPosition();
    QueueProjectile(caster, where, NullElementID);
    // There is no target element to carry the instant graphic, so it goes to the shared effect
    // element. The ordinary target effect already travels with the projectile.
    if (m_TargetInstantEffectObject != 0)
        QueueTargetEffect(where, NullElementID, m_TargetInstantEffectObject);
    GLog(lmGraphics, lsDebug, "Skill System: Added skill animation for %I64X from %d,%d to %d,%d\n", caster.GetUniqueID(),
         from.x, from.y, where.x, where.y);
}

void CSkill::AddTargetEffect(CDrawableElement& target) const
{
    const CMapLocation to = target.GetPosition();
    // Both the id and the position are needed, because the queued effect carries the two together.
    if (target.GetUniqueID() == NullElementID || to == NULLPOINT)
    {
        LogRecoverable(lmContent, "Skill %s: no target effect on a target without id or position\n", m_SectionName);
        return;
    }
    // The ordinary effect is queued on the shared effect element, while the instant one below is
    // put on the target itself. Either is left out when its number is 0.
    if (m_TargetEffectObject != 0)
        QueueTargetEffect(to, target.GetUniqueID(), m_TargetEffectObject);
    if (m_TargetInstantEffectObject != 0)
    {
        CElementLock held(target);
        target.AddTemporaryGraphicEffect(Low(m_TargetInstantEffectObject));
    }
}

void CSkill::AddTargetEffectAt(const CMapLocation& where) const
{
    if (where == NULLPOINT)
    {
        LogRecoverable(lmContent, "Skill %s: no target effect at a null position\n", m_SectionName);
        return;
    }
    // No element is tied to the effect, so only the position places it.
    QueueTargetEffect(where, NullElementID, m_TargetEffectObject);
}

// Takes the bounds as given, without checking their order. GetTargetHostility treats both ends as
// inside, so a minimum above the maximum would shut out every target.
void CSkill::SetWindows(int32_t minHostility, int32_t maxHostility, int32_t aiMin, int32_t aiMax)
{
    m_MinHostility = minHostility;
    m_MaxHostility = maxHostility;
    m_AIMinHostility = aiMin;
    m_AIMaxHostility = aiMax;
}

// The numbered placeholder again, without a file or a skill system.
CAvatarPower::CAvatarPower(uint8_t index) : CSkill(index) {}
CAvatarPower::CAvatarPower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CSkill(system, index, file, section)
{
}
CAvatarPower::~CAvatarPower() = default;

// A power acts for a player, not a unit, so the unit operations from here to ApplyToElement stop
// in NotAnOperation. The player's path is CanPerform, PerformPower and OnPowerEffect.
int32_t CAvatarPower::CanActivate(CUnitElement&, uint8_t, const CVariant&) { NotAnOperation("CanActivate"); }
bool CAvatarPower::MoveToTarget(CUnitElement&, uint8_t, const CVariant&) { NotAnOperation("MoveToTarget"); }
bool CAvatarPower::Perform(CUnitElement&, uint8_t, bool) { NotAnOperation("Perform"); }
bool CAvatarPower::OnActionOnSelf(CUnitElement&, CMsg&) { NotAnOperation("OnActionOnSelf"); }
bool CAvatarPower::OnActionOnAbsPosition(CUnitElement&, CMsg&) { NotAnOperation("OnActionOnAbsPosition"); }
bool CAvatarPower::OnActionOnElement(CUnitElement&, CMsg&) { NotAnOperation("OnActionOnElement"); }
bool CAvatarPower::ApplyOnPosition(CUnitElement&, const CMapLocation&, uint8_t) { NotAnOperation("ApplyOnPosition"); }
bool CAvatarPower::ApplyToElement(CUnitElement&, CPlayerElement*, CMapLocatedElement&, uint8_t)
{
    NotAnOperation("ApplyToElement");
}
// Each usable power has to supply its own check, since the base one does not return.
int32_t CAvatarPower::CanPerform(CPlayerElement&, uint8_t, const CVariant&) { NotAnOperation("CanPerform"); }
// The two operations that take a message are refused with a result instead of stopping the
// program, so a power may leave out either one.
bool CAvatarPower::PerformPower(CPlayerElement&, CMsg& msg) { return RefusedByKind("PerformPower", &msg); }
bool CAvatarPower::OnPowerEffect(CPlayerElement&, CMsg& msg) { return RefusedByKind("OnPowerEffect", &msg); }
void CAvatarPower::UnusedPowerOperation(int32_t, int32_t) { NotAnOperation("UnusedPowerOperation"); }

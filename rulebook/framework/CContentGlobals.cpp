/*
 * Builds the content library's systems on top of an engine core, takes them down again, and
 * answers the engine's questions about content: whether an element may be created, what happens
 * when a player joins, which resources a type uses and what goes into the history back-up. Create
 * runs the start-up steps in a fixed order, beginning with the class registration on which the
 * resource readers depend. The systems are owned here, while statics in the unit and avatar
 * classes borrow pointers to them, which the destructor clears first. The history writer and
 * reader share one record layout, whose size RegisterBackup settles before either runs.
 */
#include "rulebook/framework/CContentGlobals.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include "bedrock/core/CBackUpSystem.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/economy/CCityEconomyServices.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/map/CRevPosHT.h"
#include "groundwork/config/CConfiguration.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"
#include "platform/text/Utf16.h"
#include "rulebook/framework/ContentRegistrations.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/market/CContentCityEconomy.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/unit/CContentUnitServices.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/world/CNameGenerator.h"
#include "rulebook/world/CRegionalSystem.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/CMsgRegistry.h"

// This library's own core object pointer (the engine library keeps another).
CCoreGlobals* CoreGlobals = nullptr;
// Set by Create before its first start-up step and cleared by the destructor. The back-up
// callbacks test it for null, since they can be called after the object is gone.
CContentGlobals* ContentGlobals = nullptr;

namespace
{
const char* c_GfxIni = "../DataFiles/Gfx.ini";
const char* c_SoundIni = "../DataFiles/Sound.ini";
const char* c_NameGeneratorFile = "Strings/QelNameGenerator.ini";
constexpr uint8_t c_AdminPlayerType = 6;
constexpr uint8_t c_OfflinePlayerType = 4;
// The host's code for a session that cannot go on.
constexpr int32_t c_UnplayablePlayerExitCode = 3;
constexpr uint8_t c_PlayerType = 2;
constexpr uint16_t c_CreateInstanceId = 19;
constexpr size_t c_MaxResourceText = 2047;
constexpr int c_GfxResourceKind = 11;
constexpr int c_SoundResourceKind = 10;
constexpr uint32_t c_NewAvatarSound = 18;
// Body offsets of the controller and parent ids in a Create Instance.
constexpr size_t c_ControllerAt = 8;
constexpr size_t c_ParentAt = 24;

// A name's position is the index GetAIMachineIndex returns, so inserting, removing or moving a row
// renumbers what follows. The two blank rows hold their places: "_MOVEMENT_AI_MACHINE_" is index 3
// because of them.
const char c_AIMachineNames[][100] = {
    "_NULL_AI_MACHINE_",
    "",
    "",
    "_MOVEMENT_AI_MACHINE_",
    "_GROUP_AI_MACHINE_",
    "_PERSONALITY_AI_MACHINE_",
    "_FIGHTING_AI_MACHINE_",
    "_EQUIPMENT_AI_MACHINE_",
    "_FORMATION_AI_MACHINE_",
    "_ROAM_MONSTER_AI_",
    "_BUILD_AI_MACHINE_",
    "_PLAYER_UNIT_MOVE_AI_",
    "_MILITIA_MOVE_AI_",
    "_MONSTER_MOVE_AI_",
    "_HERO_MOVE_AI_",
    "_WIZARD_EYE_MOVE_AI_",
    "_PLAYER_UNIT_FIGHTING_AI_",
    "_MILITIA_FIGHTING_AI_",
    "_NPC_FIGHTING_AI_",
    "_QUESTMASTER_FIGHTING_AI_MACHINE_",
    "_MONSTER_FIGHTING_AI_",
    "_PLACE_FIGHTING_AI_",
    "_HERO_FIGHTING_AI_MACHINE_",
    "_TOWNHALL_FIGHTING_AI_MACHINE_",
    "_QUEST_MASTER_AI_MACHINE_",
    "_PLAYER_QUEST_AI_MACHINE_",
    "_PLACE_AI_MACHINE_",
    "_SKILLS_AI_MACHINE_",
    "_NPC_UNIT_AI_MACHINE_",
    "_MILITIA_NPC_UNIT_AI_MACHINE_",
    "_KABLAZ_OVER_LORD_AI_",
    "_LIRATHIAN_OVER_LORD_AI_",
    "_AVATAR_PLAYER_AI_",
    "_BASTILIUM_AI_MACHINE_",
    "_KPOCKET_AI_MACHINE_",
};

// Null counts as no type at all, so callers can pass the result of a failed cast directly.
bool IsA(const CEngineElement* element, uint8_t type)
{
    return element && element->IsElementOfType(type);
}

// An avatar without a live unit or hero among its children has just been made.
bool HasLiveUnitChild(const CBTreeElement& player)
{
    // Looks at direct children only; a unit deeper in the tree does not count.
    for (const CBTreeElement* child = player.GetFirstChild(); child; child = child->GetNextSibling())
    {
        const auto* element = dynamic_cast<const CEngineElement*>(child);
        if (!element)
            continue;
        if (IsA(element, cetUnitElement) && element->GetElementState() > esDead)
            return true;
        // The hero's limit is one state lower than the unit's: a hero in state esDead itself still
        // counts, a unit in that state does not.
        if (IsA(element, cetHeroUnit) && element->GetElementState() > esDead - 1)
            return true;
    }
    return false;
}

// Writes eight bytes, the low part first and each word with its lowest byte first, whatever the
// host's byte order. A low part of 0x01020304 becomes 04 03 02 01.
void WriteId(uint8_t* at, TUniqueID id)
{
    const uint32_t words[2] = {id.GetLowPart(), id.GetHighPart()};
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 4; ++b)
            at[w * 4 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
}

// The lower byte comes first, so the bytes 13 00 (hex) read as 19.
uint16_t ReadU16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// Unsigned subtraction stays right when the 32-bit tick counter wraps once: from 0xFFFFFFF0 to
// 0x10 gives 0x20, which is 32 ticks.
uint32_t Elapsed(uint32_t since)
{
    return GetPlatformClock().GetTickCount() - since;
}

// "4A" and "0x4A" are subtype 0x4A; anything else is no subtype.
bool ParseHexSubtype(const std::string& key, uint32_t& value)
{
    // The prefix is skipped only when something follows it. A bare "0x" is read from its first
    // character and fails at the 'x'; an empty key fails at the next check.
    size_t at = key.size() > 2 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X') ? 2 : 0;
    if (at >= key.size())
        return false;
    value = 0;
    for (; at < key.size(); ++at)
    {
        const char c = key[at];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        // Checked before the multiplication, so the value cannot overflow. Seven significant
        // digits pass, as in 0x1234567; an eighth finds the value above 0xFFFFFF and is refused.
        // On failure `value` may hold the digits read so far, so callers must not use it.
        if (digit < 0 || value > 0xFFFFFFu)
            return false;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}
}  // namespace

CContentGlobals::CContentGlobals(CCoreGlobals* core) : CBaseGlobal(core)
{
    // Only constructed here; LoadNameGenerator reads its file later. A failed allocation leaves
    // the pointer null, which LoadNameGenerator tolerates.
    m_NameGenerator.reset(new (std::nothrow) CNameGenerator());
    GLog(lmContent, lsDebug, "Content Loaded with Graphics\n");
}

CContentGlobals::~CContentGlobals()
{
    // The graphic core is told to let go only if it still holds this object's services; a
    // different set installed since then stays. The services themselves die with the members,
    // after this body has run.
    if (CGraphicCore* graphics = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr;
        graphics && m_UnitServices && graphics->GetUnitServices() == m_UnitServices.get())
        graphics->SetUnitServices(nullptr);
    // Nothing reached through the statics may outlive what they point at.
    CUnitElement::s_SkillSystem = nullptr;
    CUnitElement::s_EquipmentSystem = nullptr;
    CAvatarPlayer::map_SkillSystem = nullptr;
    if (m_RegionalSystem)
    {
        m_RegionalSystem.reset();
        GLog(lmContent, lsSevere, "Deleted Regional System\n");
    }
    // The flag records that creation succeeded, so an object that was only partly built does not
    // delete a market it never had. The equipment below follows the same rule.
    if (m_MarketCreated && m_CityEconomy)
    {
        m_CityEconomy->DeleteMarketSystem();
        m_MarketCreated = false;
        GLog(lmContent, lsSevere, "Deleted Market System\n");
    }
    if (m_SkillSystem)
    {
        m_SkillSystem.reset();
        GLog(lmContent, lsSevere, "Deleted Skill System\n");
    }
    if (m_NameGenerator)
    {
        m_NameGenerator.reset();
        GLog(lmContent, lsSevere, "Deleted Name Generator\n");
    }
    if (m_EquipmentCreated && m_CityEconomy)
    {
        m_CityEconomy->DeleteEquipmentSystem();
        m_EquipmentCreated = false;
        GLog(lmContent, lsSevere, "Deleted Equipment System\n");
    }
    // Released only now because both the market and the equipment are deleted through it.
    m_CityEconomy.reset();
    for (auto& bucket : m_Records)
        bucket.clear();
    // Another object may have been published since; its pointer must survive this one's end.
    if (ContentGlobals == this)
        ContentGlobals = nullptr;
}

// Takes over the economy and returns a raw pointer that nothing here deletes. CoreGlobals must be
// set before the call: PostLoad and the resource readers go through that pointer, not through
// `core`, and would register no prototypes, graphics or sounds without it.
CContentGlobals* CContentGlobals::Create(CCoreGlobals* core, std::unique_ptr<CCityEconomyServices> economy)
{
    QV_ASSERT(core && core->GetEngineGlobals() && core->GetComm() && core->GetEngineElementTypeMngr() &&
                  core->GetElementsAllocator(),
              lmContent);
    CContentGlobals* content = new (std::nothrow) CContentGlobals(core);
    QV_ASSERT_TEXT(content, "res", lmContent);
    ContentGlobals = content;
    content->m_CityEconomy = std::move(economy);
    content->m_EngineGlobals = core->GetEngineGlobals();

    // Has to come first among the steps: PostLoad and the resource files look types up in the
    // class table, and the default unit taken at the end comes from the same table.
    content->m_RegisteredClasses = RegisterContentElementClasses(
        core->GetComm()->GetRegistry(), *core->GetEngineElementTypeMngr(), *core->GetElementsAllocator());

    const uint32_t start = GetPlatformClock().GetTickCount();
    const uint32_t files = start;
    content->LoadNameGenerator();
    GLog(lmContent, lsDebug9, "Took %d mili to load files\n", Elapsed(files));

    content->CreateSkillSystem();
    content->CreateMarketSystem();

    const uint32_t constants = GetPlatformClock().GetTickCount();
    content->m_EngineGlobals->LoadConstants();
    GLog(lmContent, lsDebug9, "Took %d mili to load Constants\n", Elapsed(constants));

    // Must precede PostLoad, which registers the equipment's resources only when
    // m_EquipmentCreated is set.
    content->CreateEquipmentSystem();
    content->CreateRegionalSystem();

    const uint32_t ai = GetPlatformClock().GetTickCount();
    content->m_EngineGlobals->LoadAIPrototypes();
    GLog(lmContent, lsDebug9, "Took %d mili to load AI\n", Elapsed(ai));

    content->PostLoad();
    // The 3D view draws the units' equipment and effects through it.
    if (CGraphicCore* graphics = core->GetGraphicCore())
    {
        content->m_UnitServices = std::make_unique<CContentUnitServices>();
        graphics->SetUnitServices(content->m_UnitServices.get());
    }
    // Stays null if the class table has no default unit or the cast fails.
    core->m_DefaultUnitElement =
        dynamic_cast<CBaseElement*>(core->GetEngineElementTypeMngr()->GetDefaultElement(cetUnitElement));
    GLog(lmContent, lsDebug9, "Took %d mili to Create Content Globals\n", Elapsed(start));
    return content;
}

void CContentGlobals::CreateSkillSystem()
{
    m_SkillSystem.reset(new (std::nothrow) CSkillSystem(*this));
    const bool res = m_SkillSystem != nullptr;
    QV_ASSERT_TEXT(res, "res", lmContent);
    // Both statics only borrow the pointer. Replacing or dropping the skill system means updating
    // them as well, as the destructor does before it resets the owner.
    CUnitElement::s_SkillSystem = m_SkillSystem.get();
    CAvatarPlayer::map_SkillSystem = m_SkillSystem.get();
    m_SkillSystem->LogAIInfo();
}

void CContentGlobals::CreateMarketSystem()
{
    // Later steps use the market without a check, so a failure stops here.
    const bool res = m_CityEconomy && m_CityEconomy->CreateMarketSystem();
    QV_ASSERT_TEXT(res, "res", lmContent);
    // Set after the assertion, so the flag stands for a market that was really created; the
    // destructor, ReloadMarketData and the join handler rely on it.
    m_MarketCreated = true;
}

void CContentGlobals::CreateEquipmentSystem()
{
    const bool res = m_CityEconomy && m_CityEconomy->CreateEquipmentSystem();
    QV_ASSERT_TEXT(res, "res", lmContent);
    m_EquipmentCreated = true;
    // Only the library's own economy class can hand out its equipment system. With another
    // implementation of the services the cast fails and the static keeps the value it had.
    if (auto* own = dynamic_cast<CContentCityEconomy*>(m_CityEconomy.get()))
        CUnitElement::s_EquipmentSystem = own->GetEquipmentSystem();
    m_CityEconomy->RegisterMarketMessages();
}

void CContentGlobals::CreateRegionalSystem()
{
    m_RegionalSystem.reset(new (std::nothrow) CRegionalSystem());
    const bool res = m_RegionalSystem != nullptr;
    QV_ASSERT_TEXT(res, "res", lmContent);
}

// Null when there is no economy or when it is another implementation than CContentCityEconomy, so
// callers have to check.
CMarketSystem* CContentGlobals::GetMarketSystem() const
{
    auto* economy = dynamic_cast<CContentCityEconomy*>(m_CityEconomy.get());
    return economy ? economy->GetMarketSystem() : nullptr;
}

// Drawing a number changes the generator's state, so draws and SeedRandom share one lock. Seeding
// with the same value repeats the same sequence.
uint32_t CContentGlobals::NextRandom()
{
    std::lock_guard<std::mutex> guard(m_RandomLock);
    return static_cast<uint32_t>(m_GreetingRandom());
}

void CContentGlobals::SeedRandom(uint32_t seed)
{
    std::lock_guard<std::mutex> guard(m_RandomLock);
    m_GreetingRandom.seed(seed);
}

// Does nothing until the market has been created, so an early call is harmless.
void CContentGlobals::ReloadMarketData()
{
    if (m_CityEconomy && m_MarketCreated)
        m_CityEconomy->ReadMarketConstants();
}

void CContentGlobals::LoadNameGenerator()
{
    if (m_NameGenerator)
        m_NameGenerator->Init(c_NameGeneratorFile);
}

// Tells whether `player` may create an element of `type` in `target`. The first broken rule ends
// the check with false; reaching the end means that no rule objected.
bool CContentGlobals::CheckElementPair(uint8_t type, int32_t, CBaseElement* target, CPlayerElement* player, int32_t,
                                       int32_t, int32_t)
{
    // Nothing can be created in or for nobody.
    if (!target || !player)
        return false;
    const auto* targetElement = static_cast<const CEngineElement*>(target);
    const auto* playerElement = static_cast<const CEngineElement*>(player);
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // The range check comes before any class lookup with `type`. A target in state esDead or below
    // can receive nothing.
    if (!classes || type >= MaxElementType || targetElement->GetElementState() <= esDead)
        return false;
    // Refuses a county player whatever the class table counts as a unit, before the rules for
    // single types are looked at.
    if (IsA(playerElement, cetCountyPlayer) && classes->IsElementOfType(type, cetUnitElement))
        return false;
    // These cases compare the exact type number, while the rules after the switch ask the class
    // table. A break therefore accepts nothing yet: the later rules still have their say.
    switch (type)
    {
    case cetMine:
        if (!IsA(playerElement, cetCountyPlayer))
            return false;
        break;
    case cetMineral:
    case cetWanderingEffect:
        if (!IsA(playerElement, cetCountyPlayer) || !IsA(targetElement, cetCountyPlayer))
            return false;
        break;
    case cetAdminEye:
        if (!IsA(playerElement, c_AdminPlayerType) || !IsA(targetElement, c_AdminPlayerType))
            return false;
        break;
    case cetAIMarkerElement:
        if (!IsA(targetElement, c_PlayerType))
            return false;
        break;
    default:
        break;
    }
    // Every rule that applies must pass.
    if (classes->IsElementOfType(type, cetMilitia) && !IsA(targetElement, cetBastillium))
        return false;
    if (classes->IsElementOfType(type, cetItem) && !IsA(targetElement, c_PlayerType))
        return false;
    // A place may stand under a player or inside another place; either parent is enough.
    if (classes->IsElementOfType(type, cetPlaceElement) && !IsA(targetElement, c_PlayerType) &&
        !IsA(targetElement, cetPlaceElement))
        return false;
    return true;
}

// Works from the element's parent, so it has to run after the element was put into the tree.
// Without a parent, or with one that is no bastillium, nothing is recounted.
void CContentGlobals::OnElementCreated(CBaseElement* element)
{
    const auto* created = static_cast<const CEngineElement*>(element);
    if (!created || !IsA(created, cetMilitia))
        return;
    auto* parent = dynamic_cast<CEngineElement*>(element->GetParent());
    if (IsA(parent, cetBastillium) && m_CityEconomy)
        (void)m_CityEconomy->RecountMilitia(*parent);
}

void CContentGlobals::OnConnectionStage6(CPlayerElement* player)
{
    QV_ASSERT_TEXT(player, "&newPlayer", lmCore);
    const auto* element = static_cast<const CEngineElement*>(player);
    bool newAvatar = false;
    // New means an avatar that controls itself and has no live unit or hero. The result is kept
    // because the sound further down depends on it.
    if (IsA(element, cetAvatarPlayer) && player->GetController() == player && !HasLiveUnitChild(*player))
    {
        if (auto* avatar = dynamic_cast<CAvatarPlayer*>(player))
            avatar->ShoutNewAvatar();
        newAvatar = true;
    }
    QV_ASSERT_TEXT(CoreGlobals->GetClientPlayerElement() == player, "&CoreGlobals->GetClientPlayerElement()==&newPlayer",
                   lmCore);
    // The new avatar's shout and the assertion above apply in every process role; what follows is
    // for the client alone.
    if (CoreGlobals->GetProcessRole() != prClient)
        return;
    if (m_CityEconomy && m_MarketCreated)
        m_CityEconomy->RebuildMarketDescriptions();
    // An avatar not found to be new is greeted with one of ten sounds: 18 plus a remainder of 0 to
    // 9 gives 18 to 27.
    if (IsA(element, cetAvatarPlayer) && !newAvatar)
    {
        (void)MMIPostMessage(mmcElementSound, c_NewAvatarSound + NextRandom() % 10,
                             reinterpret_cast<TMMIParam>(player));
    }
    if (IsA(element, c_AdminPlayerType) || IsA(element, c_OfflinePlayerType))
        MMISetAdminMode(2);
    const bool valid = IsA(element, cetAvatarPlayer) || IsA(element, cetCountyPlayer) ||
                       IsA(element, cetMonsterPlayer) || IsA(element, cetCityPlayer) ||
                       IsA(element, c_AdminPlayerType) || IsA(element, c_OfflinePlayerType);
    if (valid)
        return;
    // The server decides the class (or the login named another player than it made): no
    // part of this client plays it, so the session ends in order.
    const EngineElementTypeMngr* types = CoreGlobals->GetEngineElementTypeMngr();
    // The name is only for the message; without a class table or a name the text falls back to
    // "<unknown class>" and still shows the number.
    const std::string name = types ? types->GetTypeName(element->GetType()) : std::string();
    const std::string reason = StrPrintf("the server made the client player a %s (%d), which this client cannot play",
                                         name.empty() ? "<unknown class>" : name.c_str(),
                                         int32_t{element->GetType()});
    GLog(lmContent, lsSevere, "Tryed To connect with an invalid player type: %s\n", reason);
    CoreGlobals->RequestProcessEnd(c_UnplayablePlayerExitCode, reason.c_str());
}

// Raises the core's largest class size and never lowers it, so the result also covers what was
// recorded there before. With two classes of equal size the earlier name stays. Message rows are
// skipped because they describe no element.
void CContentGlobals::AnnounceElementClasses(CCoreGlobals& core)
{
    for (const TContentTypeRow& row : GetContentTypeRows())
        if (row.m_Kind != TContentTypeRow::rkMessage && row.m_ClassSize > core.m_LargestLibraryClassSize)
        {
            core.m_LargestLibraryClassSize = row.m_ClassSize;
            core.m_LargestLibraryClassName = row.m_ClassName;
        }
}

// `found` is needed because 0 is both the answer for a missing name and the real index of
// "_NULL_AI_MACHINE_".
int32_t CContentGlobals::GetAIMachineIndex(const char* name, bool& found)
{
    found = false;
    if (!name)
        return 0;
    // The comparison is bounded by the row's 100 bytes but ends at the closing zero, so a name
    // must match as a whole: "_HERO" does not find "_HERO_MOVE_AI_".
    for (int32_t index = 0; index < static_cast<int32_t>(std::size(c_AIMachineNames)); ++index)
        if (std::strncmp(c_AIMachineNames[index], name, sizeof(c_AIMachineNames[index])) == 0)
        {
            found = true;
            return index;
        }
    return 0;
}

TContentRecord* CContentGlobals::FindOrCreateRecord(int32_t a, int32_t b)
{
    const uint32_t bucket = RecordBucket(a, b);
    // Held over both the search and the insertion; otherwise two threads asking for the same new
    // pair could each add a record.
    std::lock_guard<std::mutex> lock(m_RecordLock);
    auto& list = m_Records[bucket];
    for (const auto& record : list)
        if (record->m_KeyA == a && record->m_KeyB == b)
            return record.get();
    // Each record is allocated on its own, so a pointer handed out earlier stays valid as the
    // bucket grows, until the destructor clears the buckets.
    auto record = std::make_unique<TContentRecord>();
    record->m_KeyA = a;
    record->m_KeyB = b;
    list.push_back(std::move(record));
    return list.back().get();
}

void CContentGlobals::GetPrototypeDescription(std::u16string& out, uint8_t type, uint8_t subType, int32_t mode) const
{
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    CBaseElement* element = nullptr;
    if (classes && type < MaxElementType && classes->IsRegistered(type))
        element = dynamic_cast<CBaseElement*>(classes->GetPrototype(type, subType));
    // An unknown type, or one whose prototype cannot be used, is described as the default race
    // unit; only if that is missing too does the caller get "<ERROR>".
    if (!element && classes)
        element = dynamic_cast<CBaseElement*>(classes->GetDefaultElement(cetRaceUnit));
    out = element ? element->GetDescription(mode) : u"<ERROR>";
}

// Calls `entry` once for each usable line of a resource file. The keys of [Types] name further
// sections, and in those each key is a hexadecimal subtype with the resource as its value. With
// "Shields=80" under [Types], a line "4A=text" under [Shields] gives entry(80, 0x4A, "text").
template <class TEntry>
void CContentGlobals::WalkResourceFile(const char* file, int module, TEntry entry)
{
    CConfiguration* configuration = CoreGlobals ? CoreGlobals->GetConfiguration() : nullptr;
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    if (!configuration || !classes)
        return;
    // Optional files: a data tree without them registers nothing from them.
    const CConfigFile* config = configuration->GetConfigurationFile(file);
    // The file is added only if the configuration does not hold it yet, and then looked up again.
    if (!config && configuration->AddIniFile(file))
        config = configuration->GetConfigurationFile(file);
    const CConfigSection* types = config ? config->GetSection("Types") : nullptr;
    if (!types)
        return;
    for (const std::string& className : types->GetKeyNames())
    {
        int type = classes->GetTypeByName(className.c_str());
        // A kind without an element class (the equipment's weapons and shields) is named by
        // its number: "Shields=80".
        if (type == -1)
            if (const std::u16string* number = types->Find(className.c_str()); number && !number->empty())
            {
                const std::string digits = Utf16ToUtf8(*number);
                char* end = nullptr;
                // Base 0 lets the prefix decide: "80" and "0x50" are both 80, while "080" is read
                // as octal, stops at the 8 and is refused because text is left over.
                const long value = std::strtol(digits.c_str(), &end, 0);
                if (end && *end == 0 && value >= 0 && value < static_cast<long>(MaxElementType))
                    type = static_cast<int>(value);
            }
        // Logged ahead of the assertion because the assertion's own text names neither the file
        // nor the class.
        if (type == -1)
            GLog(module, lsCrash, "%s: [Types] names %s, which is no registered class\n", file, className);
        QV_ASSERT_TEXT(type != -1, "type != -1", lmContent);
        const CConfigSection* section = config->GetSection(className.c_str());
        if (!section)
        {
            GLog(module, lsSevere, "No section %s in file %s\n", className, file);
            continue;
        }
        for (const auto& [key, value] : section->GetEntries())
        {
            uint32_t subType = 0;
            if (!ParseHexSubtype(key, subType) || value.empty())
                continue;
            // Cut to a byte, a larger key would overwrite another subtype's entry.
            if (subType > 0xFF)
            {
                // Subtype 0x14A, for instance, would end up as 0x4A.
                GLog(module, lsSevere, "Subtype %s of %s in file %s is out of range\n", key, className, file);
                continue;
            }
            // One byte is kept per UTF-16 unit, so characters up to 0xFF keep their value. Text
            // beyond 2047 characters is cut off.
            std::string text;
            for (size_t i = 0; i < value.size() && i < c_MaxResourceText; ++i)
                text.push_back(static_cast<char>(value[i] & 0xFF));
            entry(static_cast<uint8_t>(type), static_cast<uint8_t>(subType), text);
        }
    }
}

void CContentGlobals::PostLoad()
{
    EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    for (uint32_t type = 0; classes && type < MaxElementType; ++type)
    {
        auto* element = dynamic_cast<CBaseElement*>(classes->GetDefaultElement(static_cast<uint8_t>(type)));
        // Types without a default element or without prototypes have nothing to register.
        if (!element || classes->GetNumOfPrototypes(type) == 0)
            continue;
        // The base layer reports success only; a count comes with the interface resources.
        const int32_t count = element->RegisterMMIResources() ? 1 : 0;
        GLog(lmContent, lsDebug, "Content Management: Registered %d %s MMI prototypes\n", count,
             classes->GetTypeName(type));
    }
    WalkResourceFile(c_GfxIni, lmContent, [](uint8_t type, uint8_t subType, const std::string& text) {
        (void)MMISetResourceData(c_GfxResourceKind, type, subType, text.c_str(), 0);
    });
    RegisterSounds();
    if (m_CityEconomy && m_EquipmentCreated)
        m_CityEconomy->RegisterEquipmentMMIResources();
    const int32_t none = 0;
    for (uint8_t type : {c_AdminPlayerType, c_OfflinePlayerType})
    {
        (void)MMISetResourceData(0, type, 0, &none, 0);
        (void)MMISetResourceData(4, type, 0, &none, 0);
    }
}

void CContentGlobals::RegisterSounds()
{
    // With sound switched off the sound file is not even looked up.
    if (!CoreGlobals || !CoreGlobals->IsSoundEnabled())
        return;
    WalkResourceFile(c_SoundIni, lmSound, [](uint8_t type, uint8_t subType, const std::string& text) {
        GLog(lmSound, lsDebug1, "Registered sound %s for type %d subtype %d\n", text, type, subType);
        (void)MMISetResourceData(c_SoundResourceKind, type, subType, text.c_str(), 4);
    });
}

// Decides both how many records are asked for and which elements are written, so a type added here
// is counted and dumped alike.
bool CContentGlobals::IsHistoryElement(uint8_t type) const
{
    const EngineElementTypeMngr* classes = CoreGlobals->GetEngineElementTypeMngr();
    return classes->IsElementOfType(type, cetMineral) || classes->IsElementOfType(type, cetMonumentElement) ||
           classes->IsElementOfType(type, cetContentPlayer);
}

// Takes effect once, and only on a client with a back-up system and a message registry. Call it
// after the content classes are registered: the record length is the largest body the registry
// knows at that moment.
void CContentGlobals::RegisterBackup()
{
    CBackUpSystem* backup = CoreGlobals ? CoreGlobals->GetBackUpSystem() : nullptr;
    if (!backup || CoreGlobals->GetProcessRole() != prClient || m_HistoryRegistered || !CoreGlobals->GetComm())
        return;
    // The length set next has to be in place before the record size is passed on, and must not
    // change afterwards: WriteHistoryDump refuses a buffer whose chunk size differs from its own.
    m_HistoryRegistered = true;
    // Every record holds the largest Create Instance body a content class builds.
    m_HistoryDataLength = CoreGlobals->GetComm()->GetRegistry().GetLargestBodySize(c_CreateInstanceId);
    // The callbacks go through the library's pointer: the engine's back-up system outlives
    // this object.
    auto fill = [](TBackupSubSystem& record) { return ContentGlobals ? ContentGlobals->WriteHistoryDump(record) : 0u; };
    // With no content object the read reports failure, the fill writes no records and the count
    // falls back to the minimum.
    auto read = [](TBackupSubSystem& record) { return ContentGlobals && ContentGlobals->ReadHistoryDump(record); };
    auto count = []() { return ContentGlobals ? ContentGlobals->GetHistoryMaxRecords() : c_HistoryChunkCount; };
    (void)backup->RegisterTimed(1, 35, "History", GetHistoryRecordSize(), c_HistoryChunkCount, fill, read, count);
}

// Counts every element of a history type, whereas the writer also needs it to be map-located and
// to yield a fitting message. For an unchanged tree the result is therefore an upper bound on the
// records written, and never below c_HistoryChunkCount.
uint32_t CContentGlobals::GetHistoryMaxRecords() const
{
    const CConnectionManagerElement* root = CoreGlobals ? CoreGlobals->GetGlobalRoot() : nullptr;
    uint32_t qualifying = 0;
    if (root)
        for (const CBTreeElement* at = root->GetFirstChild(); at; at = at->GetNextTreeElementDFS())
            if (const auto* element = dynamic_cast<const CEngineElement*>(at))
                qualifying += IsHistoryElement(element->GetType());
    return std::max(c_HistoryChunkCount, qualifying);
}

uint32_t CContentGlobals::WriteHistoryDump(TBackupSubSystem& record)
{
    const CConnectionManagerElement* root = CoreGlobals ? CoreGlobals->GetGlobalRoot() : nullptr;
    const uint32_t size = GetHistoryRecordSize();
    if (!root || !record.Buffer || record.ChunkSize != size)
        return 0;
    // Records begin behind the back-up system's own header in the buffer.
    uint8_t* out = record.Buffer.get() + CBackUpSystem::c_HeaderSize;
    uint32_t written = 0;
    for (CBTreeElement* at = root->GetFirstChild(); at && written < record.BufMaxChunkCount;
         at = at->GetNextTreeElementDFS())
    {
        auto* element = dynamic_cast<CMapLocatedElement*>(at);
        if (!element || !IsHistoryElement(element->GetType()))
            continue;
        // The message belongs to this loop, so each way out of the iteration after this has to
        // delete it.
        CMsg* msg = element->BuildCreateInstanceMsg();
        if (!msg)
            continue;
        const uint32_t length = msg->GetDataLen();
        // The lower limit of 24 + 8 = 32 bytes makes sure that both ids patched below lie inside
        // the body; the upper one keeps the copy within the record.
        if (length > m_HistoryDataLength || length < c_ParentAt + 8)
        {
            GLog(lmCore, lsSevere, "History: Create Instance of %I64X has %u bytes; not kept\n",
                 element->GetUniqueID(), length);
            CMsg_delete(msg);
            continue;
        }
        // Addresses the record to the world element and names that as controller too.
        // ReadHistoryDump hands each message to the element whose id it carries, so this is who
        // receives it.
        msg->SetElementID(WorldElementID.Get64());
        uint8_t* body = msg->GetBody();
        WriteId(body + c_ControllerAt, WorldElementID);
        // Players are hung under the world element as well; other elements keep the parent id from
        // their own message.
        if (element->IsElementOfType(c_PlayerType))
            WriteId(body + c_ParentAt, WorldElementID);
        uint8_t* chunk = out + static_cast<size_t>(written) * size;
        // The copy starts at the type word, not at the start of the image. A record so begins with
        // type word and data length, which the reader expects at offsets 0 and 2.
        std::memcpy(chunk, msg->GetImage() + CMsg::c_OffTypeWord, c_HistoryHeaderBytes + length);
        // The tail would otherwise carry an earlier record's bytes into the file.
        std::memset(chunk + c_HistoryHeaderBytes + length, 0, m_HistoryDataLength - length);
        CMsg_delete(msg);
        // Advances only for a finished record, so skipped elements leave no gaps in the buffer.
        ++written;
    }
    GLog(lmCore, lsDebug6, "Found %d Elements for backup system Tree Dump\n", written);
    return written;
}

bool CContentGlobals::ReadHistoryDump(TBackupSubSystem& record)
{
    CIDToPointerConverter* table = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    const uint32_t size = GetHistoryRecordSize();
    if (!table || m_HistoryDataLength == 0)
        return false;
    // One message, large enough for the longest body, is reused for every record and deleted after
    // the loop.
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + m_HistoryDataLength, c_CreateInstanceId, 0);
    if (!msg)
        return false;
    std::vector<uint8_t> chunk(size);
    uint32_t read = 0;
    while (true)
    {
        const size_t got = record.File.Read(chunk.data(), size);
        if (got == 0)
            break;
        // Reading nothing is the normal end of the file; a partial record means that the file
        // stops in the middle of one.
        if (got < size)
        {
            LogRecoverable(lmHistory, "History record %u is cut short (%u of %u bytes); the rest of the file is "
                                      "not read\n",
                           read, static_cast<uint32_t>(got), size);
            break;
        }
        const uint16_t typeWord = ReadU16(chunk.data());
        const uint16_t length = ReadU16(chunk.data() + 2);
        // The low ten bits of the type word hold the message id, and higher bits are ignored:
        // 0x0413 still gives 19. A mismatch ends the reading, while an unknown element further
        // down costs only its own record.
        if ((typeWord & 0x3FF) != c_CreateInstanceId || length > m_HistoryDataLength)
        {
            LogRecoverable(lmHistory, "History record %u has type word %d and data length %d (at most %u); the "
                                      "rest of the file is not read\n",
                           read, typeWord, length, m_HistoryDataLength);
            break;
        }
        // Copies the full record with its zeroed tail, so that a short body leaves no bytes of the
        // previous one in the reused message.
        std::memcpy(msg->GetImage() + CMsg::c_OffTypeWord, chunk.data(), size);
        const TUniqueID id = TUniqueID::From64(msg->GetElementID());
        auto* element = dynamic_cast<CLowLevelElement*>(table->FindElement(id));
        // Counted before the element is checked, so the final total includes skipped records and
        // the log below subtracts 1 to name this one.
        ++read;
        if (!element)
        {
            LogRecoverable(lmHistory, "History record %u is for element %I64X, which the client does not hold; "
                                      "skipped\n",
                           read - 1, id);
            continue;
        }
        CElementLock held(*element);
        (void)element->HandleMessage(msg);
        // Released by hand because the lock object lives until the end of the iteration, and the
        // square deactivations are to run without this element's lock.
        held.Unlock();
        if (CRevPosHT* hash = element->GetRevPos())
            hash->ProcessSquareDeactivations();
    }
    CMsg_delete(msg);
    GLog(lmCore, lsDebug6, "Read %d Elements for backup system History Dump\n", read);
    // Also reached after a cut or malformed record: the records before it have already been
    // applied. False is kept for a read that could not start.
    return true;
}

void ContentGlobalsCreate(CCoreGlobals* core, CContentGlobals** out)
{
    // Cleared before anything else, so a call without a core leaves the caller with null instead
    // of an old pointer.
    if (out)
        *out = nullptr;
    if (!core)
        return;
    CContentGlobals* content = CContentGlobals::Create(core, std::make_unique<CContentCityEconomy>());
    if (out)
        *out = content;
}

/*
 * Runs the units of non-player characters: their random shouts, their text lines and the id of a
 * previous owner. On a tick, ProcessTick leads through UpdateTickState to Shout, which picks a
 * line by the town hall's shortage and gets its text through GetRandomLine. The shouting frequency
 * and the shortage source are static, so these units share them. The previous owner starts as null
 * and is then filled from the instance message or by an instance copy.
 */
#include "rulebook/unit/CNPCUnit.h"
#include <cstdio>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/framework/TContentElementType.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr const char* c_ConstantsSection = "NPC Unit Constants";
constexpr const char* c_LineSection = "STRINGS";
constexpr uint8_t c_TownHallType = 56;
constexpr uint32_t c_ShoutMs = 5000;
constexpr int32_t c_White = static_cast<int32_t>(0xFFFFFFFFu);
// Indexed by TLine, so the order and count must follow that enumeration. Entries 1 to 8 are the
// shortage lines, reached as nlCityInTroubleFirst plus the resource.
constexpr const char* c_LineNames[CNPCUnit::nlLineCount] = {
    "Shout",
    "ShoutCityInTroubleMFU",
    "ShoutCityInTroubleConstrix",
    "ShoutCityInTroubleMetallix",
    "ShoutCityInTroubleTofi",
    "ShoutCityInTroubleFood",
    "ShoutCityInTroubleLabor",
    "ShoutCityInTroubleEnlightment",
    "ShoutCityInTroubleError",
    "DialogTradeDefault",
    "DialogDefaultGreet",
    "DialogGossipNoInfo",
    "NamePrefix",
    "NameSuffix",
};

// The default shortage source. Shout calls the source without a null test, so the pointer must
// always hold a function.
int32_t NoShortage(CBaseElement&) { return -1; }

// Accepts null, so callers can pass the result of a failed cast straight in.
bool IsLive(const CEngineElement* element, uint8_t type)
{
    return element && element->IsElementOfType(type) && static_cast<int32_t>(element->GetElementState()) > esDead;
}
}  // namespace

int32_t CNPCUnit::s_ShoutingFrequency = 1;
CNPCUnit::TShortageSource CNPCUnit::s_ShortageSource = NoShortage;

CNPCUnit::CNPCUnit(TUniqueID id, bool aiWorld) : CUnitElement(id, aiWorld)
{
    SetType(c_ElementType);
    SetPreviousOwnerID(NullElementID);
}

CNPCUnit::CNPCUnit(TElementSnapshot& kept) : CUnitElement(kept)
{
    SetType(c_ElementType);
    SetPreviousOwnerID(NullElementID);
}

CNPCUnit::~CNPCUnit() = default;

const char* CNPCUnit::GetLineName(int32_t line)
{
    QV_ASSERT_TEXT(line >= 0 && line < nlLineCount, "line < NPC_LINE_COUNT", lmContentUnit);
    return c_LineNames[line];
}

bool CNPCUnit::ReadConstantsFromFile(const char* fileName)
{
    if (!CUnitElement::ReadConstantsFromFile(fileName))
        return false;
    // The value is read as text and then parsed, so a missing or non-numeric entry leaves the
    // frequency at 0 and trips the assertions below.
    char text[64] = {};
    (void)GetElementString(c_ConstantsSection, "ShoutingFrequency", "", text, sizeof(text), fileName, false);
    int frequency = 0;
    QV_ASSERT_TEXT(std::sscanf(text, "%d", &frequency) == 1, "rc == 1", lmContentUnit);
    QV_ASSERT_TEXT(frequency > 0, "ShoutingFrequency > 0", lmContentUnit);
    s_ShoutingFrequency = frequency;
    return true;
}

std::u16string CNPCUnit::GetLine(int32_t line)
{
    const std::string file = GetContentStringFileName();
    // Without a file or the core globals the result is empty, as it is for an empty entry; callers
    // have to cope with an empty string.
    if (file.empty() || !CoreGlobals)
    {
        GLog(lmContentUnit, lsSevere, "NPC %I64X has no content string file for line %s\n", GetUniqueID(),
             GetLineName(line));
        return {};
    }
    std::u16string text = CoreGlobals->GetStringFromStringTable(c_LineSection, GetLineName(line), u"", file.c_str());
    // A data file's gap must not stop a running client.
    if (text.empty())
        GLog(lmContentUnit, lsSevere, "NPC %I64X: line %s of %s is empty; skipped\n", GetUniqueID(),
             GetLineName(line), file.c_str());
    return text;
}

std::u16string CNPCUnit::GetRandomLine(int32_t line, int32_t choice, bool allowEmpty)
{
    const std::string file = GetContentStringFileName();
    const char* section = GetLineName(line);
    // A missing file or missing core globals counts as 0 entries and so ends in GetLine, which
    // logs it. Past the test below, CoreGlobals is therefore known to be set.
    const int32_t count = CoreGlobals && !file.empty() ? CoreGlobals->GetIntFromStringTable(section, "num", 0, file.c_str())
                                                       : 0;
    // Zero or fewer entries: the plain line, so the remainder below is never negative.
    if (count <= 0)
        return GetLine(line);
    // The mask clears the sign bit, so the cast cannot give a negative choice. Without the content
    // globals the choice is 0.
    if (choice < 0)
        choice = static_cast<int32_t>((ContentGlobals ? ContentGlobals->NextRandom() : 0u) & 0x7FFFFFFFu);
    char key[16];
    // The keys run from 0 to num - 1: choice 7 with 3 entries reads key "1".
    std::snprintf(key, sizeof(key), "%d", choice % count);
    std::u16string text = CoreGlobals->GetStringFromStringTable(section, key, u"", file.c_str());
    // allowEmpty only silences this log entry; the empty text is returned either way.
    if (text.empty() && !allowEmpty)
        GLog(lmContentUnit, lsSevere, "NPC %I64X: entry %s of %s in %s is empty; skipped\n", GetUniqueID(), key,
             section, file.c_str());
    return text;
}

CBaseElement* CNPCUnit::FindTownHall() const
{
    CEngineElement* owner = GetOwnerPtr();
    if (owner && owner->IsElementOfType(cetCityPlayer))
    {
        // The first live town hall among the city player's children wins. If there is none the
        // answer is null, and the parent is not tried; that is only for units whose owner is not a
        // city player.
        for (CBTreeElement* child = owner->GetFirstChild(); child; child = child->GetNextSibling())
        {
            auto* hall = ElementCast<CBaseElement>(child);
            if (IsLive(hall, c_TownHallType))
                return hall;
        }
        return nullptr;
    }
    auto* parent = ElementCast<CBaseElement>(GetParent());
    return IsLive(parent, c_TownHallType) ? parent : nullptr;
}

void CNPCUnit::Shout()
{
    if (!CoreGlobals || !CoreGlobals->IsMMIActive())
        return;
    int32_t line = nlShout;
    if (CBaseElement* hall = FindTownHall())
    {
        const int32_t resource = s_ShortageSource(*hall);
        if (resource >= 0 && resource <= nlCityInTroubleError - nlCityInTroubleFirst)
            line = nlCityInTroubleFirst + resource;
    }
    const std::u16string text = GetRandomLine(line, -1, false);
    if (!text.empty())
        MMIShout(text, true, false, c_ShoutMs, c_White);
}

void CNPCUnit::UpdateTickState()
{
    // SetShoutingFrequency stores its value unchecked, and a zero would divide by zero below. The
    // frequency is the odds of a shout: 1 means each tick, 200 about one tick in 200.
    const int32_t frequency = s_ShoutingFrequency > 0 ? s_ShoutingFrequency : 1;
    if (ContentGlobals && ContentGlobals->NextRandom() % static_cast<uint32_t>(frequency) == 0)
        Shout();
    if (static_cast<int32_t>(GetElementState()) > esDead)
    {
        RegenerateSunpower();
        RegenerateLife();
    }
    CFightingElement::UpdateTickState();
    UpdateEffects();
}

bool CNPCUnit::ProcessTick()
{
    const TTickAction independent = [](CLowLevelElement& element) {
        static_cast<CNPCUnit&>(element).UpdateTickState();
        return true;
    };
    const TTickAction dependent = [](CLowLevelElement& element) {
        return static_cast<CNPCUnit&>(element).MakeUnitDependentTickAction();
    };
    // The first action is the start-of-tick update with its shout; the second is the plain unit's
    // own, whose result is passed back.
    return RunTickStep(independent, dependent);
}

bool CNPCUnit::InitPrototype(CMsg& msg)
{
    if (!CUnitElement::InitPrototype(msg))
        return false;
    // Loading a prototype clears the previous owner; only instance data sets one.
    SetPreviousOwnerID(NullElementID);
    return true;
}

bool CNPCUnit::InitInstance(CMsg& msg)
{
    // Checked whole before the unit's layers change the element.
    const uint8_t* part =
        GetContentInstancePart(msg, c_NPCInstanceOffset, c_NPCInstanceSize, "non-player", GetUniqueID());
    if (!part || !CUnitElement::InitInstance(msg))
        return false;
    // The reader covers exactly the 8 bytes checked above, which is the size of the id, so its
    // result is not tested.
    CByteReader reader(part, c_NPCInstanceSize);
    TUniqueID previous;
    (void)ReadUniqueID(reader, previous);
    SetPreviousOwnerID(previous);
    return true;
}

CMsg* CNPCUnit::BuildNPCCreateInstanceMsg(size_t unwritten)
{
    CMsg* msg = CUnitElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    // Room is asked for the id and the unwritten bytes together, but the writer covers only the
    // id. With 2 unwritten bytes the instance length becomes 33 + 8 + 2 = 43.
    uint8_t* part = GetContentInstanceRoom(*msg, c_NPCInstanceOffset, c_NPCInstanceSize + unwritten, "non-player",
                                           GetUniqueID());
    if (!part)
        return FinishElementMsg(msg, false, 0);
    CByteWriter writer(part, c_NPCInstanceSize);
    (void)WriteUniqueID(writer, GetPreviousOwnerID());
    return WithInstanceLength(msg, c_NPCInstanceOffset + c_NPCInstanceSize + unwritten, GetUniqueID());
}

CMsg* CNPCUnit::BuildCreateInstanceMsg()
{
    return BuildNPCCreateInstanceMsg(0);
}

void CNPCUnit::CopyInstanceFrom(CMapLocatedElement& other)
{
    // The source stays locked until its previous owner has been read as well; a source that is not
    // such a unit leaves this one's previous owner alone.
    other.Lock();
    CUnitElement::CopyInstanceFrom(other);
    if (CNPCUnit* npc = ContentCopySourceAs<CNPCUnit, CUnitElement>(*this, other))
        SetPreviousOwnerID(npc->GetPreviousOwnerID());
    other.Unlock();
}

/*
 * Gives a county its block of the world map and finds the sanctuaries in it. InitPlayerInstance
 * registers the block with the regional system and keeps the returned entry; once an entry is
 * held, AcceptsInstanceMsg also demands a known home map. The block size is shared by the whole
 * class and comes from ReadConstantsFromFile, and GetNearSanctuary scales its search radius by it.
 */
#include "rulebook/players/CCountyPlayer.h"
#include <cstdio>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/ClassLayerByte.h"
#include "bedrock/identity/TEngineElementType.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/place/CSanctuary.h"
#include "rulebook/world/CRegionalSystem.h"
#include "rulebook/world/ElementNames.h"
#include "wirebus/CMsg.h"

// The two sizes describe one value and must change together: a shift of 9 gives 1 << 9 = 512 cells
// a side.
int32_t CCountyPlayer::s_CountyLogSize = 9;
int32_t CCountyPlayer::s_CountySize = 1 << 9;

CCountyPlayer::CCountyPlayer(TUniqueID id, bool aiWorld) : CNPCPlayer(id, aiWorld)
{
    SetType(c_ElementType);
}

CCountyPlayer::CCountyPlayer(TElementSnapshot& kept) : CNPCPlayer(kept)
{
    SetType(c_ElementType);
}

CCountyPlayer::~CCountyPlayer() = default;

CMsg* CCountyPlayer::BuildCreatePrototypeMsg() { return AddClassLayerByte(CNPCPlayer::BuildCreatePrototypeMsg()); }

CMsg* CCountyPlayer::BuildAdditionalDataMsg() { return AddClassLayerByte(CNPCPlayer::BuildAdditionalDataMsg()); }

CMsg* CCountyPlayer::BuildCreateInstanceMsg() { return AddClassLayerByte(CNPCPlayer::BuildCreateInstanceMsg()); }

CMsg* CCountyPlayer::BuildUpdateInstanceMsg() { return AddClassLayerByte(CNPCPlayer::BuildUpdateInstanceMsg()); }

void CCountyPlayer::KillSelf() { KillChildrenAndSelf("County Player"); }

std::u16string CCountyPlayer::GetName() { return WrapFullName(GetBaseName(), GetUniqueID(), GetType(), GetSubType(), 0); }

bool CCountyPlayer::HasDiplomacy() const { return false; }

bool CCountyPlayer::AcceptsInstanceMsg(CMsg& msg)
{
    if (!CNPCPlayer::AcceptsInstanceMsg(msg))
        return false;
    const TUniqueID mapID = HomeMapID(msg);
    // Without an entry there is no block to lose, so a first Create Instance passes here, as does
    // one that names no home map.
    if (!m_CountyEntry || mapID == NullElementID)
        return true;
    const CIDToPointerConverter* table = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    const CEngineElement* map = table ? table->FindElement(mapID) : nullptr;
    if (map && map->IsElementOfType(eetMap))
        return true;
    LogRecoverable(lmContent, "Create Instance of county %I64X names home map %I64X, which is no known map; dropped\n",
                   GetUniqueID(), mapID);
    return false;
}

bool CCountyPlayer::InitPlayerInstance(CMsg& msg)
{
    if (!CNPCPlayer::InitPlayerInstance(msg))
        return false;
    // Runs after the base has applied the message, since the block is chosen from the player's
    // location. Without a regional system the call still succeeds and the entry stays as it was.
    if (CRegionalSystem* regions = ContentGlobals ? ContentGlobals->GetRegionalSystem() : nullptr)
        m_CountyEntry = regions->RegisterCounty(*this, GetPlayerLocation());
    return true;
}

CSanctuary* CCountyPlayer::GetNearSanctuary(const CMapLocation& where)
{
    const uint64_t side = static_cast<uint64_t>(s_CountySize);
    // The square of ten county sides, as distances are compared squared: 512 cells a side give
    // 5120² = 26214400. The 64-bit product also holds the largest side, 2^20.
    uint64_t best = side * side * 100;
    CSanctuary* nearest = nullptr;
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
    {
        auto* sanctuary = dynamic_cast<CSanctuary*>(child);
        if (!sanctuary || !sanctuary->IsElementOfType(CSanctuary::c_ElementType))
            continue;
        CMapLocation at = sanctuary->GetPosition();
        // A contained sanctuary is measured from its parent's position instead of its own.
        if (sanctuary->IsContained())
        {
            const auto* container = ElementCast<const CMapLocatedElement>(sanctuary->GetParent());
            QV_ASSERT_TEXT(container, "GetParent() != NULL", lmContent);
            at = container->GetPositionRec();
        }
        const uint64_t distance = CRegionalSystem::SquaredDistance(where, at);
        // Strictly less, so the first child wins a tie and one exactly ten sides away is not
        // found.
        if (distance < best)
        {
            best = distance;
            nearest = sanctuary;
        }
    }
    return nearest;
}

bool CCountyPlayer::ReadConstantsFromFile(const char* fileName)
{
    char text[255];
    (void)GetElementString("COUNTYPLAYER CLASS CONSTANTS", "CountyLogSize", "", text, sizeof(text), fileName, false);
    int value = 0;
    // An empty text skips the scan and leaves rc at 0, so a missing key is reported like a
    // malformed one.
    const int rc = *text ? std::sscanf(text, "%d", &value) : 0;
    if (rc != 1 || value < 1 || value > c_MaxCountyLogSize)
        GLog(lmContent, lsCrash, "%s: [COUNTYPLAYER CLASS CONSTANTS] \"CountyLogSize\" is \"%s\"; it must lie in 1..%d\n",
             fileName, text, c_MaxCountyLogSize);
    QV_ASSERT_TEXT(rc == 1, "rc==1", lmContent);
    QV_ASSERT_TEXT(value >= 1 && value <= c_MaxCountyLogSize, "CountyLogSize within 1..20", lmContent);
    s_CountyLogSize = value;
    // Derived here so that the side follows the shift; the range check above keeps the shift
    // within an int32_t.
    s_CountySize = 1 << value;
    return true;
}

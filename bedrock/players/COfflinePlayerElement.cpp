/*
 * Implements the offline client's player: it builds each element message through the player's
 * method and then adds its own layer byte, and it loads three class-wide settings. Those values
 * are static, so one read changes them for every instance, and the getters return the initial
 * values until then.
 */
#include "bedrock/players/COfflinePlayerElement.h"
#include "bedrock/elements/ClassLayerByte.h"
#include "platform/files/Profile.h"

int32_t COfflinePlayerElement::s_TicksBetweenTakingNewPlayers = 32;
int32_t COfflinePlayerElement::s_NewPlayersPerTick = 4;
int32_t COfflinePlayerElement::s_PingPongClientsBetweenOfflines = 0;

COfflinePlayerElement::COfflinePlayerElement(TUniqueID id, bool aiMirror) : CPlayerElement(id, aiMirror)
{
    SetType(c_ElementType);
}

COfflinePlayerElement::COfflinePlayerElement(TElementSnapshot& kept) : CPlayerElement(kept)
{
    // The base constructor has already run on the snapshot, so the ID can be tested here.
    if (GetUniqueID() != NullElementID)
        SetElementName(u"OfflineClient");
}

COfflinePlayerElement::~COfflinePlayerElement() = default;

bool COfflinePlayerElement::ReadConstantsFromFile(const char*)
{
    const char* settings = "../DataFiles/Quelvaris.ini";
    // The fallback equals the static's initial value, so a missing key gives 32 ticks, as before
    // any read.
    s_TicksBetweenTakingNewPlayers =
        GetPrivateProfileInt("OFFLINE", "TICKS_BETWEEN_TAKING_NEW_PLAYERS_INTO_OFFLINE", 32, settings);
    s_NewPlayersPerTick = GetPrivateProfileInt("OFFLINE", "NEW_PLAYERS_INTO_OFFLINE_PER_TICK", 4, settings);
    s_PingPongClientsBetweenOfflines =
        GetPrivateProfileInt("DEBUG", "PingPongClientsBetweenOfflines", 0, "../DataFiles/Debug.ini");
    // Reports success even when every value came from its fallback.
    return true;
}

CMsg* COfflinePlayerElement::BuildCreatePrototypeMsg()
{
    return AddClassLayerByte(CPlayerElement::BuildCreatePrototypeMsg());
}

CMsg* COfflinePlayerElement::BuildAdditionalDataMsg()
{
    return AddClassLayerByte(CPlayerElement::BuildAdditionalDataMsg());
}

CMsg* COfflinePlayerElement::BuildCreateInstanceMsg()
{
    return AddClassLayerByte(CPlayerElement::BuildCreateInstanceMsg());
}

CMsg* COfflinePlayerElement::BuildUpdateInstanceMsg()
{
    return AddClassLayerByte(CPlayerElement::BuildUpdateInstanceMsg());
}

/*
 * Maps the numbers of sound kinds and effect actions to their names through two constant tables
 * indexed by the number itself. Both lookups check the range first and give an empty string
 * outside it, so a caller can put the result straight into a log line or a key lookup without
 * testing for null.
 */
#include "faceplate/sound/SoundNames.h"

namespace
{
// The position is the kind number: entry 1 is sndUnitSelect, entry 38 sndUnitCityAttacked, entry
// 39 sndSystem. A new name in the middle would shift every later kind and move the border between
// element and system sounds. The spelling matters too, since the names serve as keys in data
// files. With too few entries the array still compiles and its tail holds null pointers.
const char* const c_KindNames[c_SoundKindCount] = {"sndNoSoundType",
                                                   "sndUnitSelect",
                                                   "sndUnitSelectAlreadySelected",
                                                   "sndUnitSelectNotMine",
                                                   "sndUnitSelectNotMineAlreadySelected",
                                                   "sndUnitSelectMove",
                                                   "sndUnitSelectMoveGo",
                                                   "sndUnitSelectAttack",
                                                   "sndUnitSelectAttackGo",
                                                   "sndUnitSelectPickup",
                                                   "sndUnitSelectPickupGo",
                                                   "sndUnitSelectDefend",
                                                   "sndUnitSelectDefendGo",
                                                   "sndUnitSelectBuild",
                                                   "sndUnitSelectBuildGo",
                                                   "sndUnitSelectRefuse",
                                                   "sndUnitIllegalCommand",
                                                   "sndUnitWelcome0",
                                                   "sndUnitWelcome1",
                                                   "sndUnitWelcome2",
                                                   "sndUnitWelcome3",
                                                   "sndUnitWelcome4",
                                                   "sndUnitWelcome5",
                                                   "sndUnitWelcome6",
                                                   "sndUnitWelcome7",
                                                   "sndUnitWelcome8",
                                                   "sndUnitWelcome9",
                                                   "sndUnitWelcome10",
                                                   "sndUnitSunIsChanging",
                                                   "sndUnitNewUnit",
                                                   "sndUnitPromote",
                                                   "sndUnitGainRank",
                                                   "sndUnitInventoryFull",
                                                   "sndUnitCantPick",
                                                   "sndUnitPickFuzz",
                                                   "sndUnitWounded",
                                                   "sndUnitForcesAttacked",
                                                   "sndUnitEnemySighted",
                                                   "sndUnitCityAttacked",
                                                   "sndSystem",
                                                   "sndSystemNewMine",
                                                   "sndSystemNewUnits",
                                                   "sndSystemDiplomaticChange",
                                                   "sndSystemContractEnded",
                                                   "sndSystemMarketPlaceTransaction",
                                                   "sndSystemChat",
                                                   "sndSystemMarker"};
// Indexed by action, so 0 is StandShowOff and 8 is RemoteAttack. The empty last entry keeps action
// 9 inside the range while giving the same result as an unknown action.
const char* const c_ActionNames[c_SfxActionCount] = {
    "StandShowOff", "Walk", "Attack", "Die", "Stand", "Dead", "Cast", "Attention", "RemoteAttack", ""};
}  // namespace

const char* GetSoundKindName(int kind)
{
    // The lower bound is needed because kind is signed: -1 would otherwise read before the table.
    // Kind 46 gives sndSystemMarker, 47 gives the empty string. The pointer refers to a literal
    // and stays valid for the whole run.
    return kind >= 0 && kind < c_SoundKindCount ? c_KindNames[kind] : "";
}

const char* GetSfxActionName(int action)
{
    return action >= 0 && action < c_SfxActionCount ? c_ActionNames[action] : "";
}

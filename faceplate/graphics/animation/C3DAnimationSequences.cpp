/*
 * Holds the constant command scripts that animation units run, and makes them known to CAnimPU. A
 * script is an array of command and argument pairs; c_Sequences gathers the arrays with their
 * lengths. RegisterAnimationSequences passes pointers to those entries to CAnimPU, and
 * GetAnimationSequence returns the same entries by index. The first four scripts finish with
 * gacEnd, the last four with gacDelete.
 */
#include "faceplate/graphics/animation/C3DAnimationSequences.h"

#include <iterator>

#include "bedrock/graphics/CAnimPU.h"
#include "faceplate/graphics/objects/K3OModel.h"

namespace
{
// These stand where a script would otherwise name a sequence (c_Parm1) or an object (c_Parm2,
// c_Parm3). With eight sequences, 255 can't be mistaken for a table index.
constexpr uint8_t c_Parm1 = 255;
constexpr uint8_t c_Parm2 = 254;
constexpr uint8_t c_Parm3 = 253;

const TAnimCommand c_StandAndShowOff[] = {{gacSetAnimation, gaStandShowOff}, {gacEnd, 0}};
const TAnimCommand c_StartWalking[] = {
    {gacSetAnimation, gaWalk}, {gacSignal, asSound}, {gacWait, G3D_WAIT_FOR_WALK}, {gacEnd, 0}};
const TAnimCommand c_Attack[] = {
    {gacSetAnimation, gaAttack}, {gacSignal, asSound}, {gacWait, G3D_WAIT_FOR_ANIMATION_END}, {gacEnd, 0}};
const TAnimCommand c_RemoteAttack[] = {
    {gacDetachSequence, c_Parm1}, {gacSignal, asSound}, {gacWait, G3D_WAIT_FOR_ANIMATION_END}, {gacEnd, 0}};
const TAnimCommand c_SimpleObjectFire[] = {{gacSetObject, c_Parm2},
                                           {gacSetAnimation, gaStand},
                                           {gacWait, G3D_WAIT_FOR_MOVE_END},
                                           {gacSignal, asDetachedDone},
                                           {gacDelete, 0}};
// The object changes to c_Parm3 only after the move has ended, and asDetachedDone follows at once,
// so whoever waits for the hit need not sit through the closing animation. asSound is signalled
// twice, once for each object.
const TAnimCommand c_ExplodingObjectFire[] = {{gacSetObject, c_Parm2},
                                              {gacSetAnimation, gaStand},
                                              {gacSignal, asSound},
                                              {gacWait, G3D_WAIT_FOR_MOVE_END},
                                              {gacSetObject, c_Parm3},
                                              {gacSignal, asDetachedDone},
                                              {gacSignal, asSound},
                                              {gacWait, G3D_WAIT_FOR_ANIMATION_END},
                                              {gacDelete, 0}};
const TAnimCommand c_Particle[] = {
    {gacSetAnimation, gaStand}, {gacSignal, asRelease}, {gacWait, G3D_WAIT_FOR_MOVE_END}, {gacDelete, 0}};
// asDetachedDone goes out before the wait, so the effect plays to its end without holding up its
// starter.
const TAnimCommand c_QuickEffect[] = {{gacSetObject, c_Parm3},
                                      {gacSetAnimation, gaStand},
                                      {gacSignal, asDetachedDone},
                                      {gacSignal, asSound},
                                      {gacWait, G3D_WAIT_FOR_ANIMATION_END},
                                      {gacDelete, 0}};

// Rows must stay in TAnimSequence order, as the enum value is the index: ANIM_PARTICLE is 6 and
// picks the seventh row. The lengths include the closing command.
const TAnimPartDef c_Sequences[ANIM_NUM_SEQUENCES] = {
    {c_StandAndShowOff, std::size(c_StandAndShowOff)},
    {c_StartWalking, std::size(c_StartWalking)},
    {c_Attack, std::size(c_Attack)},
    {c_RemoteAttack, std::size(c_RemoteAttack)},
    {c_SimpleObjectFire, std::size(c_SimpleObjectFire)},
    {c_ExplodingObjectFire, std::size(c_ExplodingObjectFire)},
    {c_Particle, std::size(c_Particle)},
    {c_QuickEffect, std::size(c_QuickEffect)},
};

const char* const c_SequenceNames[] = {"ANIM_STAND_AND_SHOW_OFF", "ANIM_START_WALKING", "ANIM_ATTACK",
                                       "ANIM_REMOTE_ATTACK", "ANIM_SIMPLE_OBJECT_FIRE",
                                       "ANIM_EXPLODING_OBJECT_FIRE", "ANIM_PARTICLE", "ANIM_QUICK_EFFECT"};
const char* const c_AnimationNames[] = {"gaStandShowOff", "gaWalk", "gaAttack", "gaDie", "gaStand",
                                        "gaDead", "gaCast", "gaAttention", "gaRemoteAttack"};
// Indexed by the wait value itself, so the unused values 0, 1 and 3 need filler entries;
// G3D_WAIT_FOR_WALK is 4 and finds the fifth name.
const char* const c_WaitNames[] = {"illegal wait 0", "illegal wait 1", "G3D_WAIT_FOR_MOVE_END",
                                   "illegal wait 3", "G3D_WAIT_FOR_WALK", "G3D_WAIT_FOR_ANIMATION_END",
                                   "G3D_WAIT_FOR_DETACHED_ANIM_END"};
}  // namespace

const TAnimPartDef& GetAnimationSequence(uint8_t sequence)
{
    // Static, because the function returns a reference: an index of 8 or more gets this default
    // definition.
    static const TAnimPartDef s_None{};
    return sequence < ANIM_NUM_SEQUENCES ? c_Sequences[sequence] : s_None;
}

bool RegisterAnimationSequences()
{
    bool ok = true;
    // The call stands before "&& ok", so one refusal doesn't keep the later definitions from being
    // registered.
    for (uint8_t i = 0; i < ANIM_NUM_SEQUENCES; ++i)
        ok = CAnimPU::AddSequenceDefinition(i, &c_Sequences[i]) && ok;
    // Starting and detaching both take a sequence index, hence the shared name table.
    ok = CAnimPU::SetDebugNames(gacStartSequence, c_SequenceNames, std::size(c_SequenceNames)) && ok;
    ok = CAnimPU::SetDebugNames(gacDetachSequence, c_SequenceNames, std::size(c_SequenceNames)) && ok;
    ok = CAnimPU::SetDebugNames(gacSetAnimation, c_AnimationNames, std::size(c_AnimationNames)) && ok;
    ok = CAnimPU::SetDebugNames(gacWait, c_WaitNames, std::size(c_WaitNames)) && ok;
    return ok;
}

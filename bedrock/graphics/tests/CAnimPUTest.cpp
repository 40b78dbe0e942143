/*
 * Runs CAnimPU units through queued commands and compares what they show, signal and leave queued
 * after each NextAnimation call. The fixture fills the table of sequences, which the units share,
 * before each test and empties it afterwards, so a test may replace definitions freely. Commands
 * are only stored when added; NextAnimation or ParseParms carries them out, and detached units
 * come back through the vector passed in. Log lines count as results here, so the wording and
 * number of messages are checked as well.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/graphics/CAnimPU.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"

namespace
{
using TDetached = std::vector<std::unique_ptr<CAnimPU>>;
using TCommands = std::vector<TAnimCommand>;

// Sequences of the renderer's kind, registered afresh for every test.
const TAnimCommand c_Once[] = {{gacSetAnimation, 1}, {gacSignal, 2}, {gacWait, 4}, {gacEnd, 0}};
// The start argument 2 is this sequence's own index in the table, which makes it a repetition. The
// same holds for 3 in the next one.
const TAnimCommand c_Repeating[] = {{gacSetAnimation, 5}, {gacWait, 6}, {gacStartSequence, 2}, {gacEnd, 0}};
const TAnimCommand c_RepeatingWithoutWait[] = {{gacSetAnimation, 7}, {gacStartSequence, 3}, {gacEnd, 0}};
// The delete already terminates the sequence, so animation 99 must never show up in a result.
const TAnimCommand c_Deleting[] = {{gacSetObject, 9}, {gacDelete, 0}, {gacSetAnimation, 99}, {gacEnd, 0}};
// Both arguments are references: 256 - 255 = 1 reads parameter 1 and 256 - 251 = 5 reads parameter
// 5.
const TAnimCommand c_FromParms[] = {{gacSetAnimation, 255}, {gacWait, 251}, {gacEnd, 0}};
// Index 6 starts 7 and index 7 starts 6. Neither names itself, so a check for self-reference alone
// does not catch the loop.
const TAnimCommand c_CycleA[] = {{gacSetObject, 1}, {gacStartSequence, 7}, {gacEnd, 0}};
const TAnimCommand c_CycleB[] = {{gacSetObject, 2}, {gacStartSequence, 6}, {gacEnd, 0}};
// Index 9 has no definition; animation 3 behind it shows whether the run goes on after the skipped
// start.
const TAnimCommand c_StartsUnregistered[] = {{gacStartSequence, 9}, {gacSetAnimation, 3}, {gacEnd, 0}};
// Parameter 1 is set before the detach, so the detached unit has to receive the 3.
const TAnimCommand c_Detaching[] = {{gacSetParm1, 3}, {gacDetachSequence, 1}, {gacSetAnimation, 11}, {gacEnd, 0}};

// Takes the length from the array itself, so it also counts commands behind the terminator.
template <size_t N>
TAnimPartDef Def(const TAnimCommand (&commands)[N])
{
    return TAnimPartDef{commands, N};
}

// The order here fixes the indices which the start and detach arguments above refer to. Inserting
// an entry in the middle shifts the later ones and breaks those references.
const TAnimPartDef c_Definitions[] = {Def(c_Once), Def(c_Repeating), Def(c_RepeatingWithoutWait),
                                      Def(c_Deleting), Def(c_FromParms), Def(c_CycleA),
                                      Def(c_CycleB), Def(c_StartsUnregistered), Def(c_Detaching)};

class CAnimPUTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The table is static, so it starts from nothing here whatever was registered earlier in
        // the process.
        CAnimPU::ClearSequenceDefinitions();
        // Index i + 1 holds c_Definitions[i]; index 9 stays unregistered.
        for (uint8_t i = 0; i < 9; ++i)
            ASSERT_TRUE(CAnimPU::AddSequenceDefinition(i == 8 ? 10 : i + 1, &c_Definitions[i]));
        // Messages from the registrations above must not count in a test.
        m_Log.Clear();
    }
    void TearDown() override { CAnimPU::ClearSequenceDefinitions(); }

    static void Queue(CAnimPU& unit, const TCommands& commands)
    {
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with a
        // partly filled queue.
        for (const TAnimCommand& c : commands)
            ASSERT_TRUE(unit.AddCommand(c.command, c.argument));
    }
    // Copies the queue into a vector, so that a whole queue can be compared with a literal list.
    static TCommands Commands(const CAnimPU& unit) { return TCommands(unit.GetCommands().begin(), unit.GetCommands().end()); }

    TRecordingLogger m_Log;
    TDetached m_Detached;
};

// One NextAnimation call: what is added before it and what it gives.
struct TStep
{
    // Added behind whatever the previous steps left in the queue.
    TCommands m_AddBefore;
    // 255 here, and for object and wait, means that none is set.
    uint8_t m_Animation;
    uint8_t m_Object;
    uint8_t m_Wait;
    bool m_Deleted;
    // The unit's total after the call, not just what this call raised: 1 and 8 give 9, and a later
    // 2 gives 11.
    uint8_t m_Signals;
};
struct TRunCase
{
    const char* m_Name;
    std::vector<TStep> m_Steps;
    // Commands still queued after the last step. It is 1 for a repetition, whose start command
    // stays behind for the next call.
    size_t m_LeftQueued;
};

// The steps of a case share one unit. Object, signals, parameters and the deleted flag carry over
// from call to call, the wait starts at 255 again, and the animation goes to 255 when a call finds
// the queue empty. In the case where a command ends the repetition, the queue holds start 2 and
// then animation 40: the pending restart is dropped, since running it would stop at wait 6 with
// animation 5 still showing.
const TRunCase c_RunCases[] = {
    {"empty queue", {{{}, 255, 255, 255, false, 0}}, 0},
    {"empty queue keeps object and deleted",
     {{{{gacSetObject, 4}, {gacSetAnimation, 2}}, 2, 4, 255, false, 0}, {{}, 255, 4, 255, false, 0}},
     0},
    {"parameter references read parameters 1 and 5",
     {{{{gacSetParm1, 10}, {gacSetParm5, 20}, {gacSetAnimation, 255}, {gacSetObject, 251}}, 10, 20, 255, false, 0}},
     0},
    {"a parameter set from another",
     {{{{gacSetParm1, 7}, {gacSetParm2, 255}, {gacSetAnimation, 254}}, 7, 255, 255, false, 0}},
     0},
    {"250 is literal", {{{{gacSetParm1, 7}, {gacSetAnimation, 250}}, 250, 255, 255, false, 0}}, 0},
    {"a wait ends the call",
     {{{{gacSetAnimation, 1}, {gacWait, 3}, {gacSetAnimation, 2}}, 1, 255, 3, false, 0}, {{}, 2, 255, 255, false, 0}},
     0},
    {"signals accumulate",
     {{{{gacSignal, 1}, {gacSignal, 8}, {gacWait, 0}}, 255, 255, 0, false, 9}, {{{gacSignal, 2}}, 255, 255, 255, false, 11}},
     0},
    {"gacEnd on an emptied queue clears the animation",
     {{{{gacSetAnimation, 3}, {gacEnd, 0}}, 255, 255, 255, false, 0}},
     0},
    {"gacEnd before further commands keeps the animation",
     {{{{gacSetAnimation, 3}, {gacEnd, 0}, {gacWait, 1}}, 3, 255, 1, false, 0}},
     0},
    {"a sequence from an empty queue, then nothing",
     {{{{gacStartSequence, 1}}, 1, 255, 4, false, 2}, {{}, 255, 255, 255, false, 2}},
     0},
    {"a sequence goes ahead of what was queued",
     {{{{gacStartSequence, 1}, {gacSetAnimation, 8}, {gacWait, 2}}, 1, 255, 4, false, 2}, {{}, 8, 255, 2, false, 2}},
     0},
    {"a self-restarting sequence with a wait repeats",
     {{{{gacStartSequence, 2}}, 5, 255, 6, false, 0}, {{}, 5, 255, 6, false, 0}, {{}, 5, 255, 6, false, 0}},
     1},
    {"a command queued behind the repetition ends it",
     {{{{gacStartSequence, 2}}, 5, 255, 6, false, 0},
      {{{gacSetAnimation, 40}}, 40, 255, 255, false, 0},
      {{}, 255, 255, 255, false, 0}},
     0},
    {"a self-restarting sequence without a wait plays once",
     {{{{gacStartSequence, 3}}, 7, 255, 255, false, 0}, {{}, 255, 255, 255, false, 0}},
     0},
    {"a copied delete ends the call and stays set",
     {{{{gacStartSequence, 4}, {gacSetAnimation, 50}}, 255, 9, 255, true, 0}, {{}, 50, 9, 255, true, 0}},
     0},
    {"a sequence reads the parameters when it runs",
     {{{{gacSetParm1, 12}, {gacSetParm5, 33}, {gacStartSequence, 5}}, 12, 255, 33, false, 0}},
     0},
    {"a start by parameter reference",
     {{{{gacSetParm3, 1}, {gacStartSequence, 253}}, 1, 255, 4, false, 2}},
     0},
    {"an unregistered start is skipped",
     {{{{gacStartSequence, 8}}, 3, 255, 255, false, 0}, {{{gacStartSequence, 9}, {gacWait, 1}}, 3, 255, 1, false, 0}},
     0},
};
}  // namespace

TEST_F(CAnimPUTest, CommandSequencesGiveTheirStates)
{
    for (const TRunCase& c : c_RunCases)
    {
        SCOPED_TRACE(c.m_Name);
        // A new unit for each case, so nothing carries over between rows of the table.
        CAnimPU unit;
        for (size_t i = 0; i < c.m_Steps.size(); ++i)
        {
            SCOPED_TRACE("call " + std::to_string(i + 1));
            const TStep& step = c.m_Steps[i];
            Queue(unit, step.m_AddBefore);
            const TAnimData data = unit.NextAnimation(m_Detached);
            EXPECT_EQ(data.animation, step.m_Animation);
            EXPECT_EQ(data.object, step.m_Object);
            EXPECT_EQ(data.wait, step.m_Wait);
            EXPECT_EQ(data.deleted, step.m_Deleted);
            // Reading the signals this way leaves them set, which lets them add up over the steps.
            EXPECT_EQ(unit.GetSignals(), step.m_Signals);
        }
        EXPECT_EQ(unit.GetCommandCount(), c.m_LeftQueued);
        // None of the rows detaches a sequence, so a unit in here would come from a wrongly
        // handled command.
        EXPECT_TRUE(m_Detached.empty());
    }
}

TEST_F(CAnimPUTest, ExpansionCopiesUpToTheTerminatorAndKeepsTheSelfReferenceOnlyWhenItCanRepeat)
{
    CAnimPU unit;
    Queue(unit, {{gacStartSequence, 2}});
    (void)unit.NextAnimation(m_Detached);
    // The unit remembers which sequence it repeats. This is how the next call tells a pending
    // repetition from a fresh start.
    EXPECT_EQ(unit.GetLoopSequence(), 2);
    EXPECT_EQ(Commands(unit), (TCommands{{gacStartSequence, 2}}));

    // With something queued behind it, the sequence is copied without its self-reference.
    CAnimPU behind;
    // Start 2 expands to animation 5 and wait 6 in front of animation 8. Its own restart is left
    // out, since repeating would keep animation 8 from ever running.
    Queue(behind, {{gacSetObject, 1}, {gacStartSequence, 2}, {gacSetAnimation, 8}});
    (void)behind.NextAnimation(m_Detached);  // runs to the first wait
    // The call stopped at wait 6, so only the command from behind the sequence is left.
    EXPECT_EQ(Commands(behind), (TCommands{{gacSetAnimation, 8}}));
    EXPECT_EQ(behind.GetLoopSequence(), GAC_DEFAULT_VALUE);

    // A delete is copied, what follows it is not.
    CAnimPU deleting;
    // Expands to object 9 and the delete. The delete ends the call, so wait 7 and start 1 stay
    // queued untouched.
    Queue(deleting, {{gacStartSequence, 4}, {gacWait, 7}});
    ASSERT_TRUE(deleting.AddSequence(1));
    (void)deleting.NextAnimation(m_Detached);
    EXPECT_EQ(Commands(deleting), (TCommands{{gacWait, 7}, {gacStartSequence, 1}}));
}

TEST_F(CAnimPUTest, ASelfRestartingSequenceWithoutAWaitIsLoggedEachTimeItStarts)
{
    CAnimPU unit;
    // Without a wait the restart would spin inside a single call, so the sequence plays once and a
    // message is logged.
    ASSERT_TRUE(unit.AddSequence(3));
    (void)unit.NextAnimation(m_Detached);
    ASSERT_TRUE(unit.AddSequence(3));
    (void)unit.NextAnimation(m_Detached);
    // One message for each of the two starts: the warning is not limited to once per sequence.
    EXPECT_EQ(m_Log.Count("Endless loop without gacWait for sequence 3"), 2u);
    // A repeating sequence with a wait is not logged.
    ASSERT_TRUE(unit.AddSequence(2));
    (void)unit.NextAnimation(m_Detached);
    // The shorter text would also count a message about sequence 2, so an unchanged 2 shows there
    // was none.
    EXPECT_EQ(m_Log.Count("Endless loop"), 2u);
}

TEST_F(CAnimPUTest, DetachingHandsANewUnitWithTheParametersAndTheSequence)
{
    CAnimPU unit;
    // The detach sits between the parameters and the unit's own animation, so the test sees both
    // what is handed over and that the rest still runs.
    Queue(unit, {{gacSetParm1, 3}, {gacSetParm2, 7}, {gacDetachSequence, 1}, {gacSetAnimation, 20}, {gacWait, 1}});
    const TAnimData data = unit.NextAnimation(m_Detached);
    EXPECT_EQ(data.animation, 20);  // the detaching unit runs on
    EXPECT_EQ(data.wait, 1);
    // Sequence 1 raises signal 2, but only in the unit that runs it.
    EXPECT_EQ(unit.GetSignals(), 0);
    ASSERT_EQ(m_Detached.size(), 1u);
    CAnimPU& child = *m_Detached[0];
    // The parameters travel as ordinary commands in front of the start, zeros included, so they
    // are set before the sequence can read them.
    EXPECT_EQ(Commands(child), (TCommands{{gacSetParm1, 3},
                                          {gacSetParm2, 7},
                                          {gacSetParm3, 0},
                                          {gacSetParm4, 0},
                                          {gacSetParm5, 0},
                                          {gacStartSequence, 1}}));

    // The new unit was not run; it runs on its own.
    TDetached grandChildren;
    // A separate vector keeps units detached by the child apart from m_Detached, which owns the
    // child itself.
    const TAnimData childData = child.NextAnimation(grandChildren);
    EXPECT_EQ(childData.animation, 1);
    EXPECT_EQ(childData.wait, 4);
    EXPECT_EQ(child.GetSignals(), 2);
    // 255 names parameter 1 and 254 parameter 2, the same references as in command arguments.
    EXPECT_EQ(child.GetParm(255), 3);
    EXPECT_EQ(child.GetParm(254), 7);
    EXPECT_TRUE(grandChildren.empty());
}

TEST_F(CAnimPUTest, DetachesInsideASequenceAreAllHandedBack)
{
    CAnimPU unit;
    ASSERT_TRUE(unit.AddSequence(10));  // parm 1 := 3, detach 1, animation 11
    // Queued behind the sequence, so one call meets a detach from inside a sequence and one from
    // the plain queue.
    ASSERT_TRUE(unit.AddCommand(gacDetachSequence, 2));
    const TAnimData data = unit.NextAnimation(m_Detached);
    EXPECT_EQ(data.animation, 11);
    ASSERT_EQ(m_Detached.size(), 2u);
    // The 3 was set earlier in the same call, so a detach passes on the parameters as they stand
    // when it runs.
    EXPECT_EQ(m_Detached[0]->GetCommands().front(), (TAnimCommand{gacSetParm1, 3}));
    EXPECT_EQ(m_Detached[0]->GetCommands().back(), (TAnimCommand{gacStartSequence, 1}));
    EXPECT_EQ(m_Detached[1]->GetCommands().back(), (TAnimCommand{gacStartSequence, 2}));
}

TEST_F(CAnimPUTest, ParseParmsTakesOnlyTheParameterCommandsAtTheFront)
{
    CAnimPU unit;
    // 254 refers to parameter 2, which the command before it sets to 9. The last command is also a
    // parameter command, but stands behind a wait.
    Queue(unit, {{gacSetParm2, 9}, {gacSetParm3, 254}, {gacWait, 5}, {gacSetParm1, 1}});
    unit.ParseParms();
    EXPECT_EQ(unit.GetParm(254), 9);
    EXPECT_EQ(unit.GetParm(253), 9);  // by reference to parameter 2
    EXPECT_EQ(unit.GetParm(255), 0);
    EXPECT_EQ(Commands(unit), (TCommands{{gacWait, 5}, {gacSetParm1, 1}}));
    // The wait is now at the front, so a second pass takes nothing and both commands stay.
    unit.ParseParms();
    EXPECT_EQ(unit.GetCommandCount(), 2u);

    CAnimPU empty;
    empty.ParseParms();
    EXPECT_EQ(empty.GetCommandCount(), 0u);
}

TEST_F(CAnimPUTest, SignalsAreCollectedByMask)
{
    CAnimPU unit;
    // 7 is the bits 1, 2 and 4. Mask 3 takes 1 and 2 out and returns 3, which leaves 4 for the
    // last mask.
    Queue(unit, {{gacSignal, 7}});
    (void)unit.NextAnimation(m_Detached);
    EXPECT_EQ(unit.GetAndClearSignals(3), 3);
    EXPECT_EQ(unit.GetSignals(), 4);
    // The bits under this mask were cleared by the first call, and the remaining 4 lies outside
    // it.
    EXPECT_EQ(unit.GetAndClearSignals(3), 0);
    EXPECT_EQ(unit.GetAndClearSignals(0xFF), 4);
    EXPECT_EQ(unit.GetSignals(), 0);
}

TEST_F(CAnimPUTest, HelpersQueueTheirCommands)
{
    CAnimPU unit;
    ASSERT_TRUE(unit.AddAnimationAndWait(3, 4));
    ASSERT_TRUE(unit.AddAnimationSignalAndWait(5, 6, 7));
    // Adds a plain gacEnd with argument 0.
    ASSERT_TRUE(unit.EndLoop());
    ASSERT_TRUE(unit.AddSequence(1));
    EXPECT_EQ(Commands(unit), (TCommands{{gacSetAnimation, 3},
                                         {gacWait, 4},
                                         {gacSetAnimation, 5},
                                         {gacSignal, 6},
                                         {gacWait, 7},
                                         {gacEnd, 0},
                                         {gacStartSequence, 1}}));
}

TEST_F(CAnimPUTest, ResetRestoresTheStartStateButKeepsLogging)
{
    CAnimPU unit;
    unit.Log(true);
    // The delete ends the call with start 2 still queued, so Reset has pending commands to drop as
    // well as state to restore.
    Queue(unit, {{gacSetParm1, 4}, {gacSetObject, 2}, {gacSignal, 1}, {gacDelete, 0}, {gacStartSequence, 2}});
    (void)unit.NextAnimation(m_Detached);
    ASSERT_TRUE(unit.GetCurrent().deleted);
    unit.Reset();
    EXPECT_EQ(unit.GetCommandCount(), 0u);
    EXPECT_EQ(unit.GetParm(255), 0);
    EXPECT_EQ(unit.GetSignals(), 0);
    EXPECT_EQ(unit.GetLoopSequence(), GAC_DEFAULT_VALUE);
    EXPECT_EQ(unit.GetCurrent().animation, GAC_DEFAULT_VALUE);
    EXPECT_EQ(unit.GetCurrent().object, GAC_DEFAULT_VALUE);
    EXPECT_EQ(unit.GetCurrent().wait, GAC_DEFAULT_VALUE);
    EXPECT_FALSE(unit.GetCurrent().deleted);

    m_Log.Clear();
    Queue(unit, {{gacSetAnimation, 1}});
    (void)unit.NextAnimation(m_Detached);
    // The number to go counts what is left behind the logged command. The line appears without
    // another Log(true), so the switch survived Reset.
    EXPECT_EQ(m_Log.Count("AP LOG: gacSetAnimation 1 (0 to go)"), 1u);
}

TEST_F(CAnimPUTest, TheCommandLogNamesArgumentsWhereNamesAreRegistered)
{
    // Three names, one of them null: argument 2 meets the null entry and argument 3 lies past the
    // end. Both must be logged as numbers.
    const char* const animations[] = {"Stand", "Walk", nullptr};
    ASSERT_TRUE(CAnimPU::SetDebugNames(gacSetAnimation, animations, 3));
    CAnimPU unit;
    Queue(unit, {{gacSetParm1, 1}, {gacSetAnimation, 255}, {gacSetAnimation, 2}, {gacSetAnimation, 3}, {gacWait, 0}});
    (void)unit.NextAnimation(m_Detached);
    EXPECT_EQ(m_Log.Count("AP LOG: gacSetParm1 1 (4 to go)"), 0u);  // logging is off
    unit.Log(true);
    // Parameter 1 becomes 1, so the reference 255 resolves to 1 and is logged as Walk.
    Queue(unit, {{gacSetParm1, 1}, {gacSetAnimation, 255}, {gacSetAnimation, 2}, {gacSetAnimation, 3}, {gacWait, 0}});
    (void)unit.NextAnimation(m_Detached);
    EXPECT_EQ(m_Log.Count("AP LOG: gacSetParm1 1 (4 to go)"), 1u);
    EXPECT_EQ(m_Log.Count("AP LOG: gacSetAnimation Walk (3 to go)"), 1u);  // the resolved argument
    EXPECT_EQ(m_Log.Count("AP LOG: gacSetAnimation 2 (2 to go)"), 1u);     // a null name
    EXPECT_EQ(m_Log.Count("AP LOG: gacSetAnimation 3 (1 to go)"), 1u);     // past the names
    EXPECT_EQ(m_Log.Count("AP LOG: gacWait 0 (0 to go)"), 1u);

    // ParseParms carries out commands outside NextAnimation and has to log them in the same way.
    ASSERT_TRUE(unit.AddCommand(gacSetParm4, 2));
    unit.ParseParms();
    EXPECT_EQ(m_Log.Count("AP LOG: gacSetParm4 2 (0 to go)"), 1u);
}

TEST_F(CAnimPUTest, MalformedDefinitionsAreRefusedAtRegistration)
{
    const TAnimCommand noEnd[] = {{gacSetAnimation, 1}, {gacWait, 2}};
    // Used with several lengths below: with length 1 the gacEnd lies outside the bound and must
    // not be found, and starting one entry later leaves the gacEnd alone.
    const TAnimCommand endPastLength[] = {{gacSetAnimation, 1}, {gacEnd, 0}};
    struct TCase
    {
        const char* m_Name;
        TAnimPartDef m_Definition;
        bool m_Accepted;
    };
    const TCase cases[] = {
        {"no terminator", Def(noEnd), false},
        {"terminator beyond the length", TAnimPartDef{endPastLength, 1}, false},
        {"empty", TAnimPartDef{endPastLength, 0}, false},
        {"no commands", TAnimPartDef{nullptr, 4}, false},
        {"only an end", TAnimPartDef{endPastLength + 1, 1}, true},
        {"only a delete", Def(c_Deleting), true},
    };
    // Each row is taken through registration, queueing and running, so a refused definition is
    // shown to leave no trace in the table or in a unit.
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CAnimPU::ClearSequenceDefinitions();
        m_Log.Clear();
        EXPECT_EQ(CAnimPU::AddSequenceDefinition(20, &c.m_Definition), c.m_Accepted);
        EXPECT_EQ(CAnimPU::HasSequenceDefinition(20), c.m_Accepted);
        EXPECT_EQ(m_Log.Count("Recoverable error."), c.m_Accepted ? 0u : 1u);
        CAnimPU unit;
        EXPECT_EQ(unit.AddSequence(20), c.m_Accepted);
        EXPECT_EQ(unit.GetCommandCount(), c.m_Accepted ? 1u : 0u);
        (void)unit.NextAnimation(m_Detached);
        // Empty in both cases: a refused sequence was never queued, and the accepted ones have no
        // command left after their terminator.
        EXPECT_EQ(unit.GetCommandCount(), 0u);
    }
    // Null unregisters.
    EXPECT_TRUE(CAnimPU::AddSequenceDefinition(20, nullptr));
    EXPECT_FALSE(CAnimPU::HasSequenceDefinition(20));
}

TEST_F(CAnimPUTest, UnknownCommandsInADefinitionAreLoggedOnceAndSkipped)
{
    // Known codes run from 0 to 12, so 13 and 200 are unknown. 99 is too, but it stands behind the
    // gacEnd.
    const TAnimCommand withUnknown[] = {{13, 1}, {gacSetAnimation, 6}, {200, 0}, {gacWait, 2}, {gacEnd, 0}, {99, 0}};
    const TAnimPartDef definition = Def(withUnknown);
    ASSERT_TRUE(CAnimPU::AddSequenceDefinition(30, &definition));
    EXPECT_EQ(m_Log.Count("unknown command"), 2u);  // the one past the end is never read
    CAnimPU unit;
    // Running the sequence repeatedly adds no message, because the unknown codes are reported at
    // registration.
    for (int pass = 0; pass < 3; ++pass)
    {
        ASSERT_TRUE(unit.AddSequence(30));
        const TAnimData data = unit.NextAnimation(m_Detached);
        EXPECT_EQ(data.animation, 6);
        EXPECT_EQ(data.wait, 2);
    }
    EXPECT_EQ(m_Log.Count("unknown command"), 2u);
}

TEST_F(CAnimPUTest, MalformedCommandsAreRefusedWithALogLine)
{
    CAnimPU unit;
    EXPECT_FALSE(unit.AddCommand(13, 0));
    EXPECT_FALSE(unit.AddCommand(255, 255));
    // AddSequence checks the table at once, while a gacStartSequence given to AddCommand is
    // accepted and skipped only when it runs.
    EXPECT_FALSE(unit.AddSequence(9));  // not registered
    EXPECT_EQ(unit.GetCommandCount(), 0u);
    EXPECT_EQ(m_Log.Count("Recoverable error."), 3u);

    EXPECT_FALSE(CAnimPU::SetDebugNames(13, nullptr, 0));
    // References start at 251, so 250 and 0 are out of range: each gives 0 and one error. With the
    // refused names above this makes three more.
    EXPECT_EQ(unit.GetParm(250), 0);  // not a parameter reference
    EXPECT_EQ(unit.GetParm(0), 0);
    EXPECT_EQ(m_Log.Count("Recoverable error."), 6u);

    // A detach of an unregistered sequence makes no unit; the rest runs.
    Queue(unit, {{gacSetParm2, 9}, {gacDetachSequence, 254}, {gacSetAnimation, 4}});
    // Argument 254 reads parameter 2, which holds 9. The index is known only when the command
    // runs, so the missing sequence is noticed here and not when queueing.
    const TAnimData data = unit.NextAnimation(m_Detached);
    EXPECT_EQ(data.animation, 4);
    EXPECT_TRUE(m_Detached.empty());
    EXPECT_EQ(m_Log.Count("sequence 9 is not registered, detach skipped"), 1u);
}

TEST_F(CAnimPUTest, ACycleOfSequencesWithoutAWaitEndsTheCallAndDropsTheQueue)
{
    CAnimPU unit;
    // Each start expands into a start of the other sequence, so the queue never empties and no
    // wait is reached. Only the limit on commands per call ends it.
    ASSERT_TRUE(unit.AddSequence(6));  // 6 starts 7, 7 starts 6
    ASSERT_TRUE(unit.AddAnimationAndWait(1, 2));
    TAnimData data = unit.NextAnimation(m_Detached);
    // The animation and wait queued behind the cycle are dropped with it, so the next call does
    // not run into the same loop.
    EXPECT_EQ(unit.GetCommandCount(), 0u);
    EXPECT_EQ(data.wait, GAC_DEFAULT_VALUE);
    EXPECT_EQ(m_Log.Count("ran 4096 commands without a wait"), 1u);

    // The unit is usable afterwards.
    ASSERT_TRUE(unit.AddAnimationAndWait(1, 2));
    data = unit.NextAnimation(m_Detached);
    EXPECT_EQ(data.animation, 1);
    EXPECT_EQ(data.wait, 2);

    // A long stream without waits stops at the same bound.
    for (uint32_t i = 0; i < CAnimPU::c_MaxCommandsPerCall + 10; ++i)
        ASSERT_TRUE(unit.AddCommand(gacSetObject, static_cast<uint8_t>(i % 200)));
    // Arguments stay below 200 and so are literal. With a limit of 4096, the last one carried out
    // is number 4095, which sets object 4095 % 200 = 95; the 10 behind it are dropped.
    data = unit.NextAnimation(m_Detached);
    EXPECT_EQ(data.object, (CAnimPU::c_MaxCommandsPerCall - 1) % 200);
    EXPECT_EQ(unit.GetCommandCount(), 0u);
}

TEST_F(CAnimPUTest, TheQueueIsBounded)
{
    CAnimPU unit;
    // The start is first in line, and the waits then fill the queue to its limit.
    ASSERT_TRUE(unit.AddSequence(1));
    for (size_t i = 1; i < CAnimPU::c_MaxQueuedCommands; ++i)
        ASSERT_TRUE(unit.AddCommand(gacWait, 1));
    EXPECT_FALSE(unit.AddCommand(gacWait, 1));
    EXPECT_FALSE(unit.AddAnimationAndWait(1, 1));
    EXPECT_EQ(unit.GetCommandCount(), CAnimPU::c_MaxQueuedCommands);

    // Expanding the sequence would overflow: it is skipped, the wait behind it runs.
    const TAnimData data = unit.NextAnimation(m_Detached);
    // Taking the start out frees one place, but sequence 1 needs three: animation, signal and
    // wait. Nothing of it is copied, so neither its animation nor its signal appears.
    EXPECT_EQ(data.animation, GAC_DEFAULT_VALUE);
    EXPECT_EQ(data.wait, 1);
    EXPECT_EQ(unit.GetSignals(), 0);
    // Two commands are gone: the skipped start and the one wait that ended the call.
    EXPECT_EQ(unit.GetCommandCount(), CAnimPU::c_MaxQueuedCommands - 2);
    EXPECT_EQ(m_Log.Count("sequence 1 skipped"), 1u);
}

/*
 * Tests how low-level elements write themselves into create messages and read them back. The
 * fixture installs its own core globals, type registry and ID table, then builds messages from a
 * sample unit. The tests compare the bodies with hand-written bytes, apply them to a second
 * element and serialize that one again, which must give the same bytes. Further tests feed in
 * damaged bodies, which must leave the target as it was, and follow the ID table when a message
 * changes an element's identifier. Each message built has to be deleted by the test, because
 * TearDown checks that none is left.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"

namespace
{
constexpr uint8_t c_UnitType = 5;
const TUniqueID c_Id(0x2005, 0x0301);

// Copies the bytes, so the result stays usable after the message is deleted.
std::vector<uint8_t> BodyOf(const CMsg& msg) { return std::vector<uint8_t>(msg.GetBody(), msg.GetBody() + msg.GetDataLen()); }

// The layers from the ID layer to the low-level element, on elements outside the spatial hash.
class ElementMessageLayersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoreGlobals = &m_Core;
        m_Core.m_EngineElementTypeMngr = &m_Types;
        m_Core.m_IDToPointerConverter = &m_IDs;
        // Both types the tests give to elements are registered here. The unit type has two
        // subtypes, 0 and 1, so subtype 2 is the first one out of range.
        m_Types.RegisterElementClass(eetPlayer, 0, &ElementFactory<CLowLevelElement>, sizeof(CLowLevelElement), 0, "Player", "", 0.f, nullptr,
                                     24, true);
        m_Types.RegisterElementClass(c_UnitType, 0, &ElementFactory<CLowLevelElement>, sizeof(CLowLevelElement), 2, "Unit", "", 0.f, nullptr,
                                     24, false);
        // A recognizable value, expected again in the prototype bytes. The entry exists only once
        // the type is registered.
        m_Types.GetPrototypeEntry(c_UnitType, 1)->m_PrototypeValue = 0xCAFE;
    }
    void TearDown() override
    {
        // Detach all elements before destroying the first, so none is destroyed while still linked
        // to another. CoreGlobals stays set until they are gone.
        for (auto& element : m_Elements)
            element->RemoveSubTree();
        m_Elements.clear();
        CoreGlobals = nullptr;
        // An unexpected recoverable error fails the test even if all its own checks passed.
        for (const std::string& line : m_Log.m_Lines)
            if (line.find("Recoverable") != std::string::npos && !m_ExpectRecoverable)
                ADD_FAILURE() << line;
        EXPECT_TRUE(m_Msgs.AllFree());
    }
    // The fixture owns the element. The returned pointer survives later calls, since a growing
    // vector moves the unique_ptrs and not the elements, and it ends when m_Elements is cleared.
    CLowLevelElement* Make(TUniqueID id, uint8_t type)
    {
        m_Elements.push_back(std::make_unique<CLowLevelElement>(id, &m_IDs, nullptr));
        m_Elements.back()->SetType(type);
        return m_Elements.back().get();
    }
    // Uses nonzero settings so that a field lost on the way shows up in the bytes or after the
    // round trip.
    CLowLevelElement* Unit()
    {
        CLowLevelElement* unit = Make(c_Id, c_UnitType);
        unit->SetSubType(1);
        unit->SetPositionoffsets(2, 4);
        unit->SetLOSRange(16);
        unit->SetCorporealState(2);
        return unit;
    }
    // The caller must delete the message. The checks are EXPECT because ASSERT needs a function
    // returning void.
    CMsg* BuildPrototype(CLowLevelElement& element)
    {
        CMsg* msg = m_Msgs.New(emCreatePrototype, 80);
        EXPECT_TRUE(element.CreatePrototypeMessage(*msg));
        EXPECT_TRUE(SetElementMsgLength(*msg, TCreatePrototypeBase::c_FixedSize));
        return msg;
    }
    // Three layers each fill their share of one structure, which is then stored as a whole.
    // Parent, owner and controller come from the element's current links, so set those first.
    CMsg* BuildInstance(CLowLevelElement& element)
    {
        TCreateInstanceBase part;
        element.WriteIDInstancePart(part);
        element.WriteMapLocatedInstancePart(part);
        element.WriteLOSInstancePart(part);
        CMsg* msg = m_Msgs.New(emCreateInstance, 120);
        EXPECT_TRUE(StoreElementMsg(*msg, part));
        EXPECT_TRUE(SetElementMsgLength(*msg, part.GetElementSpecificData()));
        return msg;
    }

    TRecordingLogger m_Log;
    CCoreGlobals m_Core;
    EngineElementTypeMngr m_Types{nullptr, nullptr};
    CIDToPointerConverter m_IDs;
    TMsgFactory m_Msgs;
    // Declared after the ID table, whose address the elements hold, so the elements are destroyed
    // first.
    std::vector<std::unique_ptr<CLowLevelElement>> m_Elements;
    bool m_ExpectRecoverable = false;
};
}  // namespace

TEST_F(ElementMessageLayersTest, CreatePrototypeOfTheLowerLayersMatchesItsBytesAndRoundTrips)
{
    CLowLevelElement* unit = Unit();
    CMsg* msg = BuildPrototype(*unit);
    TBody golden;
    // Flag in byte 0, identifier in 1 to 8, type in 9, subtype in 10. The word 0x0002042F starts
    // at byte 39, lowest byte first, which puts corporeal state 2 in byte 41. The body is 47 bytes
    // long.
    golden.U8(1).Id(c_Id).U8(c_UnitType).U8(1).Zeros(24).U32(0xCAFE).U32(0x0002042F).U32(0);
    EXPECT_EQ(BodyOf(*msg), golden.Bytes());

    // Cleared so that 0xCAFE can only return by way of the message.
    m_Types.GetPrototypeEntry(c_UnitType, 1)->m_PrototypeValue = 0;
    CLowLevelElement* fresh = Make(NullElementID, 0);
    // Start from another state, so that the change to esPrototype is visible.
    fresh->SetStateAndTicking(esPresent);
    ASSERT_TRUE(fresh->ApplyCreatePrototypeMsg(*msg));
    EXPECT_EQ(fresh->GetUniqueID(), c_Id);
    EXPECT_EQ(fresh->GetElementState(), esPrototype);
    EXPECT_EQ(m_Types.GetPrototypeEntry(c_UnitType, 1)->m_PrototypeValue.load(), 0xCAFEu);
    CMsg* again = BuildPrototype(*fresh);
    EXPECT_EQ(BodyOf(*again), golden.Bytes());
    CMsg_delete(msg);
    CMsg_delete(again);

    // Without an identifier byte 0 is 0 and the receiver keeps its own.
    CLowLevelElement* anonymous = Make(NullElementID, c_UnitType);
    CMsg* plain = BuildPrototype(*anonymous);
    EXPECT_EQ(plain->GetBody()[0], 0);
    CLowLevelElement* keeper = Make(TUniqueID(0x2077, 0), 0);
    ASSERT_TRUE(keeper->ApplyCreatePrototypeMsg(*plain));
    EXPECT_EQ(keeper->GetUniqueID(), TUniqueID(0x2077, 0));
    CMsg_delete(plain);
}

TEST_F(ElementMessageLayersTest, CreateInstanceOfTheLowerLayersMatchesItsBytesAndRoundTrips)
{
    CLowLevelElement* owner = Make(TUniqueID(0x2000, 0x0500), eetPlayer);
    CLowLevelElement* unit = Unit();
    unit->SetOwner(owner);
    unit->ChangeController(*owner, false, false);
    owner->InsertChild(*unit, false);
    unit->SetStateAndTicking(esPresent);
    CMsg* msg = BuildInstance(*unit);

    TBody golden;
    // References to the owner carry 0 as second word although it was made with 0x0500; the unit's
    // own identifier keeps its 0x0301.
    golden.Id(WorldElementID).Id(TUniqueID(0x2000, 0)).Id(NullElementID).Id(TUniqueID(0x2000, 0));
    // Corporeal state sits from bit 2 up: 0x01E9 >> 2 is 0x7A, whose low three bits are 2.
    golden.Id(TUniqueID(0x2000, 0)).Id(c_Id).U8(c_UnitType).U8(1).U32(24).U16(0x01E9).U8(0);
    EXPECT_EQ(BodyOf(*msg), golden.Bytes());

    CLowLevelElement* fresh = Make(c_Id, 0);
    ASSERT_TRUE(fresh->InitInstance(*msg));
    EXPECT_EQ(fresh->GetType(), c_UnitType);
    // The message holds only an identifier, so getting this pointer means it was resolved to the
    // living owner, despite the differing second word.
    EXPECT_EQ(fresh->GetController(), owner);
    EXPECT_EQ(fresh->GetLOSRange(), 16);
    EXPECT_EQ(fresh->GetCorporealState(), 2);
    // Parent and owner are the router's to apply.
    fresh->SetOwner(owner);
    owner->InsertChild(*fresh, false);
    fresh->SetStateAndTicking(esPresent);
    CMsg* again = BuildInstance(*fresh);
    EXPECT_EQ(BodyOf(*again), golden.Bytes());
    CMsg_delete(msg);
    CMsg_delete(again);
    unit->RemoveSubTree();
    fresh->RemoveSubTree();
}

TEST_F(ElementMessageLayersTest, MalformedElementMessagesAreDroppedAndChangeNothing)
{
    CLowLevelElement* unit = Unit();
    CMsg* good = BuildPrototype(*unit);
    const std::vector<uint8_t> prototype = BodyOf(*good);
    CMsg_delete(good);
    // Takes the body by value, so each case damages a fresh copy and the good prototype stays
    // intact.
    auto with = [](std::vector<uint8_t> body, size_t at, uint8_t value) {
        body[at] = value;
        return body;
    };
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
    };
    m_ExpectRecoverable = true;
    // Most cases break one thing in an otherwise well-formed body. A prototype is 47 bytes, so the
    // short one has 46. An instance is 48 bytes of identifiers plus 1 + 1 + 4 + 2 + 1, which is
    // 57, so 56 is one short.
    const TCase cases[] = {
        {"prototype short", emCreatePrototype, std::vector<uint8_t>(prototype.begin(), prototype.end() - 1)},
        {"prototype machines beyond body", emCreatePrototype, with(prototype, 40, 0x30)},
        {"prototype corporeal 7", emCreatePrototype, with(prototype, 41, 0x07)},
        {"prototype subtype 2 of 2", emCreatePrototype, with(prototype, 10, 2)},
        {"prototype type unregistered", emCreatePrototype, with(prototype, 9, 99)},
        {"prototype type 255", emCreatePrototype, with(prototype, 9, 255)},
        {"instance short", emCreateInstance, std::vector<uint8_t>(56, 0)},
        {"instance corporeal 6", emCreateInstance, TBody().Zeros(48).U8(c_UnitType).U8(0).U32(24).U16(6 << 2).U8(0)},
        {"instance type 255", emCreateInstance, TBody().Zeros(48).U8(255).U8(0).U32(24).U16(0).U8(0)},
        {"instance name beyond body", emCreateInstance, TBody().Zeros(48).U8(c_UnitType).U8(0).U32(24).U16(0x0400).U8(6)},
        {"update short", emUpdateInstance, std::vector<uint8_t>(10, 0)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CLowLevelElement* target = Make(TUniqueID(0x2099, 0), eetPlayer);
        target->SetStateAndTicking(esPresent);
        // Start each case with an empty log, so the count below belongs to this message alone.
        m_Log.Clear();
        CMsg* msg = m_Msgs.WithBody(c.m_Id, c.m_Body);
        bool applied = true;
        if (c.m_Id == emCreatePrototype)
            applied = target->ApplyCreatePrototypeMsg(*msg);
        else if (c.m_Id == emCreateInstance)
            applied = target->InitInstance(*msg);
        else
            applied = target->UpdateInstance(*msg);
        CMsg_delete(msg);
        EXPECT_FALSE(applied);
        // Exactly one report for each dropped message, neither silence nor a repeat.
        EXPECT_EQ(m_Log.Count("Recoverable error."), 1u);
        EXPECT_EQ(target->GetUniqueID(), TUniqueID(0x2099, 0));
        EXPECT_EQ(target->GetType(), eetPlayer);
        EXPECT_EQ(target->GetElementState(), esPresent);
        // The target was never given a corporeal state; 1 is what it started with.
        EXPECT_EQ(target->GetCorporealState(), 1);
    }
}

TEST_F(ElementMessageLayersTest, AnIdentifierFromAMessageMovesTheElementsEntryInTheIDTable)
{
    const TUniqueID other(0x2099, 0x0301);
    CLowLevelElement* unit = Unit();
    CMsg* instance = BuildInstance(*unit);
    CMsg* prototype = BuildPrototype(*unit);

    CLowLevelElement* byInstance = Make(other, 0);
    ASSERT_TRUE(byInstance->InitInstance(*instance));
    EXPECT_EQ(byInstance->GetUniqueID(), c_Id);
    EXPECT_EQ(m_IDs.FindElement(other), nullptr) << "no entry left under the old key";
    // The unit still exists with the same identifier, yet the entry now leads to the element that
    // took it last.
    EXPECT_EQ(m_IDs.FindElement(c_Id), byInstance);

    const TUniqueID third(0x20AA, 0x0301);
    CLowLevelElement* byPrototype = Make(third, 0);
    ASSERT_TRUE(byPrototype->ApplyCreatePrototypeMsg(*prototype));
    EXPECT_EQ(m_IDs.FindElement(third), nullptr);
    EXPECT_EQ(m_IDs.FindElement(c_Id), byPrototype);

    // Gone, the elements leave nothing behind that a later look-up could reach.
    m_Elements.clear();
    EXPECT_EQ(m_IDs.FindElement(c_Id), nullptr);
    EXPECT_EQ(m_IDs.FindElement(other), nullptr);
    EXPECT_EQ(m_IDs.FindElement(third), nullptr);
    CMsg_delete(instance);
    CMsg_delete(prototype);
}

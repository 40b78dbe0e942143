// libFuzzer entry: the first byte picks a message, the rest is its body. The four element
// messages and Transfer Diplomatic Data go to the apply paths of fresh elements of every layer
// up to the player; the player messages go through the client player's message handler, over
// a small world (World root, client player, one unit) built anew for every input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/CLogger.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint32_t c_MaxBody = 1024;
constexpr uint8_t c_UnitType = 5;
constexpr uint8_t c_ConnectionManagerType = 9;

// Lines are formatted (so the formatter runs over every argument) and dropped.
class CSilentLogger final : public CLogger
{
public:
    void SetLogFileName(const char*) override {}
    void WriteLine(int, int, const char*) override {}
    void WriteRecord(int, int, uint32_t, uint32_t, const uint64_t*) override {}
    bool Start() override { return true; }
    bool Poll() override { return true; }
    void Flush(int, int) override {}
    int GetThreshold(int) const override { return lsDebug; }
};

struct TWorld
{
    TWorld()
    {
        CoreGlobals = &m_Core;
        m_Core.m_EngineElementTypeMngr = &m_Types;
        m_Core.m_IDToPointerConverter = &m_IDs;
        m_Core.m_AIIDToPointerConverter = &m_AIIDs;
        m_Core.m_ElementsAllocator = &m_Elements;
        m_Core.m_Diplomacy = &m_Diplomacy;
        Register<CBaseElement>(0, 0, 0, true);
        Register<CAttributeElement>(CAttributeElement::c_ElementType, 0, 0, true);
        Register<CAttributeElement>(eetMap, CAttributeElement::c_ElementType, 0, false);
        Register<CPlayerElement>(eetPlayer, CAttributeElement::c_ElementType, 1, true);
        Register<CPlayerElement>(c_ConnectionManagerType, eetPlayer, 1, true);
        Register<CAttributeElement>(c_UnitType, CAttributeElement::c_ElementType, 4, false);
        CPlayerElement::InstallPlayerServices(&m_Diplomacy);
        m_World = CreateElementInChunk<CPlayerElement>(m_Elements, WorldElementID, false);
        m_World->SetType(c_ConnectionManagerType);
        m_World->ChangeController(*m_World, false, false);
        m_World->SetStateAndTicking(esPresent);
        m_Client = CreateElementInChunk<CPlayerElement>(m_Elements, TUniqueID(0x2000, 0), false);
        m_World->InsertChild(*m_Client, false);
        m_Client->ChangeControllerOfSubTree(*m_Client, false, false);
        m_Client->SetStateAndTicking(esPresent);
        m_Core.m_ClientPlayerElement = m_Client;
        m_Unit = CreateElementInChunk<CAttributeElement>(m_Elements, TUniqueID(0x2005, 0), false);
        m_Unit->SetType(c_UnitType);
        m_Unit->SetOwner(m_Client);
        m_Unit->SetStateAndTicking(esPresent);
        m_Client->InsertChild(*m_Unit, true);
    }
    ~TWorld()
    {
        // Children first: a root must have lost its children before it goes.
        std::vector<CEngineElement*> elements;
        std::vector<CEngineElement*> players;
        for (CBTreeElement* at = m_World->GetFirstTreeElementWalkBack(); at; at = at->GetNextTreeElementWalkBack())
            (dynamic_cast<CPlayerElement*>(at) ? players : elements).push_back(dynamic_cast<CEngineElement*>(at));
        elements.insert(elements.end(), players.begin(), players.end());
        // Controllers go among the others: nobody names one any more.
        for (CEngineElement* element : elements)
            static_cast<CMapLocatedElement*>(element)->SetSubTreeController(nullptr);
        for (CEngineElement* element : elements)
            delete element;
        m_Diplomacy.SetParties(nullptr);
        CoreGlobals = nullptr;
    }
    template <class T>
    void Register(uint8_t type, uint8_t parent, uint8_t prototypes, bool newFamily)
    {
        m_Types.RegisterElementClass(type, parent, &ElementFactory<T>, sizeof(T), prototypes, "Fuzz", "", 0.f, nullptr,
                                     esPresent, newFamily);
    }

    CCoreGlobals m_Core;
    EngineElementTypeMngr m_Types{nullptr, nullptr};
    CIDToPointerConverter m_IDs;
    CIDToPointerConverter m_AIIDs;
    CAllocator m_Elements{static_cast<uint32_t>(sizeof(CPlayerElement)), 64, 64, 0, 0, "Fuzz Elements"};
    CDiplomacy m_Diplomacy{nullptr};
    CPlayerElement* m_World = nullptr;
    CPlayerElement* m_Client = nullptr;
    CAttributeElement* m_Unit = nullptr;
};

// Element messages applied to fresh elements: (id, layer) pairs.
constexpr uint16_t c_ElementIds[] = {emCreatePrototype, emCreateInstance, emUpdateInstance, emAdditionalData};
// Messages the player's handler takes.
constexpr uint16_t c_PlayerIds[] = {19, 20, 21, 22, 25, 26, 27, 28, 29, 31, 34, 35, 58, 128, 129, 131, 133, 140};
constexpr size_t c_ElementCases = 3 * std::size(c_ElementIds);
constexpr size_t c_Cases = c_ElementCases + 1 + std::size(c_PlayerIds);
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CSilentLogger logger;
    static CAllocator messages{MsgChunkBytes(CMsg::c_HeaderSize + c_MaxBody), 4, 4, 0, 0, "Fuzz Messages"};
    GLogger = &logger;
    // Assertions end the process without a signal: with QV_FUZZ_LAST set, each input is kept
    // in that file first, so the one that stopped it can be replayed.
    static const char* last = std::getenv("QV_FUZZ_LAST");
    if (last)
        if (FILE* file = std::fopen(last, "wb"))
        {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
    if (size < 2 || size - 2 > c_MaxBody)
        return 0;
    const size_t pick = data[0] % c_Cases;
    uint16_t id = 34;
    if (pick < c_ElementCases)
        id = c_ElementIds[pick % std::size(c_ElementIds)];
    else if (pick > c_ElementCases)
        id = c_PlayerIds[pick - c_ElementCases - 1];
    const uint16_t body = static_cast<uint16_t>(size - 2);
    CMsg* msg = CMsg::Construct(messages.GetChunk(0), MsgChunkBytes(CMsg::c_HeaderSize + c_MaxBody),
                                static_cast<uint16_t>(id | CMsg::c_VariableSizeFlag), body, 0, "Fuzz", 1);
    // The second byte chooses the serial: the server's own messages and returned ones.
    msg->SetSerial(data[1] & 1);
    for (size_t i = 0; i < body; ++i)
        msg->GetBody()[i] = data[i + 2];

    {
        TWorld world;
        if (pick < c_ElementCases)
        {
            // Layer 0 the low-level element, 1 the attribute element, 2 the player; without an
            // id, so an id the message gives them never shadows a table entry.
            const size_t layer = pick / std::size(c_ElementIds);
            CMapLocatedElement* element = nullptr;
            if (layer == 0)
                element = CreateElementInChunk<CLowLevelElement>(world.m_Elements, NullElementID, &world.m_IDs, nullptr);
            else if (layer == 1)
                element = CreateElementInChunk<CAttributeElement>(world.m_Elements, NullElementID, false);
            else
                element = CreateElementInChunk<CPlayerElement>(world.m_Elements, NullElementID, false);
            switch (id)
            {
            case emCreatePrototype: (void)element->ApplyCreatePrototypeMsg(*msg); break;
            case emCreateInstance: (void)element->InitInstance(*msg); break;
            case emUpdateInstance: (void)element->UpdateInstance(*msg); break;
            default: (void)element->ApplyAdditionalDataMsg(*msg); break;
            }
            // Applying may have moved the element into the tree (a player's master).
            element->RemoveSubTree();
            delete element;
        }
        else if (id == 34 && pick == c_ElementCases)
            (void)world.m_Diplomacy.ApplyTransferredData(*world.m_Client, *msg);
        else if (id == 28)
            (void)world.m_Client->ApplyChangeAttributeMsg(*msg);
        else
        {
            world.m_Client->Lock();
            (void)world.m_Client->HandleMessage(msg);
            world.m_Client->Unlock();
        }
    }
    CMsg_delete(msg);
    return 0;
}

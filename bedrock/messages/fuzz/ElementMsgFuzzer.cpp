// libFuzzer entry: the first byte picks a message (the four element messages or Transfer
// Diplomatic Data), the rest is its body, applied to a fresh element of the lower layers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CIDToPointerConverter.h"
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/elements/EngineElementTypeMngr.h"
#include "bedrock/elements/TEngineElementType.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/allocator/CAllocator.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint32_t c_MaxBody = 1024;

struct TWorld
{
    TWorld()
    {
        CoreGlobals = &m_Core;
        m_Core.m_EngineElementTypeMngr = &m_Types;
        m_Core.m_IDToPointerConverter = &m_IDs;
        m_Types.RegisterElementClass(eetPlayer, 0, &ElementFactory<CLowLevelElement>, sizeof(CLowLevelElement), 0,
                                     "Player", "", 0.f, nullptr, 24, true);
        m_Types.RegisterElementClass(5, 0, &ElementFactory<CLowLevelElement>, sizeof(CLowLevelElement), 4, "Unit",
                                     "", 0.f, nullptr, 24, false);
        m_Player = std::make_unique<CLowLevelElement>(TUniqueID(0x2000, 0), &m_IDs, nullptr);
        m_Player->SetType(eetPlayer);
        m_Other = std::make_unique<CLowLevelElement>(TUniqueID(0x4000, 0), &m_IDs, nullptr);
        m_Other->SetType(eetPlayer);
    }

    CCoreGlobals m_Core;
    EngineElementTypeMngr m_Types{nullptr, nullptr};
    CIDToPointerConverter m_IDs;
    CAllocator m_Messages{MsgChunkBytes(CMsg::c_HeaderSize + c_MaxBody), 4, 4, 0, 0, "Fuzz Messages"};
    std::unique_ptr<CLowLevelElement> m_Player;
    std::unique_ptr<CLowLevelElement> m_Other;
    CDiplomacy m_Diplomacy{nullptr};
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TWorld* world = new TWorld;       // lives for the process
    if (size == 0 || size - 1 > c_MaxBody)
        return 0;
    static constexpr uint16_t c_Ids[] = {emCreatePrototype, emCreateInstance, emUpdateInstance, emAdditionalData, 34};
    const uint16_t id = c_Ids[data[0] % 5];
    const uint16_t body = static_cast<uint16_t>(size - 1);
    CMsg* msg = CMsg::Construct(world->m_Messages.GetChunk(0), MsgChunkBytes(CMsg::c_HeaderSize + c_MaxBody),
                                static_cast<uint16_t>(id | CMsg::c_VariableSizeFlag), body, 0, "Fuzz", 1);
    for (size_t i = 0; i < body; ++i)
        msg->GetBody()[i] = data[i + 1];
    CLowLevelElement element(TUniqueID(0x2005, 0), &world->m_IDs, nullptr);
    switch (id)
    {
    case emCreatePrototype: (void)element.ApplyCreatePrototypeMsg(*msg); break;
    case emCreateInstance: (void)element.InitInstance(*msg); break;
    case emUpdateInstance: (void)element.UpdateInstance(*msg); break;
    case emAdditionalData: (void)element.ApplyAdditionalDataMsg(*msg); break;
    default: (void)world->m_Diplomacy.ApplyTransferredData(*world->m_Player, *msg); break;
    }
    CMsg_delete(msg);
    return 0;
}

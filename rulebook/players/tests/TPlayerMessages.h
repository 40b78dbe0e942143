#pragma once
#include <gtest/gtest.h>
#include "bedrock/players/CBasicPlayer.h"
#include "bedrock/messages/ElementMessages.h"
#include "wirebus/CMsg.h"

// The Create Instance `source` builds, for the player `id`, which controls and owns itself
// under the World root, as the server sends players.
inline CMsg* InstanceMsgFor(CBasicPlayer& source, const TUniqueID& id)
{
    CMsg* msg = source.BuildCreateInstanceMsg();
    EXPECT_NE(msg, nullptr);
    TCreateInstanceBase part;
    if (!msg || !LoadElementMsg(*msg, part))
        return msg;
    part.m_ID = id;
    part.m_Controller = id;
    part.m_Owner = id;
    part.m_Parent = WorldElementID;
    EXPECT_TRUE(StoreElementMsg(*msg, part));
    return msg;
}

#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/messages/fuzz/TFuzzSession.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/market/CContentCityEconomy.h"

// Whole client sessions that carry the content library: TFuzzSession with the content
// globals started beside the engine, as the host starts them, so the server's frames meet
// the content classes and their registrations. The handshake makes the client player an
// avatar (type 30) as the scenarios do. The working directory must be a run folder beside a
// copy of the sample DataFiles (TContentInstall::Prepare).
namespace ContentFuzzSession
{
inline constexpr uint8_t c_AvatarType = 30;

// The avatar of the scenarios' parts/avatar-player.scn: body 178, state 32, race 2, one own
// power, 20 flux, 2000 MFU.
inline std::vector<uint8_t> AvatarBody(uint64_t id)
{
    std::vector<uint8_t> body =
        TFuzzSession::InstanceBody(id, c_AvatarType, 32, id, WorldElementID.Get64(), id, 0, 0x01E1);
    CByteWriter out(body);
    (void)out.Seek(body.size());
    (void)out.WriteZeros(2 + 10 + 16 + 1);  // attribute, player, home location, content player
    (void)out.WriteU16(0x11);               // one power, race 2
    (void)out.WriteU16(20);                 // flux
    (void)out.WriteZeros(1 + 2 + 5);
    (void)out.WriteI32(0);     // karma
    (void)out.WriteI32(2000);  // MFU
    (void)out.WriteU8(1);
    (void)out.WriteU8(1);  // own power 1 at strength 1
    (void)out.WriteZeros(6 + 65);
    return body;
}

inline TFuzzSession::TLibraries Libraries()
{
    TFuzzSession::TLibraries libraries;
    libraries.m_BeforeEngine = [](CCoreGlobals& core) { CContentGlobals::AnnounceElementClasses(core); };
    libraries.m_Start = [](CCoreGlobals& core) -> CBaseGlobal* {
        core.m_ContentGlobals = CContentGlobals::Create(&core, std::make_unique<CContentCityEconomy>());
        return core.m_ContentGlobals;
    };
    libraries.m_Shutdown = [](CCoreGlobals& core) {
        if (CBaseGlobal* content = core.m_ContentGlobals)
            content->Shutdown();
    };
    libraries.m_Delete = [](CCoreGlobals& core) {
        delete static_cast<CBaseGlobal*>(core.m_ContentGlobals);
        core.m_ContentGlobals = nullptr;
    };
    libraries.m_ClientPlayerBody = AvatarBody(TFuzzSession::c_PlayerId);
    libraries.m_RawTypes = true;
    return libraries;
}
}  // namespace ContentFuzzSession

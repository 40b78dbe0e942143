#pragma once
#include <memory>
#include <mutex>
#include "bedrock/core/CBaseGlobal.h"
#include "faceplate/FaceplateExport.h"

class CPlayerElement;
class DMMIHandler;

// The front end's globals object: attaches to the host's core object, copies the user's
// sound switch into it, adds the connection settings to the configuration and owns the
// interface controller, which it stores in the core object for the other libraries. The
// host drives it through the globals interface; the event slots only post to the
// interface thread, so any thread may call them. Slot 3 and the destruction run on the
// host's thread.
class FACEPLATE_API CMMIGlobals final : public CBaseGlobal
{
public:
    explicit CMMIGlobals(CCoreGlobals* core);
    ~CMMIGlobals() override;  // 0

    void OnPlayerIdKnown(CPlayerElement* player) override;                    // 3
    void OnNetworkDisconnected(int32_t reason) override;                      // 10
    void OnClientPlayerSet(CPlayerElement* player) override;                  // 11
    void OnConnectionStage5(CPlayerElement* player) override;                 // 13
    void OnConnectionStage4(CPlayerElement* player, int32_t count) override;  // 14
    void OnConnectionStage6(CPlayerElement* player) override;                 // 15

    DMMIHandler* GetController() const;
    // Clears the core object's controller member, deletes the controller and logs it; does
    // nothing once it is gone. The controller's own deletion (Shutdown) comes here too.
    void DeleteController();

    // The library's current globals object (the last one made, until it is deleted), or null.
    static CMMIGlobals* GetCurrent() { return s_Current; }

private:
    // Held while an event slot posts and while the controller is deleted, so a slot on
    // another thread never reaches a controller being deleted.
    mutable std::mutex m_ControllerLock;
    std::unique_ptr<DMMIHandler> m_Controller;
    CPlayerElement* m_Player = nullptr;  // not owned: the last player passed to slot 3

    static CMMIGlobals* s_Current;
};

// The library's export: the globals object (into *out) and its controller, which is also
// the core object's member 31. Null (and *out null) when it could not be made.
extern "C" FACEPLATE_API DMMIHandler* CreateMMIGlobals(CCoreGlobals* core, CMMIGlobals** out);

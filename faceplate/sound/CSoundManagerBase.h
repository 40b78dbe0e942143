#pragma once
#include <cstdint>
#include "bedrock/identity/TUniqueID.h"
#include "groundwork/object/CBaseObject.h"

struct TSoundPosition;

// The one object through which the system makes sound, as the interface controller holds
// it: 19 operations in a fixed slot order, all pure but the destructor; no data. Elements
// are named by id. Called on the interface thread (registrations from the content load).
class CSoundManagerBase : public CBaseObject
{
public:
    ~CSoundManagerBase() override;                                                                      // 0
    virtual void Init() = 0;                                                                            // 1
    virtual void Shutdown() = 0;                                                                        // 2
    virtual void Quiet(int channel) = 0;                                                                // 3
    virtual void QuietAll() = 0;                                                                        // 4
    virtual void RegisterElementSound(uint8_t type, uint8_t subType, int kind, const char* names) = 0;  // 5
    virtual void RegisterElementSfx(uint8_t type, uint8_t subType, int action, const char* names) = 0;  // 6
    virtual void OnTick() = 0;                                                                          // 7
    virtual void PlayLoadingMusic() = 0;                                                                // 8
    virtual void PlayMMISound(int kind, const TUniqueID& element, const TSoundPosition* position) = 0;  // 9
    virtual void PlayMMISoundDirect(int kind, const TSoundPosition* position) = 0;                      // 10
    virtual void SfxPlay(const TUniqueID& element, int type, int subType, int action,
                         const TSoundPosition* position) = 0;         // 11
    virtual void SetListenerPosition(float x, float y, float z) = 0;  // 12
    virtual void UnusedSlot13() = 0;                                  // 13
    virtual int GetVerbSound(int verb) = 0;                           // 14
    virtual void EnableChannel(int channel) = 0;                      // 15
    virtual void DisableChannel(int channel) = 0;                     // 16
    virtual void DisableAll() = 0;                                    // 17
    virtual void SetVolume(int channel, int volume) = 0;              // 18
};

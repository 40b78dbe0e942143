#pragma once
#include <cstdint>
#include <string>

#include "faceplate/FaceplateExport.h"

class C3DManager;

// The usage-counted base of textures and models: a new object has one use, the last
// Release deletes it.
class FACEPLATE_API C3DBaseObject
{
public:
    static constexpr size_t c_MaxNameLength = 260;

    C3DBaseObject() = default;
    C3DBaseObject(const C3DBaseObject&) = delete;
    C3DBaseObject& operator=(const C3DBaseObject&) = delete;

    virtual bool IsAnimated() const = 0;                                  // 0
    virtual int32_t GetAnimationTime() const { return 0; }                // 1
    virtual double GetAnimationSpeedFactor(double) const { return 1.0; }  // 2
    virtual ~C3DBaseObject();                                             // 3
    // Binds the slot for a point of the cycle, 0 <= frame < 1, to the stage.
    virtual void ApplyToStage(uint32_t stage, float frame);   // 4
    virtual bool Load(const std::string& path) = 0;           // 5
    virtual int32_t GetDeviceTexture(float frame) const = 0;  // 6

    void AddUsage() { ++m_UsageCount; }
    void Release();
    int32_t GetUsageCount() const { return m_UsageCount; }
    const std::string& GetName() const { return m_Name; }
    void SetName(std::string_view name) { m_Name.assign(name.substr(0, c_MaxNameLength - 1)); }

protected:
    // The content database's device layer; null before it exists.
    static C3DManager* Manager();

    std::string m_Name;
    int32_t m_UsageCount = 1;
};

#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include "bedrock/frontend/DMMIHandlerInterface.h"

// What the interface keeps per element class (type, subtype) from the prototypes' "MMI"
// sections: the picture and icon numbers, five names, prefix, suffix, the 3D model line and
// five link classes. Filled on the host thread while prototypes load (and later on the
// interface thread); read from any thread, so one lock guards the records.
class ResManager final : public CResManager
{
public:
    static constexpr uint32_t c_NameCount = 5;
    static constexpr uint32_t c_LinkClassCount = 5;

    // A missing name is c_MissingResourceName with one "Recoverable error." line.
    std::u16string GetName(uint8_t type, uint8_t subType, uint32_t index) override;  // 1
    std::u16string GetNamePrefix(uint8_t type, uint8_t subType) override;            // 2
    std::u16string GetNameSuffix(uint8_t type, uint8_t subType) override;            // 3
    std::string GetObjectDefinitionLine(uint8_t type, uint8_t subType) override;     // 4
    // -1 when none was given; an index of 5 or more stops the program.
    int32_t GetLinkClassSubtype(uint8_t type, uint8_t subType, uint32_t index) override;  // 5

    int32_t GetIconIndex(uint8_t type, uint8_t subType);
    int32_t GetPictureIndex(uint8_t type, uint8_t subType);

    // Kinds 0 (picture), 4 (icon), 6 (name `index`), 7 (prefix), 8 (suffix), 11 (model
    // line) and 12 to 16 (link classes); false for other kinds, a null `data` or a name
    // index out of range. Sounds (9, 10) are the sound manager's.
    bool Store(int kind, uint8_t type, uint8_t subType, const void* data, int index);

private:
    struct TRecord
    {
        int32_t m_IconIndex = 0;
        int32_t m_PictureIndex = 0;
        std::array<std::u16string, c_NameCount> m_Names;
        std::array<bool, c_NameCount> m_HasName{};
        std::u16string m_Prefix;
        std::u16string m_Suffix;
        std::string m_ModelDescription;
        std::array<int32_t, c_LinkClassCount> m_LinkClasses{-1, -1, -1, -1, -1};
    };
    static uint16_t Key(uint8_t type, uint8_t subType) { return uint16_t(type << 8 | subType); }
    // Under m_Lock; null when the class has no record.
    const TRecord* Find(uint8_t type, uint8_t subType) const;

    mutable std::mutex m_Lock;
    std::map<uint16_t, TRecord> m_Records;
};

#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "platform/device/GfxDeviceTypes.h"

// What the interface shows of an element class (type, subtype), filled from the prototypes'
// "MMI" sections: icon and picture numbers, five names, prefix, suffix, the 3D model line and
// five link classes; and the layout of the 13 icon sheets. A class without a record answers
// with the record of (0, 0). Filled while the content may already be read by the interface,
// the graphics thread and the content library, so a reader-writer lock guards the records.
class ResManager final : public CResManager
{
public:
    static constexpr int32_t c_NameCount = 5;
    static constexpr int32_t c_LinkClassCount = 5;
    static constexpr int32_t c_SheetCount = 13;
    static constexpr int32_t c_PictureSheet = 9;
    static constexpr int32_t c_ElementIconSheet = 3;
    static constexpr int32_t c_ItemIconSheet = 4;
    static constexpr const char16_t* c_DefaultName = u"UNKNOWN";

    // The layout of one icon sheet, in pixels of its texture.
    struct TIconSheet
    {
        int32_t m_CellWidth = 0;
        int32_t m_CellHeight = 0;
        int32_t m_StartRow = 0;
        int32_t m_IconsPerRow = 1;
        int32_t m_GapX = 1;
        int32_t m_GapY = 1;
        int32_t m_DisplayWidth = 0;
        int32_t m_DisplayHeight = 0;
    };

    // Reads the sheets from MMI/MMI.dat through the core's string tables (defaults without
    // them) and makes the record of (0, 0).
    ResManager();

    // Slots in order. The Parts' names for slots 4 and 5 forward to them below.
    std::u16string GetName(uint8_t type, uint8_t subType, uint32_t index) override;       // 1
    std::u16string GetNamePrefix(uint8_t type, uint8_t subType) override;                 // 2
    std::u16string GetNameSuffix(uint8_t type, uint8_t subType) override;                 // 3
    std::string GetObjectDefinitionLine(uint8_t type, uint8_t subType) override;          // 4
    int32_t GetLinkClassSubtype(uint8_t type, uint8_t subType, uint32_t index) override;  // 5

    std::string GetModelDescription(uint8_t type, uint8_t subType) { return GetObjectDefinitionLine(type, subType); }
    int32_t GetLinkClass(uint8_t type, uint8_t subType, uint32_t index)
    {
        return GetLinkClassSubtype(type, subType, index);
    }
    int32_t GetIconIndex(uint8_t type, uint8_t subType) const;
    int32_t GetPictureIndex(uint8_t type, uint8_t subType) const;

    // Rectangles (left, top, right, bottom) in the sheet's texture; a sheet outside 0 to 12
    // gives an empty rectangle and one log line.
    TGfxRect GetIconRect(int32_t icon, int32_t sheet) const;
    std::pair<int32_t, int32_t> GetIconSize(int32_t sheet) const;
    TGfxRect GetPictureRect(uint8_t type, uint8_t subType) const;
    TGfxRect GetTypeIconRect(uint8_t type, uint8_t subType, int32_t sheet) const;
    // Fighting elements in sheet 3, items in sheet 4, anything else the (0, 0) icon in sheet 3.
    TGfxRect GetElementIconRect(uint8_t type, uint8_t subType) const;
    const TIconSheet& GetSheet(int32_t sheet) const;

    // What the controller's SetResourceData stores: kinds 0 (picture), 4 (icon), 6 (name
    // `index`), 7 (prefix), 8 (suffix), 11 (model line), 12 to 16 (link classes). Other
    // kinds, a null `data` and a name index outside 0 to 4 are refused (false, nothing kept).
    bool Store(int kind, uint8_t type, uint8_t subType, const void* data, int index);

    // The setters behind Store.
    void SetPictureIndex(uint8_t type, uint8_t subType, int32_t value);
    void SetIconIndex(uint8_t type, uint8_t subType, int32_t value);
    bool SetName(uint8_t type, uint8_t subType, int index, std::u16string_view value);
    void SetNamePrefix(uint8_t type, uint8_t subType, std::u16string_view value);
    void SetNameSuffix(uint8_t type, uint8_t subType, std::u16string_view value);
    void SetModelDescription(uint8_t type, uint8_t subType, std::string_view value);
    bool SetLinkClass(uint8_t type, uint8_t subType, int index, int32_t value);

    // One "IconType%d" text: the items in their order until the first that does not match;
    // a display size of 0 is the cell's, fewer than 1 icon per row is taken as 1.
    static TIconSheet ParseIconSheet(std::u16string_view text);
    void SetSheet(int32_t sheet, const TIconSheet& layout);

    size_t GetRecordCount() const;
    // The class has a record of its own (not the fallback).
    bool HasRecord(uint8_t type, uint8_t subType) const;

private:
    struct TRecord
    {
        int32_t m_IconIndex = 0;
        int32_t m_PictureIndex = 0;
        std::array<std::u16string, c_NameCount> m_Names{c_DefaultName, c_DefaultName, c_DefaultName, c_DefaultName,
                                                        c_DefaultName};
        std::u16string m_Prefix;
        std::u16string m_Suffix;
        std::string m_ModelDescription;
        std::array<int32_t, c_LinkClassCount> m_LinkClasses{-1, -1, -1, -1, -1};
    };
    static uint16_t Key(uint8_t type, uint8_t subType) { return uint16_t(type << 8 | subType); }
    // Under the lock, shared: the class's record, else that of (0, 0).
    const TRecord& Find(uint8_t type, uint8_t subType) const;
    // Under the lock, exclusive.
    TRecord& FindOrMake(uint8_t type, uint8_t subType);
    static TGfxRect CellRect(const TIconSheet& sheet, int32_t icon);
    bool IsSheet(int32_t sheet) const;

    mutable std::shared_mutex m_Lock;
    std::map<uint16_t, TRecord> m_Records;
    // Written before any reader runs (construction, tests).
    std::array<TIconSheet, c_SheetCount> m_Sheets{};
};

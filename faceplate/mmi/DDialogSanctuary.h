#pragma once
#include <array>
#include <cstdint>
#include <vector>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/DDialogPage.h"

class DTreeLineSingle;

// The units at a place as a grid of item lines (4 rows of 11 shown, scrolled by rows): a
// click selects the unit as a click in the world would, and two buttons ask the server to
// release the selected unit or all of them. The sanctuary and mineral pages differ only in
// how they find the units and who may release one. Keeps ids; reads elements under the
// timer's tick lock.
class FACEPLATE_API DDialogPlaceUnits : public DDialogPage
{
public:
    static constexpr int32_t c_MaxElements = 250;
    static constexpr int32_t c_Columns = 11;
    static constexpr int32_t c_Rows = 4;
    static constexpr int32_t c_Items = c_Columns * c_Rows;

    ~DDialogPlaceUnits() override;                                                                               // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    void Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
              int32_t extra2) override;  // 72
    void Refresh() override;             // 73

    // The list, then the grid from the first shown row.
    void BuildList();
    void FillGrid();

    int32_t GetElementCount() const { return int32_t(m_Elements.size()); }
    const std::vector<TUniqueID>& GetElements() const { return m_Elements; }
    const TUniqueID& GetSelected() const { return m_Selected; }
    int32_t GetFirstRow() const { return m_FirstRow; }
    int32_t GetScrollMax() const { return m_ScrollMax; }
    DTreeLineSingle* GetItem(int32_t k) const { return m_Items[size_t(k)]; }
    DWnd* GetExitSelectedButton() const { return m_ExitSelected; }
    DWnd* GetExitAllButton() const { return m_ExitAll; }
    DWnd* GetCancelButton() const { return m_Cancel; }
    DWnd* GetHighlight() const { return m_Highlight; }
    DWnd* GetScroller() const { return m_Scroller; }

protected:
    DDialogPlaceUnits(const char16_t* itemSection, uint8_t placeType, const char* placeCondition,
                      const char* placeMessage);
    // Appends the units the place holds or has around it, each through Append.
    virtual void CollectUnits(CBaseElement& place) = 0;
    // The selected unit may be released by the client player.
    virtual bool MayReleaseSelected(CBaseElement* unit, CBaseElement& place) const;
    // What exit-all names as the unit: nothing, or the place itself.
    virtual TUniqueID ReleaseAllUnit() const = 0;
    // False once the list is full (logged once per build).
    bool Append(CBaseElement& unit);

    TUniqueID m_Place = NullElementID;

private:
    void Release(const TUniqueID& unit);
    void CloseDialog();

    const char16_t* m_ItemSection;
    uint8_t m_PlaceType;
    const char* m_PlaceCondition;
    const char* m_PlaceMessage;
    DWnd* m_ExitSelected = nullptr;
    DWnd* m_ExitAll = nullptr;
    DWnd* m_Cancel = nullptr;
    DWnd* m_Highlight = nullptr;
    DWnd* m_Scroller = nullptr;
    TUniqueID m_Selected = NullElementID;
    int32_t m_FirstRow = 0;
    int32_t m_ScrollMax = 0;
    bool m_Full = false;
    std::vector<TUniqueID> m_Elements;
    std::array<DTreeLineSingle*, c_Items> m_Items{};
};

// The client player's units inside a sanctuary.
class FACEPLATE_API DDialogSanctuary : public DDialogPlaceUnits
{
public:
    static constexpr int32_t MAX_SANCTUARY_ELEMENTS = c_MaxElements;
    DDialogSanctuary();

protected:
    void CollectUnits(CBaseElement& place) override;
    TUniqueID ReleaseAllUnit() const override { return NullElementID; }
};

// Every unit within 16 cells of a mineral; only the client player's, or any at the client
// player's mineral, can be released one by one.
class FACEPLATE_API DDialogMineral : public DDialogPlaceUnits
{
public:
    static constexpr int32_t MAX_MINERAL_ELEMENTS = c_MaxElements;
    DDialogMineral();

protected:
    void CollectUnits(CBaseElement& place) override;
    bool MayReleaseSelected(CBaseElement* unit, CBaseElement& place) const override;
    TUniqueID ReleaseAllUnit() const override { return m_Place; }
};

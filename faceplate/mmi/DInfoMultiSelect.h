#pragma once
#include <cstdint>
#include <string>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/mmi/controls/DWnd.h"

class CBaseElement;
class DInputBox;
class DLabel;

// The upper part of the element info panel: the name field (its own window beside the panel),
// the portrait and the owner's name, or the title of a multiple selection. Elements are kept
// by id, so a recycled address never passes for the element shown before. MMI thread.
class FACEPLATE_API DInfoMultiSelect : public DWnd
{
public:
    static constexpr uint32_t c_NameUnchanged = 0xFFFEFEFE;
    static constexpr uint32_t c_NameEdited = 0xFF00FF00;
    static constexpr int32_t c_NameLength = 23;

    DInfoMultiSelect();
    ~DInfoMultiSelect() override;

    bool Show() override;                                                                                        // 1
    bool Hide() override;                                                                                        // 2
    void Invalidate() override;                                                                                  // 5
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    virtual void SetElement(CBaseElement* element);                                                              // 72

    DWnd* GetPortrait() const { return m_Portrait; }
    DLabel* GetOwnerLabel() const { return m_OwnerLabel; }
    DWnd* GetNameWindow() const { return m_NameWindow; }
    DInputBox* GetNameField() const { return m_NameField; }
    const TUniqueID& GetCurrentID() const { return m_CurrentID; }

    // The controller's selection count, and an element of the world by id (null when gone).
    static int32_t SelectedCount();
    static CBaseElement* Lookup(const TUniqueID& id);

protected:
    CBaseElement* m_CurrentElement = nullptr;  // valid during a refresh only
    TUniqueID m_CurrentID = NullElementID;
    TUniqueID m_PreviousID = NullElementID;
    DWnd* m_Portrait = nullptr;      // child
    DLabel* m_OwnerLabel = nullptr;  // child of the name window
    DWnd* m_NameWindow = nullptr;    // sibling: a child of the panel's parent
    DInputBox* m_NameField = nullptr;
    std::u16string m_MultiTitle;
};

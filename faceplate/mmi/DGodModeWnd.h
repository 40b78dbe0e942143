#pragma once
#include <cstdint>
#include "faceplate/mmi/controls/DWnd.h"

class DList;
class DScroller;

// The developers' choice of a prototype: element types with prototypes on the left, the
// chosen type's prototypes on the right. The keys place and edit what is chosen here.
// Interface thread.
class FACEPLATE_API DGodModeWnd : public DWnd
{
public:
    static constexpr uint8_t c_NoneSelected = 255;

    bool Show() override;                                                                                        // 1
    ~DGodModeWnd() override;                                                                                     // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26

    // The selected line's type or subtype; 255 without a selection.
    uint8_t GetSelectedType() const;
    uint8_t GetSelectedSubtype() const;
    // Fills the type list from the class registry, as showing does.
    void FillTypes();
    DList* GetTypeList() const { return m_TypeList; }
    DList* GetSubtypeList() const { return m_SubtypeList; }

private:
    void FillSubtypes();
    // While the content editor is open: the chosen prototype becomes the selection and the
    // editor's element.
    void OpenChosenPrototype();

    DList* m_TypeList = nullptr;
    DScroller* m_TypeScroller = nullptr;
    DList* m_SubtypeList = nullptr;
    DScroller* m_SubtypeScroller = nullptr;
};

#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/elements/ElementCast.h"

class CConfigSection;
class CMsg;

// What the base element asks of the player layer when it collects an element: a player's
// death object (where its destroyed elements hang) and the holder of destroyed players under
// a given World element. The player layer installs them; left null, both answer "none".
struct TBaseElementServices
{
    CMapLocatedElement* (*m_GetDeathObject)(CEngineElement& player) = nullptr;
    CMapLocatedElement* (*m_GetDestroyedPlayersHolder)(CEngineElement& world) = nullptr;
};

// A prototype file listed by a type's catalogue: its path and the subtype it defines.
using TPrototypeFileList = std::vector<std::pair<std::string, int32_t>>;

// `value` clamped to 0 to 255, stored in `target`; returns the target.
inline uint8_t& SetByteClamped(uint8_t& target, int32_t value)
{
    target = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    return target;
}

// The first element class with objects and the base of every element class: the 84 virtual
// operations every class overrides (slot order kept), state changes, killing, copies, garbage
// collection of one element, shouts, the diagnostic dump and the editor's meta-data; the
// prototype-file reading of CBaseElement_Prototype.cpp. Callers hold the element's lock unless
// an operation says it takes locks itself.
class BEDROCK_API CBaseElement : public CDrawableElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CBaseElement, CDrawableElement, eclBase)
    // One row of the content editor's table of editable keys.
    struct TMetaData
    {
        std::string m_Key;
        std::string m_Section;
        std::string m_Label;
        int32_t m_Kind = 0;
        int32_t m_Minimum = 0;
        int32_t m_Maximum = 0;
        int32_t m_AttributeStorage = 0;
        int32_t m_AttributeIndex = 0;
    };

    CBaseElement(TUniqueID id, bool aiWorld);
    explicit CBaseElement(TElementSnapshot& kept);
    ~CBaseElement() override;

    CMsg* BuildCreatePrototypeMsg() override;                                             // 6
    CMsg* BuildAdditionalDataMsg() override;                                              // 7
    CMsg* BuildCreateInstanceMsg() override;                                              // 8
    CMsg* BuildUpdateInstanceMsg() override;                                              // 9
    bool InitPrototype(CMsg& msg) override;                                               // 16
    bool CreatePrototypeMessage(CMsg& msg) override;                                      // 18
    bool CreateAdditionalDataOfInstance(CMsg& msg) override;                              // 19
    virtual void CleanBeforeRecycling(bool unused);                                       // 50
    virtual void KillSelf();                                                              // 51
    virtual void LogElement(bool controlledByMe, int32_t severity);                       // 52
    virtual std::string GetContentFileName();                                             // 53
    virtual std::string GetContentStringFileName();                                       // 54
    virtual int32_t ReadFromFile(std::list<CBaseElement*>& prototypes);                   // 55
    virtual bool ReadFromFile(const char* fileName);                                      // 56
    virtual bool RegisterAIResources();                                                   // 57
    virtual bool RegisterAIResources(const char* fileName);                               // 58
    virtual bool ReadConstantsFromFile();                                                 // 59
    virtual bool ReadConstantsFromFile(const char* fileName);                             // 60
    virtual bool ReadAIMachines(const char* fileName, uint8_t* classes, uint8_t& count);  // 61
    virtual void* GetCommonExtraInfo(uint8_t number);                                     // 62
    virtual TPrototypeFileList GetListOfPrototypeFiles();                                 // 63
    // Empty for "none"; for 0 one byte, 1 when the prototype has help.
    virtual std::string GetClientExtraInfo(uint8_t number);   // 64
    virtual bool RegisterMMIResources();                      // 65
    virtual bool RegisterMMIResources(const char* fileName);  // 66
    // The interface copies what both point to; they stay the caller's.
    virtual void MMIShout(void* record, void* text);  // 67
    virtual void MMIShout(CMapLocatedElement* target, const std::u16string& text, bool first, bool second,
                          uint32_t durationMs, int32_t value);  // 68
    virtual void MMIShout(const std::u16string& text, bool first, bool second, uint32_t durationMs,
                          int32_t value);                                          // 69
    virtual std::u16string GetDescription(int32_t number);                         // 70
    virtual bool UsesProtoName();                                                  // 71
    virtual std::u16string GetName();                                              // 72
    virtual std::u16string GetBaseName();                                          // 73
    virtual std::u16string GetShortName();                                         // 74
    virtual void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity);  // 75
    virtual uint32_t GetElementString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                      uint32_t size, const char* fileName, bool inherit);  // 76
    virtual uint32_t GetElementStringW(const char* section, const char* key, const char16_t* defaultValue,
                                       char16_t* buffer, uint32_t size, const char* fileName, bool inherit);  // 77
    virtual const CConfigSection* GetElementSection(const char* fileName, const char* section);               // 78
    virtual int32_t GetElementInt(const char* section, const char* key, int32_t defaultValue, const char* fileName,
                                  bool inherit);  // 79
    virtual float GetElementFloat(const char* section, const char* key, float defaultValue, const char* fileName,
                                  bool inherit);                     // 80
    virtual void MergeElement(CBaseElement& other, uint32_t scale);  // 81
    virtual int32_t UpdateDerivedValues(uint32_t scale);             // 82
    // Garbage collection of this element (its lock held by the caller); true when the
    // caller must delete it now.
    virtual bool CollectElement();  // 83
    // Whether a Create Instance of this element's own type may be applied to it: a class
    // whose part the message breaks refuses it (logged) before anything is changed, so the
    // element keeps what it has. Beyond the system's table.
    virtual bool AcceptsInstanceMsg(CMsg& msg);

    void SetElementState(TElementState state);
    std::string GetSubTypeName() const;
    std::string GetTypeName() const;
    // Direct children that are-a `type` with an element state above `state`.
    int32_t CountChildrenOfType(uint8_t type, int32_t state) const;
    // The first direct child, and the next sibling of this element, that is-a `type` with an
    // element state above `state`; null when none.
    CBaseElement* GetFirstChildOfType(uint8_t type, int32_t state) const;
    CBaseElement* GetNextSiblingOfType(uint8_t type, int32_t state) const;
    // The registry's prototype of this element's type and subtype, or null.
    CBaseElement* GetPrototypeElement() const;
    uint32_t GetPrototypeWord() const { return m_PrototypeWord; }
    void SetPrototypeWord(uint32_t word) { m_PrototypeWord = word; }

    // The base element's parts of Create Prototype (prototype word, AI machines, prototype
    // name) and Create Instance (the layers below and the acted flag).
    void WriteBasePrototypePart(TCreatePrototypeBase& part) const;
    void WriteBaseInstancePart(TCreateInstanceBase& part) const;
    // A Create Prototype message written by CreatePrototypeMessage (slot 18) whose body ends
    // `layerBytes` after the base element's part: what the layers above it add.
    CMsg* BuildPrototypeMsgOfLength(size_t layerBytes);
    // An Update Instance message of the layers below, its body `layerBytes` longer than the
    // base element's (layers above that add no fields of their own to it).
    CMsg* BuildUpdateMsgOfLength(size_t layerBytes);

    static void SetBaseElementServices(const TBaseElementServices& services);
    static const TBaseElementServices& GetBaseElementServices();

private:
    void MoveChildrenToParent();
    // Leaves the tree before the element is deleted; what still hangs below it (but its own
    // death object) stays in the tree under its parent.
    void LeaveTreeForDeletion();
    CBaseElement* MakeScratchElement();

    uint32_t m_PrototypeWord = 0;
};

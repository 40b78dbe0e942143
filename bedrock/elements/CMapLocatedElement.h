#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/containers/CChunkBasedList.h"
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/map/CMapLocation.h"
#include "bedrock/map/TCorporealState.h"
#include "bedrock/elements/ElementCast.h"

class CMsg;
class CRevPosHT;
class CRevPosHTQueries;
class CRevPosHTSquare;

// An element's place in the world: position on a map, optional container (its tree parent),
// the controlling player element and its membership in one spatial hash. Every move,
// containment and controller change goes through here, so hash and element agree. The
// controller is the player element's own map-located layer (not owned). Callers hold the
// element's lock; the hash takes its own locks. Virtual operations keep their slot order.
class BEDROCK_API CMapLocatedElement : public CEngineElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CMapLocatedElement, CEngineElement, eclMapLocated)
    // `revPos` null takes the core object's main spatial hash.
    CMapLocatedElement(TUniqueID id, CIDToPointerConverter* table, CRevPosHT* revPos);
    explicit CMapLocatedElement(TElementSnapshot& kept);
    ~CMapLocatedElement() override;

    // Element message slots; the message layers fill them.
    virtual bool ApplyCreatePrototypeMsg(CMsg& msg);                                 // 2
    virtual bool InitInstance(CMsg& msg);                                            // 3
    virtual bool UpdateInstance(CMsg& msg);                                          // 4
    virtual bool ApplyAdditionalDataMsg(CMsg& msg);                                  // 5
    virtual CMsg* BuildCreatePrototypeMsg();                                         // 6
    virtual CMsg* BuildAdditionalDataMsg();                                          // 7
    virtual CMsg* BuildCreateInstanceMsg();                                          // 8
    virtual CMsg* BuildUpdateInstanceMsg();                                          // 9
    virtual void CopyStateFrom(CMapLocatedElement& other);                           // 10
    virtual void CopyInstanceFrom(CMapLocatedElement& other);                        // 11
    virtual void InsertChild(CMapLocatedElement& child, bool propagate);             // 12
    virtual void ChangeParent(CMapLocatedElement& newParent, bool propagate);        // 13
    virtual void UnnamedSlot14();                                                    // 14
    virtual void UnnamedSlot15();                                                    // 15
    virtual bool InitPrototype(CMsg& msg);                                           // 16
    virtual bool InitAdditionalDataOfInstance(CMsg& msg);                            // 17
    virtual bool CreatePrototypeMessage(CMsg& msg);                                  // 18
    virtual bool CreateAdditionalDataOfInstance(CMsg& msg);                          // 19
    virtual void SetPosition(const CMapLocation& where);                             // 20
    virtual void ChangeController(CMapLocatedElement& controller, bool a, bool b);   // 21
    virtual bool IsHospitable(CRevPosHTQueries* revPos, const CMapLocation& where);  // 22
    virtual bool IsHospitable(const CMapLocation& where);                            // 23
    virtual bool UnnamedQuery24();                                                   // 24
    virtual void RegisterForTicking();                                               // 25
    virtual bool ModifiesTerrain();                                                  // 26
    virtual bool GetModifiedTerrain(const CMapLocation& where, uint32_t& terrain);   // 27
    virtual void ApplyTerrainModification();                                         // 28
    virtual void RemoveTerrainModification();                                        // 29
    virtual CMapLocation GetPositionRec() const;                                     // 30

    // The own position, or the outermost container's while contained.
    CMapLocation GetPosition() const { return m_Contained ? ContainerPosition() : m_Position; }
    // The stored position (meaningless while contained).
    const CMapLocation& GetOwnPosition() const { return m_Position; }
    // Corner i (0 lowest, 3 highest) of the occupied area; the container's while contained.
    CMapLocation GetCorner(int i) const;
    const CMapLocatedElement& GetOutermostContainer() const;
    CMapLocatedElement& GetOutermostContainer();

    bool IsContained() const { return m_Contained; }
    bool IsBigElement() const { return m_Positionoffsets != 0 && m_CorporealFlag != _2X2_CORPOREAL_; }
    bool IsInRevPos() const { return GetOutermostContainer().m_NumberOfOccupiedSquares != 0; }
    bool OccupiesSingleSquare() const;
    CRevPosHTSquare* GetOccupiedSquare() const { return GetOutermostContainer().m_OccupiedSquare; }
    int32_t GetNumberOfOccupiedSquares() const { return m_NumberOfOccupiedSquares; }
    bool IsNeighbor(const CMapLocatedElement& other) const;
    bool IsInActiveSquare() const;
    bool IsInMySoldierSquare() const;

    CMapLocatedElement* GetController() const { return m_Controller; }
    uint8_t GetCorporealState() const { return m_CorporealFlag; }
    uint8_t GetPositionoffsets() const { return m_Positionoffsets; }
    uint8_t GetPaddedPositionoffsets() const { return m_PaddedPositionoffsets; }
    // Footprint bytes as the prototype gives them (Width - 1, plus twice WidthPad).
    void SetPositionoffsets(uint8_t offsets, uint8_t padded)
    {
        m_Positionoffsets = offsets;
        m_PaddedPositionoffsets = padded;
    }
    // Only for an element outside the spatial hash; ChangeCorporealFlag otherwise.
    void SetCorporealState(uint8_t state) { m_CorporealFlag = state; }
    const TUniqueID& GetTopContainerIdValue() const { return m_TopContainerId; }
    void SetTopContainerId(const TUniqueID& id) { m_TopContainerId = id; }
    TUniqueID GetTopContainerId() const { return GetOutermostContainer().m_TopContainerId; }
    CRevPosHT* GetRevPos() const { return m_RevPos; }

    void ContainElement(CMapLocatedElement& contained);
    bool Decontain(bool reenter, CMapLocation where, CMapLocatedElement* newParent);
    void ChangeCorporealFlag(uint8_t state);
    CMapLocation GetClosestPosition(const CMapLocation& from) const;
    // `owner` is the owning player element.
    void ChangeOwner(CMapLocatedElement& owner);
    void ChangeControllerOfSubTree(CMapLocatedElement& controller, bool a, bool b);
    void SetSubTreeController(CMapLocatedElement* controller);
    // Takes every element standing on this element's own map (a place's interior) out of the
    // spatial hash: the hash reads the map of each element it lists, so none may outlive it.
    void TakeElementsOffOwnMap();
    // Out of the spatial hash without a word: for tearing a tree down, where the controller an
    // element names may already be gone.
    void LeaveSpatialHash();

    // This layer's parts of the element messages, after the ID layer's.
    void WriteMapLocatedPrototypePart(TCreatePrototypeBase& part) const;
    [[nodiscard]] bool ApplyMapLocatedPrototypePart(const TCreatePrototypeBase& part);
    void WriteMapLocatedInstancePart(TCreateInstanceBase& part) const;
    [[nodiscard]] bool ApplyMapLocatedInstancePart(const TCreateInstanceBase& part);

protected:
    // A chunk that becomes an element again starts uncontained (the hash is left first).
    void ClearContainedFlag() { m_Contained = false; }
    // Stores the controller without telling the hash (the hash does that itself).
    void StoreController(CMapLocatedElement* controller) { m_Controller = controller; }
    // The element's map-located tree parent, or null (roots, or a parent of a lower layer).
    CMapLocatedElement* GetMapLocatedParent() const;

private:
    CMapLocation ContainerPosition() const;
    static void PropagateController(CMapLocatedElement& parent, CMapLocatedElement& child);

    uint8_t m_CorporealFlag = _SMALL_CORPOREAL_;
    bool m_Contained = false;
    CMapLocatedElement* m_Controller = nullptr;  // not owned
    CMapLocation m_Position;
    uint8_t m_Positionoffsets = 0;
    uint8_t m_PaddedPositionoffsets = 0;
    TUniqueID m_TopContainerId = WorldElementID;
    // Written by the spatial hash under its lock.
    CRevPosHTSquare* m_OccupiedSquare = nullptr;  // not owned
    int32_t m_NumberOfOccupiedSquares = 0;
    bool m_OccupiesSingleSquare = false;
    TSquareElementList::iterator m_SquareListPosition;  // node reference released on destruction
    CRevPosHT* m_RevPos = nullptr;                      // not owned

    friend class CRevPosHT;
    friend class CRevPosHTSquare;
    friend class CRevPosHTAI;
};

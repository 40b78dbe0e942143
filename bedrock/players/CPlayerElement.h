#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/core/CDiplomacyParties.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/players/TConnectionStage.h"
#include "bedrock/map/CMapLocation.h"
#include "bedrock/elements/ElementCast.h"

class CDiplomacy;
class CMsg;

// The working record of every tree change: the wanted controller, parent and owner ids, two
// header words of the message being applied (carried, not read), and the pointers ResolveCPO
// fills.
struct TControllerParentOwner
{
    TUniqueID ControllerID;
    TUniqueID ParentID;
    TUniqueID OwnerID;
    uint32_t m_SourceLow = 0;
    uint32_t m_SourceHigh = 0;
    CMapLocatedElement* Controller = nullptr;  // not owned
    CMapLocatedElement* Owner = nullptr;       // not owned
    CMapLocatedElement* Parent = nullptr;      // not owned
};

// Message ids the player sends or handles.
enum TPlayerMsgId : uint16_t
{
    pmKillElement = 21,
    pmKillElementBSEffect = 22,
    pmGenerateElement = 23,
    pmSetPosition = 25,
    pmSpecialTreeChange = 26,
    pmChangeParentBSEffect = 27,
    pmChangeName = 29,
    pmReply = 31,
    pmTransferDiplomaticData = 34,
    pmClearDiplomaticTable = 35,
    pmQueryServer = 59,
    pmSetDiplomaticProposal = 61,
    pmChat = 128,
    pmAutoReply = 129,
    pmAITransferAIMachineStates = 131,
    pmAITransferData = 133,
};

// Element type 2: one player of the world. Holds the player's data (master, vassal count,
// connection stage, its death object, which it owns and deletes), sends its requests to the
// server, and turns server messages about other elements into changes of the local mirror:
// creation (with the dummy owners, controllers and parents they name), update, kill, moves
// and re-hanging. The World root derives from it. Everything runs on the distributor's tick
// under the timer's lock; each change of another element holds that element's lock.
// Virtual operations 109 to 118.
class BEDROCK_API CPlayerElement : public CAttributeElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CPlayerElement, CAttributeElement, eclPlayer)
    static constexpr uint8_t c_ElementType = 2;
    static constexpr int32_t c_HostilityTypes = 255;
    static constexpr int32_t c_QueryKindElementData = 2;
    // Bodies of the messages the player builds.
    static constexpr uint16_t c_QueryServerBody = 28;
    static constexpr uint16_t c_DiplomaticProposalBody = 18;
    static constexpr uint16_t c_GenerateElementBody = 87;

    CPlayerElement(TUniqueID id, bool aiMirror);
    explicit CPlayerElement(TElementSnapshot& kept);

    // The player rule of hostility: 0 towards itself, neutral (96) towards the World root,
    // else the diplomacy table's value for the pair.
    static int32_t HostilityBetween(CDiplomacy& diplomacy, CMapLocatedElement& self, CMapLocatedElement& other)
    {
        if (&self == &other || self.GetUniqueID() == other.GetUniqueID())
            return 0;
        if (other.GetUniqueID() == WorldElementID)
            return c_WorldHostility;
        return diplomacy.GetHostility(self, other);
    }
    // The rule on the core diplomacy table (neutral when there is none).
    int32_t GetHostilityTo(CMapLocatedElement& other)
    {
        CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->GetDiplomacy() : nullptr;
        if (!diplomacy)
            return &other == this || other.GetUniqueID() == GetUniqueID() ? 0 : c_WorldHostility;
        return HostilityBetween(*diplomacy, *this, other);
    }
    // What this player last proposed to `other`: 0 towards itself, -1 when the pair has no
    // entry (or there is no diplomacy table).
    int32_t GetProposedHostility(const CMapLocatedElement& other) const
    {
        if (&other == this || other.GetUniqueID() == GetUniqueID())
            return 0;
        CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->GetDiplomacy() : nullptr;
        return diplomacy ? diplomacy->GetProposal(*this, other) : -1;
    }
    static constexpr int32_t c_WorldHostility = 96;
    ~CPlayerElement() override;

    bool InitInstance(CMsg& msg) override;                                      // 3
    CMsg* BuildCreatePrototypeMsg() override;                                   // 6
    CMsg* BuildAdditionalDataMsg() override;                                    // 7
    CMsg* BuildCreateInstanceMsg() override;                                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;                     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;                  // 11
    void InsertChild(CMapLocatedElement& child, bool propagate) override;       // 12
    void ChangeParent(CMapLocatedElement& newParent, bool propagate) override;  // 13
    bool InitPrototype(CMsg& msg) override;                                     // 16
    bool InitAdditionalDataOfInstance(CMsg& msg) override;                      // 17
    bool CreatePrototypeMessage(CMsg& msg) override;                            // 18
    bool CreateAdditionalDataOfInstance(CMsg& msg) override;                    // 19
    // Handles the server's messages about elements (the message stays the caller's).
    bool HandleMessage(CMsg* msg) override;                           // 33
    bool ProcessTick() override;                                      // 34
    void KillSelf() override;                                         // 51
    void LogElement(bool controlledByMe, int32_t severity) override;  // 52
    bool ReadConstantsFromFile(const char* fileName) override;        // 60
    using CAttributeElement::ReadConstantsFromFile;
    bool CollectElement() override;  // 83

    virtual void SendDiplomaticProposal(TUniqueID other, int32_t value, TDiplomacyType type) const;  // 109
    virtual void SendRemoveDiplomacy(TUniqueID other) const;                                         // 110
    virtual bool HasDiplomacy() const;                                                               // 111
    // Asks the server to generate an element; a null name sends none, NULLPOINT no position.
    virtual void SendCreateNewElementMsg(uint8_t type, uint8_t subtype, TUniqueID parent, TUniqueID owner,
                                         CMapLocation location, bool contained, const char16_t* name,
                                         int32_t requestID, bool flag);  // 112
    virtual void GetAdditionalDataOfElement(TUniqueID id) const;         // 113
    // Requests the data of every dummy under the World root; their number.
    virtual int32_t GetDummyElements() const;  // 114
    virtual int32_t GetAdminLevel() const;     // 115
    // The player's part of Create Instance (after the attribute part).
    virtual bool InitPlayerInstance(CMsg& msg);                                                             // 116
    virtual bool CreateInstanceMessage(CMsg& msg);                                                          // 117
    virtual void DiplomacyChangeNotify(CPlayerElement& other, int32_t value, int32_t oldValue, bool flag);  // 118

    void KillElement(CBaseElement& element);
    // Must never be called (asserts).
    bool ResurrectElement(CBaseElement& element);
    // The player of `id`, made as a dummy under the World root when unknown; its data is
    // requested either way. Null only when no element chunk is free.
    CPlayerElement* CreateDummyPlayer(TUniqueID id);

    // Null once the element left the ID table (the server may free or re-id it).
    CBaseElement* GetDeathObject() const;
    CPlayerElement* GetMaster() const { return m_Master; }
    const TUniqueID& GetMasterID() const { return m_MasterID; }
    void SetMasterID(const TUniqueID& id) { m_MasterID = id; }
    uint16_t GetVassalCount() const { return m_VassalCount; }
    void SetVassalCount(uint16_t count) { m_VassalCount = count; }
    uint16_t GetAdditionalDataWord() const { return m_AdditionalDataWord; }
    void SetAdditionalDataWord(uint16_t word) { m_AdditionalDataWord = word; }
    uint8_t GetCurrentConnectionStage() const { return m_CurrentConnectionStage; }
    void SetCurrentConnectionStage(uint8_t stage) { m_CurrentConnectionStage = stage; }
    int32_t GetPrototypeValue(int32_t index) const { return m_PrototypeValues[index]; }
    void SetPrototypeValue(int32_t index, int32_t value) { m_PrototypeValues[index] = value; }
    // The patron a city player's city has, and how many cities this player is patron of.
    // Stored as given: the city player keeps both sides in step when a patron changes.
    const TUniqueID& GetPatronID() const { return m_PatronID; }
    void StorePatronID(const TUniqueID& id) { m_PatronID = id; }
    int16_t GetPatronCityCount() const { return m_PatronCityCount; }
    void SetPatronCityCount(int16_t count) { m_PatronCityCount = count; }

    // The death object's id: the low 13 bits of (id + 1) in place of id's; NullElementID when
    // they are all ones (or the id is null).
    static TUniqueID GetDeathObjectID(TUniqueID playerID);
    // Default hostility of a player of type a towards one of type b.
    static int32_t GetDefaultHostility(uint8_t typeA, uint8_t typeB);
    static void SetDefaultHostility(uint8_t typeA, uint8_t typeB, int32_t hostility);
    static int32_t GetElementRequestCount() { return s_ElementRequestCount; }
    static void SetElementRequestCount(int32_t count) { s_ElementRequestCount = count; }
    static constexpr int32_t c_MaxElementRequestsBeforeCore = 50;

    // Installs what the base element and the diplomacy table ask of players (death objects,
    // default hostilities, proposals, notices). Start-up calls it once the table exists.
    static void InstallPlayerServices(CDiplomacy* diplomacy);
    // Message 133 goes to the host's handler; none installed: not handled.
    using TAITransferHandler = bool (*)(CMsg& msg);
    static void SetAITransferHandler(TAITransferHandler handler) { s_AITransferHandler = handler; }

    // Runs on the World root: builds or re-types the element a Create Instance message names.
    void CreateElementFromMessage(CMsg& msg);
    void UpdateElementFromMessage(CMsg& msg);
    // Makes the controller, owner and parent of `element`'s tree change exist; false (logged)
    // when one of them cannot be a player or no chunk is free.
    [[nodiscard]] bool ResolveCPO(CMapLocatedElement& element, TControllerParentOwner& cpo);

    // The independent action of the player's tick step.
    static bool MakeIndependentTickAction(CLowLevelElement& element);

private:
    void CopyWithPlayerPart(CMapLocatedElement& other, bool instance);
    void AttachDeathObject();
    // The World root of this player's tree (main or AI mirror).
    CPlayerElement* WorldRoot() const;
    CEngineElement* FindElement(const TUniqueID& id) const;
    // An owner or controller that exists must be a player or a dummy that can become one.
    bool CanServeAsPlayer(const TUniqueID& id) const;
    // The refusals of a Create Instance, before anything is made; false (logged) drops it.
    bool CheckCreateInstance(const CMsg& msg, TCreateInstanceBase& part) const;
    // Builds or re-types the element a checked Create Instance names, under its lock.
    void BuildElementFromMessage(CMsg& msg, const TCreateInstanceBase& part);
    // A base element made from a chunk with the id's recycle counter; null when none is free.
    CBaseElement* MakeDummy(const TUniqueID& id) const;
    // Re-types a dummy as a player in place: clean, stage 0, state esDummy, counter from id.
    CPlayerElement* ConvertToDummyPlayer(CBaseElement& dummy, const TUniqueID& id) const;
    static void CompareRecycleCounter(CEngineElement& element, const TUniqueID& id, const char* what);

    bool HandleKillElement(CMsg& msg);
    bool HandleSetPosition(CMsg& msg);
    bool HandleSpecialTreeChange(CMsg& msg);
    bool HandleChangeParentEffect(CMsg& msg);
    bool HandleChangeName(CMsg& msg);
    bool HandleReply(CMsg& msg);
    bool HandleTransferDiplomaticData(CMsg& msg);
    bool HandleClearDiplomaticTable(CMsg& msg);
    bool HandleAdditionalData(CMsg& msg);
    bool HandleClientToClientMsg(CMsg& msg);
    bool HandleAITransferMachineStates(CMsg& msg);
    void SendGenerationOrProposal(CMsg* msg, uint32_t word) const;

    CBaseElement* m_DeathObject = nullptr;      // owned
    TUniqueID m_DeathObjectID = NullElementID;  // its id when attached
    CPlayerElement* m_Master = nullptr;         // not owned
    TUniqueID m_MasterID = NullElementID;
    uint16_t m_VassalCount = 0;
    uint16_t m_AdditionalDataWord = 0;
    uint8_t m_CurrentConnectionStage = ecsNone;
    int32_t m_PrototypeValues[3] = {};
    TUniqueID m_PatronID = NullElementID;
    int16_t m_PatronCityCount = 0;

    static int32_t s_ElementRequestCount;
    static TAITransferHandler s_AITransferHandler;
};

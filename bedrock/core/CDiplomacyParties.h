#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"

class CMapLocatedElement;

// Relation types of the diplomacy table. dtErase only travels in messages; dtTemporary is a
// relation the client made up itself; dtDefault equals the default for the two player types;
// dtSpecial and above are special relations, kept in their own table.
enum TDiplomacyType : int32_t
{
    dtErase = 0,
    dtTemporary = 1,
    dtDefault = 2,
    dtSpecial = 3,
};

// What the diplomacy table asks of the player elements it relates: default hostilities, who
// the client controls, proposals to the server and change notices. The player element class
// supplies the real one; the table's built-in one answers neutrally and sends nothing. Called
// with the table's lock held (except ShowEraseNotice), on the thread that uses the table.
class BEDROCK_API CDiplomacyParties
{
public:
    virtual ~CDiplomacyParties();
    // Default hostility of a player of type `typeA` towards one of type `typeB`.
    virtual int32_t GetDefaultHostility(uint8_t typeA, uint8_t typeB) const;
    // True when the client player controls `player`.
    virtual bool IsClientControlled(const CMapLocatedElement& player) const;
    virtual bool HasDiplomacy(const CMapLocatedElement& player) const;
    virtual void SendDiplomaticProposal(CMapLocatedElement& player, TUniqueID other, int32_t value,
                                        TDiplomacyType type);
    virtual void DiplomacyChangeNotify(CMapLocatedElement& player, CMapLocatedElement& other, int32_t value,
                                       int32_t oldValue, bool flag);
    // The client player shows an erased relation (after the lock is released).
    virtual void ShowEraseNotice();
};

/*
 * Supplies the neutral answers a diplomacy table falls back on while no player services are set:
 * hostility 96 for any pair of types, no client-controlled player, and proposals and notices that
 * do nothing.
 */
#include "bedrock/core/CDiplomacyParties.h"
#include "bedrock/core/CDiplomacy.h"

CDiplomacyParties::~CDiplomacyParties() = default;

int32_t CDiplomacyParties::GetDefaultHostility(uint8_t, uint8_t) const { return NeutralHostility; }
bool CDiplomacyParties::IsClientControlled(const CMapLocatedElement&) const { return false; }
bool CDiplomacyParties::HasDiplomacy(const CMapLocatedElement&) const { return true; }
void CDiplomacyParties::SendDiplomaticProposal(CMapLocatedElement&, TUniqueID, int32_t, TDiplomacyType) {}
void CDiplomacyParties::DiplomacyChangeNotify(CMapLocatedElement&, CMapLocatedElement&, int32_t, int32_t, bool) {}
void CDiplomacyParties::ShowEraseNotice() {}

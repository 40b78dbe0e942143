#pragma once
#include "bedrock/identity/TUniqueID.h"
#include "rulebook/RulebookExport.h"

class CBaseElement;
class CPlayerElement;

// What the city player and the control points ask of a city's town hall. The town hall's
// class installs them; until then a notice reaches nobody and no patronship is offered.
struct TTownHallServices
{
    void (*m_NotifyAboutMilitiaDeath)(CBaseElement& hall, CBaseElement& unit) = nullptr;
    void (*m_NotifyAboutIndustryDestruct)(CBaseElement& hall, CBaseElement& building) = nullptr;
    void (*m_NotifyAboutResidentialDestruct)(CBaseElement& hall, CBaseElement& building) = nullptr;
    bool (*m_CanTakePatronship)(CBaseElement& hall, CPlayerElement& player) = nullptr;
    TUniqueID (*m_GetPatronID)(const CBaseElement& hall) = nullptr;
};

RULEBOOK_API TTownHallServices& TownHallServices();

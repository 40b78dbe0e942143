#pragma once
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/DDialogCityShares.h"

// Page 1 of a town hall: the city's seven development types with their levels, shares and
// modifier grades. Closes like any page when its elements die.
class FACEPLATE_API DDialogCityDevelop : public DDialogCityShares
{
public:
    DDialogCityDevelop();
    ~DDialogCityDevelop() override;
};

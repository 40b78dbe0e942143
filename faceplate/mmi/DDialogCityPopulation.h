#pragma once
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/DDialogCityShares.h"

// Page 3 of a town hall: the population of the city's seven races and their shares. It stays
// open when its elements die: its refresh does not make the base's checks.
class FACEPLATE_API DDialogCityPopulation : public DDialogCityShares
{
public:
    DDialogCityPopulation();
    ~DDialogCityPopulation() override;
};

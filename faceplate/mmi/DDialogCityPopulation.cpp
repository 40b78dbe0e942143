/*
 * Starts the shared share page in its race form by passing true.
 */
#include "faceplate/mmi/DDialogCityPopulation.h"

DDialogCityPopulation::DDialogCityPopulation() : DDialogCityShares(true) {}

DDialogCityPopulation::~DDialogCityPopulation() = default;

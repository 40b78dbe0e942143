/*
 * Starts the shared share page in its development form by passing false.
 */
#include "faceplate/mmi/DDialogCityDevelop.h"

DDialogCityDevelop::DDialogCityDevelop() : DDialogCityShares(false) {}

DDialogCityDevelop::~DDialogCityDevelop() = default;

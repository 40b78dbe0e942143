/*
 * Defines the abstract interface's defaulted destructor out of line, in one translation unit.
 */
#include "bedrock/economy/CCityEconomyServices.h"

CCityEconomyServices::~CCityEconomyServices() = default;

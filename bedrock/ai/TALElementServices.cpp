/*
 * Holds the single service table, set by copy and read by reference.
 */
#include "bedrock/ai/TALElementServices.h"

namespace
{
TALElementServices s_Services;
}  // namespace

const TALElementServices& GetALElementServices()
{
    return s_Services;
}

void SetALElementServices(const TALElementServices& services)
{
    s_Services = services;
}

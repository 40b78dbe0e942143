/*
 * Keeps the single services table, created on the first call.
 */
#include "rulebook/city/TownHallServices.h"

TTownHallServices& TownHallServices()
{
    static TTownHallServices services;
    return services;
}

/*
 * Defines the virtual destructors of the three service interfaces out of line.
 */
#include "bedrock/graphics/C3DGraphicsServices.h"

C3DGraphicsServices::~C3DGraphicsServices() = default;
C3DContentServices::~C3DContentServices() = default;
C3DUnitServices::~C3DUnitServices() = default;

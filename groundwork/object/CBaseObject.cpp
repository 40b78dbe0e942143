/*
 * Gives the root class its defaulted constructor and destructor out of line.
 */
#include "groundwork/object/CBaseObject.h"

CBaseObject::CBaseObject() = default;
CBaseObject::~CBaseObject() = default;

#pragma once
#include "groundwork/GroundworkExport.h"

// The empty root of the system's object classes. Holds nothing; its virtual destructor
// lets an owner delete any derived object through this base.
class GROUNDWORK_API CBaseObject
{
public:
    CBaseObject();
    virtual ~CBaseObject();
};

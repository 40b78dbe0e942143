#include "bedrock/map/CRevPosHTCached.h"

CRevPosHTCached::~CRevPosHTCached() = default;

CRevPosHTSquare* CRevPosHTCached::ConstructSquare(void* memory) { return new (memory) CRevPosHTCachedSquare(*this); }

#include "bedrock/map/CRevPosHTCached.h"

CRevPosHTCached::~CRevPosHTCached() = default;

#include "bedrock/core/CBackUpSystem.h"

CBackUpSystem::CBackUpSystem() = default;
CBackUpSystem::~CBackUpSystem() = default;

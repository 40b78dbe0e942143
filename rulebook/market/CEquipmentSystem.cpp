#include "rulebook/market/CEquipmentSystem.h"
#include <utility>

CEquipmentSystem::CEquipmentSystem(std::string dataDirectory) : m_DataDirectory(std::move(dataDirectory)) {}

CEquipmentSystem::~CEquipmentSystem() = default;

void CEquipmentSystem::RegisterMMIResources() const {}

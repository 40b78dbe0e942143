#pragma once
#include <cstdint>
#include <string>
#include "rulebook/RulebookExport.h"

// The equipment catalogue (weapons, armours, shields; 256 entries each, index 255 meaning
// none). Until its reader is built the catalogue is empty and registers no interface
// resources. Owned by the content city economy; read from every thread.
class RULEBOOK_API CEquipmentSystem
{
public:
    static constexpr const char* c_DataDirectory = "../DataFiles/Content/Equipment/";

    explicit CEquipmentSystem(std::string dataDirectory);
    virtual ~CEquipmentSystem();

    int GetNumOfEntries() const { return 0; }
    void RegisterMMIResources() const;
    const std::string& GetDataDirectory() const { return m_DataDirectory; }

private:
    std::string m_DataDirectory;
};

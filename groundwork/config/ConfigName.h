#pragma once
#include <string>
#include <string_view>

// Names of data files as the configuration registers and matches them: backslashes become
// slashes, letters lower-case, "." components vanish, "x/.." pairs collapse, and everything
// up to and including the last "datafiles" component is cut, so "../DataFiles/Core/Map.ini",
// "DataFiles\core\map.ini" and "Core/Map.ini" are one name.
std::string NormaliseConfigName(std::string_view name);

// The folder of a path with its trailing slash ("" when the path has none).
std::string ConfigDirectoryOf(std::string_view path);
// `relative` appended to `directory` (which may be empty); an absolute `relative` stands alone.
std::string JoinConfigPath(std::string_view directory, std::string_view relative);
// Lower-case ASCII copy, for section and key look-ups.
std::string LowerConfigKey(std::string_view text);

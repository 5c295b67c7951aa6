// TEMPORARY (replaced by the paths work when it merges).
#pragma once
#include <string>
extern std::string BasePath;
extern std::string DataFolder;
extern std::string DataPath;

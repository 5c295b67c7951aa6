// TEMPORARY (replaced by the paths work when it merges).
#include "data/paths.h"
std::string BasePath;
std::string DataFolder = "Data/";
std::string DataPath = "Data/";

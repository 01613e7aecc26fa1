#pragma once
// Inside the platform only: where the program keeps its own files.
#include <string>

namespace fwinternal {
// ${<xdgVariable>:-$HOME/<underHome>}/Kestrune, read from the environment as it is now (not created).
std::string appFolderPath(const char* xdgVariable, const char* underHome);
}  // namespace fwinternal

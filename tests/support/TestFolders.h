#pragma once
// Each test gets its own temporary folder, with XDG_DATA_HOME and XDG_CONFIG_HOME pointing into it.
#include <string>
#include <vector>

namespace testsupport {
// The current test's temporary folder (created before the test starts, removed after it).
const std::string& TestFolder();
std::string DataFolderPath();    // $XDG_DATA_HOME/Kestrune
std::string ConfigFolderPath();  // $XDG_CONFIG_HOME/Kestrune
// Writes a file (creating folders), returns its path.
std::string WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
// The names in a folder, sorted (dot files included); empty when it can't be read.
std::vector<std::string> FolderEntries(const std::string& folder);
// The build tree (for the real binaries).
std::string BuildDir();
}  // namespace testsupport

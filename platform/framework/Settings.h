#pragma once
// Reading the settings file: INI, read once, never written.
#include <map>
#include <string>

class SettingsFile {
public:
    // ${XDG_CONFIG_HOME:-$HOME/.config}/Kestrune/<fileName>; a missing or unreadable file gives no values.
    static SettingsFile Load(const std::string& fileName);
    // The value of group/key, or `fallback` when it is absent or empty. Malformed lines are ignored;
    // group and key names match without regard to case.
    std::string Value(const std::string& group, const std::string& key, const std::string& fallback) const;

private:
    std::map<std::string, std::string> values_;  // "group/key" -> value
};

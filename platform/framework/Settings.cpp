/*
 * Parses an INI-style file from the user's config folder into a map keyed by lowercased
 * "group/name". Load reads it once and Value answers from the map. Blank, comment and malformed
 * lines are skipped.
 */
#include "framework/Settings.h"

#include "framework/AppFolders.h"

#include <fstream>
#include <iterator>

namespace {

const size_t kMaxFileSize = 1 << 20;  // a settings file is a few lines; don't read a huge one

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trim(const std::string& s) {
    const char* blanks = " \t\r\n\f\v";
    size_t begin = s.find_first_not_of(blanks);
    if (begin == std::string::npos) return "";
    size_t end = s.find_last_not_of(blanks);
    return s.substr(begin, end - begin + 1);
}

// Both parts are lowercased (ASCII only), so "[Net] Proxy" and "[net] PROXY" share a key; names
// before any header land under "/name".
std::string key(const std::string& group, const std::string& name) { return lower(group) + "/" + lower(name); }

}  // namespace

SettingsFile SettingsFile::Load(const std::string& fileName) {
    SettingsFile settings;
    std::ifstream in(fwinternal::appFolderPath("XDG_CONFIG_HOME", ".config") + "/" + fileName, std::ios::binary);
    if (!in) return settings;
    // Read in small steps: a buffer of the largest size allowed would cost a megabyte at every start.
    std::string content;
    char chunk[4096];
    // The loop stops once the limit is reached, so the last chunk can overshoot by up to 4095
    // bytes, which the resize then cuts off.
    while (content.size() < kMaxFileSize && in.read(chunk, sizeof chunk).gcount() > 0)
        content.append(chunk, static_cast<size_t>(in.gcount()));
    if (content.size() > kMaxFileSize) content.resize(kMaxFileSize);
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);

    std::string group;
    size_t pos = 0;
    while (pos < content.size()) {
        // A "\r\n" ending yields an empty line between the two, which the empty check skips.
        size_t eol = content.find_first_of("\r\n", pos);
        std::string line = trim(content.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos));
        pos = eol == std::string::npos ? content.size() : eol + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // A header without ']' leaves the current group in force.
            if (close != std::string::npos) group = trim(line.substr(1, close - 1));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        if (name.empty()) continue;
        // A quoted value keeps its inner text whole, so "a ; b" in quotes stays "a ; b".
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        } else {
            // A comment after the value: " ; ..." or " # ...".
            for (size_t i = 1; i < value.size(); ++i) {
                // Only ';' or '#' after a blank starts a comment: "x;y" stays whole, while "x ;y"
                // becomes "x".
                if ((value[i] == ';' || value[i] == '#') && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
                    value = trim(value.substr(0, i));
                    break;
                }
            }
        }
        // A repeated key keeps its last value.
        settings.values_[key(group, name)] = value;
    }
    return settings;
}

std::string SettingsFile::Value(const std::string& group, const std::string& name, const std::string& fallback) const {
    auto it = values_.find(key(group, name));
    // An empty value, as in "name=" or "name=\"\"", counts as absent.
    if (it == values_.end() || it->second.empty()) return fallback;
    return it->second;
}

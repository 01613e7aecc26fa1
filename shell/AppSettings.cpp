// The settings file Kestrune.conf: the built-in keys and the service hosts, each overridable.
#include "shell/AppSettings.h"

#include <cctype>

#include "framework/Settings.h"

namespace AppSettings {
namespace {
// Holds the values of the last Reload; Current returns a reference to this one object, so a later
// Reload changes what earlier callers read through it.
Values g_current;
// False until the first Reload, so Current reads the file only on its first call.
bool g_loaded = false;

// A key is printable ASCII without blanks; anything else is a malformed entry.
bool IsKey(const std::string& v) {
    // An empty value is rejected, and so is any byte at or below the blank (0x20) or at or above
    // 0x7F; for instance, "ab cd" fails at its blank.
    if (v.empty()) return false;
    for (unsigned char c : v)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

// host or host:port, a name or dotted address; schemes and paths belong to the program.
bool IsHost(const std::string& v) {
    // With no colon, find gives npos and substr(0, npos) keeps the whole string as the name;
    // "a.b:443" splits into "a.b" and "443".
    std::string::size_type colon = v.find(':');
    std::string name = v.substr(0, colon);
    if (name.empty() || name.front() == '.' || name.front() == '-') return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '.' && c != '-') return false;
    if (colon == std::string::npos) return true;
    std::string port = v.substr(colon + 1);
    // At most five digits keeps stol far from overflow; "65536" passes the digit check but fails
    // the range, and so does "0".
    if (port.empty() || port.size() > 5) return false;
    for (unsigned char c : port)
        if (!std::isdigit(c)) return false;
    long n = std::stol(port);
    return n >= 1 && n <= 65535;
}

std::string Pick(const SettingsFile& file, const char* group, const char* key, const std::string& builtIn,
                 bool (*valid)(const std::string&)) {
    std::string v = file.Value(group, key, builtIn);
    return valid(v) ? v : builtIn;
}
}  // namespace

Values BuiltIn() {
    Values v;
    v.consumerKey = "zy02WrtnafKyDky8wKLhbj";
    v.consumerSecret = "F5GpEXLM5Jff5jQlINATAqngqz3JmG6LMSAYwnG7";
    v.twitPicApiKey = "dfffb08724dfe4271d6e648075c38ec4";
    v.twitterWebHost = "twitter.com";
    v.twitterApiHost = "api.twitter.com";
    v.twitPicApiHost = "api.twitpic.com";
    v.updatesHost = "www.dravonel.example";
    return v;
}

void Reload() {
    SettingsFile file = SettingsFile::Load("Kestrune.conf");
    Values b = BuiltIn();
    Values v;
    v.consumerKey = Pick(file, "OAuth", "ConsumerKey", b.consumerKey, IsKey);
    v.consumerSecret = Pick(file, "OAuth", "ConsumerSecret", b.consumerSecret, IsKey);
    v.twitPicApiKey = Pick(file, "OAuth", "TwitPicApiKey", b.twitPicApiKey, IsKey);
    v.twitterWebHost = Pick(file, "Hosts", "TwitterWeb", b.twitterWebHost, IsHost);
    v.twitterApiHost = Pick(file, "Hosts", "TwitterApi", b.twitterApiHost, IsHost);
    v.twitPicApiHost = Pick(file, "Hosts", "TwitPicApi", b.twitPicApiHost, IsHost);
    v.updatesHost = Pick(file, "Hosts", "Updates", b.updatesHost, IsHost);
    // Each value is built in the local v first and then copied over the old ones.
    g_current = v;
    g_loaded = true;
}

const Values& Current() {
    if (!g_loaded) Reload();
    return g_current;
}
}  // namespace AppSettings

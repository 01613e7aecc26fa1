#pragma once
// The settings file Kestrune.conf: built-in keys and service hosts, read once at start.
#include <string>

namespace AppSettings {
struct Values {
    std::string consumerKey;
    std::string consumerSecret;
    std::string twitPicApiKey;
    std::string twitterWebHost;  // status update
    std::string twitterApiHost;  // token requests, authorisation page, OAuth Echo
    std::string twitPicApiHost;  // picture upload
    std::string updatesHost;     // update pages under /autoupdate/
};
// The values, read from the file on first use; absent, empty or malformed entries give the built-ins.
const Values& Current();
// The built-in values.
Values BuiltIn();
// Reads the file again (tests change it between cases).
void Reload();
}  // namespace AppSettings

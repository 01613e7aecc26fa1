#pragma once
// What the benchmarks that post share: the status they post, the stand-in's keys in the OAuth globals,
// and a temporary settings folder that points every host at the stand-in.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/AppSettings.h"
#include "standin/Standin.h"
#include "twitter/OAuthUtil.h"

namespace bench {

// A status update of 139 characters: a message of 122 and the trailer the main window adds.
inline const std::string kStatus =
    "Trying the new Kestrune build this morning: the window opens at once, and posting from my desk takes no "
    "time at all. Nice! - [via Kestrune]";

// The stand-in's consumer keys and access token, as an authorised start leaves them.
inline void UseStandinKeys(const standin::Config& config) {
    OAuthUtil::gConsumer_Key = config.consumerKey;
    OAuthUtil::gConsumer_Secret = config.consumerSecret;
    OAuthUtil::gOAuth_Access_Token = config.accessToken;
    OAuthUtil::gOAuth_Access_Token_Secret = config.accessTokenSecret;
}

// XDG_CONFIG_HOME and XDG_DATA_HOME in a temporary folder whose settings point every host at the
// stand-in; processes started meanwhile inherit them. The folder goes with the object.
class StandinSettings {
public:
    explicit StandinSettings(const std::string& hostPort) {
        char pattern[] = "/tmp/kestrune-bench-XXXXXX";
        if (!mkdtemp(pattern)) return;
        root_ = pattern;
        std::filesystem::create_directories(root_ / "config/Kestrune");
        std::ofstream(root_ / "config/Kestrune/Kestrune.conf")
            << "[Hosts]\nTwitterWeb=" << hostPort << "\nTwitterApi=" << hostPort << "\nTwitPicApi=" << hostPort
            << "\n";
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        AppSettings::Reload();
    }
    ~StandinSettings() {
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    StandinSettings(const StandinSettings&) = delete;
    StandinSettings& operator=(const StandinSettings&) = delete;

    bool ok() const { return !root_.empty(); }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace bench

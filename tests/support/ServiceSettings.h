#pragma once
// The settings file Kestrune.conf pointing every service at one host (the stand-in), with its keys.
#include <string>

#include "standin/Standin.h"
#include "support/TestFolders.h"

namespace testsupport {
inline void WriteServiceSettings(const std::string& host, const standin::Config& keys) {
    WriteFile(ConfigFolderPath() + "/Kestrune.conf",
              "[OAuth]\nConsumerKey=" + keys.consumerKey + "\nConsumerSecret=" + keys.consumerSecret +
                  "\nTwitPicApiKey=" + keys.twitPicKey + "\n[Hosts]\nTwitterWeb=" + host + "\nTwitterApi=" + host +
                  "\nTwitPicApi=" + host + "\nUpdates=" + host + "\n");
}
}  // namespace testsupport

#pragma once
// The program's windows against the stand-in services: settings pointing at the stand-in, the
// application object, the cache, and the OAuth state the stand-in accepts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/Application.h"
#include "framework/TestSupport.h"
#include "framework/Window.h"
#include "shell/AppSettings.h"
#include "shell/Kestrune.h"
#include "shell/mCodebaseStd.h"
#include "standin/Standin.h"
#include "support/OpenWindows.h"
#include "support/ServiceSettings.h"
#include "support/TestFolders.h"
#include "twitter/OAuthUtil.h"

namespace mainflow {

// A 1 x 1 PNG.
inline std::string TinyPng() {
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
        0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x64, 0x60, 0xf8, 0x5f, 0x0f, 0x00, 0x02, 0x87, 0x01, 0x80,
        0xeb, 0x47, 0xba, 0x92, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

inline std::vector<fwtest::ShownDialog> DialogsOfKind(const std::string& kind) {
    std::vector<fwtest::ShownDialog> out;
    for (const auto& d : fwtest::ShownDialogs())
        if (d.kind == kind) out.push_back(d);
    return out;
}

class MainFlowTest : public ::testing::Test {
protected:
    // Starts the stand-in, points every host at it and sets up the application as the start-up does.
    void StartWith(standin::Config config = {}) {
        server = std::make_unique<standin::Server>(config);
        const standin::Config c = server->config();
        testsupport::WriteServiceSettings(server->hostPort(), c);
        AppSettings::Reload();

        app = std::make_shared<Kestrune>();
        RegisterApplication(app);
        mCodebaseStd::sSetPlatformVariable();
        mCodebaseStd::sSetFileNameConstants();
        mCodebaseStd::sSetupLocalCache();

        OAuthUtil::gConsumer_Key = c.consumerKey;
        OAuthUtil::gConsumer_Secret = c.consumerSecret;
        OAuthUtil::gTwitPic_Api_Key = c.twitPicKey;
        fwtest::Reset();
    }

    // Credentials as a finished authorisation leaves them.
    void Authorised() {
        const standin::Config c = server->config();
        OAuthUtil::gScreen_Name = c.screenName;
        OAuthUtil::gOAuth_Verifier = c.pin;
        OAuthUtil::gOAuth_Access_Token = c.accessToken;
        OAuthUtil::gOAuth_Access_Token_Secret = c.accessTokenSecret;
    }

    void TearDown() override {
        // Windows (and any web view) go before the stand-in and the application object.
        // (closing the authorisation window may open the main window: close again)
        for (int round = 0; round < 3 && !OpenWindows().empty(); ++round) {
            for (auto& w : OpenWindows()) w->Close();
            fwtest::ProcessEvents(50);
        }
    }

    std::unique_ptr<standin::Server> server;
    std::shared_ptr<Kestrune> app;
};

}  // namespace mainflow

// Guards that fail closed on every libcurl path (the kit, HTTPSocket's Get and its download): a libcurl
// too old for the bounds, a setting libcurl refuses, a header line that can't be added, oversized headers.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/Files.h"
#include "framework/HTTPSocket.h"
#include "framework/TestSupport.h"
#include "kit/CURL.h"
#include "curl/CurlLoader.h"
#include "support/LocalServer.h"
#include "support/TestFolders.h"

namespace {

// The body, whether the transfer failed, and the error text, in the same form for all three
// clients.
struct Fetched {
    std::string body;
    bool failed = false;
    std::string error;
};

// Collects every written chunk and reports all of its bytes as taken.
class Collecting : public CURLSMBS {
public:
    std::string body;
    int64_t Event_Write(const std::string& data) override {
        body += data;
        return static_cast<int64_t>(data.size());
    }
};

// Fails when Perform returns non-zero. The header lines are passed through so a test can make
// adding them fail.
Fetched FetchWithKit(const std::string& url, const std::vector<std::string>& headerLines = {}) {
    Collecting kit;
    kit.OptionURL(url);
    kit.SetOptionHTTPHeader(headerLines);
    const bool failed = kit.Perform() != 0;
    return {kit.body, failed, kit.LastErrorMessage()};
}

// Get is called with a 5-second timeout. A non-empty error message counts as failure.
Fetched FetchWithGet(const std::string& url) {
    HTTPSocket socket;
    std::string body = socket.Get(url, 5);
    return {body, !socket.ErrorMessage().empty(), socket.ErrorMessage()};
}

// The download ends asynchronously through one of two events, and the wait allows 20000 ms for
// either. Not ending within that time counts as a failure. Any earlier file is removed first, so a
// leftover can't pass as the body.
Fetched FetchWithDownload(const std::string& url) {
    struct Download : HTTPSocket {
        bool ended = false, failed = false;
        void Event_DownloadComplete(const std::string&, int, const InternetHeaders&,
                                    const std::shared_ptr<FolderItem>&) override {
            ended = true;
        }
        void Event_Error(int) override { ended = failed = true; }
    } socket;
    auto file = std::make_shared<FolderItem>(testsupport::TestFolder() + "/download.bin");
    std::remove(file->NativePath().c_str());
    socket.Get(url, file);
    const bool ended = fwtest::WaitUntil([&] { return socket.ended; }, 20000);
    return {testsupport::ReadFile(file->NativePath()), !ended || socket.failed, socket.ErrorMessage()};
}

using Fetch = Fetched (*)(const std::string&);
// The kit entry is a captureless lambda because FetchWithKit takes two parameters and can't
// convert to the one-parameter Fetch pointer.
const std::vector<std::pair<const char*, Fetch>> kClients = {
    {"kit", [](const std::string& url) { return FetchWithKit(url); }},
    {"Get", FetchWithGet},
    {"download", FetchWithDownload},
};

class TransferGuards : public ::testing::Test {
protected:
    // Clears the injected loader faults so they can't leak into later tests.
    void TearDown() override { curlbase::SetLoaderFaultsForTesting({}); }
    testsupport::LocalServer local;
};

TEST(CurlVersion, TooOldVersionsAreNamedWithTheOneNeeded) {
    struct Case {
        unsigned version;
        std::string problem;
    };
    // The versions use libcurl's 0xMMmmpp layout: 0x075400 is 7.84.0, just below 0x075500, which
    // is 7.85.0. Likewise 0x0710ff is 7.16.255.
    const Case cases[] = {
        {0x075500, ""},
        {0x075801, ""},
        {0x080b00, ""},
        {0x075400, "libcurl 7.84.0 is too old: 7.85.0 or later is needed"},
        {0x074a00, "libcurl 7.74.0 is too old: 7.85.0 or later is needed"},
        {0x0710ff, "libcurl 7.16.255 is too old: 7.85.0 or later is needed"},
    };
    for (const auto& c : cases) EXPECT_EQ(curlbase::CurlVersionProblem(c.version), c.problem) << std::hex << c.version;
}

TEST_F(TransferGuards, TooOldLibcurlFailsEveryTransferWithItsReason) {
    local.SetReply({200, "served", "text/plain"});
    local.StartRecording();
    // Makes the loader report libcurl 7.84.0, with no refused option and no header fault.
    curlbase::SetLoaderFaultsForTesting({0x075400, 0, false});
    for (const auto& [client, fetch] : kClients) {
        SCOPED_TRACE(client);
        const Fetched got = fetch(local.Url("/x"));
        EXPECT_TRUE(got.failed);
        EXPECT_EQ(got.body, "");
        EXPECT_EQ(got.error, "libcurl 7.84.0 is too old: 7.85.0 or later is needed");
    }
    // The local server must record no request at all, so the version check runs before anything is
    // sent.
    EXPECT_TRUE(local.Received().empty());
}

TEST_F(TransferGuards, RefusedSettingFailsTheTransferBeforeAnythingIsSent) {
    local.SetReply({200, "served", "text/plain"});
    local.StartRecording();
    // Each setting is refused in turn, and every client must fail for each one.
    const CURLoption settings[] = {
        CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR, CURLOPT_CONNECTTIMEOUT, CURLOPT_LOW_SPEED_LIMIT,
        CURLOPT_LOW_SPEED_TIME, CURLOPT_TIMEOUT, CURLOPT_MAXFILESIZE_LARGE, CURLOPT_NOSIGNAL,
        CURLOPT_HEADERFUNCTION, CURLOPT_WRITEFUNCTION,
    };
    for (CURLoption setting : settings) {
        // The second field names the option the loader makes libcurl refuse.
        curlbase::SetLoaderFaultsForTesting({0, static_cast<long>(setting), false});
        for (const auto& [client, fetch] : kClients) {
            SCOPED_TRACE(std::string(client) + ", option " + std::to_string(setting));
            const Fetched got = fetch(local.Url("/x"));
            EXPECT_TRUE(got.failed);
            EXPECT_EQ(got.body, "");
            // rfind with position 0 only matches at the start, so this checks that the error
            // begins with the given prefix.
            EXPECT_EQ(got.error.rfind("libcurl refused a setting of the transfer (", 0), 0u) << got.error;
        }
    }
    EXPECT_TRUE(local.Received().empty());
}

TEST_F(TransferGuards, HeaderLineThatCannotBeAddedSendsNothing) {
    local.StartRecording();
    // The third field makes adding a header line fail. Only the kit path is driven, because it is
    // the one that takes header lines.
    curlbase::SetLoaderFaultsForTesting({0, 0, true});
    const Fetched got = FetchWithKit(local.Url("/x"), {"Authorization: OAuth realm=\"x\""});
    EXPECT_TRUE(got.failed);
    EXPECT_EQ(got.error, "A header line could not be added, so nothing was sent");
    EXPECT_TRUE(local.Received().empty());
}

TEST_F(TransferGuards, ReplyHeadersAreCappedAt64KiBOnEveryPath) {
    // kib KiB of header lines of 1 KiB each, then a short body.
    local.server.Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
        // Each header carries 1000 bytes of value plus its name. 60 of them stay under 65536
        // bytes, while 70 go past it.
        const int kib = std::stoi(req.get_param_value("kib"));
        for (int i = 0; i < kib; ++i) res.set_header("X-Fill-" + std::to_string(i), std::string(1000, 'h'));
        res.set_content("body", "text/plain");
    });
    local.Start();
    struct Case {
        int kib;
        bool fits;
    };
    for (const Case c : {Case{60, true}, Case{70, false}}) {
        for (const auto& [client, fetch] : kClients) {
            SCOPED_TRACE(std::string(client) + ", " + std::to_string(c.kib) + " KiB");
            const Fetched got = fetch(local.Url("/headers?kib=" + std::to_string(c.kib)));
            // Headers that fit must give the body "body" and no error. Oversized headers must give
            // an empty body and the cap error.
            EXPECT_EQ(got.failed, !c.fits);
            EXPECT_EQ(got.body, c.fits ? "body" : "");
            EXPECT_EQ(got.error, c.fits ? "" : "The reply's headers were larger than 64 KiB");
        }
    }
}

}  // namespace

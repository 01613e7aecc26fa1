// Authorisation and posting against the stand-in services, which verify every signature themselves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "framework/Files.h"
#include "framework/TestSupport.h"
#include "kit/CURL.h"
#include "shell/AppSettings.h"
#include "standin/Standin.h"
#include "support/LocalServer.h"
#include "support/PeakMemory.h"
#include "support/ServiceSettings.h"
#include "support/TestFolders.h"
#include "twitter/OAuthUtil.h"
#include "twitter/TransferObjects.h"

using namespace OAuthUtil;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// A transport failure leaves libcurl's result code in gOAuthStatus, and the tests below compare it
// with these values. A reply that arrives whole leaves 0 there, whatever its HTTP status.
constexpr int kCouldntConnect = 7;    // CURLE_COULDNT_CONNECT
constexpr int kOperationTimedOut = 28;  // CURLE_OPERATION_TIMEDOUT
constexpr int kReplyTooLarge = 63;      // CURLE_FILESIZE_EXCEEDED

// The length is passed explicitly because the bytes contain zeros, which would end a plain
// C-string read early. The upload test compares the media part with these exact bytes.
const std::string kPicture(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00"
    "\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x11\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x44\x0c\x60\xf2\x3f\x00"
    "\x1b\xf2\x03\xfd\xf3\xe7\x4b\xb1\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    74);

// Points the settings file at the host and keys, and the OAuth state at the keys.
void UseServices(const std::string& host, const standin::Config& keys) {
    // The settings file is written first and then reloaded, so AppSettings::Current() reflects the
    // new host. Reading the keys before Reload would copy the previous values.
    testsupport::WriteServiceSettings(host, keys);
    AppSettings::Reload();
    // The OAuth globals are refreshed from the reloaded settings, so every signature uses the same
    // consumer keys the server was given.
    gConsumer_Key = AppSettings::Current().consumerKey;
    gConsumer_Secret = AppSettings::Current().consumerSecret;
    gTwitPic_Api_Key = AppSettings::Current().twitPicApiKey;
}

class Posting : public ::testing::Test {
protected:
    void SetUp() override {
        // This runs before the services are configured, so the log checks later see only this
        // test's entries.
        fwtest::Reset();
        keys = server.config();
        UseServices(server.hostPort(), keys);
        // Stops the test early if the settings did not take effect, rather than letting requests
        // go to some other host.
        ASSERT_EQ(AppSettings::Current().twitterApiHost, server.hostPort());
        // The picture is written afresh for each test, because one test replaces the file with a
        // pipe, a folder or a link.
        picture = std::make_shared<FolderItem>(
            testsupport::WriteFile(testsupport::TestFolder() + "/picture.png", kPicture));
    }
    void TearDown() override {
        // Passing 0 clears the limits a test set, so a lowered stall or total limit cannot shorten
        // the transfers of the next test.
        curlbase::SetStallSecondsForTesting(0);
        curlbase::SetTotalSecondsCapForTesting(0);
    }

    // The state after a completed authorisation.
    void Authorised() {
        // Sets the access token pair directly, skipping the three-step authorisation, for tests
        // that are only about posting.
        gOAuth_Access_Token = keys.accessToken;
        gOAuth_Access_Token_Secret = keys.accessTokenSecret;
    }
    std::string Link() const { return keys.uploadLinkBase + keys.uploadId; }

    standin::Server server;
    standin::Config keys;
    std::shared_ptr<FolderItem> picture;
};

}  // namespace

TEST_F(Posting, FullAuthorisationAndPostKeepsSecretsOutOfTheLog) {
    // The steps run in order, because each one reads the globals the previous one set: the request
    // token, the page's PIN, the access token, then the two posts.
    RequestToken();
    EXPECT_EQ(gOAuthStatus, 0);
    EXPECT_EQ(gOAuth_Request_Token, keys.requestToken);
    EXPECT_EQ(gOAuth_Request_Token_Secret, keys.requestTokenSecret);

    // The user grants access on the authorisation page; its answer carries the PIN.
    httplib::Client browser("127.0.0.1", server.port());
    // The GET only shows the page; only the POST answer carries a PIN, so reading the first body
    // yields an empty string.
    auto page = browser.Get(("/oauth/authorize?oauth_token=" + gOAuth_Request_Token).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(GetOAuthPin(page->body), "");
    auto answer = browser.Post("/oauth/authorize", "oauth_token=" + gOAuth_Request_Token,
                               "application/x-www-form-urlencoded");
    ASSERT_TRUE(answer);
    // The verifier must be set before AccessToken, which sends it together with the request token.
    gOAuth_Verifier = GetOAuthPin(answer->body);
    EXPECT_EQ(gOAuth_Verifier, keys.pin);

    AccessToken();
    EXPECT_EQ(gOAuthStatus, 0);
    EXPECT_EQ(gOAuth_Access_Token, keys.accessToken);
    EXPECT_EQ(gOAuth_Access_Token_Secret, keys.accessTokenSecret);
    EXPECT_EQ(gScreen_Name, keys.screenName);

    EXPECT_TRUE(DoTweet("First words", nullptr, 1).sent);
    EXPECT_TRUE(DoTweet("With a picture", picture, 1).sent);
    EXPECT_EQ(gOAuthStatus, 0);
    EXPECT_THAT(server.statuses(), ::testing::ElementsAre("First words", "With a picture " + Link()));

    for (const auto& r : server.requests()) {
        if (r.path == "/oauth/authorize") continue;  // the browser's pages, not signed
        EXPECT_EQ(r.verdict, "ok") << r.path;
    }

    const auto& log = fwtest::SystemLog();
    // More than 20 entries makes sure the secret search below has a real log to scan. Each entry
    // is then checked against all four secrets.
    EXPECT_GT(log.size(), 20u);
    for (const auto& entry : log) {
        // ASSERT stops at the first entry that holds a secret, so a single leak does not flood the
        // output.
        for (const std::string& secret : {keys.accessTokenSecret, keys.requestTokenSecret, keys.consumerSecret,
                                          keys.twitPicKey})
            ASSERT_EQ(entry.find(secret), std::string::npos) << entry;
    }
}

TEST_F(Posting, WithoutPictureOneSignedTransfer) {
    Authorised();
    // The text has a comma, an ampersand, a colon, a percent sign and a non-ASCII letter, and each
    // of these must be percent-encoded inside the signed query.
    const auto outcome = DoTweet("Hello, world & more: 100% ü", nullptr, 1);
    EXPECT_TRUE(outcome.sent);
    EXPECT_EQ(outcome.reason, "");
    EXPECT_EQ(gOAuthStatus, 0);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/statuses/update.xml");
    EXPECT_EQ(requests[0].verdict, "ok");
    EXPECT_TRUE(requests[0].body.empty());
    // The parameters appear in sorted order with the signature last. Since the text travels in the
    // query, the body stays empty.
    EXPECT_THAT(requests[0].query, StartsWith("oauth_consumer_key=" + keys.consumerKey + "&oauth_nonce="));
    // Worked encoding: ", " becomes %2C%20, "&" becomes %26, ":" becomes %3A, "%" becomes %25, and
    // ü becomes its UTF-8 bytes %C3%BC.
    EXPECT_THAT(requests[0].query,
                HasSubstr("&oauth_token=" + keys.accessToken + "&oauth_version=1.0&status=Hello%2C%20world%20%26"
                          "%20more%3A%20100%25%20%C3%BC&oauth_signature="));
    EXPECT_THAT(server.statuses(), ::testing::ElementsAre("Hello, world & more: 100% ü"));
}

TEST_F(Posting, PictureUploadCarriesTheEchoHeaderAndItsReplyIsPosted) {
    Authorised();
    // The message has two-byte and three-byte UTF-8 characters, which must reach the multipart
    // message part byte for byte.
    const std::string message = "Caf\xC3\xA9 at noon \xE2\x82\xAC [via Kestrune]";
    EXPECT_TRUE(DoTweet(message, picture, 1).sent);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto& upload = requests[0];
    EXPECT_EQ(upload.path, "/2/upload.json");
    EXPECT_EQ(upload.verdict, "ok");
    // The upload carries the provider URL (https on the service host) and, in the next header, an
    // OAuth Authorization signed for that URL.
    EXPECT_EQ(upload.header("X-Auth-Service-Provider"), server.echoProviderUrl());
    EXPECT_EQ(upload.header("X-Auth-Service-Provider"),
              "https://" + server.hostPort() + "/1/account/verify_credentials.json");

    // The parser returns the pairs in header order, so the names list checks their order too:
    // realm first, signature last.
    const auto echo = standin::parseAuthorizationHeader(upload.header("X-Verify-Credentials-Authorization"));
    std::vector<std::string> names;
    for (const auto& p : echo) names.push_back(p.first);
    EXPECT_THAT(names, ::testing::ElementsAre("realm", "oauth_consumer_key", "oauth_signature_method", "oauth_token",
                                              "oauth_timestamp", "oauth_nonce", "oauth_version", "oauth_signature"));
    // The realm is the host's http root, which is a different value from the https provider URL
    // checked above.
    EXPECT_EQ(echo[0].second, "http://" + server.hostPort() + "/");
    EXPECT_THAT(upload.header("X-Verify-Credentials-Authorization"), StartsWith("OAuth realm=\""));

    std::vector<std::string> parts;
    for (const auto& p : upload.parts) parts.push_back(p.name);
    // The parts must come in this order: key, media, message.
    EXPECT_THAT(parts, ::testing::ElementsAre("key", "media", "message"));
    EXPECT_EQ(upload.part("key")->content, keys.twitPicKey);
    EXPECT_EQ(upload.part("media")->content, kPicture);
    EXPECT_EQ(upload.part("message")->content, message);

    EXPECT_EQ(requests[1].path, "/statuses/update.xml");
    EXPECT_EQ(requests[1].verdict, "ok");
    // The stand-in wrote the text with \u escapes and the link with "\/".
    EXPECT_THAT(server.statuses(), ::testing::ElementsAre(message + " " + Link()));
}

TEST_F(Posting, EmptyMessageWithPictureSendsKeyAndMediaOnly) {
    Authorised();
    // With an empty message, the message part is left out of the upload.
    EXPECT_TRUE(DoTweet("", picture, 1).sent);
    const auto uploads = server.requests("/2/upload.json");
    ASSERT_EQ(uploads.size(), 1u);
    std::vector<std::string> parts;
    for (const auto& p : uploads[0].parts) parts.push_back(p.name);
    EXPECT_THAT(parts, ::testing::ElementsAre("key", "media"));
    // The status still joins the text and the link with a space, so an empty text gives a space
    // followed by the link.
    EXPECT_THAT(server.statuses(), ::testing::ElementsAre(" " + Link()));
}

TEST_F(Posting, NothingToSend) {
    Authorised();
    // The sentinel 42 shows that DoTweet returns before any transfer writes gOAuthStatus.
    gOAuthStatus = 42;
    const auto outcome = DoTweet("", nullptr, 1);
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.reason, "There was nothing to send.");
    EXPECT_EQ(gOAuthStatus, 42);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(Posting, FailuresAreNotSentAndSayWhy) {
    // Each case changes the mode of the one fixture server. onlyPath limits the failure to one
    // path, so for example the upload gets a 401 while other paths answer normally.
    struct Case {
        const char* what;
        standin::Mode mode;
        std::string onlyPath;
        bool withPicture;
        int status;              // expected in gOAuthStatus
        std::string reason;      // expected start of the reason
        size_t statusRequests;   // status updates that reached the stand-in
    };
    const std::vector<Case> cases = {
        {"refused connection", standin::Mode::Refuse, "", false, kCouldntConnect, "The transfer failed: ", 0},
        {"refused connection, picture", standin::Mode::Refuse, "", true, kCouldntConnect, "The transfer failed: ", 0},
        {"401", standin::Mode::Unauthorized, "", false, 0,
         "Twitter refused the update (HTTP 401): Could not authenticate you.", 1},
        {"401 on the upload", standin::Mode::Unauthorized, "/2/upload.json", true, 0,
         "TwitPic refused the picture (HTTP 401): Could not authenticate you.", 0},
        {"500", standin::Mode::ServerError, "", false, 0, "Twitter refused the update (HTTP 500): Internal Server Error.",
         1},
        {"500 on the upload", standin::Mode::ServerError, "", true, 0,
         "TwitPic refused the picture (HTTP 500): Internal Server Error.", 0},
        {"non-JSON upload reply", standin::Mode::NonJsonUpload, "", true, 0,
         "TwitPic's reply gave no link to the picture.", 0},
        {"upload reply without url", standin::Mode::UploadWithoutUrl, "", true, 0,
         "TwitPic's reply gave no link to the picture.", 0},
        {"302", standin::Mode::Redirect, "", false, 0, "Twitter refused the update (HTTP 302).", 1},
        // Last: a stalled request the stand-in releases later may still count as a status it accepted.
        {"stalled", standin::Mode::Stall, "", false, kOperationTimedOut, "The transfer failed: ", 1},
        {"stalled upload", standin::Mode::Stall, "", true, kOperationTimedOut, "The transfer failed: ", 0},
    };
    // A 2-second stall limit makes the Stall cases time out quickly.
    curlbase::SetStallSecondsForTesting(2);
    Authorised();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.setMode(c.mode, c.onlyPath);
        // Records are cleared after the mode is set, so the counts below cover only this case's
        // requests.
        server.clearRecords();
        // No case expects -1, so a DoTweet that never writes gOAuthStatus fails the check.
        gOAuthStatus = -1;
        const auto outcome = DoTweet("Hello", c.withPicture ? picture : nullptr, 1);
        EXPECT_FALSE(outcome.sent);
        EXPECT_THAT(outcome.reason, StartsWith(c.reason));
        if (c.status != 0) {
            // For transport failures the reason is the prefix followed by libcurl's message. The
            // "+ 2" requires more than a trivial tail after the prefix.
            EXPECT_GT(outcome.reason.size(), c.reason.size() + 2);  // libcurl's message follows
        }
        EXPECT_EQ(gOAuthStatus, c.status);
        // Normal mode is restored before counting, so the next case starts from a server that
        // answers.
        server.setMode(standin::Mode::Normal);
        EXPECT_EQ(server.requests("/statuses/update.xml").size(), c.statusRequests);
        // Stall cases skip this check, because a stalled update that is released later may still
        // be recorded as a status.
        if (c.mode != standin::Mode::Stall) {
            EXPECT_TRUE(server.statuses().empty());
        }
    }
}

// Nothing follows a redirect: a 3xx, like a 4xx or 5xx, took nothing, and its body is not read.
TEST_F(Posting, OnlyA2xxReplyCountsAsSent) {
    using Reply = testsupport::LocalServer::Reply;
    const std::string uploadPath = "/2/upload.json", statusPath = "/statuses/update.xml";
    // This is the upload's success reply, a JSON link with escaped slashes. Some cases reuse its
    // body on a refusal status to show that a link in a non-2xx reply is ignored.
    const Reply linked{200, R"({"text":"Hello","url":"http:\/\/twitpic.com\/abc"})", "application/json"};
    struct Case {
        const char* what;
        bool withPicture;
        Reply upload, update;
        bool sent;
        std::string reason;
        size_t statusRequests;
    };
    // Case "upload 400": the 600-character error is cut to 499 'x' characters plus an ellipsis and
    // a closing period. Case "update 403": the line break becomes a space, and the trailing space
    // and the character after it are dropped.
    const std::vector<Case> cases = {
        {"update 302", false, linked, {302, "", "text/html"}, false,
         "Twitter refused the update (HTTP 302).", 1},
        {"update 404", false, linked, {404, "<hash><error>Not found</error></hash>", "application/xml"}, false,
         "Twitter refused the update (HTTP 404): Not found.", 1},
        {"update 500", false, linked, {500, "", "text/plain"}, false, "Twitter refused the update (HTTP 500).", 1},
        {"update 201", false, linked, {201, "<status/>", "application/xml"}, true, "", 1},
        // The service's error text, shown in a box, on one line and in its own order.
        {"update 403, its error text cleaned", false, linked,
         {403, "<hash><error>Duplicate\nYour update was sent \xE2\x80\xAE</error></hash>", "application/xml"}, false,
         "Twitter refused the update (HTTP 403): Duplicate Your update was sent.", 1},
        {"upload 400, its error text cut", true,
         {400, "{\"error\":\"" + std::string(600, 'x') + "\"}", "application/json"}, {200, "", "application/xml"}, false,
         "TwitPic refused the picture (HTTP 400): " + std::string(499, 'x') + "\xE2\x80\xA6.", 0},
        {"upload 302 carrying a link", true, {302, linked.body, "application/json"}, {200, "<status/>", "application/xml"}, false,
         "TwitPic refused the picture (HTTP 302).", 0},
        {"upload 404", true, {404, R"({"errors":[{"code":8,"message":"No such page"}]})", "application/json"},
         {200, "", "application/xml"}, false, "TwitPic refused the picture (HTTP 404): No such page.", 0},
        {"upload 500 carrying a link", true, {500, linked.body, "application/json"},
         {200, "", "application/xml"}, false, "TwitPic refused the picture (HTTP 500).", 0},
        {"upload and update 200", true, linked, {200, "<status/>", "application/xml"}, true, "", 1},
    };
    testsupport::LocalServer local;
    local.StartRecording();
    UseServices(local.HostPort(), keys);
    Authorised();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The replier captures c by reference and is set again on every loop, so each case answers
        // with its own pair of replies.
        local.SetReplier([&](const testsupport::LocalServer::Request& r) {
            return r.path == uploadPath ? c.upload : c.update;
        });
        // Received keeps growing across cases, so only the entries after 'before' belong to this
        // case.
        const size_t before = local.Received().size();
        gOAuthStatus = -1;
        const auto outcome = DoTweet("Hello", c.withPicture ? picture : nullptr, 1);
        EXPECT_EQ(outcome.sent, c.sent);
        EXPECT_EQ(outcome.reason, c.reason);
        // Every reply here arrives whole, so the transport status stays 0 even when the post is
        // refused.
        EXPECT_EQ(gOAuthStatus, 0);
        const auto received = local.Received();
        size_t statusRequests = 0;
        // The comparison yields a bool, which adds 1 for each request to the update path.
        for (size_t i = before; i < received.size(); ++i) statusRequests += received[i].path == statusPath;
        EXPECT_EQ(statusRequests, c.statusRequests);
    }
}

// A status line of 2xx is the service's yes to the update, whatever happens to the body after it; the
// upload needs its whole reply, since the link is in it.
TEST_F(Posting, AStatusTheServiceTookIsSentThoughItsReplyIsCut) {
    // 'announced' is the length the reply header declares, and 'sent' is the number of body bytes
    // actually written before the connection drops.
    struct Reply {
        int status;
        size_t announced, sent;  // the body's announced length, and how much of it comes
    };
    struct Case {
        const char* what;
        bool withPicture;
        Reply upload, update;
        bool sent;
        std::string reason;  // its start
        bool logged;         // the cut reply of a taken update noted in the system log
    };
    // 'whole' announces 0, which makes serve set the body directly at its real length. 'cut'
    // announces 4000 bytes, sends 10 and then drops the connection.
    const Reply whole{200, 0, 0}, cut{200, 4000, 10};
    // 'overCap' declares one byte past kMaxReplyBytes and sends none. For the update this still
    // counts as taken; for the upload it is a failure.
    const Reply overCap{200, size_t(kMaxReplyBytes) + 1, 0};
    const std::vector<Case> cases = {
        {"200 cut", false, whole, cut, true, "", true},
        {"201 cut", false, whole, {201, 4000, 10}, true, "", true},
        {"200 over the cap", false, whole, overCap, true, "", true},
        {"500 cut", false, whole, {500, 4000, 10}, false, "The transfer failed: ", false},
        {"302 cut", false, whole, {302, 4000, 10}, false, "The transfer failed: ", false},
        {"picture, its reply cut", true, cut, whole, false, "The transfer failed: ", false},
        {"picture, its reply over the cap", true, overCap, whole, false, "The transfer failed: ", false},
        {"picture, then the update's reply cut", true, whole, cut, true, "", true},
    };
    // This is the upload's whole reply. It carries the link that the update then needs.
    const std::string linked = R"({"text":"Hello","url":"http:\/\/twitpic.com\/abc"})";
    // The handlers run on the server's threads. They read 'current', which the loop sets before
    // each DoTweet, and 'updates' is guarded by m because a handler increments it while the test
    // thread reads it.
    const Case* current = nullptr;
    size_t updates = 0;
    std::mutex m;
    testsupport::LocalServer local;
    const auto serve = [&](const Reply& reply, const std::string& body, httplib::Response& res) {
        res.status = reply.status;
        // Returning the void result of set_content simply ends the lambda on the whole-reply path.
        if (reply.announced == 0) return res.set_content(body, "application/json");
        // The provider writes everything from offset up to 'sent' in one call and returns false
        // once offset reaches it, so httplib drops the connection short of the announced length.
        // For 'cut': the first call writes 10 bytes, and the next call, at offset 10, returns
        // false, leaving 3990 bytes missing.
        res.set_content_provider(reply.announced, "text/plain", [reply](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset >= reply.sent) return false;  // drops the connection
            return sink.write(std::string(reply.sent - offset, 'x').data(), reply.sent - offset);
        });
    };
    local.server.Post("/2/upload.json", [&](const httplib::Request&, httplib::Response& res,
                                            const httplib::ContentReader& reader) {
        // The multipart body is read and discarded before the reply is set, so the client finishes
        // sending before the reply is written.
        reader([](const httplib::MultipartFormData&) { return true; }, [](const char*, size_t) { return true; });
        serve(current->upload, linked, res);
    });
    // The update has no body to read (and announces none).
    local.server.Post("/statuses/update.xml", [&](const httplib::Request&, httplib::Response& res,
                                                  const httplib::ContentReader&) {
        // The lock pairs with the one the test thread takes after DoTweet before reading
        // 'updates'.
        std::lock_guard<std::mutex> lock(m);
        ++updates;
        serve(current->update, "<status/>", res);
    });
    // The routes are registered before Start.
    local.Start();
    UseServices(local.HostPort(), keys);
    Authorised();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        current = &c;
        // The log is reset per case, so the search below sees only this case's entries.
        fwtest::Reset();
        updates = 0;
        const auto outcome = DoTweet("Hello", c.withPicture ? picture : nullptr, 1);
        EXPECT_EQ(outcome.sent, c.sent);
        EXPECT_THAT(outcome.reason, StartsWith(c.reason));
        // Every case cuts or overruns some reply, so the transport status is non-zero even when
        // the update counts as sent.
        EXPECT_NE(gOAuthStatus, 0);
        // The note concludes the update's trace, which is in the log by then.
        const auto& log = fwtest::SystemLog();
        const auto startsWith = [](const std::string& start) {
            // rfind with position 0 can only match at the start of the entry, which makes it a
            // prefix test.
            return [start](const std::string& entry) { return entry.rfind(start, 0) == 0; };
        };
        // "HTTP 2" matches the note for any 2xx status line.
        const auto taken = std::find_if(log.begin(), log.end(), startsWith("Status update taken (HTTP 2"));
        EXPECT_EQ(taken != log.end(), c.logged);
        if (taken != log.end()) {
            // The note must come after the update's POST trace line and be the very last entry.
            EXPECT_NE(std::find_if(log.begin(), taken, startsWith("POST /statuses/update.xml")), taken);
            EXPECT_EQ(taken + 1, log.end()) << log.back();
        }
        std::lock_guard<std::mutex> lock(m);
        // A failed picture case stops at the upload, so the update handler never runs. Every other
        // case posts the update exactly once.
        EXPECT_EQ(updates, c.withPicture && !c.sent ? 0u : 1u);
    }
}

// The chosen picture replaced before Send by something that is no file to upload. A pipe without a
// writer would block an ordinary open for good; after a few seconds the test opens it as a writer
// itself, so a program that waits there fails the test instead of hanging it.
TEST_F(Posting, APictureThatIsNoRegularFileFailsAtOnceAndSendsNothing) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> replace;
        std::string kind;
    };
    // Three kinds of file that are not regular: a FIFO, a directory, and a symlink to /dev/null.
    // The error message must name each kind.
    const std::vector<Case> cases = {
        {"pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "a pipe"},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "a folder"},
        {"device", [](const std::string& path) { std::filesystem::create_symlink("/dev/null", path); }, "a device"},
    };
    Authorised();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous file or replacement has to go first, because mkfifo fails and
        // create_directory does nothing when the path already exists.
        std::filesystem::remove_all(picture->NativePath());
        c.replace(picture->NativePath());
        server.clearRecords();

        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::thread unblocker([&] {
            std::unique_lock<std::mutex> lock(m);
            // wait_for with a predicate returns true when done was set within 3 seconds. The
            // thread then leaves without touching the path.
            if (cv.wait_for(lock, std::chrono::seconds(3), [&] { return done; })) return;
            // Otherwise, on Linux a read-write open of the FIFO succeeds without a peer and
            // supplies a writer, so a blocked open inside DoTweet returns.
            const int fd = ::open(picture->NativePath().c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = DoTweet("Hello", picture, 1);
        const auto took = std::chrono::steady_clock::now() - start;
        {
            // done is set under the lock and then notified, so the unblocker either sees it before
            // its deadline or has already run. join waits for it in both cases.
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        cv.notify_all();
        unblocker.join();

        EXPECT_FALSE(outcome.sent);
        EXPECT_EQ(outcome.reason, "The picture could not be read: \"" + picture->NativePath() + "\" is " + c.kind +
                                      ", not a regular file.");
        // 2 seconds is below the unblocker's 3-second deadline, so a DoTweet that returned only
        // because the unblocker freed it still fails here.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 2000);
        EXPECT_EQ(server.requestCount(), 0u);
    }
}

TEST_F(Posting, EveryTransferEndsWithinItsBoundsWhateverTheReply) {
    enum class Transfer { RequestToken, AccessToken, StatusUpdate, Upload };
    // Each of the four transfers runs against each of the two bad replies, eight runs in all.
    const std::vector<std::pair<Transfer, std::string>> transfers = {
        {Transfer::RequestToken, "/oauth/request_token"},
        {Transfer::AccessToken, "/oauth/access_token"},
        {Transfer::StatusUpdate, "/statuses/update.xml"},
        {Transfer::Upload, "/2/upload.json"},
    };
    struct Reply {
        const char* what;
        standin::Mode mode;
        size_t bytesPerSecond;  // Trickle only
        int status;             // expected in gOAuthStatus
    };
    // The trickle stays above the stall rate and announces less than the reply cap, so only the total
    // limit ends it; without one it would end on its own after 10 s, and succeed.
    const std::vector<Reply> replies = {
        {"4 KiB a second", standin::Mode::Trickle, 4096, kOperationTimedOut},
        {"1 GiB", standin::Mode::Oversized, 0, kReplyTooLarge},
    };
    // The total cap is 1 second. TearDown sets it back to 0.
    curlbase::SetTotalSecondsCapForTesting(1);
    for (const auto& [transfer, path] : transfers) {
        for (const auto& reply : replies) {
            SCOPED_TRACE(path + ", " + reply.what);
            standin::Config config = server.config();
            config.trickleBytesPerSecond = reply.bytesPerSecond;
            // This announces ten seconds' worth of data: at 4096 bytes a second that is 40960
            // bytes. For the Oversized reply bytesPerSecond is 0, so both trickle fields become 0.
            config.trickleAnnouncedBytes = 10 * reply.bytesPerSecond;
            server.setConfig(config);
            server.setMode(reply.mode, path);
            server.clearRecords();
            // All the token globals are refilled before each run, because the previous run may
            // have emptied them. AccessToken needs the request token, its secret and the verifier.
            gOAuth_Request_Token = keys.requestToken;
            gOAuth_Request_Token_Secret = keys.requestTokenSecret;
            gOAuth_Verifier = keys.pin;
            Authorised();  // an access-token case before has emptied the token

            // Growth is measured from this point. The 300 MiB bound below shows that a 1 GiB reply
            // is not buffered whole.
            testsupport::PeakMemoryGrowth growth;
            const auto start = std::chrono::steady_clock::now();
            TweetOutcome outcome{false, ""};
            switch (transfer) {
            case Transfer::RequestToken: RequestToken(); break;
            case Transfer::AccessToken: AccessToken(); break;
            case Transfer::StatusUpdate: outcome = DoTweet("Hello", nullptr, 1); break;
            case Transfer::Upload: outcome = DoTweet("Hello", picture, 1); break;
            }
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
            EXPECT_LT(growth.MiB(), 300);
            EXPECT_EQ(gOAuthStatus, reply.status);
            // Exactly one request reached the path, so there was no retry after the timeout or the
            // oversized reply.
            EXPECT_EQ(server.requests(path).size(), 1u);
            // A cut reply may end inside a token: nothing of it is taken.
            if (transfer == Transfer::RequestToken) {
                EXPECT_EQ(gOAuth_Request_Token, "");
                EXPECT_EQ(gOAuth_Request_Token_Secret, "");
            }
            if (transfer == Transfer::AccessToken) {
                EXPECT_EQ(gOAuth_Access_Token, "");
                EXPECT_EQ(gOAuth_Access_Token_Secret, "");
                EXPECT_EQ(gScreen_Name, "");
            }
            // Both replies start with a 200 status line: the update was taken, the picture's link was lost.
            if (transfer == Transfer::StatusUpdate) {
                EXPECT_TRUE(outcome.sent) << outcome.reason;
            }
            if (transfer == Transfer::Upload) {
                EXPECT_FALSE(outcome.sent);
                EXPECT_THAT(outcome.reason, StartsWith("The transfer failed: "));
                if (reply.status == kReplyTooLarge) {
                    // For the oversized reply the reason names the 1 MiB reply limit instead of
                    // passing libcurl's message through.
                    EXPECT_EQ(outcome.reason, "The transfer failed: The reply was larger than 1 MiB.");
                }
                EXPECT_TRUE(server.requests("/statuses/update.xml").empty());
            }
            server.setMode(standin::Mode::Normal);
        }
    }
}

TEST_F(Posting, TokenWithALineBreakSendsNothing) {
    Authorised();
    // A CR LF in the token would start a header line of its own if copied into a request. The
    // final count of 0 shows that DoTweet stops before any connection.
    gOAuth_Access_Token = keys.accessToken + "\r\nX-Injected: 1";
    // The empty pointer takes the plain status update path, and the picture takes the upload path.
    for (const auto& picked : {std::shared_ptr<FolderItem>(), picture}) {
        SCOPED_TRACE(picked ? "upload" : "status update");
        const auto outcome = DoTweet("Hello", picked, 1);
        EXPECT_FALSE(outcome.sent);
        EXPECT_THAT(outcome.reason, StartsWith("The transfer failed: "));
        EXPECT_NE(gOAuthStatus, 0);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(Posting, WrongTokenSecretIsRefusedByTheVerifier) {
    Authorised();
    gOAuth_Access_Token_Secret = "not-the-secret";
    const auto outcome = DoTweet("Hello", nullptr, 1);
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.reason, "Twitter refused the update (HTTP 401): Could not authenticate you.");
    // requests()[0] is the status update, the only request made so far.
    EXPECT_EQ(server.requests()[0].signatureValid, false);

    const auto withPicture = DoTweet("Hello", picture, 1);
    EXPECT_FALSE(withPicture.sent);
    EXPECT_EQ(server.requests("/statuses/update.xml").size(), 1u);  // only the first one
}

TEST_F(Posting, FailedTokenRequestsEmptyTheGlobals) {
    struct Case {
        const char* what;
        standin::Mode mode;
        bool accessToken;    // else the request token
        std::string verifier;
        int status;          // expected in gOAuthStatus
    };
    // The last case keeps Normal mode but sends a wrong verifier. The refusal is still a whole
    // HTTP reply, so the status is 0.
    const std::vector<Case> cases = {
        {"request token, refused connection", standin::Mode::Refuse, false, "", kCouldntConnect},
        {"request token, 401", standin::Mode::Unauthorized, false, "", 0},
        {"access token, refused connection", standin::Mode::Refuse, true, keys.pin, kCouldntConnect},
        {"access token, 500", standin::Mode::ServerError, true, keys.pin, 0},
        {"access token, not the PIN the page gave", standin::Mode::Normal, true, "00000000", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.setMode(c.mode);
        gOAuth_Request_Token = keys.requestToken;
        gOAuth_Request_Token_Secret = keys.requestTokenSecret;
        gOAuth_Verifier = c.verifier;
        // Pre-filling with "old" shows that a failure empties these fields rather than leaving
        // earlier values in place.
        gOAuth_Access_Token = gOAuth_Access_Token_Secret = gScreen_Name = "old";
        if (c.accessToken) {
            AccessToken();
            EXPECT_EQ(gOAuth_Access_Token, "");
            EXPECT_EQ(gOAuth_Access_Token_Secret, "");
            EXPECT_EQ(gScreen_Name, "");
        } else {
            RequestToken();
            EXPECT_EQ(gOAuth_Request_Token, "");
            EXPECT_EQ(gOAuth_Request_Token_Secret, "");
            EXPECT_EQ(gOAuth_Access_Token, "old");  // not the request token's business
        }
        EXPECT_EQ(gOAuthStatus, c.status);
        server.setMode(standin::Mode::Normal);
    }
}

TEST_F(Posting, LineBreaksInTheAccessTokenReplyReachNoHeader) {
    keys.accessToken = "42-at\r\nX-Injected: 1";
    keys.screenName = "bob\nline";
    server.setConfig(keys);
    gOAuth_Request_Token = keys.requestToken;
    gOAuth_Request_Token_Secret = keys.requestTokenSecret;
    gOAuth_Verifier = keys.pin;
    AccessToken();
    EXPECT_EQ(gOAuthStatus, 0);
    EXPECT_EQ(gOAuth_Access_Token, "");
    EXPECT_EQ(gOAuth_Access_Token_Secret, "");
    EXPECT_EQ(gScreen_Name, "");

    // With the tokens emptied the upload still goes out once, and none of its headers may carry CR
    // or LF or an extra header line.
    DoTweet("Hello", picture, 1);
    const auto uploads = server.requests("/2/upload.json");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].header("X-Injected"), "");
    for (const auto& header : uploads[0].headers)
        EXPECT_EQ(header.second.find_first_of("\r\n"), std::string::npos) << header.first;
}

TEST(TokenReplies, FieldsAsTheReplyGivesThem) {
    testsupport::LocalServer service;
    service.StartRecording();
    // The default Config's keys are used. The replier below answers the same way whatever the
    // signature is.
    UseServices(service.HostPort(), standin::Config{});
    service.SetReplier([](const testsupport::LocalServer::Request& r) -> testsupport::LocalServer::Reply {
        if (r.path == "/oauth/request_token") return {200, "oauth_token=rt&oauth_token_secret=rts&oauth_callback_confirmed=true"};
        // user_id is present but screen_name is not.
        return {200, "oauth_token=42-at&oauth_token_secret=ats&user_id=42"};  // no screen_name
    });
    RequestToken();
    EXPECT_EQ(gOAuth_Request_Token, "rt");
    EXPECT_EQ(gOAuth_Request_Token_Secret, "rts");
    gOAuth_Verifier = "1234";
    gScreen_Name = "old";
    AccessToken();
    EXPECT_EQ(gOAuth_Access_Token, "42-at");
    EXPECT_EQ(gOAuth_Access_Token_Secret, "ats");
    // A reply without screen_name empties the old value rather than keeping "old".
    EXPECT_EQ(gScreen_Name, "");

    const auto got = service.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].method, "GET");
    EXPECT_EQ(got[0].path, "/oauth/request_token");
    // The request-token call carries neither a token nor a callback parameter.
    EXPECT_THAT(got[0].query, ::testing::Not(HasSubstr("oauth_token=")));
    EXPECT_THAT(got[0].query, ::testing::Not(HasSubstr("oauth_callback")));
    EXPECT_EQ(got[1].method, "POST");
    EXPECT_EQ(got[1].path, "/oauth/access_token");
    EXPECT_THAT(got[1].query, HasSubstr("&oauth_timestamp="));
    // The access-token call is a POST with its parameters in the query in sorted order: the
    // request token and the verifier sit between the timestamp and the version.
    EXPECT_THAT(got[1].query, HasSubstr("&oauth_token=rt&oauth_verifier=1234&oauth_version=1.0&oauth_signature="));
    EXPECT_TRUE(got[1].body.empty());
}

// An error page, a redirect or a cut reply may carry token-like fields: none of them was granted.
TEST(TokenReplies, OnlyAWhole2xxReplysFieldsAreTaken) {
    struct Case {
        int status;
        bool cut;  // the connection drops after the fields, short of the announced length
        bool taken;
    };
    const std::vector<Case> cases = {
        {200, false, true}, {201, false, true}, {299, false, true}, {200, true, false},
        {302, false, false}, {401, false, false}, {404, false, false}, {500, false, false},
    };
    const std::string requestReply = "oauth_token=rt&oauth_token_secret=rts&oauth_callback_confirmed=true";
    const std::string accessReply = "oauth_token=42-at&oauth_token_secret=ats&user_id=42&screen_name=bob";
    const Case* current = nullptr;
    testsupport::LocalServer service;
    const auto serve = [&current](const std::string& body, httplib::Response& res) {
        res.status = current->status;
        if (!current->cut) return res.set_content(body, "text/plain");
        // The reply announces 100 bytes more than the body. It writes the whole body on the first
        // call and returns false on any later one, so the connection drops after the fields have
        // arrived.
        res.set_content_provider(body.size() + 100, "text/plain", [body](size_t offset, size_t, httplib::DataSink& sink) {
            return offset == 0 && sink.write(body.data(), body.size());
        });
    };
    service.server.Get("/oauth/request_token",
                       [&](const httplib::Request&, httplib::Response& res) { serve(requestReply, res); });
    service.server.Post("/oauth/access_token",  // no body to read
                        [&](const httplib::Request&, httplib::Response& res, const httplib::ContentReader&) {
                            serve(accessReply, res);
                        });
    service.Start();
    UseServices(service.HostPort(), standin::Config{});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.cut ? " cut" : ""));
        current = &c;
        RequestToken();
        EXPECT_EQ(gOAuth_Request_Token, c.taken ? "rt" : "");
        EXPECT_EQ(gOAuth_Request_Token_Secret, c.taken ? "rts" : "");
        // The access-token fields are pre-filled with "old" so that an untaken reply visibly
        // empties them.
        gOAuth_Access_Token = gOAuth_Access_Token_Secret = gScreen_Name = "old";
        AccessToken();
        EXPECT_EQ(gOAuth_Access_Token, c.taken ? "42-at" : "");
        EXPECT_EQ(gOAuth_Access_Token_Secret, c.taken ? "ats" : "");
        EXPECT_EQ(gScreen_Name, c.taken ? "bob" : "");
    }
}

TEST(TokenReplies, AControlCharacterInAnyFieldSpoilsTheWholeReply) {
    struct Case {
        const char* what;
        std::string reply;
        bool taken;
    };
    // The first seven cases put a control character (CR, LF, NUL, ESC, DEL, tab) into a field the
    // client reads. The last two show that a line feed in user_id is ignored and that UTF-8
    // letters are accepted.
    const std::vector<Case> cases = {
        {"CR LF in the token", "oauth_token=42-at\r\nX-Injected: 1&oauth_token_secret=ats&screen_name=bob", false},
        {"line feed in the screen name", "oauth_token=42-at&oauth_token_secret=ats&screen_name=bob\nmallory", false},
        {"carriage return in the secret", "oauth_token=42-at&oauth_token_secret=a\rts&screen_name=bob", false},
        {"NUL", std::string("oauth_token=42-at&oauth_token_secret=ats&screen_name=b") + '\0' + "ob", false},
        {"escape", "oauth_token=42-at&oauth_token_secret=ats&screen_name=\x1b[2Jbob", false},
        {"DEL", "oauth_token=42\x7f-at&oauth_token_secret=ats&screen_name=bob", false},
        {"tab", "oauth_token=42-at&oauth_token_secret=ats&screen_name=bob\t", false},
        {"only in a field not read", "oauth_token=42-at&user_id=4\n2&oauth_token_secret=ats&screen_name=bob", true},
        {"letters beyond ASCII", "oauth_token=42-at&oauth_token_secret=ats&screen_name=b\xC3\xB6" "b", true},
    };
    testsupport::LocalServer service;
    service.StartRecording();
    UseServices(service.HostPort(), standin::Config{});
    std::string reply;
    // The replier captures reply by reference, so the loop can change what the server answers.
    service.SetReplier([&reply](const testsupport::LocalServer::Request&) -> testsupport::LocalServer::Reply {
        return {200, reply};
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reply = c.reply;
        gOAuth_Access_Token = gOAuth_Access_Token_Secret = gScreen_Name = "old";
        AccessToken();
        EXPECT_EQ(gOAuthStatus, 0);
        // When a reply is taken, each global must equal its field exactly as it appears in the
        // reply.
        EXPECT_EQ(gOAuth_Access_Token, c.taken ? ReplyField(c.reply, "oauth_token") : "");
        EXPECT_EQ(gOAuth_Access_Token_Secret, c.taken ? ReplyField(c.reply, "oauth_token_secret") : "");
        EXPECT_EQ(gScreen_Name, c.taken ? ReplyField(c.reply, "screen_name") : "");
    }
    // The same rule holds for the request-token reply: a single CR in the token empties both
    // request-token globals.
    reply = "oauth_token=rt\r&oauth_token_secret=rts&oauth_callback_confirmed=true";
    RequestToken();
    EXPECT_EQ(gOAuth_Request_Token, "");
    EXPECT_EQ(gOAuth_Request_Token_Secret, "");
}

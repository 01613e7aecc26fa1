// The transfer objects: collected replies, Read, and the trace copied to the system log without secrets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/TestSupport.h"
#include "framework/Text.h"
#include "support/LocalServer.h"
#include "twitter/OAuthUtil.h"
#include "twitter/TransferObjects.h"

using ::testing::ElementsAre;

namespace {
// Empties every secret the trace masks, so values left by an earlier test mask nothing here.
void ClearSecrets() {
    OAuthUtil::gOAuth_Access_Token_Secret.clear();
    OAuthUtil::gOAuth_Request_Token_Secret.clear();
    OAuthUtil::gConsumer_Secret.clear();
    OAuthUtil::gTwitPic_Api_Key.clear();
}
}  // namespace

// Event_Write reports each chunk as taken whole, counted in bytes rather than characters, and both
// transfers append chunks in arrival order.
TEST(TransferObjects, ChunksCollectedInOrderAndCountedInBytes) {
    MyCURL request;
    UploadCURL upload;
    const std::vector<std::string> chunks = {"oauth_token=a", "&caf\xC3\xA9=\xE2\x82\xAC", "&end"};
    for (const auto& chunk : chunks) {
        EXPECT_EQ(request.Event_Write(chunk), static_cast<int64_t>(chunk.size()));
        EXPECT_EQ(upload.Event_Write(chunk), static_cast<int64_t>(chunk.size()));
    }
    EXPECT_EQ(request.output, "oauth_token=a&caf\xC3\xA9=\xE2\x82\xAC&end");
    EXPECT_EQ(upload.result, request.output);
}

// Event_Read hands over the whole pending body and empties it, so the next read gives nothing;
// with nothing pending it gives empty text.
TEST(TransferObjects, ReadHandsOutThePendingBodyOnce) {
    MyCURL request;
    EXPECT_EQ(request.Event_Read(1024), "");
    request.data = "abc";
    EXPECT_EQ(request.Event_Read(1024), "abc");
    EXPECT_EQ(request.data, "");
    EXPECT_EQ(request.Event_Read(16), "");
}

// A plain request logs only the text; an upload logs its info type and then the text, as two
// entries.
TEST(TransferObjects, TraceEntries) {
    ClearSecrets();
    fwtest::Reset();
    MyCURL request;
    UploadCURL upload;
    request.Event_DebugMessage(2, "GET /oauth/request_token HTTP/1.1\r\n");
    upload.Event_DebugMessage(2, "POST /2/upload.json HTTP/1.1\r\n");
    upload.Event_DebugMessage(0, "Connected to 127.0.0.1");
    EXPECT_THAT(fwtest::SystemLog(), ElementsAre("GET /oauth/request_token HTTP/1.1\r\n", "2",
                                                 "POST /2/upload.json HTTP/1.1\r\n", "0", "Connected to 127.0.0.1"));
}

TEST(TransferObjects, SecretsNeverReachTheLog) {
    fwtest::Reset();
    OAuthUtil::gOAuth_Access_Token_Secret = "atlK8bL6bV1yY9qU";
    OAuthUtil::gOAuth_Request_Token_Secret = "rts6fH1jN8";
    // The / and + make this secret's percent-encoded form differ from its raw form, so both forms
    // must be masked.
    OAuthUtil::gConsumer_Secret = "cons/ecret+1";
    OAuthUtil::gTwitPic_Api_Key = "3f13f2131a25de904ab073462fdae1c0";
    MyCURL request;
    UploadCURL upload;
    // Bodies: their size only.
    request.Event_DebugMessage(3, "oauth_token=t&oauth_token_secret=atlK8bL6bV1yY9qU&screen_name=bob");
    upload.Event_DebugMessage(4, "name=\"key\"\r\n\r\n3f13f2131a25de904ab073462fdae1c0");
    request.Event_DebugMessage(5, "abc");
    request.Event_DebugMessage(6, "abcd");
    // Text: the secrets masked, as they stand and percent-encoded.
    request.Event_DebugMessage(1, "x-echo: atlK8bL6bV1yY9qU rts6fH1jN8 cons%2Fecret%2B1 cons/ecret+1\r\n");
    upload.Event_DebugMessage(0, "key 3f13f2131a25de904ab073462fdae1c0 sent");
    // Body types 3 to 6 log only their size; the first body is 13 + 1 + 19 + 16 + 1 + 15 = 65
    // bytes. Text types show each secret as eight stars whatever its length, and the upload still
    // logs its type first.
    EXPECT_THAT(fwtest::SystemLog(),
                ElementsAre("[65 bytes]", "4", "[46 bytes]", "[3 bytes]", "[4 bytes]",
                            "x-echo: ******** ******** ******** ********\r\n", "0", "key ******** sent"));
}

// Secrets are read at the moment each message comes, so after the change the old value and its
// encoded form pass unmasked.
TEST(TransferObjects, AChangedSecretIsMaskedByItsNewValue) {
    ClearSecrets();
    fwtest::Reset();
    MyCURL request;
    OAuthUtil::gOAuth_Request_Token_Secret = "first/secret";
    request.Event_DebugMessage(0, "first/secret first%2Fsecret");
    OAuthUtil::gOAuth_Request_Token_Secret = "second+secret";
    request.Event_DebugMessage(0, "first/secret first%2Fsecret second+secret second%2Bsecret");
    EXPECT_THAT(fwtest::SystemLog(),
                ElementsAre("******** ********", "first/secret first%2Fsecret ******** ********"));
}

// The log as it stood when the reply's first chunk came; the transfer then ends with a write error, as
// one killed midway.
template <class Transfer>
struct KilledAtTheFirstChunk : Transfer {
    // A copy of the log taken inside the first write, while the transfer is still running.
    std::vector<std::string> logThen;
    int64_t Event_Write(const std::string&) override {
        logThen = fwtest::SystemLog();
        // Taking 0 bytes of a non-empty chunk makes libcurl end the transfer with a write error.
        return 0;
    }
};

// Each trace text is an entry the moment libcurl reports it, so a transfer that never ends leaves its
// trace so far; an upload's come in pairs, the info type and then the text. Every secret is masked in
// each, as it stands and percent-encoded, by the value it has at the time.
TEST(TransferObjects, TheTraceReachesTheLogAsTheTransferGoes) {
    // Two of the secrets hold / or +, so their raw and encoded forms differ.
    OAuthUtil::gOAuth_Access_Token_Secret = "ats/P3k+W8";
    OAuthUtil::gOAuth_Request_Token_Secret = "rts6fH1jN8";
    OAuthUtil::gConsumer_Secret = "cons/ecret+1";
    OAuthUtil::gTwitPic_Api_Key = "3f3d2e85edeb25e4";
    testsupport::LocalServer server;
    server.AddStallingRoute("/stall");
    server.Start();
    const auto statusLine = [](const std::string& entry) { return entry == "HTTP/1.1 200 OK\r\n"; };
    // The log at the first chunk, once the transfer that carried every secret in its query has ended.
    const auto performed = [&](auto& transfer, const std::string& requestLine) {
        const std::vector<std::string> secrets = {
            OAuthUtil::gOAuth_Access_Token_Secret, OAuthUtil::gOAuth_Request_Token_Secret,
            OAuthUtil::gConsumer_Secret, OAuthUtil::gTwitPic_Api_Key};
        std::string query;
        // Each secret goes into the query twice, raw and encoded; substr(1) then drops the leading
        // &.
        for (const auto& secret : secrets) query += "&r=" + secret + "&e=" + EncodeURLComponent(secret);
        fwtest::Reset();
        transfer.OptionVerbose(true);
        transfer.OptionURL(server.Url("/stall?" + query.substr(1)));
        // The write error makes Perform fail.
        EXPECT_NE(transfer.Perform(), 0);
        for (const auto& entry : fwtest::SystemLog())
            for (const auto& secret : secrets) {
                EXPECT_EQ(entry.find(secret), std::string::npos) << entry;
                EXPECT_EQ(entry.find(EncodeURLComponent(secret)), std::string::npos) << entry;
            }
        const auto& log = transfer.logThen;
        const auto sent = std::find_if(log.begin(), log.end(), [&](const std::string& entry) {
            // rfind at position 0 tests whether the entry starts with the request line.
            return entry.rfind(requestLine, 0) == 0;
        });
        EXPECT_NE(sent, log.end());
        return std::make_pair(log, sent - log.begin());
    };
    // Both forms of every secret become the same eight stars, so all four pairs read alike.
    const std::string masked = "r=********&e=********";
    const std::string requestLine =
        "GET /stall?" + masked + "&" + masked + "&" + masked + "&" + masked + " HTTP/1.1\r\n";

    KilledAtTheFirstChunk<MyCURL> request;
    const auto [requestLog, sent] = performed(request, requestLine);
    ASSERT_LT(sent, static_cast<ptrdiff_t>(requestLog.size()));
    // The status line is already in the log copied at the first chunk, after the request line,
    // because entries land as they come rather than at the end.
    EXPECT_NE(std::find_if(requestLog.begin() + sent, requestLog.end(), statusLine), requestLog.end());

    // The upload is expected to mask the new access secret. The expected request line stays the
    // same, since every pair masks alike.
    OAuthUtil::gOAuth_Access_Token_Secret = "new/4cc3ss+s3cret";
    KilledAtTheFirstChunk<UploadCURL> upload;
    const auto [uploadLog, uploadSent] = performed(upload, requestLine);
    ASSERT_LT(uploadSent, static_cast<ptrdiff_t>(uploadLog.size()));
    // Entries come in type-and-text pairs, so even indices are types; only libcurl's text (0),
    // header in (1) and header out (2) occur.
    ASSERT_EQ(uploadLog.size() % 2, 0u);
    for (size_t i = 0; i < uploadLog.size(); i += 2) {
        const std::string& type = uploadLog[i];
        EXPECT_TRUE(type == "0" || type == "1" || type == "2") << type;
    }
    // The request line is an outgoing header, so the type logged before it is 2.
    EXPECT_EQ(uploadLog[uploadSent - 1], "2");
    const auto answered = std::find_if(uploadLog.begin() + uploadSent, uploadLog.end(), statusLine);
    ASSERT_NE(answered, uploadLog.end());
    // The status line is an incoming header, so the type logged before it is 1.
    EXPECT_EQ(*(answered - 1), "1");
}

// With every secret empty, the text passes unchanged and gets no stars inserted.
TEST(TransferObjects, EmptySecretsMaskNothing) {
    ClearSecrets();
    fwtest::Reset();
    MyCURL request;
    request.Event_DebugMessage(2, "Host: 127.0.0.1\r\n");
    EXPECT_THAT(fwtest::SystemLog(), ElementsAre("Host: 127.0.0.1\r\n"));
}

// The connection is refused, so Perform fails, no chunk arrives and output stays empty.
TEST(TransferObjects, FailedTransferLeavesEmptyReply) {
    testsupport::RefusingPort refusing;
    MyCURL request;
    request.OptionURL(refusing.Url("/oauth/request_token"));
    EXPECT_NE(request.Perform(), 0);
    EXPECT_EQ(request.output, "");
}

TEST(TransferObjects, ReplyOfAPerformedTransfer) {
    testsupport::LocalServer server;
    server.StartRecording();
    // The body is large enough to arrive in more than one write; output must hold all of them,
    // joined in order.
    const std::string body(100000, 'x');
    server.SetReply({200, "oauth_token=a&" + body, "text/plain"});
    MyCURL request;
    request.OptionURL(server.Url("/oauth/request_token"));
    request.OptionCustomRequest("GET");
    ASSERT_EQ(request.Perform(), 0);
    EXPECT_EQ(request.output, "oauth_token=a&" + body);
}

// The transfer objects: collected replies, Read, and the trace copied to the system log without secrets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/TestSupport.h"
#include "support/LocalServer.h"
#include "twitter/OAuthUtil.h"
#include "twitter/TransferObjects.h"

using ::testing::ElementsAre;

namespace {
void ClearSecrets() {
    OAuthUtil::gOAuth_Access_Token_Secret.clear();
    OAuthUtil::gOAuth_Request_Token_Secret.clear();
    OAuthUtil::gConsumer_Secret.clear();
    OAuthUtil::gTwitPic_Api_Key.clear();
}
}  // namespace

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

TEST(TransferObjects, ReadHandsOutThePendingBodyOnce) {
    MyCURL request;
    EXPECT_EQ(request.Event_Read(1024), "");
    request.data = "abc";
    EXPECT_EQ(request.Event_Read(1024), "abc");
    EXPECT_EQ(request.data, "");
    EXPECT_EQ(request.Event_Read(16), "");
}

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
    OAuthUtil::gOAuth_Access_Token_Secret = "atsP3kW8qN2xL7vB";
    OAuthUtil::gOAuth_Request_Token_Secret = "rts6fH1jN8";
    OAuthUtil::gConsumer_Secret = "cons/ecret+1";
    OAuthUtil::gTwitPic_Api_Key = "3f9c2a7e51b84d06a9e2c7f4b18d5e03";
    MyCURL request;
    UploadCURL upload;
    // Bodies: their size only.
    request.Event_DebugMessage(3, "oauth_token=t&oauth_token_secret=atsP3kW8qN2xL7vB&screen_name=bob");
    upload.Event_DebugMessage(4, "name=\"key\"\r\n\r\n3f9c2a7e51b84d06a9e2c7f4b18d5e03");
    request.Event_DebugMessage(5, "abc");
    request.Event_DebugMessage(6, "abcd");
    // Text: the secrets masked, as they stand and percent-encoded.
    request.Event_DebugMessage(1, "x-echo: atsP3kW8qN2xL7vB rts6fH1jN8 cons%2Fecret%2B1 cons/ecret+1\r\n");
    upload.Event_DebugMessage(0, "key 3f9c2a7e51b84d06a9e2c7f4b18d5e03 sent");
    EXPECT_THAT(fwtest::SystemLog(),
                ElementsAre("[65 bytes]", "4", "[46 bytes]", "[3 bytes]", "[4 bytes]",
                            "x-echo: ******** ******** ******** ********\r\n", "0", "key ******** sent"));
}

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

// A transfer's trace reaches the log as one message when its object goes: its entries a line each, in
// order, masked, and without the header lines' carriage returns.
TEST(TransferObjects, ATransfersTraceGoesToTheLogInOneMessage) {
    ClearSecrets();
    OAuthUtil::gOAuth_Access_Token_Secret = "atsP3kW8qN2xL7vB";
    fwtest::Reset();
    testsupport::LocalServer server;
    server.StartRecording();
    server.SetReply({200, "oauth_token=a", "text/plain"});
    {
        MyCURL request;
        request.OptionVerbose(true);
        request.OptionURL(server.Url("/oauth/access_token?secret=atsP3kW8qN2xL7vB"));
        request.OptionCustomRequest("GET");
        ASSERT_EQ(request.Perform(), 0);
        EXPECT_THAT(fwtest::SystemLogMessages(), ::testing::IsEmpty()) << "sent before the transfer object went";
    }
    ASSERT_EQ(fwtest::SystemLogMessages().size(), 1u);
    const std::string& message = fwtest::SystemLogMessages()[0];
    EXPECT_EQ(message.find('\r'), std::string::npos);
    EXPECT_EQ(message.find("atsP3kW8qN2xL7vB"), std::string::npos);
    EXPECT_NE(message.find("GET /oauth/access_token?secret=******** HTTP/1.1\nHost: 127.0.0.1:"), std::string::npos);
    ASSERT_GT(fwtest::SystemLog().size(), 3u);
    size_t at = 0;
    for (const auto& entry : fwtest::SystemLog()) {
        const std::string firstLine = entry.substr(0, entry.find_first_of("\r\n"));
        at = message.find(firstLine, at);
        ASSERT_NE(at, std::string::npos) << firstLine;
    }
}

TEST(TransferObjects, EmptySecretsMaskNothing) {
    ClearSecrets();
    fwtest::Reset();
    MyCURL request;
    request.Event_DebugMessage(2, "Host: 127.0.0.1\r\n");
    EXPECT_THAT(fwtest::SystemLog(), ElementsAre("Host: 127.0.0.1\r\n"));
}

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
    const std::string body(100000, 'x');
    server.SetReply({200, "oauth_token=a&" + body, "text/plain"});
    MyCURL request;
    request.OptionURL(server.Url("/oauth/request_token"));
    request.OptionCustomRequest("GET");
    ASSERT_EQ(request.Perform(), 0);
    EXPECT_EQ(request.output, "oauth_token=a&" + body);
}

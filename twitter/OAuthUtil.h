#pragma once
// OAuth 1.0a state, request signing, token exchange, status update and picture upload.
#include <cstdint>
#include <memory>
#include <string>

class FolderItem;
class Random;
class MyCURL;
class UploadCURL;

namespace OAuthUtil {
extern std::string gConsumer_Key;
extern std::string gConsumer_Secret;
extern std::string gTwitPic_Api_Key;
extern std::string gScreen_Name;
extern std::string gOAuth_Verifier;
extern std::string gOAuth_Access_Token;
extern std::string gOAuth_Access_Token_Secret;
extern std::string gOAuth_Request_Token;
extern std::string gOAuth_Request_Token_Secret;
extern int32_t gOAuthStatus;
extern std::shared_ptr<Random> gOAuthRandom;

// Signing (nonce, timestamp, signature).
std::string RandomString(int32_t length);
std::string MakeTimeStamp();
// The signature value (percent-encoded Base64 of the HMAC-SHA1) of a request.
std::string SignatureFor(const std::string& method, const std::string& url, const std::string& parameters,
                         const std::string& tokenSecret);
std::shared_ptr<MyCURL> GetTwitterCURL(const std::string& method, const std::string& url,
                                       const std::string& leadingParameters, const std::string& trailingParameters);

// Token exchange and PIN reading.
std::shared_ptr<MyCURL> RequestToken();
std::shared_ptr<MyCURL> AccessToken();
std::string GetOAuthPin(const std::string& pageSource);
// The value of field `name` in a reply of name=value pairs joined by "&".
std::string ReplyField(const std::string& reply, const std::string& name);

// Service addresses (hosts from the settings file).
std::string StatusUpdateURL();
std::string TwitPicUploadURL();
std::string CredentialsCheckURL();
std::string EchoRealm();
std::string TwitterApiBase();  // "http://" + API host

// What became of a post.
struct TweetOutcome {
    bool sent = false;
    std::string reason;  // why it was not sent, in the program's voice ("" when sent)
};

TweetOutcome DoTweet(const std::string& message, const std::shared_ptr<FolderItem>& picture, int32_t uploadVersion);
std::shared_ptr<UploadCURL> GetTwitPicCURL(const std::shared_ptr<FolderItem>& picture, const std::string& message,
                                           int32_t uploadVersion);
std::shared_ptr<UploadCURL> GetTwitPicCURLV2(const std::shared_ptr<FolderItem>& picture, const std::string& message);
std::string GetPostMsgV2(const std::string& reply);
std::string DecodeUnicodeString(const std::string& s);
}  // namespace OAuthUtil

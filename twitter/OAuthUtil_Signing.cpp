// OAuth state, nonce, timestamp and the one signing rule every request to Twitter goes through.
#include <cmath>
#include <string_view>
#include <vector>

#include "framework/Random.h"
#include "framework/Text.h"
#include "kit/SHA1MBS.h"
#include "shell/AppSettings.h"
#include "twitter/OAuthUtil.h"
#include "twitter/SigningDetail.h"
#include "twitter/TransferObjects.h"

namespace OAuthUtil {

// Process-wide OAuth state shared by the signing, token and transfer code; the transfer trace
// masks the secret values by their current contents.
std::string gConsumer_Key;
std::string gConsumer_Secret;
std::string gTwitPic_Api_Key;
std::string gScreen_Name;
std::string gOAuth_Verifier;
std::string gOAuth_Access_Token;
std::string gOAuth_Access_Token_Secret;
std::string gOAuth_Request_Token;
std::string gOAuth_Request_Token_Secret;
int32_t gOAuthStatus = 0;
// Created on first use by RandomString.
std::shared_ptr<Random> gOAuthRandom;

// A length below 1 becomes 1. A draw from 58 to 79 is replaced by a fresh digit, any other draw up
// to 96 (digits included) by a fresh lowercase letter, and a draw of 97 or more is kept, so only
// digits and lowercase letters come out.
std::string RandomString(int32_t length) {
    if (length < 1) length = 1;
    if (!gOAuthRandom) gOAuthRandom = std::make_shared<Random>();
    std::string result;
    result.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        const int n = gOAuthRandom->InRange(48, 122);
        if (n >= 58 && n <= 79) {
            result += Chr(gOAuthRandom->InRange(48, 57));
        } else if (n <= 96) {
            result += Chr(gOAuthRandom->InRange(97, 122));
        } else {
            result += Chr(n);
        }
    }
    return result;
}

// Example: at 1299999999.6 seconds, Format alone would give 1300000000.
std::string MakeTimeStamp() {
    // Whole seconds: Format rounds, so cut the fraction first.
    return Format(std::floor(Date().TotalSeconds()), "#");
}

std::string SignatureFor(const std::string& method, const std::string& url, const std::string& parameters,
                         const std::string& tokenSecret) {
    // The base string is the method, then the URL and the joined parameters, each percent-encoded
    // again, so the parameters' own & and = become %26 and %3D. The reserve covers every byte
    // growing to three.
    std::string base;
    base.reserve(method.size() + 2 + 3 * (url.size() + parameters.size()));
    base += method;
    base += '&';
    AppendEncodedURLComponent(base, url);
    base += '&';
    AppendEncodedURLComponent(base, parameters);
    // The key joins both secrets unencoded; an empty token secret leaves the key ending in &.
    std::string key;
    key.reserve(gConsumer_Secret.size() + 1 + tokenSecret.size());
    key += gConsumer_Secret;
    key += '&';
    key += tokenSecret;
    const std::string digest = SHA1MBS::HMAC(key, base);
    // A 20-byte HMAC-SHA1 digest is 28 Base64 characters, under the 76 width, so no line end is
    // inserted; percent-encoding then escapes its +, / and = for the query.
    return EncodeURLComponent(EncodeBase64(digest, 76));
}

std::shared_ptr<MyCURL> GetTwitterCURL(const std::string& method, const std::string& url,
                                       const std::string& leadingParameters,
                                       const std::string& trailingParameters) {
    const std::string nonce = RandomString(32);  // the nonce is drawn before the clock is read
    const std::string timestamp = MakeTimeStamp();
    // The detail overload takes the nonce and timestamp as arguments, so the rest of the signing
    // depends only on what it is given.
    return detail::GetTwitterCURL(method, url, leadingParameters, trailingParameters, nonce, timestamp);
}

std::string TwitterApiBase() { return "http://" + AppSettings::Current().twitterApiHost; }

std::string StatusUpdateURL() { return "http://" + AppSettings::Current().twitterWebHost + "/statuses/update.xml"; }

std::string TwitPicUploadURL() { return "http://" + AppSettings::Current().twitPicApiHost + "/2/upload.json"; }

// Only the credentials check address uses https.
std::string CredentialsCheckURL() {
    return "https://" + AppSettings::Current().twitterApiHost + "/1/account/verify_credentials.json";
}

std::string EchoRealm() { return TwitterApiBase() + "/"; }

namespace detail {

// The string is signed exactly as built: leading, then the oauth_ fields, then trailing, with no
// sorting and no value encoded. tokenParameters goes in as given and must carry its own leading &.
std::string OAuthParameterString(const std::string& leading, const std::string& nonce,
                                 const std::string& timestamp, const std::string& tokenParameters,
                                 const std::string& trailing) {
    std::string p;
    if (!leading.empty()) p += leading + "&";
    p += "oauth_consumer_key=" + gConsumer_Key;
    p += "&oauth_nonce=" + nonce;
    p += "&oauth_signature_method=HMAC-SHA1";
    p += "&oauth_timestamp=" + timestamp;
    p += tokenParameters;
    p += "&oauth_version=1.0";
    if (!trailing.empty()) p += "&" + trailing;
    return p;
}

std::string BuildParameterString(const std::string& leading, const std::string& nonce,
                                 const std::string& timestamp, const std::string& trailing) {
    // oauth_token is always present, with an empty value when no access token is set.
    return OAuthParameterString(leading, nonce, timestamp, "&oauth_token=" + gOAuth_Access_Token, trailing);
}

std::string SignedURL(const std::string& method, const std::string& url, const std::string& parameters,
                      const std::string& tokenSecret) {
    // The signature arrives already percent-encoded and is appended as is; the reserve is the
    // exact final length.
    const std::string signature = SignatureFor(method, url, parameters, tokenSecret);
    static constexpr std::string_view kSignatureName = "&oauth_signature=";
    std::string signedURL;
    signedURL.reserve(url.size() + 1 + parameters.size() + kSignatureName.size() + signature.size());
    signedURL.append(url).append(1, '?').append(parameters).append(kSignatureName).append(signature);
    return signedURL;
}

std::shared_ptr<MyCURL> SignedRequest(const std::string& method, const std::string& url,
                                      const std::string& parameters, const std::string& tokenSecret) {
    const std::string signedURL = SignedURL(method, url, parameters, tokenSecret);
    const std::vector<std::string> headers{"application/x-www-form-urlencoded", ""};
    auto request = std::make_shared<MyCURL>();
    // Verbose mode sends the trace through Event_DebugMessage, which masks secrets before they
    // reach the system log.
    request->OptionVerbose(true);
    request->OptionURL(signedURL);
    request->OptionCustomRequest(method);
    request->SetOptionHTTPHeader(headers);
    return request;
}

std::shared_ptr<MyCURL> GetTwitterCURL(const std::string& method, const std::string& url,
                                       const std::string& leadingParameters,
                                       const std::string& trailingParameters, const std::string& nonce,
                                       const std::string& timestamp) {
    const std::string p = BuildParameterString(leadingParameters, nonce, timestamp, trailingParameters);
    // Requests built here are signed with the access token secret.
    return SignedRequest(method, url, p, gOAuth_Access_Token_Secret);
}

// Signs a GET to the credentials check address, not the upload address, with the same nonce and
// timestamp the header carries; header values are quoted as they stand.
std::string EchoAuthorizationLine(const std::string& nonce, const std::string& timestamp) {
    const std::string p = BuildParameterString("", nonce, timestamp, "");
    const std::string signature = SignatureFor("GET", CredentialsCheckURL(), p, gOAuth_Access_Token_Secret);
    auto param = [](const std::string& name, const std::string& value) { return name + "=\"" + value + "\""; };
    return "X-Verify-Credentials-Authorization: OAuth " + param("realm", EchoRealm()) + ", " +
           param("oauth_consumer_key", gConsumer_Key) + ", " + param("oauth_signature_method", "HMAC-SHA1") +
           ", " + param("oauth_token", gOAuth_Access_Token) + ", " + param("oauth_timestamp", timestamp) +
           ", " + param("oauth_nonce", nonce) + ", " + param("oauth_version", "1.0") + ", " +
           param("oauth_signature", signature);
}

// The list starts with one empty entry, followed by the authorization line and the provider line
// naming the check address.
std::vector<std::string> UploadHeaderLines(const std::string& nonce, const std::string& timestamp) {
    std::vector<std::string> lines{""};
    lines.push_back(EchoAuthorizationLine(nonce, timestamp));
    lines.push_back("X-Auth-Service-Provider: " + CredentialsCheckURL());
    return lines;
}

}  // namespace detail
}  // namespace OAuthUtil

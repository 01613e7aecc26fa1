// Request token, access token and the PIN on Twitter's authorisation page.
#include "framework/Text.h"
#include "twitter/OAuthUtil.h"
#include "twitter/SigningDetail.h"
#include "twitter/TransferObjects.h"

namespace OAuthUtil {

std::string ReplyField(const std::string& reply, const std::string& name) {
    return NthField(NthField(reply, name + "=", 2), "&", 1);
}

std::shared_ptr<MyCURL> RequestToken() {
    const std::string nonce = RandomString(32);
    const std::string timestamp = MakeTimeStamp();
    const std::string p = detail::OAuthParameterString("", nonce, timestamp, "", "");
    auto request = detail::SignedRequest("GET", TwitterApiBase() + "/oauth/request_token", p, "");

    gOAuth_Request_Token = "";
    gOAuth_Request_Token_Secret = "";
    gOAuthStatus = request->Perform();
    gOAuth_Request_Token = ReplyField(request->output, "oauth_token");
    gOAuth_Request_Token_Secret = ReplyField(request->output, "oauth_token_secret");
    return request;
}

std::shared_ptr<MyCURL> AccessToken() {
    const std::string nonce = RandomString(32);
    const std::string timestamp = MakeTimeStamp();
    const std::string p = detail::OAuthParameterString(
        "", nonce, timestamp, "&oauth_token=" + gOAuth_Request_Token + "&oauth_verifier=" + gOAuth_Verifier, "");
    auto request =
        detail::SignedRequest("POST", TwitterApiBase() + "/oauth/access_token", p, gOAuth_Request_Token_Secret);

    gOAuthStatus = request->Perform();
    gOAuth_Access_Token = ReplyField(request->output, "oauth_token");
    gOAuth_Access_Token_Secret = ReplyField(request->output, "oauth_token_secret");
    gScreen_Name = ReplyField(request->output, "screen_name");
    return request;
}

std::string GetOAuthPin(const std::string& pageSource) {
    const std::string quoted = "<div id=\"oauth_pin\">";
    const std::string marker = InStr(0, pageSource, quoted) > 0 ? quoted : std::string("<DIV id=oauth_pin>");

    std::string text = ReplaceAll(ReplaceLineEndings(pageSource, EndOfLine), EndOfLine, "");
    text = ReplaceAll(text, Chr(9), "");
    text = NthField(text, marker, 2);
    text = NthField(text, "</div>", 1);
    text = Trim(text);
    return ReplaceAll(text, " ", "");
}

}  // namespace OAuthUtil

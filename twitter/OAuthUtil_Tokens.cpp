// Request token, access token and the PIN on Twitter's authorisation page.
#include <initializer_list>
#include <utility>
#include <vector>

#include "framework/Text.h"
#include "twitter/OAuthUtil.h"
#include "twitter/ServerText.h"
#include "twitter/SigningDetail.h"
#include "twitter/TransferObjects.h"

namespace OAuthUtil {

namespace {
// Reads the named fields of a token reply into their globals. A control character in any of them spoils
// the whole reply, which then counts as one without those fields: a line break in a token or the
// screen name would split a line of the credentials file or become a header line of its own. So does a
// transfer that failed, since what arrived before it was cut may end in the middle of a token, and a
// reply that is not 2xx: an error page's fields are no tokens the service granted.
void TakeTokenFields(int transferResult, const MyCURL& request,
                     std::initializer_list<std::pair<const char*, std::string*>> fields) {
    const std::string& reply = request.output;
    std::vector<std::string> values;
    bool usable = transferResult == 0 && IsSuccessStatus(request.HTTPStatus());
    for (const auto& field : fields) {
        values.push_back(ReplyField(reply, field.first));
        if (ServerText::HasControlCharacter(values.back())) usable = false;
    }
    auto value = values.begin();
    for (const auto& field : fields) *field.second = usable ? *value++ : std::string();
}
}  // namespace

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
    TakeTokenFields(gOAuthStatus, *request,
                    {{"oauth_token", &gOAuth_Request_Token}, {"oauth_token_secret", &gOAuth_Request_Token_Secret}});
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
    TakeTokenFields(gOAuthStatus, *request, {{"oauth_token", &gOAuth_Access_Token},
                                      {"oauth_token_secret", &gOAuth_Access_Token_Secret},
                                      {"screen_name", &gScreen_Name}});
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

// The nonce, the timestamp and the signing rule, checked on the published OAuth examples.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <deque>

#include "framework/Random.h"
#include "framework/TestSupport.h"
#include "framework/Text.h"
#include "standin/Standin.h"
#include "support/LocalServer.h"
#include "twitter/OAuthUtil.h"
#include "twitter/SigningDetail.h"
#include "twitter/TransferObjects.h"

using namespace OAuthUtil;

namespace {

// Hands out scripted draws and records the bounds asked for.
class ScriptedRandom : public Random {
public:
    // Returns the scripted values in order and logs each requested range, so a test can check both
    // the characters drawn and how they were drawn.
    explicit ScriptedRandom(std::deque<int> draws) : draws_(std::move(draws)) {}
    int InRange(int a, int b) override {
        bounds.emplace_back(a, b);
        // Once the script runs out, the lower bound is returned, so extra draws still stay within
        // range.
        if (draws_.empty()) return a;
        const int n = draws_.front();
        draws_.pop_front();
        return n;
    }
    std::vector<std::pair<int, int>> bounds;

private:
    std::deque<int> draws_;
};

// Accepts only ASCII digits and lower-case letters, the alphabet a nonce may use.
bool OnlyDigitsAndLowerCase(const std::string& s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

}  // namespace

// Any length below one is raised to one, so 0 and -5 each still give a single character.
TEST(RandomString, LengthBelowOneGivesOneCharacter) {
    for (int length : {0, -5, 1}) {
        const std::string nonce = RandomString(length);
        EXPECT_EQ(nonce.size(), 1u) << length;
        EXPECT_TRUE(OnlyDigitsAndLowerCase(nonce)) << nonce;
    }
}

TEST(RandomString, ThirtyTwoDigitsAndLowerCaseLetters) {
    for (int i = 0; i < 50; ++i) {
        const std::string nonce = RandomString(32);
        ASSERT_EQ(nonce.size(), 32u);
        ASSERT_TRUE(OnlyDigitsAndLowerCase(nonce)) << nonce;
    }
}

// gOAuthRandom is made on the first RandomString call and kept afterwards, which is why setting it
// to a ScriptedRandom in later tests controls every draw.
TEST(RandomString, GeneratorMadeOnFirstUseAndKept) {
    gOAuthRandom.reset();
    RandomString(4);
    const auto first = gOAuthRandom;
    ASSERT_NE(first, nullptr);
    RandomString(4);
    EXPECT_EQ(gOAuthRandom, first);
}

TEST(RandomString, DrawCases) {
    struct Case {
        std::deque<int> draws;
        std::string expected;
        std::vector<std::pair<int, int>> bounds;
    };
    // The first draw is taken from 48 to 122. The cases show that 97 to 122 is kept as it is with
    // no second draw, 58 and 79 lead to a second draw among the digits 48 to 57, and 48, 50, 57,
    // 80 and 96 lead to a second draw among the letters 97 to 122. For example, 58 and then 53
    // gives "5".
    const std::vector<Case> cases = {
        {{50, 100}, "d", {{48, 122}, {97, 122}}},
        {{48, 97}, "a", {{48, 122}, {97, 122}}},
        {{57, 122}, "z", {{48, 122}, {97, 122}}},
        {{58, 53}, "5", {{48, 122}, {48, 57}}},
        {{79, 48}, "0", {{48, 122}, {48, 57}}},
        {{80, 120}, "x", {{48, 122}, {97, 122}}},
        {{96, 98}, "b", {{48, 122}, {97, 122}}},
        {{97}, "a", {{48, 122}}},
        {{122}, "z", {{48, 122}}},
    };
    for (const auto& c : cases) {
        auto scripted = std::make_shared<ScriptedRandom>(c.draws);
        gOAuthRandom = scripted;
        EXPECT_EQ(RandomString(1), c.expected) << "first draw " << c.draws.front();
        EXPECT_EQ(scripted->bounds, c.bounds) << "first draw " << c.draws.front();
    }
}

// The zones lie far on either side of UTC, yet the result must be the same epoch second, with the
// .75 dropped rather than rounded up.
TEST(MakeTimeStamp, WholeSecondsInUtcWhateverTheTimeZone) {
    for (const char* zone : {"Pacific/Kiritimati", "America/Adak", "UTC"}) {
        setenv("TZ", zone, 1);
        tzset();
        fwtest::SetClock(1297897200.75);  // 2011-02-16 23:00:00.75 UTC
        EXPECT_EQ(MakeTimeStamp(), "1297897200") << zone;
    }
    // Clearing the fixed clock keeps later tests on real time.
    fwtest::SetClock(std::nullopt);
}

TEST(SigningRule, PublishedExamplesThroughTheBuilder) {
    struct Case {
        const char* what;
        std::string consumerKey, consumerSecret, token, tokenSecret;
        std::string method, url, leading, nonce, timestamp, trailing;
        std::string parameters;  // the parameter string the example signs
        std::string base64;      // its published signature
    };
    const std::vector<Case> cases = {
        {"Twitter developer documentation, Creating a signature", "xvz1evFS4wEEPTGEFPHBog",
         "kAzPIfP79Ty20p7aeg5IA8N2EOpkZ0VliBBeS8T7aCc", "379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd",
         "LsukesMgRwP8rfpOu3erTl4C94tRXMEQjU6YOh0gV", "POST", "https://api.twitter.com/1.1/statuses/update.json",
         "include_entities=true", "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg", "1318622958",
         "status=" + EncodeURLComponent("Hello Ladies + Gentlemen, a signed OAuth request!"),
         "include_entities=true&oauth_consumer_key=xvz1evFS4wEEPTGEFPHBog"
         "&oauth_nonce=kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg&oauth_signature_method=HMAC-SHA1"
         "&oauth_timestamp=1318622958&oauth_token=379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd"
         "&oauth_version=1.0&status=Hello%20Ladies%20%2B%20Gentlemen%2C%20a%20signed%20OAuth%20request%21",
         "hCtSmYh+iHYCEqBWrE7C7hYmtUk="},
        {"OAuth Core 1.0, Appendix A (the photos example RFC 5849 keeps)", "dpf43f3p2l4k3l03", "kd24iq12o263ja94",
         "nnpp935s01sl7vtp", "pfkkdhi9sl3r4s00", "GET", "http://photos.example.net/photos", "file=vacation.jpg",
         "kllo9940pd9333jh", "1191242096", "size=original",
         "file=vacation.jpg&oauth_consumer_key=dpf43f3p2l4k3l03&oauth_nonce=kllo9940pd9333jh"
         "&oauth_signature_method=HMAC-SHA1&oauth_timestamp=1191242096&oauth_token=nnpp935s01sl7vtp"
         "&oauth_version=1.0&size=original",
         "tR3+Ty81lMeYAr/Fid0kMTYa/WM="},
        // Not published: computed outside the program with the key "cs&".
        {"empty token and secret", "ck", "cs", "", "", "GET", "http://127.0.0.1/oauth/request_token", "", "abc123",
         "1297897200", "",
         "oauth_consumer_key=ck&oauth_nonce=abc123&oauth_signature_method=HMAC-SHA1"
         "&oauth_timestamp=1297897200&oauth_token=&oauth_version=1.0",
         "4k7nC/OSkQq44ZwGjP3UiYB9A+4="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gConsumer_Key = c.consumerKey;
        gConsumer_Secret = c.consumerSecret;
        gOAuth_Access_Token = c.token;
        gOAuth_Access_Token_Secret = c.tokenSecret;
        // The examples put keys that sort before oauth_ in leading and keys that sort after it in
        // trailing, so the builder's fixed order matches the sorted order the signature requires.
        const std::string p = detail::BuildParameterString(c.leading, c.nonce, c.timestamp, c.trailing);
        EXPECT_EQ(p, c.parameters);
        // SignatureFor returns the base64 signature already percent-encoded, so the comparison
        // encodes the published value too.
        EXPECT_EQ(SignatureFor(c.method, c.url, p, c.tokenSecret), EncodeURLComponent(c.base64));
        // The signed URL is the URL, a '?', the parameter string and then oauth_signature as the
        // last parameter.
        EXPECT_EQ(detail::SignedURL(c.method, c.url, p, c.tokenSecret),
                  c.url + "?" + c.parameters + "&oauth_signature=" + EncodeURLComponent(c.base64));
    }
}

// The token secret is passed as an argument, while gConsumer_Secret supplies the consumer half of
// the key.
TEST(SigningRule, Rfc5849Example) {
    // RFC 5849 section 1.2 leaves oauth_version out, which the builder always writes: its parameter string
    // goes to the signing rule as the RFC gives it.
    gConsumer_Secret = "kd24iq12o263ja94";
    const std::string p =
        "file=vacation.jpg&oauth_consumer_key=dpf43f3p2l4k3l03&oauth_nonce=chapoH&oauth_signature_method=HMAC-SHA1"
        "&oauth_timestamp=137131202&oauth_token=nnpp935s01sl7vtp&size=original";
    EXPECT_EQ(SignatureFor("GET", "http://photos.example.net/photos", p, "pfkkdhi9sl3r4s00"),
              "MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D");
}

TEST(UploadHeaderLines, EmptyLineEchoLineProviderLine) {
    gConsumer_Key = "Kq7Xb2RmT9vLw4NcYp8HsZ";
    gConsumer_Secret = "vR3nQ8xLm2Tk7YbW5pZc9HdJ4sFg6AeU1oNiKyXt";
    gOAuth_Access_Token = "42-shC3iA3qC0kN4wR6jO9kG8uZ4bA6tC";
    gOAuth_Access_Token_Secret = "atsP3kW8qN2xL7vB4mT9zR6cY1hG5jD0fS";
    const std::string nonce = "n0nce5n0nce5n0nce5n0nce5n0nce5ab";
    // The header signs a request to this credentials-check URL, not the upload itself.
    const std::string provider = "https://api.twitter.com/1/account/verify_credentials.json";  // built-in host

    // The signature the credentials check would expect, by the stand-in's own RFC 5849 code.
    const standin::Params signedParams{{"oauth_consumer_key", gConsumer_Key},
                                       {"oauth_nonce", nonce},
                                       {"oauth_signature_method", "HMAC-SHA1"},
                                       {"oauth_timestamp", "1297897200"},
                                       {"oauth_token", gOAuth_Access_Token},
                                       {"oauth_version", "1.0"}};
    // The expected signature is computed independently over the same six parameters, so an error
    // shared with the code under test cannot hide here.
    const std::string signature = standin::percentEncode(standin::hmacSha1Base64(
        standin::signingKey(gConsumer_Secret, gOAuth_Access_Token_Secret),
        standin::signatureBaseString("GET", provider, signedParams)));

    // The first line is empty; the header lists realm and the oauth fields in a fixed order that
    // is not sorted, with the signature last; the provider line names the URL that was signed.
    EXPECT_THAT(detail::UploadHeaderLines(nonce, "1297897200"),
                ::testing::ElementsAre(
                    "",
                    "X-Verify-Credentials-Authorization: OAuth realm=\"http://api.twitter.com/\", "
                    "oauth_consumer_key=\"Kq7Xb2RmT9vLw4NcYp8HsZ\", oauth_signature_method=\"HMAC-SHA1\", "
                    "oauth_token=\"42-shC3iA3qC0kN4wR6jO9kG8uZ4bA6tC\", oauth_timestamp=\"1297897200\", "
                    "oauth_nonce=\"" + nonce + "\", oauth_version=\"1.0\", oauth_signature=\"" + signature + "\"",
                    "X-Auth-Service-Provider: " + provider));
}

// The clock and the generator are fixed, so the whole query can be predicted and rebuilt below.
TEST(GetTwitterCURL, SendsTheSignedQueryAsBuilt) {
    testsupport::LocalServer server;
    server.StartRecording();
    gConsumer_Key = "xvz1evFS4wEEPTGEFPHBog";
    gConsumer_Secret = "kAzPIfP79Ty20p7aeg5IA8N2EOpkZ0VliBBeS8T7aCc";
    gOAuth_Access_Token = "379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd";
    gOAuth_Access_Token_Secret = "LsukesMgRwP8rfpOu3erTl4C94tRXMEQjU6YOh0gV";
    fwtest::SetClock(1297897200.0);
    // Each draw of 97 is already a letter and is kept, so the nonce is 32 'a' characters.
    gOAuthRandom = std::make_shared<ScriptedRandom>(std::deque<int>(32, 97));  // nonce "aaa…a"
    const std::string url = server.Url("/statuses/update.xml");

    // The parameters travel in the query even for a POST, which is why the body must stay empty.
    auto request = GetTwitterCURL("POST", url, "", "status=abc");
    ASSERT_EQ(request->Perform(), 0);
    const auto got = server.Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].path, "/statuses/update.xml");
    EXPECT_TRUE(got[0].body.empty());

    const std::string nonce(32, 'a');
    const std::string p = detail::BuildParameterString("", nonce, "1297897200", "status=abc");
    EXPECT_EQ(got[0].query, p + "&oauth_signature=" + SignatureFor("POST", url, p, gOAuth_Access_Token_Secret));
    EXPECT_THAT(got[0].query, ::testing::StartsWith("oauth_consumer_key="));
    EXPECT_THAT(got[0].query, ::testing::HasSubstr("&oauth_version=1.0&status=abc&oauth_signature="));
    fwtest::SetClock(std::nullopt);
}

// No generator is scripted here, so 20 real random nonces give 20 different signatures, raising
// the chance that a raw '+', '/' or '=' would show up if encoding were skipped.
TEST(GetTwitterCURL, LeadingParametersComeFirstAndSignatureIsEncoded) {
    testsupport::LocalServer server;
    server.StartRecording();
    gConsumer_Key = "ck";
    gConsumer_Secret = "cs";
    gOAuth_Access_Token = "";
    gOAuth_Access_Token_Secret = "";
    for (int i = 0; i < 20; ++i) {
        auto request = GetTwitterCURL("POST", server.Url("/x"), "a=1", "");
        ASSERT_EQ(request->Perform(), 0);
    }
    for (const auto& r : server.Received()) {
        EXPECT_THAT(r.target, ::testing::StartsWith("/x?a=1&oauth_consumer_key=ck&oauth_nonce="));
        EXPECT_THAT(r.query, ::testing::HasSubstr("&oauth_token=&oauth_version=1.0&oauth_signature="));
        // A single '?' shows that the leading parameters join the same query and do not start a
        // second one.
        EXPECT_EQ(std::count(r.target.begin(), r.target.end(), '?'), 1);
        // Field 2 is the text after the separator, which is the percent-encoded signature.
        const std::string signature = NthField(r.query, "&oauth_signature=", 2);
        ASSERT_FALSE(signature.empty());
        EXPECT_EQ(signature.find_first_of("+/="), std::string::npos) << signature;
    }
}

// Two requests within the same fixed second must share the timestamp yet take successive 32-draw
// nonces from the script: 32 'a's, then 32 'b's.
TEST(GetTwitterCURL, SameSecondSameTimestampSuccessiveNonces) {
    testsupport::LocalServer server;
    server.StartRecording();
    fwtest::SetClock(1297897200.0);
    std::deque<int> draws(32, 97);
    draws.insert(draws.end(), 32, 98);
    gOAuthRandom = std::make_shared<ScriptedRandom>(draws);
    ASSERT_EQ(GetTwitterCURL("POST", server.Url("/x"), "", "")->Perform(), 0);
    ASSERT_EQ(GetTwitterCURL("POST", server.Url("/x"), "", "")->Perform(), 0);
    const auto got = server.Received();
    ASSERT_EQ(got.size(), 2u);
    // The '&' after the nonce proves it is exactly 32 characters and was not drawn longer from the
    // script.
    EXPECT_THAT(got[0].query, ::testing::HasSubstr("oauth_nonce=" + std::string(32, 'a') + "&"));
    EXPECT_THAT(got[1].query, ::testing::HasSubstr("oauth_nonce=" + std::string(32, 'b') + "&"));
    EXPECT_THAT(got[0].query, ::testing::HasSubstr("oauth_timestamp=1297897200&"));
    EXPECT_THAT(got[1].query, ::testing::HasSubstr("oauth_timestamp=1297897200&"));
    fwtest::SetClock(std::nullopt);
}

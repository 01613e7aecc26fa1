// The stand-in services: its own signature code on published examples, and the server's checks and
// misbehaviour switches, driven with plain httplib clients.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "standin/Standin.h"

using namespace standin;

namespace {

// Signs the parameters with the server's consumer key and secret, using a fixed nonce and
// timestamp, so the same inputs always give the same query. For the request-token step, the token
// and token secret are passed empty.
std::string signedQuery(const Server& server, const std::string& method, const std::string& path, Params params,
                        const std::string& token, const std::string& tokenSecret) {
    // The config is copied so its key, secret and tokens can be read here.
    const Config c = server.config();
    return encodeQuery(signParams(method, server.baseUrl() + path, std::move(params), c.consumerKey,
                                  c.consumerSecret, token, tokenSecret, "n0nce4711", "1297897200"));
}

// The OAuth Echo header as the program writes it.
std::string echoHeader(const Server& server, const std::string& tokenSecret) {
    // Signs a GET of the echo provider URL with no extra parameters, using the access token and
    // whichever token secret the caller passes. A wrong secret therefore gives a well-formed
    // header with a bad signature.
    const Config c = server.config();
    Params p = signParams("GET", server.echoProviderUrl(), {}, c.consumerKey, c.consumerSecret, c.accessToken,
                          tokenSecret, "echononce", "1297897200");
    // The realm comes first. Each signed parameter follows as name="percent-encoded value", joined
    // with ", ".
    std::string header = "OAuth realm=\"http://" + server.hostPort() + "/\"";
    for (const auto& kv : p) header += ", " + kv.first + "=\"" + percentEncode(kv.second) + "\"";
    return header;
}

// The whole answer of a GET on a fresh connection, read until the server closes it.
std::string rawGet(int port, const std::string& target) {
    // A raw socket shows the reply bytes exactly as sent. Short bodies and chunk framing stay
    // visible here, where httplib would check or decode them.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The 60-second receive timeout bounds the read loop if the server never closes the
    // connection.
    timeval timeout{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string answer;
    // If the connection fails, an empty string is returned.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        // "Connection: close" makes the server end the connection after one reply, so recv returns
        // 0 and the loop stops.
        std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
        send(fd, request.data(), request.size(), 0);
        char buf[65536];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
}

}  // namespace

// The base string joins the upper-case method, the encoded URL and the sorted parameters, each
// encoded a second time; "r b" becomes r%20b and then r%2520b.
TEST(StandinSignature, BaseStringOfRfc5849Example) {
    // RFC 5849, section 3.4.1.1: query, body and header parameters of the example request.
    Params params = {{"b5", "=%3D"},
                     {"a3", "a"},
                     {"c@", ""},
                     {"a2", "r b"},
                     {"oauth_consumer_key", "9djdj82h48djs9d2"},
                     {"oauth_token", "kkg2d1bg8f75shh5"},
                     {"oauth_signature_method", "HMAC-SHA1"},
                     {"oauth_timestamp", "137131201"},
                     {"oauth_nonce", "7d8f3e4a"},
                     {"oauth_signature", "bYT5CMsGcbgUdFHObYMEfcx6bsw="},
                     {"c2", ""},
                     {"a3", "2 q"}};
    // The expected string has no oauth_signature, so that parameter is dropped before signing. The
    // pairs are sorted by encoded name, then by encoded value. This puts a3=2%20q before a3=a,
    // because '2' sorts before 'a'.
    EXPECT_EQ(signatureBaseString("POST", "http://example.com/request", params),
              "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D"
              "%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a"
              "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token"
              "%3Dkkg2d1bg8f75shh5");
    // The query form of the same parameters decodes only %XX: '+' stays a plus sign.
    EXPECT_EQ(parseQuery("b5=%3D%253D&a3=a&c%40=&a2=r%20b&x=1+2"),
              (Params{{"b5", "=%3D"}, {"a3", "a"}, {"c@", ""}, {"a2", "r b"}, {"x", "1+2"}}));
}

// The same parameters and key are signed against two URLs that differ only in their version path.
// The two expected signatures differ, which proves the full URL is part of the base string.
TEST(StandinSignature, TwitterDocumentationExample) {
    Params params = {{"status", "Hello Ladies + Gentlemen, a signed OAuth request!"},
                     {"include_entities", "true"},
                     {"oauth_consumer_key", "xvz1evFS4wEEPTGEFPHBog"},
                     {"oauth_nonce", "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg"},
                     {"oauth_signature_method", "HMAC-SHA1"},
                     {"oauth_timestamp", "1318622958"},
                     {"oauth_token", "379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd"},
                     {"oauth_version", "1.0"}};
    // The signing key is built from the consumer secret and the token secret, in that order.
    const std::string key =
        signingKey("kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw", "LsukesMgRwP8rfpOu3erTl4C94tRXMEQjU6YOh0gV");
    EXPECT_EQ(hmacSha1Base64(key, signatureBaseString("POST", "https://api.twitter.com/1/statuses/update.json", params)),
              "tnnArxj06cWHq44gCs1OSKk/jLY=");
    EXPECT_EQ(hmacSha1Base64(key, signatureBaseString("POST", "https://api.twitter.com/1.1/statuses/update.json", params)),
              "hCtSmYh+iHYCEqBWrE7C7hYmtUk=");
}

// Each case sends one request and then reads the server's record of it. The record holds a status
// and a separate signature verdict.
TEST(StandinServer, AcceptsSignedRequestsAndRefusesTamperedOnes) {
    Server server;
    const Config c = server.config();
    httplib::Client client(server.baseUrl());
    const std::string rt = "/oauth/request_token", at = "/oauth/access_token", up = "/statuses/update.xml";
    // The access-token step must carry the configured PIN as oauth_verifier.
    const Params verifier = {{"oauth_verifier", c.pin}};
    // The status holds a '+', a UTF-8 é and an '&'. This checks that signing and the server's
    // decoding agree on each of them.
    const Params status = {{"status", "Hi + all, caf\xc3\xa9 & more"}};
    // signatureValid is separate from status because a wrong PIN is refused with 401 even though
    // its signature is valid.
    struct Case {
        const char* what;
        std::string method, path, query;
        int status;
        bool signatureValid;
    } cases[] = {
        {"request token", "GET", rt, signedQuery(server, "GET", rt, {}, "", ""), 200, true},
        {"request token, signature altered", "GET", rt, signedQuery(server, "GET", rt, {}, "", "") + "x", 401, false},
        {"request token, signed as POST", "GET", rt, signedQuery(server, "POST", rt, {}, "", ""), 401, false},
        {"access token", "POST", at, signedQuery(server, "POST", at, verifier, c.requestToken, c.requestTokenSecret),
         200, true},
        {"access token, wrong secret", "POST", at, signedQuery(server, "POST", at, verifier, c.requestToken, "x"), 401,
         false},
        {"access token, wrong PIN", "POST", at,
         signedQuery(server, "POST", at, {{"oauth_verifier", "1234"}}, c.requestToken, c.requestTokenSecret), 401, true},
        {"status update", "POST", up, signedQuery(server, "POST", up, status, c.accessToken, c.accessTokenSecret), 200,
         true},
        {"status update, text added after signing", "POST", up,
         signedQuery(server, "POST", up, status, c.accessToken, c.accessTokenSecret) + "&status=more", 401, false},
    };
    // Each check reads requests().back(), so the cases must run one at a time, in order.
    for (const auto& k : cases) {
        const std::string target = k.path + "?" + k.query;
        // The signed parameters travel in the query even for POST, and no body is sent.
        auto res = k.method == "GET" ? client.Get(target.c_str()) : client.Post(target.c_str());
        ASSERT_TRUE(res) << k.what;
        const Request got = server.requests().back();
        EXPECT_EQ(res->status, k.status) << k.what << ": " << got.verdict;
        EXPECT_EQ(got.signatureValid, k.signatureValid) << k.what << ": " << got.verdict;
        EXPECT_EQ(got.status, k.status) << k.what;
    }
    // Only the untampered status update is stored. The copy with "&status=more" appended after
    // signing must leave no trace.
    EXPECT_EQ(server.statuses(), std::vector<std::string>{"Hi + all, caf\xc3\xa9 & more"});
    // A fresh, correctly signed round checks the exact reply bodies of both token steps.
    auto res = client.Get((rt + "?" + signedQuery(server, "GET", rt, {}, "", "")).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "oauth_token=" + c.requestToken + "&oauth_token_secret=" + c.requestTokenSecret +
                             "&oauth_callback_confirmed=true");
    res = client.Post((at + "?" + signedQuery(server, "POST", at, verifier, c.requestToken, c.requestTokenSecret)).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "oauth_token=" + c.accessToken + "&oauth_token_secret=" + c.accessTokenSecret +
                             "&user_id=42&screen_name=" + c.screenName);
}

TEST(StandinServer, AuthorisationFormAnswersThePinPage) {
    Server server;
    const Config c = server.config();
    httplib::Client client(server.baseUrl());
    auto page = client.Get(("/oauth/authorize?oauth_token=" + c.requestToken).c_str());
    ASSERT_TRUE(page);
    // Before the form is posted, the page shows only the authorise button and no PIN.
    EXPECT_NE(page->body.find("value=\"Authorize app\""), std::string::npos);
    EXPECT_EQ(page->body.find("oauth_pin"), std::string::npos);

    // Posting the form with the request token must answer with the PIN page.
    auto pinPage = client.Post("/oauth/authorize", "oauth_token=" + c.requestToken, "application/x-www-form-urlencoded");
    // With auto-approve on, a plain GET of the same page must answer with the PIN page at once.
    server.setAutoApprove(true);
    auto direct = client.Get(("/oauth/authorize?oauth_token=" + c.requestToken).c_str());
    for (const auto* res : {&pinPage, &direct}) {
        ASSERT_TRUE(*res);
        // Between the marker and the first closing div there are only blanks, tabs, line ends and digits.
        const std::string& html = (*res)->body;
        const std::string marker = "<div id=\"oauth_pin\">";
        size_t start = html.find(marker);
        ASSERT_NE(start, std::string::npos);
        start += marker.size();
        std::string pin;
        // Blanks and line ends inside the div are skipped, so layout changes in the page don't
        // matter. Any other character must be a digit.
        for (char ch : html.substr(start, html.find("</div>", start) - start)) {
            if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') continue;
            ASSERT_TRUE(ch >= '0' && ch <= '9') << html;
            pin += ch;
        }
        EXPECT_EQ(pin, c.pin);
    }
}

// The upload is multipart with the two OAuth Echo headers. It is accepted only when the echo
// signature verifies against the provider URL.
TEST(StandinServer, UploadChecksOAuthEchoAndEscapesItsReply) {
    Server server;
    const Config c = server.config();
    httplib::Client client(server.baseUrl());
    // The length is given explicitly because the bytes contain NULs, and construction from a plain
    // char pointer would stop at the first one.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03", 24);
    const httplib::MultipartFormDataItems form = {
        {"key", c.twitPicKey, "", ""},
        {"media", png, "pic.png", "application/octet-stream"},
        {"message", "caf\xc3\xa9 / \"ok\"", "", ""}};
    // Each call reuses the same form and sets only the provider URL and the authorization header.
    auto upload = [&](const std::string& provider, const std::string& authorization) {
        httplib::Headers headers = {{"X-Auth-Service-Provider", provider},
                                    {"X-Verify-Credentials-Authorization", authorization}};
        return client.Post("/2/upload.json", headers, form);
    };

    auto res = upload(server.echoProviderUrl(), echoHeader(server, c.accessTokenSecret));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << server.requests().back().verdict;
    EXPECT_NE(res->body.find("\"text\":\"caf\\u00e9 \\/ \\\"ok\\\"\""), std::string::npos) << res->body;
    EXPECT_NE(res->body.find("\"url\":\"http:\\/\\/twitpic.com\\/abc\""), std::string::npos) << res->body;
    // The reply must report width 2 and height 3 for the uploaded bytes.
    EXPECT_NE(res->body.find("\"width\":2,\"height\":3"), std::string::npos) << res->body;
    const Request got = server.requests().back();
    // part() gives nullptr when no part has that name, so this is checked before the fields are
    // read.
    ASSERT_NE(got.part("media"), nullptr);
    EXPECT_EQ(got.part("media")->filename, "pic.png");
    EXPECT_EQ(got.part("media")->content, png);

    // Each refused case must get the same 401 reply and the same error body, whatever the cause.
    struct Case {
        const char* what;
        std::string provider, authorization;
    } refused[] = {
        {"wrong token secret", server.echoProviderUrl(), echoHeader(server, "other")},
        {"provider over plain http", "http://" + server.hostPort() + "/1/account/verify_credentials.json",
         echoHeader(server, c.accessTokenSecret)},
        {"no authorization", server.echoProviderUrl(), ""},
    };
    for (const auto& k : refused) {
        res = upload(k.provider, k.authorization);
        ASSERT_TRUE(res) << k.what;
        EXPECT_EQ(res->status, 401) << k.what;
        EXPECT_EQ(res->body, "{\"errors\":[{\"code\":32,\"message\":\"Could not authenticate you.\"}]}");
    }
}

// In Refuse mode the connection itself fails. Switching back to Normal must serve again on the
// same port, through the same client object.
TEST(StandinServer, RefusesConnectionsThenListensAgainOnTheSamePort) {
    Server server;
    httplib::Client client(server.baseUrl());
    server.setMode(Mode::Refuse);
    auto res = client.Get("/autoupdate/kestrune_osx.html");
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error(), httplib::Error::Connection);
    server.setMode(Mode::Normal);
    res = client.Get("/autoupdate/kestrune_osx.html");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find("<version>1.1.0</version>"), std::string::npos);
    // The update page must name the server's own download URL.
    EXPECT_NE(res->body.find("<url>" + server.downloadUrl() + "</url>"), std::string::npos);
}

// The client runs on its own thread because a stalled request blocks. Its 120-second read timeout
// outlasts the 60-second wait for the request to be recorded.
TEST(StandinServer, StallHoldsTheAnswerUntilReleased) {
    Server server;
    server.setMode(Mode::Stall);
    int status = -1;
    std::thread waiting([&] {
        httplib::Client client(server.baseUrl());
        client.set_read_timeout(120);
        auto res = client.Get("/autoupdate/kestrune_osx.html");
        status = res ? res->status : -1;
    });
    ASSERT_TRUE(server.waitForRequests(1, 60000));
    EXPECT_EQ(server.requests()[0].status, 0);  // accepted, nothing answered
    // Switching back to Normal releases the held request, which then gets a 200.
    server.setMode(Mode::Normal);
    waiting.join();
    EXPECT_EQ(status, 200);
}

// Destroying the server while a request is held must end that request. The client then sees an
// error or a non-200 status rather than waiting out its timeout.
TEST(StandinServer, DestructorEndsAStalledRequest) {
    auto server = std::make_unique<Server>();
    server->setMode(Mode::Stall);
    // The URL is copied before reset(), because the thread uses it and the server is gone after
    // reset().
    const std::string url = server->baseUrl();
    int status = -1;
    std::thread waiting([&] {
        httplib::Client client(url);
        client.set_read_timeout(120);
        auto res = client.Get("/downloads/Kestrune-1.1.0.zip");
        status = res ? res->status : -1;
    });
    ASSERT_TRUE(server->waitForRequests(1, 60000));
    // reset() runs the destructor while the thread is still blocked. The join only returns once
    // the destructor has ended the request.
    server.reset();
    waiting.join();
    EXPECT_NE(status, 200);
}

// With the "/downloads/" prefix, only that path is truncated. The header announces the whole
// archive, but the body stops at half of it: for a 1001-byte archive, 1001 is announced and 500
// bytes are sent.
TEST(StandinServer, TruncateSendsHalfOfTheAnnouncedLength) {
    Server server;
    server.setMode(Mode::Truncate, "/downloads/");
    const std::string archive = server.config().archive;
    std::string answer = rawGet(server.port(), "/downloads/Kestrune-1.1.0.zip");
    size_t end = answer.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(archive.size())), std::string::npos);
    // rawGet reads until the connection closes, so the short body is seen exactly as sent.
    EXPECT_EQ(answer.substr(end + 4), archive.substr(0, archive.size() / 2));
    // Other paths are not affected.
    EXPECT_NE(rawGet(server.port(), "/autoupdate/kestrune_osx.html").find("</html>"), std::string::npos);
}

TEST(StandinServer, DownloadsWithAndWithoutContentLength) {
    Server server;
    const std::string archive = server.config().archive;
    std::string plain = rawGet(server.port(), "/downloads/Kestrune-1.1.0.zip");
    EXPECT_NE(plain.find("Content-Length: " + std::to_string(archive.size())), std::string::npos);

    // Without a length the server must use chunked framing. The httplib client decodes the chunks
    // back into the whole archive.
    server.setMode(Mode::NoContentLength);
    std::string chunked = rawGet(server.port(), "/downloads/Kestrune-1.1.0.zip");
    EXPECT_EQ(chunked.find("Content-Length"), std::string::npos);
    EXPECT_NE(chunked.find("Transfer-Encoding: chunked"), std::string::npos);
    httplib::Client client(server.baseUrl());
    auto res = client.Get("/downloads/Kestrune-1.1.0.zip");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, archive);
}

TEST(StandinServer, TrickleOversizedAndRedirectModes) {
    // 1000 bytes are announced at 20 per second. The oversized reply is 3 * 65536 + 5 = 196613
    // bytes, longer than three 64 KiB blocks.
    Config config;
    config.trickleAnnouncedBytes = 1000;
    config.trickleBytesPerSecond = 20;
    config.oversizedBytes = 3 * 65536 + 5;
    Server server(config);
    httplib::Client client(server.baseUrl());
    client.set_read_timeout(60);

    // Trickle: the length is announced, bytes keep coming slowly, the client gives up first.
    server.setMode(Mode::Trickle, "/autoupdate/");
    size_t trickled = 0;
    std::string announced;
    // The header callback records the announced length. The body callback stops the transfer once
    // 6 bytes have arrived.
    auto res = client.Get(
        "/autoupdate/kestrune_osx.html",
        [&](const httplib::Response& r) {
            announced = r.get_header_value("Content-Length");
            return true;
        },
        [&](const char*, size_t n) {
            trickled += n;
            return trickled < 6;
        });
    EXPECT_EQ(announced, "1000");
    // The count may exceed 6 because one chunk can carry several bytes.
    EXPECT_GE(trickled, 6u);

    // Oversized: exactly the configured length, streamed.
    server.setMode(Mode::Oversized, "/autoupdate/");
    res = client.Get("/autoupdate/kestrune_osx.html");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // The streamed body must be exactly 196613 bytes.
    EXPECT_EQ(res->body.size(), config.oversizedBytes);

    // Redirect: a 302 to the same address marked moved, which is answered normally.
    server.setMode(Mode::Redirect, "/downloads/");
    res = client.Get("/downloads/Kestrune-1.1.0.zip");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 302);
    // The redirect points to the same path with "?moved=1" added, and that address is answered
    // normally.
    EXPECT_EQ(res->get_header_value("Location"), server.baseUrl() + "/downloads/Kestrune-1.1.0.zip?moved=1");
    res = client.Get("/downloads/Kestrune-1.1.0.zip?moved=1");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, config.archive);
    // A configured redirectLocation replaces the built one and is sent as given, whatever its
    // scheme. setConfig applies it to the running server.
    config.redirectLocation = "file:///etc/passwd";
    server.setConfig(config);
    res = client.Get("/downloads/Kestrune-1.1.0.zip");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Location"), "file:///etc/passwd");
}

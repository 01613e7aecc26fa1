#pragma once
// A local stand-in for the web services the program talks to: Twitter (web and API host), TwitPic and
// the maker's update server, all on one HTTP server bound to 127.0.0.1. It checks every OAuth signature
// with its own plain RFC 5849 code and records what it received, so tests can assert on it.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace standin {

// Decoded name/value pairs, in the order they came.
using Params = std::vector<std::pair<std::string, std::string>>;

struct Config {
    int port = 0;  // 0: any free port
    std::string consumerKey = "Kq7Xb2RmT9vLw4NcYp8HsZ";                        // 22 letters and digits
    std::string consumerSecret = "vR3nQ8xLm2Tk7YbW5pZc9HdJ4sFg6AeU1oNiKyXt";  // 40 letters and digits
    std::string twitPicKey = "3f9c2a7e51b84d06a9e2c7f4b18d5e03";               // 32 lower-case hex digits
    std::string requestToken = "rtK4n8Wq2LxZ7pVb3TmY9cRs";
    std::string requestTokenSecret = "rtsQ6fH1jN8kD3wP5gL0zB7vX2cM9aE4uT";
    std::string pin = "47110815";  // shown on the PIN page in groups of four digits
    std::string accessToken = "42-atG7mV2xK9pQ4wL8nZ3bR6tY1cH5sJ";
    std::string accessTokenSecret = "atsP3kW8qN2xL7vB4mT9zR6cY1hG5jD0fS";
    std::string userId = "42";
    std::string screenName = "kestrune_tester";
    // The API host the program is configured with (OAuth Echo provider address); empty = hostPort().
    std::string twitterApiHost;
    // TwitPic upload reply.
    std::string uploadId = "abc";
    std::string uploadLinkBase = "http://twitpic.com/";
    // Update page /autoupdate/<updateKey>.html and the archive at /downloads/<archiveName>.
    std::string updateKey = "kestrune_osx";
    std::string updateVersion = "1.1.0";
    std::string updateUrl;  // empty = the stand-in's own /downloads/<archiveName>
    std::string updateName = "Kestrune 1.1.0";
    std::string updateDescription = "Faster posting and a fresh icon.";
    std::string archiveName = "Kestrune-1.1.0.zip";
    std::string archive = DefaultArchive();
    int stallSeconds = 600;  // how long a stalled request waits (the destructor ends it sooner)
    // Trickle: the announced length and the rate; the body is the reply repeated.
    size_t trickleAnnouncedBytes = 100000;
    size_t trickleBytesPerSecond = 2;
    // Oversized: the length announced and sent (streamed, never held by the stand-in).
    size_t oversizedBytes = size_t(1) << 30;
    // Redirect: where the 302 points; empty = the same address with "moved=1" added to its query,
    // which the stand-in then answers normally.
    std::string redirectLocation;

    static std::string DefaultArchive();  // 256 KiB starting like a zip file
};

enum class Mode {
    Normal,
    Refuse,           // stop listening: connections are refused
    Unauthorized,     // 401 everywhere
    ServerError,      // 500
    Stall,            // accept, then send nothing for a long time
    Truncate,         // announce a length, send half, close
    NonJsonUpload,    // the upload answers an HTML page
    UploadWithoutUrl, // the upload answers JSON without "url"
    NoContentLength,  // downloads without Content-Length (chunked)
    Trickle,          // announce trickleAnnouncedBytes, send trickleBytesPerSecond until told to stop
    Oversized,        // a 200 reply of oversizedBytes
    Redirect,         // 302 to redirectLocation
};

struct Part {
    std::string name, filename, contentType, content;
};

struct Request {
    std::string method, path, query;  // query: raw, as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::vector<Part> parts;  // multipart form
    Params params;            // the query, decoded (%XX only)
    bool signatureValid = false;  // the OAuth signature verified (false where the path carries none)
    std::string verdict;          // "ok", or why the request was refused
    int status = 0;       // status answered; 0 while stalled

    std::string header(const std::string& name) const;  // case-insensitive, "" when absent
    std::string param(const std::string& name) const;   // "" when absent
    const Part* part(const std::string& name) const;     // nullptr when absent
};

class Server {
public:
    explicit Server(Config config = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const;
    std::string hostPort() const;  // "127.0.0.1:<port>"
    std::string baseUrl() const;   // "http://127.0.0.1:<port>"
    Config config() const;
    void setConfig(Config config);

    // The mode applies to every path, or only to paths starting with onlyPath (Refuse always stops the
    // whole listener; leaving Refuse listens again on the same port).
    void setMode(Mode mode, const std::string& onlyPath = {});
    void setAutoApprove(bool on);

    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& path) const;
    size_t requestCount() const;
    std::vector<std::string> statuses() const;  // status updates accepted, decoded
    void clearRecords();
    // Blocks the calling thread; while the program's event loop must run, poll requestCount() instead.
    bool waitForRequests(size_t n, int timeoutMs) const;

    // Addresses the program is expected to use.
    std::string echoProviderUrl() const;  // https://<api host>/1/account/verify_credentials.json
    std::string downloadUrl() const;      // the archive's address

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// --- The plain RFC 5849 code (also used by tests to sign their own requests) ---
std::string percentEncode(const std::string& s);  // RFC 3986 unreserved set, upper-case hex
std::string percentDecode(const std::string& s);  // %XX only; '+' stays '+'
Params parseQuery(const std::string& rawQuery);
std::string encodeQuery(const Params& params);  // enc(name)=enc(value) joined by '&'
// Sorted, encoded parameters of the base string; oauth_signature is left out.
std::string normalizedParameters(const Params& params);
std::string signatureBaseString(const std::string& method, const std::string& baseUrl, const Params& params);
std::string signingKey(const std::string& consumerSecret, const std::string& tokenSecret);
std::string hmacSha1Base64(const std::string& key, const std::string& text);

// What a request must carry besides a valid signature.
struct Expected {
    std::string consumerKey, consumerSecret;
    bool tokenRequired = false;
    std::string token;  // the oauth_token required when tokenRequired
    std::string tokenSecret;
};
// "ok" when the parameters carry a valid signature and the expected values, else the reason.
std::string verifySignature(const std::string& method, const std::string& baseUrl, const Params& params,
                            const Expected& expected);
bool verifyQuerySignature(const std::string& method, const std::string& baseUrl, const std::string& rawQuery,
                          const std::string& consumerSecret, const std::string& tokenSecret);

// Client side: params plus the oauth_* parameters and their signature (token left out when empty).
Params signParams(const std::string& method, const std::string& baseUrl, Params params,
                  const std::string& consumerKey, const std::string& consumerSecret, const std::string& token,
                  const std::string& tokenSecret, const std::string& nonce, const std::string& timestamp);
// The parameters of an "OAuth k="v", ..." header value, values percent-decoded (realm included).
Params parseAuthorizationHeader(const std::string& value);

// JSON string contents the way the service writes them: "\/" for slashes, \uXXXX beyond ASCII.
std::string jsonEscape(const std::string& utf8);

}  // namespace standin

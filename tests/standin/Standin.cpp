// The stand-in server: one cpp-httplib server on its own thread playing every service host.
#include "standin/Standin.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace standin {

namespace {

// route matches these paths exactly; the mode switch in handle also compares against the upload
// and status paths.
const char* kUploadPath = "/2/upload.json";
const char* kStatusPath = "/statuses/update.xml";
const char* kProviderPath = "/1/account/verify_credentials.json";

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Lower-cases byte by byte so that header names can be matched without regard to case.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Escapes the four characters that could break element text or a double-quoted attribute;
// apostrophes pass through unchanged.
std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Form bodies (the authorisation page's form) do treat '+' as a blank.
Params parseForm(std::string body) {
    // Blanks arrive as '+', so a literal plus has to arrive as %2B.
    std::replace(body.begin(), body.end(), '+', ' ');
    return parseQuery(body);
}

// Returns the value of the first pair with that name, or an empty string; present tells an absent
// parameter apart from one sent with an empty value.
std::string paramOf(const Params& params, const std::string& name, bool* present = nullptr) {
    for (const auto& p : params) {
        if (p.first == name) {
            if (present) *present = true;
            return p.second;
        }
    }
    if (present) *present = false;
    return {};
}

// "47110815" -> "4711 0815": the page shows the PIN grouped, as the service did.
std::string groupedPin(const std::string& pin) {
    std::string out;
    for (size_t i = 0; i < pin.size(); ++i) {
        if (i > 0 && i % 4 == 0) out += ' ';
        out += pin[i];
    }
    return out;
}

// Formats the current time in UTC with the given strftime pattern; the 64-byte buffer fits both
// patterns that route passes.
std::string httpDate(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// Width and height of PNG and GIF pictures; 0 for anything else.
std::pair<unsigned, unsigned> pictureSize(const std::string& bytes, std::string* type) {
    auto byteAt = [&bytes](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    // PNG keeps width and height as big-endian 32-bit values in bytes 16 to 23, hence the 24-byte
    // minimum.
    if (bytes.size() >= 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        *type = "png";
        return {byteAt(16) << 24 | byteAt(17) << 16 | byteAt(18) << 8 | byteAt(19),
                byteAt(20) << 24 | byteAt(21) << 16 | byteAt(22) << 8 | byteAt(23)};
    }
    // GIF keeps them as little-endian 16-bit values in bytes 6 to 9; bytes 0x40 0x01 at 6 and 7
    // give a width of 320.
    if (bytes.size() >= 10 && bytes.compare(0, 3, "GIF") == 0) {
        *type = "gif";
        return {byteAt(6) | byteAt(7) << 8, byteAt(8) | byteAt(9) << 8};
    }
    // A JPEG only gets its type named and a size of 0 by 0; for other bytes, type keeps whatever
    // the caller set.
    if (bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xD8) *type = "jpg";
    return {0, 0};
}

// route builds replies by brace initialisation in field order: status, content type, body.
struct Reply {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
};

// Picks the error format from the path: a JSON error list for .json, an XML hash for .xml, plain
// text under /oauth/, and an HTML page otherwise. In the JSON form a 401 carries code 32, and any
// other status carries its own number.
Reply refusal(const std::string& path, int status, const std::string& message) {
    Reply r;
    r.status = status;
    if (endsWith(path, ".json")) {
        r.contentType = "application/json; charset=utf-8";
        r.body = "{\"errors\":[{\"code\":" + std::string(status == 401 ? "32" : std::to_string(status)) +
                 ",\"message\":\"" + jsonEscape(message) + "\"}]}";
    } else if (endsWith(path, ".xml")) {
        r.contentType = "application/xml; charset=utf-8";
        r.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hash>\n  <request>" + xmlEscape(path) +
                 "</request>\n  <error>" + xmlEscape(message) + "</error>\n</hash>\n";
    } else if (startsWith(path, "/oauth/")) {
        r.contentType = "text/plain; charset=utf-8";
        r.body = message;
    } else {
        r.body = "<html><head><title>" + std::to_string(status) + "</title></head><body><h1>" +
                 xmlEscape(message) + "</h1></body></html>";
    }
    return r;
}

// Both branches answer 401; only the wording differs between the token endpoints and the other
// paths.
Reply unauthorized(const std::string& path) {
    if (startsWith(path, "/oauth/")) return refusal(path, 401, "Failed to validate oauth signature and token");
    return refusal(path, 401, "Could not authenticate you.");
}

const char* kPageHead =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<title>Twitter / Authorize an application</title>\n</head>\n<body>\n<div id=\"bd\">\n";
const char* kPageTail = "</div>\n</body>\n</html>\n";

// The form posts back to /oauth/authorize with the token hidden. The Cancel button adds a "cancel"
// field, which route detects by its presence alone.
std::string authorizePage(const std::string& token) {
    return std::string(kPageHead) +
           "<h2>Authorize Kestrune to use your account?</h2>\n"
           "<p>This application will be able to read Tweets from your timeline and post Tweets for you.</p>\n"
           "<form action=\"/oauth/authorize\" method=\"post\" id=\"oauth_form\">\n"
           "<input type=\"hidden\" name=\"oauth_token\" value=\"" + xmlEscape(token) + "\">\n"
           "<input type=\"submit\" class=\"submit button selected\" id=\"allow\" value=\"Authorize app\">\n"
           "<input type=\"submit\" class=\"submit button\" id=\"cancel\" name=\"cancel\" value=\"Cancel\">\n"
           "</form>\n" + kPageTail;
}

// The PIN sits inside the oauth_pin element with whitespace around it and a blank after every four
// digits.
std::string pinPage(const std::string& pin) {
    return std::string(kPageHead) +
           "<h2>You've granted access to Kestrune!</h2>\n"
           "<p>Next, return to Kestrune and enter this PIN to complete the authorization process:</p>\n"
           "<div id=\"oauth_pin\">\n\t " + groupedPin(pin) + " \n</div>\n" + kPageTail;
}

std::string messagePage(const std::string& headline, const std::string& text) {
    return std::string(kPageHead) + "<h2>" + xmlEscape(headline) + "</h2>\n<p>" + xmlEscape(text) + "</p>\n" +
           kPageTail;
}

}  // namespace

// Builds 256 KiB that start with the fixed four-byte header and are filled by a shift-and-xor
// generator from a fixed seed. Every call therefore returns the same bytes, and a download can be
// compared byte for byte.
std::string Config::DefaultArchive() {
    std::string bytes = "PK\x03\x04";
    bytes.reserve(256 * 1024);
    uint32_t x = 2463534242u;
    while (bytes.size() < 256 * 1024) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Only the low byte of each generator step is kept.
        bytes += static_cast<char>(x & 0xFF);
    }
    return bytes;
}

// Matches header names without regard to case, and the first match wins; a missing header comes
// back empty, the same as an empty one.
std::string Request::header(const std::string& name) const {
    std::string wanted = lower(name);
    for (const auto& h : headers)
        if (lower(h.first) == wanted) return h.second;
    return {};
}

std::string Request::param(const std::string& name) const { return paramOf(params, name); }

// Returns the first multipart part with that name, or null; the pointer is valid only while parts
// is left unchanged.
const Part* Request::part(const std::string& name) const {
    for (const auto& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

struct Server::Impl {
    // Guards config, mode, modePath, autoApprove, stopping, the records and the status list.
    // Handlers run on pool threads, so every access to these fields takes this lock.
    mutable std::mutex mutex;
    // Wakes handlers waiting in Stall mode when the mode changes or the server begins to stop.
    std::condition_variable stallWake;
    // Signalled on each new or updated record for waitForRequests; it is mutable because that
    // const method waits on it.
    mutable std::condition_variable recorded;
    Config config;
    Mode mode = Mode::Normal;
    std::string modePath;
    bool autoApprove = false;
    bool stopping = false;
    // records and recordIds run in parallel: entry i of one belongs to entry i of the other.
    std::vector<Request> records;
    std::vector<uint64_t> recordIds;
    // clearRecords does not reset this, so ids never repeat, and a setStatus after a clear finds
    // nothing to change.
    uint64_t nextId = 1;
    std::vector<std::string> statuses;
    // Numbers accepted status updates; clearRecords leaves it alone, so ids keep rising across
    // clears.
    int statusCount = 0;

    // Kept apart from mutex so that starting or joining the listener never holds the lock that
    // request handlers need.
    std::mutex lifeMutex;  // start and stop of the listener
    // Atomic because handlers and test threads read it while start may write it. After a bind to
    // any port it holds the number chosen, so a restart binds that same number.
    std::atomic<int> port;
    std::unique_ptr<httplib::Server> http;
    std::thread thread;

    explicit Impl(Config c) : config(std::move(c)), port(config.port) {}

    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port.load()); }

    // An empty configured host means this server itself.
    std::string apiHost(const Config& cfg) const { return cfg.twitterApiHost.empty() ? hostPort() : cfg.twitterApiHost; }
    std::string providerUrl(const Config& cfg) const { return "https://" + apiHost(cfg) + kProviderPath; }
    std::string downloadUrl(const Config& cfg) const {
        return cfg.updateUrl.empty() ? "http://" + hostPort() + "/downloads/" + cfg.archiveName : cfg.updateUrl;
    }

    bool isStopping() const {
        std::lock_guard<std::mutex> lock(mutex);
        return stopping;
    }
    static std::string rawQuery(const httplib::Request& req) {
        const auto q = req.target.find('?');
        return q == std::string::npos ? std::string() : req.target.substr(q + 1);
    }

    // An empty modePath applies the mode to every path. Otherwise it applies only to paths that
    // start with that prefix, and every other path is served normally. Callers hold mutex.
    Mode modeFor(const std::string& path) const {
        return (modePath.empty() || startsWith(path, modePath)) ? mode : Mode::Normal;
    }

    // Binds before the thread starts, so a bind failure throws to the caller and port holds the
    // real number before start returns.
    void start() {
        auto svr = std::make_unique<httplib::Server>();
        // Enough workers that a few stalled requests do not block the rest.
        svr->new_task_queue = [] { return new httplib::ThreadPool(16); };
        svr->set_keep_alive_timeout(2);
        svr->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, nullptr); });
        // With a content reader, because bodiless POSTs without Content-Length would otherwise wait for EOF.
        svr->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) { handle(req, res, &reader); });
        // Port 0 means any free port; the number chosen is stored so that later restarts reuse it.
        if (port == 0) {
            int p = svr->bind_to_any_port("127.0.0.1");
            if (p <= 0) throw std::runtime_error("standin: cannot bind to 127.0.0.1");
            port = p;
        } else if (!svr->bind_to_port("127.0.0.1", port)) {
            throw std::runtime_error("standin: cannot bind to " + hostPort());
        }
        httplib::Server* raw = svr.get();
        thread = std::thread([raw] { raw->listen_after_bind(); });
        // stop() only takes effect once the loop runs.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!raw->is_running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // http is set only after the wait for the loop, so stop does nothing until a listener has
        // been started.
        http = std::move(svr);
    }

    // Does nothing while no listener runs. Otherwise it ends the loop, joins the thread and drops
    // the server, so the next start builds a fresh one.
    void stop() {
        if (!http) return;
        http->stop();
        thread.join();
        http.reset();
    }

    // Stores the request under a new id and wakes waiters; the final status is written later by
    // setStatus, after the mode has shaped the answer.
    uint64_t record(Request rec) {
        std::lock_guard<std::mutex> lock(mutex);
        uint64_t id = nextId++;
        records.push_back(std::move(rec));
        recordIds.push_back(id);
        recorded.notify_all();
        return id;
    }

    // Searches from the newest record because the id is nearly always recent; after clearRecords
    // the id is gone and nothing changes.
    void setStatus(uint64_t id, int status) {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = recordIds.size(); i-- > 0;) {
            if (recordIds[i] == id) {
                records[i].status = status;
                break;
            }
        }
        recorded.notify_all();
    }

    // Chooses the answer by path from a copy of the config and writes the outcome into rec.verdict
    // and rec.signatureValid. The signed URL is rebuilt from the Host header, so the client must
    // sign the host and port it connected through.
    Reply route(Request& rec, const Config& cfg, bool approve, const std::string& host) {
        const std::string& path = rec.path;
        const std::string baseUrl = "http://" + host + path;
        // Starts with no token required; each endpoint that needs a token sets token, secret and
        // tokenRequired before verifying.
        Expected expected{cfg.consumerKey, cfg.consumerSecret, false, {}, {}};
        auto needs = [&rec](const char* method) {
            if (rec.method == method) return true;
            rec.verdict = "method not allowed";
            return false;
        };
        auto verified = [&](const std::string& method, const std::string& url, const Params& params) {
            rec.verdict = verifySignature(method, url, params, expected);
            rec.signatureValid = rec.verdict == "ok";
            return rec.signatureValid;
        };

        // The request-token call must be a GET signed with the consumer key alone; its
        // form-encoded answer goes out with an HTML content type.
        if (path == "/oauth/request_token") {
            if (!needs("GET")) return refusal(path, 405, "Method Not Allowed");
            if (!verified("GET", baseUrl, rec.params)) return unauthorized(path);
            return {200, "text/html; charset=utf-8",
                    "oauth_token=" + cfg.requestToken + "&oauth_token_secret=" + cfg.requestTokenSecret +
                        "&oauth_callback_confirmed=true"};
        }
        // Only query parameters are in rec.params, so this POST is signed and checked on its
        // query. The verifier is checked after the signature, so a bad signature is reported even
        // when the PIN is also wrong.
        if (path == "/oauth/access_token") {
            if (!needs("POST")) return refusal(path, 405, "Method Not Allowed");
            expected.tokenRequired = true;
            expected.token = cfg.requestToken;
            expected.tokenSecret = cfg.requestTokenSecret;
            if (!verified("POST", baseUrl, rec.params)) return unauthorized(path);
            if (rec.param("oauth_verifier") != cfg.pin) {
                rec.verdict = "wrong oauth_verifier";
                return refusal(path, 401, "Invalid oauth_verifier parameter");
            }
            return {200, "text/html; charset=utf-8",
                    "oauth_token=" + cfg.accessToken + "&oauth_token_secret=" + cfg.accessTokenSecret +
                        "&user_id=" + cfg.userId + "&screen_name=" + cfg.screenName};
        }
        // A GET reads the token from the query, a POST from the form body, and no signature is
        // checked. Cancel takes priority; then a POST or auto-approve leads straight to the PIN
        // page, and anything else gets the page with the buttons.
        if (path == "/oauth/authorize") {
            Params form = rec.method == "POST" ? parseForm(rec.body) : rec.params;
            std::string token = paramOf(form, "oauth_token");
            if (token != cfg.requestToken) {
                rec.verdict = "unknown oauth_token";
                return {200, "text/html; charset=utf-8",
                        messagePage("Whoa there!", "There is no request token for this page.")};
            }
            bool cancelled = false;
            paramOf(form, "cancel", &cancelled);
            rec.verdict = "ok";
            if (cancelled)
                return {200, "text/html; charset=utf-8",
                        messagePage("You've denied Kestrune access to interact with your account!", "")};
            if (rec.method == "POST" || approve) return {200, "text/html; charset=utf-8", pinPage(cfg.pin)};
            return {200, "text/html; charset=utf-8", authorizePage(token)};
        }
        // A status update must be signed with the access token and carry a non-empty status in the
        // query; the first accepted update gets id 1001.
        if (path == kStatusPath) {
            if (!needs("POST")) return refusal(path, 405, "Method Not Allowed");
            expected.tokenRequired = true;
            expected.token = cfg.accessToken;
            expected.tokenSecret = cfg.accessTokenSecret;
            if (!verified("POST", baseUrl, rec.params)) return unauthorized(path);
            bool present = false;
            std::string text = paramOf(rec.params, "status", &present);
            if (!present || text.empty()) {
                rec.verdict = "no status";
                return refusal(path, 403, "Status is missing.");
            }
            int id;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Taken under the lock because several pool threads may accept updates at once.
                id = 1000 + ++statusCount;
            }
            return {200, "application/xml; charset=utf-8",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<status>\n  <created_at>" +
                        httpDate("%a %b %d %H:%M:%S +0000 %Y") + "</created_at>\n  <id>" + std::to_string(id) +
                        "</id>\n  <text>" + xmlEscape(text) +
                        "</text>\n  <source>Kestrune</source>\n  <truncated>false</truncated>\n  <user>\n    <id>" +
                        cfg.userId + "</id>\n    <screen_name>" + xmlEscape(cfg.screenName) +
                        "</screen_name>\n  </user>\n</status>\n"};
        }
        // The provider header must equal the https credentials URL on the configured host. The
        // signed parameters come from a second header and are verified as a GET on that URL. The
        // key part and then the media part are checked after that.
        if (path == kUploadPath) {
            if (!needs("POST")) return refusal(path, 405, "Method Not Allowed");
            std::string provider = rec.header("X-Auth-Service-Provider");
            if (provider != providerUrl(cfg)) {
                rec.verdict = "wrong X-Auth-Service-Provider: " + provider;
                return unauthorized(path);
            }
            Params echo;
            // realm takes no part in the base string, so it is dropped before verifying.
            for (auto& p : parseAuthorizationHeader(rec.header("X-Verify-Credentials-Authorization")))
                if (p.first != "realm") echo.push_back(std::move(p));
            expected.tokenRequired = true;
            expected.token = cfg.accessToken;
            expected.tokenSecret = cfg.accessTokenSecret;
            if (!verified("GET", provider, echo)) return unauthorized(path);
            const Part* key = rec.part("key");
            if (!key || key->content != cfg.twitPicKey) {
                rec.verdict = "wrong TwitPic key";
                return refusal(path, 401, "Could not authenticate you (invalid API key).");
            }
            const Part* media = rec.part("media");
            if (!media || media->content.empty()) {
                rec.verdict = "no media";
                return refusal(path, 400, "No media provided.");
            }
            const Part* message = rec.part("message");
            std::string type = "unknown";
            // Unrecognised bytes keep the type "unknown" and report 0 by 0.
            auto size = pictureSize(media->content, &type);
            return {200, "application/json; charset=utf-8",
                    "{\"id\":\"" + jsonEscape(cfg.uploadId) + "\",\"text\":\"" +
                        jsonEscape(message ? message->content : std::string()) + "\",\"url\":\"" +
                        jsonEscape(cfg.uploadLinkBase + cfg.uploadId) + "\",\"width\":" +
                        std::to_string(size.first) + ",\"height\":" + std::to_string(size.second) +
                        ",\"size\":" + std::to_string(media->content.size()) + ",\"type\":\"" + type +
                        "\",\"timestamp\":\"" + httpDate("%a, %d %b %Y %H:%M:%S +0000") + "\",\"user\":{\"id\":" +
                        cfg.userId + ",\"screen_name\":\"" + jsonEscape(cfg.screenName) + "\"}}"};
        }
        // The update page and the archive are found by configured names; unlike the other paths
        // they accept any method and need no signature.
        if (path == "/autoupdate/" + cfg.updateKey + ".html") {
            rec.verdict = "ok";
            return {200, "text/html; charset=utf-8",
                    "<html>\n<head><title>Kestrune updates</title></head>\n<body>\n<version>" + cfg.updateVersion +
                        "</version>\n<url>" + downloadUrl(cfg) + "</url>\n<name>" + cfg.updateName +
                        "</name>\n<description>" + cfg.updateDescription + "</description>\n</body>\n</html>\n"};
        }
        if (path == "/downloads/" + cfg.archiveName) {
            rec.verdict = "ok";
            return {200, "application/zip", cfg.archive};
        }
        // The 404 takes the format that refusal picks for the path's suffix.
        rec.verdict = "unknown path";
        return refusal(path, 404, "Not Found");
    }

    // Records the request, routes it, and then lets the current mode delay, replace or reshape the
    // answer. The record is stored before any stall, so requests() already shows a request that is
    // still waiting.
    void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        Request rec;
        rec.method = req.method;
        rec.path = req.path;
        size_t q = req.target.find('?');
        rec.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
        for (const auto& h : req.headers) rec.headers.emplace_back(h.first, h.second);
        rec.params = parseQuery(rec.query);
        // A body is read only when a length or transfer encoding is announced. Multipart data is
        // split into parts, and each chunk is appended to the part opened last.
        if (reader && (req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))) {
            if (req.is_multipart_form_data()) {
                (*reader)(
                    [&rec](const httplib::MultipartFormData& f) {
                        rec.parts.push_back({f.name, f.filename, f.content_type, {}});
                        return true;
                    },
                    [&rec](const char* data, size_t n) {
                        rec.parts.back().content.append(data, n);
                        return true;
                    });
            } else {
                (*reader)([&rec](const char* data, size_t n) {
                    rec.body.append(data, n);
                    return true;
                });
            }
        }

        // Config and autoApprove are copied under the lock, so a setConfig during the request does
        // not change its answer.
        Config cfg;
        bool approve;
        {
            std::lock_guard<std::mutex> lock(mutex);
            cfg = config;
            approve = autoApprove;
        }
        std::string host = req.get_header_value("Host");
        Reply reply = route(rec, cfg, approve, host.empty() ? hostPort() : host);
        const std::string path = rec.path;
        // path and status are kept because rec is moved into record below.
        const std::string status = rec.param("status");
        // Holds route's own verdict before any mode replaces the reply; a status update is kept
        // only if both this and the final reply are 200.
        bool accepted = reply.status == 200;
        uint64_t id = record(std::move(rec));

        Mode m;
        {
            std::unique_lock<std::mutex> lock(mutex);
            m = modeFor(path);
            // Waits at most stallSeconds and ends early when the server stops or this path's mode
            // changes. A stop gives a bare 503; otherwise the mode is read again, so switching
            // from Stall to ServerError applies to the waiting request.
            if (m == Mode::Stall) {
                stallWake.wait_for(lock, std::chrono::seconds(cfg.stallSeconds),
                                   [this, &path] { return stopping || modeFor(path) != Mode::Stall; });
                if (stopping) {
                    lock.unlock();
                    setStatus(id, 503);
                    res.status = 503;
                    return;
                }
                m = modeFor(path);
            }
        }
        switch (m) {
        // Unauthorized and ServerError replace the answer on any path. NonJsonUpload replaces only
        // the upload answer, and UploadWithoutUrl replaces only a successful upload with JSON that
        // has no url field.
        case Mode::Unauthorized: reply = unauthorized(path); break;
        case Mode::ServerError: reply = refusal(path, 500, "Internal Server Error"); break;
        case Mode::NonJsonUpload:
            if (path == kUploadPath)
                reply = {200, "text/html; charset=utf-8",
                         "<html><body><h1>Something is technically wrong.</h1></body></html>"};
            break;
        case Mode::UploadWithoutUrl:
            if (path == kUploadPath && reply.status == 200)
                reply.body = "{\"id\":\"" + jsonEscape(cfg.uploadId) + "\",\"text\":\"\",\"width\":0,\"height\":0}";
            break;
        default: break;
        }
        // A request that already carries moved is the redirected one and is answered normally, so
        // each request is redirected at most once.
        if (m == Mode::Redirect && req.has_param("moved")) m = Mode::Normal;
        // A redirected update was not taken here: only its answer at the new address may post it.
        if (path == kStatusPath && accepted && reply.status == 200 && m != Mode::Redirect) {
            std::lock_guard<std::mutex> lock(mutex);
            statuses.push_back(status);
        }
        // The record gets the status after mode changes; Redirect overwrites it with 302 below.
        setStatus(id, reply.status);

        if (m == Mode::Redirect) {
            res.status = 302;
            // By default the target is the same path on this server with moved=1 and then the
            // original query, so /statuses/update.xml?status=hi becomes
            // /statuses/update.xml?moved=1&status=hi. A set redirectLocation replaces the whole
            // target.
            res.set_header("Location", cfg.redirectLocation.empty()
                                           ? "http://" + hostPort() + path + "?moved=1" +
                                                 (req.params.empty() ? "" : "&" + rawQuery(req))
                                           : cfg.redirectLocation);
            setStatus(id, 302);
            return;
        }
        // Announces oversizedBytes and sends blocks of 64 KiB of 'x', or less when less is asked
        // for, ignoring offset and the routed body. Sending stops once the server is stopping.
        if (m == Mode::Oversized) {
            res.status = 200;
            res.set_content_provider(cfg.oversizedBytes, "text/plain",
                                     [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                         static const std::string block(64 * 1024, 'x');
                                         (void)offset;
                                         return !isStopping() && sink.write(block.data(), std::min(length, block.size()));
                                     });
            return;
        }

        res.status = reply.status;
        auto body = std::make_shared<std::string>(std::move(reply.body));
        if (m == Mode::Trickle) {
            // An empty body is padded to one blank so the modulo below never divides by zero.
            if (body->empty()) body->assign(" ");
            // Announces trickleAnnouncedBytes and repeats the body from its start as needed. With
            // a rate of 5 the slice is 1 byte with a 200 ms sleep, giving 5 bytes a second; with
            // 1000 it is 100 bytes every 100 ms.
            const size_t rate = std::max<size_t>(1, cfg.trickleBytesPerSecond);
            res.set_content_provider(cfg.trickleAnnouncedBytes, reply.contentType,
                                     [this, body, rate](size_t offset, size_t length, httplib::DataSink& sink) {
                                         // One slice a tenth of a second, so the rate holds and a stop is seen soon.
                                         const size_t slice = std::max<size_t>(1, rate / 10);
                                         std::string out;
                                         for (size_t i = 0; i < std::min(slice, length); ++i)
                                             out += (*body)[(offset + i) % body->size()];
                                         std::this_thread::sleep_for(std::chrono::milliseconds(slice * 1000 / rate));
                                         return !isStopping() && sink.write(out.data(), out.size());
                                     });
        } else if (m == Mode::Truncate) {
            // Announces the full length but sends only the first half, then returns false to drop
            // the connection; 11 bytes announced means 5 sent.
            const size_t half = body->size() / 2;
            res.set_content_provider(body->size(), reply.contentType,
                                     [body, half](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset >= half) return false;  // drops the connection
                                         return sink.write(body->data() + offset, half - offset);
                                     });
        } else if (m == Mode::NoContentLength && startsWith(path, "/downloads/") && reply.status == 200) {
            auto provider = [body](size_t offset, httplib::DataSink& sink) {
                if (offset < body->size()) {
                    size_t n = std::min<size_t>(16384, body->size() - offset);
                    return sink.write(body->data() + offset, n);
                }
                sink.done();
                return true;
            };
            // An HTTP/1.0 client cannot read chunks: the end of the connection ends the body instead.
            if (req.version == "HTTP/1.0")
                res.set_content_provider(reply.contentType, provider);
            else
                res.set_chunked_content_provider(reply.contentType, provider);
        } else {
            // Modes that do not change the framing send the reply whole, with its length.
            res.set_content(*body, reply.contentType);
        }
    }
};

// Binds and starts listening before returning, and throws when the port cannot be bound.
Server::Server(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {
    std::lock_guard<std::mutex> life(impl_->lifeMutex);
    impl_->start();
}

// Sets stopping and wakes stalled handlers first, so they answer 503 at once instead of waiting
// out their stall while stop joins the listener.
Server::~Server() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stallWake.notify_all();
    std::lock_guard<std::mutex> life(impl_->lifeMutex);
    impl_->stop();
}

// After construction with port 0, this is the port actually bound.
int Server::port() const { return impl_->port; }
std::string Server::hostPort() const { return impl_->hostPort(); }
std::string Server::baseUrl() const { return "http://" + hostPort(); }

Config Server::config() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->config;
}

// Applies to handlers that copy the config after this call; requests already past that copy keep
// the old one.
void Server::setConfig(Config config) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->config = std::move(config);
}

// Stores the mode and prefix, then wakes stalled handlers so they read the mode again. Refuse
// stops the listener so connections are refused; any other mode restarts it if it was stopped.
void Server::setMode(Mode mode, const std::string& onlyPath) {
    std::lock_guard<std::mutex> life(impl_->lifeMutex);
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->mode = mode;
        impl_->modePath = onlyPath;
    }
    impl_->stallWake.notify_all();
    if (mode == Mode::Refuse)
        impl_->stop();
    else if (!impl_->http)
        impl_->start();  // listens again on the same port
}

void Server::setAutoApprove(bool on) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->autoApprove = on;
}

// Returns copies, which the caller may keep while handlers go on adding records.
std::vector<Request> Server::requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->records;
}

std::vector<Request> Server::requests(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<Request> out;
    for (const auto& r : impl_->records)
        if (r.path == path) out.push_back(r);
    return out;
}

size_t Server::requestCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->records.size();
}

std::vector<std::string> Server::statuses() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->statuses;
}

// Drops the records and accepted statuses but leaves the id and status counters running.
void Server::clearRecords() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->records.clear();
    impl_->recordIds.clear();
    impl_->statuses.clear();
}

// Returns true once at least n requests have been recorded since the last clearRecords, or false
// when the timeout passes first.
bool Server::waitForRequests(size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->recorded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [this, n] { return impl_->records.size() >= n; });
}

// Both read the config under the lock and build their URL from that copy.
std::string Server::echoProviderUrl() const { return impl_->providerUrl(config()); }
std::string Server::downloadUrl() const { return impl_->downloadUrl(config()); }

}  // namespace standin

#pragma once
// A small HTTP server of the test's own on 127.0.0.1 (any free port), serving from a thread.
// Either the test sets its own routes on `server` and calls Start(), or StartRecording() answers every
// GET and POST with the reply the test sets and records what came, for tests that must see what a
// transfer actually sent. Handlers that stall wait on Stall(), which the destructor releases.
#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class LocalServer {
public:
    struct Request {
        std::string method, path, query, target, body;  // query: raw, as sent
        httplib::Headers headers;
        std::vector<std::pair<std::string, std::string>> formParts;  // name, content (files: their bytes)
        std::vector<std::string> formFileNames;                        // file parts' file names
    };
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
    };

    httplib::Server server;  // the test's own routes, set before Start()

    LocalServer() = default;
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;
    ~LocalServer() {
        Release();
        if (thread_.joinable()) {
            server.stop();
            thread_.join();
        }
    }

    void Start() {
        port_ = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        // The socket listens from bind on; wait for the accept loop too, so the first request isn't queued.
        for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // Answers every GET and POST with the set reply (200, empty, by default), records each request, and starts.
    void StartRecording() {
        server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Record(req, res, nullptr); });
        server.Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) { Record(req, res, &reader); });
        Start();
    }

    int Port() const { return port_; }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Url(const std::string& path) const { return "http://" + HostPort() + path; }

    void SetReply(Reply reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = std::move(reply);
    }
    void SetReplier(std::function<Reply(const Request&)> replier) {
        std::lock_guard<std::mutex> lock(mutex_);
        replier_ = std::move(replier);
    }
    std::vector<Request> Received() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

    // A route that sends "partial" and then nothing more until the test ends.
    void AddStallingRoute(const std::string& path) {
        server.Get(path, [this](const httplib::Request&, httplib::Response& res) {
            auto sent = std::make_shared<bool>(false);
            res.set_chunked_content_provider("application/octet-stream", [this, sent](size_t, httplib::DataSink& sink) {
                if (!*sent) {
                    *sent = true;
                    sink.write("partial", 7);
                    return true;
                }
                Stall();
                sink.done();
                return true;
            });
        });
    }
    // A route that answers nothing until the test ends.
    void AddSilentRoute(const std::string& path) {
        server.Get(path, [this](const httplib::Request&, httplib::Response& res) {
            Stall();
            res.set_content("late", "text/plain");
        });
    }

    // Blocks a handler until the test ends (or a minute passes).
    void Stall() {
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        released_.notify_all();
    }

private:
    void Record(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        Request r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        const auto q = req.target.find('?');
        r.query = q == std::string::npos ? "" : req.target.substr(q + 1);
        r.headers = req.headers;
        // Read a body only when one is announced: a bodiless POST would otherwise wait for the end.
        if (reader && (req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))) {
            if (req.is_multipart_form_data()) {
                (*reader)(
                    [&r](const httplib::MultipartFormData& f) {
                        r.formParts.emplace_back(f.name, std::string());
                        if (!f.filename.empty()) r.formFileNames.push_back(f.filename);
                        return true;
                    },
                    [&r](const char* data, size_t n) {
                        r.formParts.back().second.append(data, n);
                        return true;
                    });
            } else {
                (*reader)([&r](const char* data, size_t n) {
                    r.body.append(data, n);
                    return true;
                });
            }
        }
        Reply reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(r);
            reply = replier_ ? replier_(r) : reply_;
        }
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType);
    }

    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool done_ = false;
    std::vector<Request> received_;
    Reply reply_;
    std::function<Reply(const Request&)> replier_;
};

// A local port that refuses connections: bound, never listening. Closed with the object.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace testsupport

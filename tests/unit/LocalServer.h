/*
 * Runs an httplib server on a free loopback port, served from its own thread, for tests that
 * inspect requests. One handler takes every GET and POST on any path and copies the request into a
 * Received record. It appends that record under the mutex and answers with the replier's result
 * when one is set, otherwise with the fixed reply. Tests set the reply, send to url(), then read
 * received(), which returns a copy. The destructor stops the server and joins the thread.
 */
#pragma once
// A tiny HTTP server on 127.0.0.1 (port 0) that records each request and answers with a reply the test
// sets. For tests that need to see what a built transfer actually sends.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class LocalServer {
public:
    struct Received {
        std::string method, path, query, target, body;
        httplib::Headers headers;
        std::vector<std::pair<std::string, std::string>> formParts;  // name, content (files: content)
        std::vector<std::string> formFileNames;                        // file parts' file names
    };
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
    };

    LocalServer() {
        auto handle = [this](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader* reader) {
            Received r;
            r.method = req.method;
            r.path = req.path;
            r.target = req.target;
            const auto q = req.target.find('?');
            // For a target of "/a?x=1&y=2" the query is "x=1&y=2"; a target without '?' gives "".
            r.query = q == std::string::npos ? "" : req.target.substr(q + 1);
            r.headers = req.headers;
            // Read a body only when one is announced: a bodiless POST would otherwise wait for EOF.
            if (reader && (req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))) {
                // For multipart bodies, the part callback starts a new entry with empty content,
                // and the content callback appends chunks to the latest entry. Content is
                // therefore filed under the part that precedes it.
                if (req.is_multipart_form_data()) {
                    (*reader)(
                        [&r](const httplib::MultipartFormData& f) {
                            r.formParts.emplace_back(f.name, std::string());
                            // Only parts with a file name add an entry here, so formFileNames need
                            // not line up index by index with formParts.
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
                // Recording the request and choosing the reply share one lock, so a concurrent
                // setReply or setReplier applies to a request entirely or not at all.
                std::lock_guard<std::mutex> lock(mutex_);
                received_.push_back(r);
                reply = replier_ ? replier_(r) : reply_;
            }
            res.status = reply.status;
            res.set_content(reply.body, reply.contentType);
        };
        // GET passes no reader, so a GET body is never read.
        server_.Get(".*", [handle](const httplib::Request& req, httplib::Response& res) { handle(req, res, nullptr); });
        server_.Post(".*", [handle](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) { handle(req, res, &reader); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The thread runs the accept loop. The constructor then polls is_running at most 500 times
        // at 2 ms each, about one second, and returns whether or not the loop has started.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // The socket listens from bind on; the accept loop starts in the thread.
        for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~LocalServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    int port() const { return port_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return "http://" + hostPort() + path; }

    void setReply(Reply reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = std::move(reply);
    }
    void setReplier(std::function<Reply(const Received&)> replier) {
        std::lock_guard<std::mutex> lock(mutex_);
        replier_ = std::move(replier);
    }
    std::vector<Received> received() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Mutable so that the const received() can lock it.
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    Reply reply_;
    std::function<Reply(const Received&)> replier_;
};

}  // namespace testsupport

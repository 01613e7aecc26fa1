// The kit's libcurl transfer classes against a local server of the test's own.
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "curl/CurlGlobal.h"
#include "framework/Exceptions.h"
#include "framework/HTTPSocket.h"
#include "framework/TestSupport.h"
#include "kit/CURL.h"
#include "support/LocalServer.h"
#include "support/PeakMemory.h"
#include "support/TestFolders.h"

namespace {

// Exercises the kit's libcurl transfer classes end to end against a cpp-httplib server started by
// each test. It covers reply order and the verbose trace, error codes and messages, header lines,
// multipart uploads, upload bodies, time and size limits, and which URL schemes are allowed.
// Recorder subclasses the kit's transfer class and records what its event overrides receive, so
// each test sets routes on the server, starts it, configures a Recorder, calls Perform and checks
// the recorded data. The CurlTest fixture clears the test-only stall and total-time bounds after
// every test, so a bound set by one test never carries into the next.
constexpr int kInfoText = 0, kInfoHeaderIn = 1, kInfoHeaderOut = 2;

// Keeps each chunk passed to Event_Write and each (type, text) pair passed to Event_DebugMessage.
// Debug messages arrive only when OptionVerbose(true) was set. The public fields let a test change
// how the events answer.
class Recorder : public CURLSMBS {
public:
    std::vector<std::string> chunks;
    std::vector<std::pair<int, std::string>> trace;
    std::string body;          // handed out by Read
    size_t readCalls = 0;
    // When this is negative, Write reports taking the whole chunk. Zero makes Write take less than
    // it was given, which libcurl treats as a write error (code 23).
    int64_t takeOverride = -1;  // >= 0: what Write claims to have taken

    std::string Joined() const {
        std::string all;
        for (const auto& c : chunks) all += c;
        return all;
    }
    // Joins the texts of every trace entry of one type, in arrival order, so a test can check the
    // start of the outgoing or incoming header block as a single string.
    std::string TraceOf(int type) const {
        std::string all;
        for (const auto& [t, text] : trace)
            if (t == type) all += text;
        return all;
    }

    int64_t Event_Write(const std::string& data) override {
        chunks.push_back(data);
        return takeOverride >= 0 ? takeOverride : static_cast<int64_t>(data.size());
    }
    std::string Event_Read(int64_t) override {
        ++readCalls;
        // The whole body goes out on the first call and an empty string on every later one, which
        // ends the request body.
        return std::exchange(body, "");
    }
    // Only fires when verbose tracing is on. The first debug message comes after the transfer has
    // started, so a test uses this hook to change files on disk mid-transfer.
    std::function<void()> onFirstTrace;  // runs once, inside the transfer
    void Event_DebugMessage(int type, const std::string& text) override {
        // The hook is cleared before it is invoked, so it runs at most once, even if its own work
        // triggers another debug message.
        if (onFirstTrace) std::exchange(onFirstTrace, nullptr)();
        trace.emplace_back(type, text);
    }
};

class CurlTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Zero selects the program's own bounds again.
        curlbase::SetStallSecondsForTesting(0);
        curlbase::SetTotalSecondsCapForTesting(0);
    }
    testsupport::LocalServer local;
};

// A reply of `bytes` sent in 64 KiB blocks, its length announced or not; the server never holds it.
void AddLongRoute(httplib::Server& server, const std::string& path, size_t bytes, bool announced) {
    server.Get(path, [bytes, announced](const httplib::Request&, httplib::Response& res) {
        // One shared 64 KiB block is written repeatedly, so memory stays flat even when the route
        // announces a length of 1 GiB.
        static const std::string block(64 * 1024, 'x');
        if (announced) {
            res.set_content_provider(bytes, "text/plain", [](size_t, size_t length, httplib::DataSink& sink) {
                // The offset is ignored and each call writes at most one block, shortened when the
                // provider's length is smaller, until the announced total has gone out.
                return sink.write(block.data(), std::min(length, block.size()));
            });
        } else {
            res.set_chunked_content_provider("text/plain", [bytes](size_t offset, httplib::DataSink& sink) {
                // The offset counts bytes already sent, so for 1 GiB the provider writes 16384
                // full blocks and then ends the chunked stream.
                if (offset >= bytes) {
                    sink.done();
                    return true;
                }
                return sink.write(block.data(), std::min(bytes - offset, block.size()));
            });
        }
    });
}

// Announces `bytes` and sends them at about `bytesPerSecond`, a tenth at a time.
void AddTrickleRoute(httplib::Server& server, const std::string& path, size_t bytesPerSecond, size_t bytes) {
    server.Get(path, [bytesPerSecond, bytes](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(bytes, "text/plain", [bytesPerSecond](size_t, size_t length, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Each 100 ms sleep is followed by a tenth of the rate, with a minimum of one byte. At
            // 512 B/s that is 51 bytes per tick, about 510 B/s; at 8192 B/s it is 819 bytes per
            // tick.
            const std::string slice(std::min(length, std::max<size_t>(1, bytesPerSecond / 10)), 't');
            return sink.write(slice.data(), slice.size());
        });
    });
}

TEST_F(CurlTest, ChunksArriveInOrderAndTheTraceReachesDebugMessage) {
    // The middle part contains multi-byte UTF-8, so a chunk boundary inside it would show up if
    // chunks were joined wrongly.
    const std::vector<std::string> parts = {"alpha-", "\xce\xb2\xce\xb5ta-", "gamma"};
    local.server.Get("/chunks", [&](const httplib::Request&, httplib::Response& res) {
        // The provider is copied into a std::function, so the position is kept behind a shared
        // pointer that every copy sees. Each request gets a fresh counter.
        auto next = std::make_shared<size_t>(0);
        res.set_chunked_content_provider("text/plain", [parts, next](size_t, httplib::DataSink& sink) {
            if (*next < parts.size()) {
                sink.write(parts[*next].data(), parts[*next].size());
                ++*next;
                std::this_thread::sleep_for(std::chrono::milliseconds(30));  // separate packets
            } else {
                sink.done();
            }
            return true;
        });
    });
    local.Start();

    Recorder r;
    r.OptionVerbose(true);
    r.OptionURL(local.Url("/chunks"));
    EXPECT_EQ(r.Perform(), 0);
    EXPECT_EQ(r.Joined(), "alpha-\xce\xb2\xce\xb5ta-gamma");
    // Chunks may be merged or split on their way in, so only the joined text is compared exactly.
    EXPECT_GE(r.chunks.size(), 1u);
    EXPECT_EQ(r.HTTPStatus(), 200);
    EXPECT_EQ(r.LastErrorMessage(), "");
    // rfind(…, 0) == 0 is a starts-with test: the first outgoing header text must be the request
    // line.
    EXPECT_EQ(r.TraceOf(kInfoHeaderOut).rfind("GET /chunks HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(r.TraceOf(kInfoHeaderIn).rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_FALSE(r.TraceOf(kInfoText).empty());
    // In libcurl's curl_infotype order, the types after header-out are data types. Seeing none of
    // them shows that body bytes never reach the trace.
    for (const auto& [type, text] : r.trace) EXPECT_LE(type, kInfoHeaderOut) << text;  // no body bytes
}

TEST_F(CurlTest, WithoutVerboseNoTrace) {
    local.server.Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    local.Start();
    Recorder r;
    r.OptionURL(local.Url("/x"));
    EXPECT_EQ(r.Perform(), 0);
    EXPECT_EQ(r.Joined(), "ok");
    EXPECT_TRUE(r.trace.empty());
}

// A 404 is a completed transfer: Perform returns 0, and the status and error body are still
// delivered.
TEST_F(CurlTest, ErrorStatusIsNoFailure) {
    local.server.Get("/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    local.Start();
    Recorder r;
    r.OptionURL(local.Url("/gone"));
    EXPECT_EQ(r.Perform(), 0);
    EXPECT_EQ(r.HTTPStatus(), 404);
    EXPECT_EQ(r.Joined(), "not here");
}

TEST_F(CurlTest, WriteTakingLessEndsTheTransferWithAWriteError) {
    local.server.Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("data", "text/plain"); });
    local.Start();
    Recorder r;
    r.takeOverride = 0;
    r.OptionURL(local.Url("/x"));
    // Write claimed 0 bytes of the 4 it was given.
    EXPECT_EQ(r.Perform(), 23);  // CURLE_WRITE_ERROR
    EXPECT_FALSE(r.LastErrorMessage().empty());
}

TEST_F(CurlTest, ExceptionOfAHandlerLeavesPerform) {
    struct Thrower : CURLMBS {
        // The exception is thrown from inside the libcurl callback. The test requires it to reach
        // the caller of Perform unchanged in type.
        int64_t Event_Write(const std::string&) override { throw IOException("disk full", 28); }
    };
    local.server.Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("data", "text/plain"); });
    local.Start();
    Thrower t;
    t.OptionURL(local.Url("/x"));
    EXPECT_THROW(t.Perform(), IOException);
}

TEST_F(CurlTest, StalledServerEndsTheTransferInsteadOfHanging) {
    // The server sends "partial" and then stops without ending the reply. The one-second stall
    // bound must end the transfer with a timeout and keep the bytes that arrived.
    local.AddStallingRoute("/stall");
    local.Start();
    curlbase::SetStallSecondsForTesting(1);
    Recorder r;
    r.OptionURL(local.Url("/stall"));
    EXPECT_EQ(r.Perform(), 28);  // CURLE_OPERATION_TIMEDOUT
    EXPECT_EQ(r.Joined(), "partial");
    EXPECT_FALSE(r.LastErrorMessage().empty());
}

TEST_F(CurlTest, SilentServerEndsTheTransferInsteadOfHanging) {
    // The server never answers at all, so no status line is ever parsed and HTTPStatus stays 0.
    local.AddSilentRoute("/silent");
    local.Start();
    curlbase::SetStallSecondsForTesting(1);
    Recorder r;
    r.OptionURL(local.Url("/silent"));
    EXPECT_NE(r.Perform(), 0);
    EXPECT_EQ(r.Joined(), "");
    EXPECT_EQ(r.HTTPStatus(), 0);
}

TEST_F(CurlTest, RefusedConnectionGivesACodeAndNoReply) {
    testsupport::RefusingPort refusing;
    Recorder r;
    r.OptionVerbose(true);
    r.OptionURL(refusing.Url("/x"));
    EXPECT_EQ(r.Perform(), 7);  // CURLE_COULDNT_CONNECT
    EXPECT_EQ(r.Joined(), "");
    EXPECT_EQ(r.HTTPStatus(), 0);
    EXPECT_FALSE(r.LastErrorMessage().empty());
    // Even a failed connection produces verbose text messages.
    EXPECT_FALSE(r.trace.empty());
}

TEST_F(CurlTest, HeaderLinesGoOutUnchangedAndInOrder) {
    std::mutex m;
    std::string method;
    std::vector<std::string> order;
    std::string contentType;
    // DELETE: cpp-httplib would wait for the body of a POST that announces none.
    local.server.Delete("/h", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m);
        method = req.method;
        for (size_t i = 0; i < req.get_header_value_count("X-Order"); ++i)
            order.push_back(req.get_header_value("X-Order", i));
        contentType = req.get_header_value("Content-Type");
        res.set_content("done", "text/plain");
    });
    local.Start();
    Recorder r;
    r.OptionVerbose(true);
    r.OptionURL(local.Url("/h?a=1"));
    r.OptionCustomRequest("DELETE");
    // The program's own lines: one without a header name and an empty one; libcurl skips them.
    r.SetOptionHTTPHeader({"application/x-www-form-urlencoded", "", "X-Order: one", "X-Order: two",
                           "X-Order: three", "X-Custom: yes"});
    EXPECT_EQ(r.Perform(), 0);
    EXPECT_EQ(r.Joined(), "done");
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(method, "DELETE");
    EXPECT_EQ(order, (std::vector<std::string>{"one", "two", "three"}));
    // An empty Content-Type shows that the name-less line was dropped rather than sent as a
    // content type.
    EXPECT_EQ(contentType, "");
    const std::string sent = r.TraceOf(kInfoHeaderOut);
    EXPECT_EQ(sent.rfind("DELETE /h?a=1 HTTP/1.1\r\n", 0), 0u);
    // Each position is searched in the verbose header-out trace. Comparing positions proves the
    // lines went out in the order they were given, with the custom line last.
    const size_t one = sent.find("X-Order: one\r\n"), two = sent.find("X-Order: two\r\n"),
                 three = sent.find("X-Order: three\r\n"), custom = sent.find("X-Custom: yes\r\n");
    // Only custom is asserted to exist. An npos from a missing X-Order line would break the order
    // checks anyway, because npos is larger than any found position.
    ASSERT_NE(custom, std::string::npos);
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
    EXPECT_LT(three, custom);
}

struct ReceivedPart {
    std::string name, filename, content;
};

TEST_F(CurlTest, MultipartFormArrivesWithPartsInOrderAndFileBytesIntact) {
    std::mutex m;
    std::vector<ReceivedPart> parts;
    std::string contentType;
    local.server.Post("/upload", [&](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) {
        std::lock_guard<std::mutex> lock(m);
        contentType = req.get_header_value("Content-Type");
        // The reader calls the first callback once per part header and the second for that part's
        // data, possibly several times. Data therefore always belongs to the last part pushed.
        reader(
            [&](const httplib::MultipartFormData& part) {
                parts.push_back({part.name, part.filename, ""});
                return true;
            },
            [&](const char* data, size_t length) {
                parts.back().content.append(data, length);
                return true;
            });
        // The reply contains escaped slashes, and the test requires it back byte for byte.
        res.set_content(R"({"text":"Hi","url":"http:\/\/pic.example\/1"})", "application/json");
    });
    local.Start();

    std::string picture;
    // Example values: i=0 gives 0 (a NUL), i=1 gives 7, i=256 gives 1793 & 0xff = 1. Over 70000
    // bytes the sequence passes through every byte value.
    for (int i = 0; i < 70000; ++i) picture += static_cast<char>((i * 7 + i / 256) & 0xff);  // NULs, CRLFs, all bytes
    const std::string path = testsupport::WriteFile(testsupport::TestFolder() + "/my picture.png", picture);

    Recorder r;
    r.OptionVerbose(true);
    r.OptionURL(local.Url("/upload"));
    // A leading empty header line must not disturb the multipart body or its boundary header.
    r.SetOptionHTTPHeader({"", "X-Verify: 1"});
    // In these tests, 4 is used with a text value and 10 with a file path. FormFinish must follow
    // the last FormAdd and come before Perform.
    EXPECT_EQ(r.FormAdd(1, "key", 4, "0123abcd"), 0);
    EXPECT_EQ(r.FormAdd(1, "media", 10, path), 0);
    EXPECT_EQ(r.FormAdd(1, "message", 4, "H\xc3\xa4llo & a=b%20\r\n"), 0);
    EXPECT_EQ(r.FormFinish(), 0);
    EXPECT_EQ(r.Perform(), 0);
    EXPECT_EQ(r.Joined(), R"({"text":"Hi","url":"http:\/\/pic.example\/1"})");

    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(contentType.rfind("multipart/form-data; boundary=", 0), 0u);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].name, "key");
    EXPECT_EQ(parts[0].content, "0123abcd");
    EXPECT_EQ(parts[1].name, "media");
    EXPECT_EQ(parts[1].filename, "my picture.png");
    // EXPECT_TRUE is used instead of EXPECT_EQ so that a failure does not print 70000 bytes.
    EXPECT_TRUE(parts[1].content == picture) << "file bytes changed in transit";
    EXPECT_EQ(parts[2].name, "message");
    EXPECT_EQ(parts[2].content, "H\xc3\xa4llo & a=b%20\r\n");
}

// A file part is named and typed by its file's name, as libcurl names and types its own file parts.
TEST_F(CurlTest, FilePartCarriesItsFileNameAndATypeByThatName) {
    std::mutex m;
    std::vector<std::pair<std::string, std::string>> received;  // file name, content type
    local.server.Post("/upload", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m);
        // req.files holds the parsed multipart parts of a buffered request, one per part.
        for (const auto& [name, part] : req.files) received.emplace_back(part.filename, part.content_type);
        res.set_content("{}", "application/json");
    });
    local.Start();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"my picture.png", "image/png"}, {"Photo.JPG", "image/jpeg"},  {"a.jpeg", "image/jpeg"},
        {"anim.gif", "image/gif"},       {"scan.bmp", "application/octet-stream"},
        {"notes.txt", "text/plain"},     {"no extension", "application/octet-stream"},
    };
    for (const auto& [fileName, type] : cases) {
        SCOPED_TRACE(fileName);
        // A fresh Recorder for each file keeps parts from earlier cases out of the form, and
        // clearing received at the end of each case lets ASSERT_EQ check exactly one part per
        // upload.
        Recorder r;
        r.OptionURL(local.Url("/upload"));
        r.FormAdd(1, "media", 10, testsupport::WriteFile(testsupport::TestFolder() + "/" + fileName, "bytes"));
        r.FormFinish();
        EXPECT_EQ(r.Perform(), 0);
        std::lock_guard<std::mutex> lock(m);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].first, fileName);
        EXPECT_EQ(received[0].second, type);
        received.clear();
    }
}

// Answers every upload to /upload and keeps the file name and content of each file part it took.
class ReceivedFileParts {
public:
    explicit ReceivedFileParts(httplib::Server& server) {
        // The handler captures this, so the object must outlive every request the server handles.
        // Each test keeps it alive until after its last Take.
        server.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(m_);
            for (const auto& [name, part] : req.files) parts_.emplace_back(part.filename, part.content);
            res.set_content("{}", "application/json");
        });
    }
    // The parts taken since the last call.
    std::vector<std::pair<std::string, std::string>> Take() {
        std::lock_guard<std::mutex> lock(m_);
        // Swapping in an empty vector both returns and clears the stored parts under one lock.
        return std::exchange(parts_, {});
    }

private:
    std::mutex m_;
    std::vector<std::pair<std::string, std::string>> parts_;
};

// The file sent is the one opened and checked when the transfer began, even when the path names another
// file by the time its bytes are read; the part keeps the name it had.
TEST_F(CurlTest, FilePartSendsTheFileCheckedNotOneThatReplacedItsPath) {
    ReceivedFileParts received(local.server);
    local.Start();
    const std::string path = testsupport::WriteFile(testsupport::TestFolder() + "/chosen.png", "the chosen picture");
    const std::string other = testsupport::WriteFile(testsupport::TestFolder() + "/other.png", "another file");
    Recorder r;
    r.OptionVerbose(true);
    r.OptionURL(local.Url("/upload"));
    r.FormAdd(1, "media", 10, path);
    r.FormFinish();
    // rename atomically replaces the checked path with the other file after the transfer has
    // started. Only the bytes of the file that was originally opened may arrive.
    r.onFirstTrace = [&] { ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0); };
    EXPECT_EQ(r.Perform(), 0);
    const auto parts = received.Take();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].first, "chosen.png");
    EXPECT_EQ(parts[0].second, "the chosen picture");
}

// The request announces the length the file had when it was checked, and exactly that many bytes go
// out: a file grown meanwhile sends what was checked, one cut short ends the transfer with the reason
// instead of leaving the server waiting for bytes that never come.
TEST_F(CurlTest, AFileThatChangesItsLengthWhileItIsSentSendsOnlyTheCheckedBytes) {
    ReceivedFileParts received(local.server);
    local.Start();
    curlbase::SetStallSecondsForTesting(5);  // the old way out, so that a regression fails rather than hangs
    // The file is 256 KiB. Cut to 10 bytes it cannot supply the announced length; grown to 1 MiB
    // it has more bytes than were announced.
    const std::string checked(256 * 1024, 'p');
    struct Case {
        const char* what;
        off_t newLength;
        bool sent;
    };
    for (const Case& c : {Case{"cut short", 10, false}, Case{"grown", 1 << 20, true}}) {
        SCOPED_TRACE(c.what);
        const std::string path = testsupport::WriteFile(testsupport::TestFolder() + "/picture.png", checked);
        Recorder r;
        r.OptionVerbose(true);
        r.OptionURL(local.Url("/upload"));
        r.FormAdd(1, "media", 10, path);
        r.FormFinish();
        // truncate either shortens the file or extends it with zero bytes. Both happen after the
        // length was announced.
        r.onFirstTrace = [&] { ASSERT_EQ(::truncate(path.c_str(), c.newLength), 0); };
        const int code = r.Perform();
        const auto parts = received.Take();
        if (c.sent) {
            EXPECT_EQ(code, 0) << r.LastErrorMessage();
            ASSERT_EQ(parts.size(), 1u);
            // Exactly the checked 256 KiB must arrive, with none of the grown tail.
            EXPECT_TRUE(parts[0].second == checked) << parts[0].second.size() << " bytes arrived";
        } else {
            EXPECT_NE(code, 0);
            EXPECT_EQ(r.LastErrorMessage(), "\"" + path + "\" changed its length while it was being sent");
            // Nothing reaches the handler because the request body never completes.
            EXPECT_TRUE(parts.empty());
        }
    }
}

// Some sandboxes and containers mount no /proc: the picture goes out all the same. The upload runs in a
// child process that mounts an empty file system over /proc in a mount namespace of its own.
TEST_F(CurlTest, AFilePartIsSentWithoutProc) {
    ReceivedFileParts received(local.server);
    local.Start();
    const std::string picture("picture\0bytes\r\n", 16);
    const std::string path = testsupport::WriteFile(testsupport::TestFolder() + "/picture.png", picture);
    constexpr int kNoPrivateProc = 125;  // no libcurl code
    int report[2];
    // O_CLOEXEC keeps the pipe from leaking into any program started later. The child reports its
    // error message through the pipe and its libcurl code through its exit status.
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // If the child cannot get its own mount namespace, cannot mount over /proc, or still sees
    // /proc/self afterwards, it exits with kNoPrivateProc and the parent skips the test.
    if (child == 0) {
        ::close(report[0]);
        // The mounts are made private first, so the empty /proc stays in this process.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0 || ::access("/proc/self", F_OK) == 0)
            ::_exit(kNoPrivateProc);
        // The upload runs in the child with /proc hidden. _exit passes the Perform code as the
        // exit status, which works because the libcurl codes checked here are below 125.
        Recorder r;
        r.OptionURL(local.Url("/upload"));
        r.FormAdd(1, "media", 10, path);
        r.FormFinish();
        const int code = r.Perform();
        const std::string error = r.LastErrorMessage();
        if (::write(report[1], error.data(), error.size()) < 0) ::_exit(kNoPrivateProc);
        ::_exit(code);
    }
    ::close(report[1]);
    std::string error;
    char buffer[512];
    // Reads until end of file, appending each piece, so a message longer than the 512-byte buffer
    // is still collected whole.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) error.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoPrivateProc) GTEST_SKIP() << "no mount namespace of its own for the upload here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << error;
    const auto parts = received.Take();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].first, "picture.png");
    EXPECT_TRUE(parts[0].second == picture);
}

TEST_F(CurlTest, FormAddRefusesUnknownCodes) {
    Recorder r;
    // The code 2, the code 3, a file part with an empty path, and a text part with an empty value
    // are each tried in turn. Only the last is accepted.
    EXPECT_NE(r.FormAdd(2, "key", 4, "v"), 0);
    EXPECT_NE(r.FormAdd(1, "key", 3, "v"), 0);
    EXPECT_NE(r.FormAdd(1, "media", 10, ""), 0);
    EXPECT_EQ(r.FormAdd(1, "key", 4, ""), 0);  // an empty text part is a part
}

TEST_F(CurlTest, UnreadablePictureFailsTheUpload) {
    std::mutex m;
    int requests = 0;
    local.server.Post("/upload", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m);
        ++requests;
        res.set_content("{}", "application/json");
    });
    local.Start();
    Recorder r;
    r.OptionURL(local.Url("/upload"));
    r.FormAdd(1, "key", 4, "k");
    r.FormAdd(1, "media", 10, testsupport::TestFolder() + "/no such picture.png");
    r.FormFinish();
    // The missing file makes the transfer fail, and no reply body reaches Write.
    EXPECT_NE(r.Perform(), 0);
    EXPECT_EQ(r.Joined(), "");
    EXPECT_FALSE(r.LastErrorMessage().empty());
}

TEST_F(CurlTest, ReadSuppliesTheRequestBody) {
    std::mutex m;
    std::string received;
    local.server.Put("/put", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m);
        received = req.body;
        res.set_content("stored", "text/plain");
    });
    local.Start();
    Recorder r;
    r.OptionURL(local.Url("/put"));
    r.OptionUpload(true);
    // Much more than libcurl asks for at once: the rest is handed out on later calls.
    for (int i = 0; i < 100000; ++i) r.body += static_cast<char>('a' + i % 26);
    const std::string sent = r.body;
    EXPECT_EQ(r.Perform(), 0);
    EXPECT_EQ(r.Joined(), "stored");
    // The first call hands out the whole body and a later call returns empty, so at least two
    // calls are expected.
    EXPECT_GE(r.readCalls, 2u);  // the second call ends the body
    std::lock_guard<std::mutex> lock(m);
    EXPECT_TRUE(received == sent);
}

}  // namespace

namespace {

TEST_F(CurlTest, SlowRepliesEndWithinTheirBounds) {
    struct Case {
        const char* what;
        size_t bytesPerSecond;
        // Zero for a bound means that bound is left to the program.
        int stallSeconds, totalCapSeconds;  // test bounds; 0 = the program's own
    };
    const std::vector<Case> cases = {
        // Faster than a byte a second but slower than the stall rate.
        {"below the stall rate", 512, 1, 0},
        // Fast enough never to stall, too slow to end: the total limit ends it.
        {"steady but endless", 8192, 0, 2},
    };
    // Both routes announce kMaxReplyBytes, so the reply stays within the size cap and only time
    // limits can end it.
    AddTrickleRoute(local.server, "/slow-512", 512, kMaxReplyBytes);
    AddTrickleRoute(local.server, "/slow-8192", 8192, kMaxReplyBytes);
    local.Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        curlbase::SetStallSecondsForTesting(c.stallSeconds);
        curlbase::SetTotalSecondsCapForTesting(c.totalCapSeconds);
        Recorder r;
        r.OptionURL(local.Url("/slow-" + std::to_string(c.bytesPerSecond)));
        const auto start = std::chrono::steady_clock::now();
        // Each case must end with a timeout long before the reply is complete, and some bytes must
        // already have arrived.
        EXPECT_EQ(r.Perform(), 28);  // CURLE_OPERATION_TIMEDOUT
        // The 30-second ceiling shows that the bound ended the transfer rather than the reply
        // finishing.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_FALSE(r.Joined().empty());
        EXPECT_FALSE(r.LastErrorMessage().empty());
    }
}

TEST_F(CurlTest, RepliesLongerThanTheCapEndTheTransfer) {
    struct Case {
        const char* path;
        int code;
    };
    const std::vector<Case> cases = {
        {"/exactly-the-cap", 0},
        {"/announced", 63},    // CURLE_FILESIZE_EXCEEDED, before any byte of the body
        {"/unannounced", 63},  // the same when the length shows only as the bytes come
    };
    // A reply of exactly the cap must succeed, so the cap is inclusive.
    AddLongRoute(local.server, "/exactly-the-cap", kMaxReplyBytes, true);
    AddLongRoute(local.server, "/announced", size_t(1) << 30, true);
    AddLongRoute(local.server, "/unannounced", size_t(1) << 30, false);
    local.Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Measures peak memory growth for this case only. Staying under 300 MiB while a 1 GiB
        // reply is refused shows the reply is never buffered whole.
        testsupport::PeakMemoryGrowth growth;
        Recorder r;
        r.OptionURL(local.Url(c.path));
        EXPECT_EQ(r.Perform(), c.code);
        EXPECT_LE(r.Joined().size(), static_cast<size_t>(kMaxReplyBytes));
        // The error text is checked exactly; a successful case must leave it empty.
        EXPECT_EQ(r.LastErrorMessage(), c.code == 0 ? "" : "The reply was larger than 1 MiB");
        EXPECT_LT(growth.MiB(), 300);
    }
}

TEST_F(CurlTest, OnlyHttpAndHttpsAreFetchedByTheKitAndTheSocket) {
    const std::string secret = "local secret";
    const std::string path = testsupport::WriteFile(testsupport::TestFolder() + "/secret.txt", secret);
    std::atomic<int> probes{0};
    local.server.Get("/probe", [&](const httplib::Request&, httplib::Response& res) {
        ++probes;
        res.set_content("probed", "text/plain");
    });
    local.Start();

    struct Fetched {
        std::string body;
        bool failed;
    };
    // Both fetch paths, the kit's Recorder and HTTPSocket, run every case. Each reports failure
    // its own way: a nonzero Perform code, or a non-empty ErrorMessage.
    const std::vector<std::pair<const char*, std::function<Fetched(const std::string&)>>> clients = {
        {"kit",
         [](const std::string& url) {
             Recorder r;
             r.OptionURL(url);
             const bool failed = r.Perform() != 0;
             return Fetched{r.Joined(), failed};
         }},
        {"socket",
         [](const std::string& url) {
             HTTPSocket socket;
             std::string body = socket.Get(url, 5);
             return Fetched{body, !socket.ErrorMessage().empty()};
         }},
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"file", "file://" + path},
        // gopher would send its selector as raw bytes: here an HTTP request to the local server.
        {"gopher", "gopher://" + local.HostPort() + "/_GET%20/probe%20HTTP/1.1%0D%0AHost:%20x%0D%0A%0D%0A"},
    };
    for (const auto& [client, fetch] : clients) {
        for (const auto& [what, url] : cases) {
            SCOPED_TRACE(std::string(client) + ", " + what);
            const Fetched got = fetch(url);
            EXPECT_TRUE(got.failed);
            EXPECT_EQ(got.body.find(secret), std::string::npos);
        }
    }
    // Zero probes shows that the gopher case was refused before any connection reached the server.
    EXPECT_EQ(probes, 0);
}

// No transfer follows redirects; should one ever do, the bounds keep it to http and https. libcurl
// itself never follows a redirect to file://, but one to ftp:// it would (port 1: nothing listens).
TEST_F(CurlTest, FollowedRedirectsStayWithHttpAndHttps) {
    local.server.Get("/probe", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("probed", "text/plain");
    });
    const std::vector<std::pair<std::string, std::string>> redirects = {
        {"/to-http", "/probe"},
        {"/to-ftp", "ftp://127.0.0.1:1/secret.txt"},
    };
    for (const auto& [from, to] : redirects) {
        local.server.Get(from, [to = to](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", to);
        });
    }
    local.Start();
    struct Case {
        std::string path;
        CURLcode code;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"/to-http", CURLE_OK, "probed"},  // the redirect is followed
        {"/to-ftp", CURLE_UNSUPPORTED_PROTOCOL, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A raw libcurl handle is configured with only the kit's limits plus FOLLOWLOCATION. This
        // tests what the limits alone allow when a redirect is followed.
        CURL* h = curl_easy_init();
        ASSERT_NE(h, nullptr);
        curlbase::OptionSetter set(h);
        // OptionSetter keeps the first failing setopt code, and Result returning CURLE_OK shows
        // every limit was applied.
        curlbase::ApplyLimits(set, kCurlConnectTimeoutSeconds);
        EXPECT_EQ(set.Result(), CURLE_OK);
        std::string body;
        curl_easy_setopt(h, CURLOPT_URL, local.Url(c.path).c_str());
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
        // The unary + turns the capture-less lambda into a plain function pointer, which is the
        // form curl_easy_setopt's variadic arguments need.
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* to) {
            static_cast<std::string*>(to)->append(data, size * count);
            return size * count;
        });
        // The ftp redirect fails with CURLE_UNSUPPORTED_PROTOCOL, so the limits restrict redirect
        // protocols. Port 1 makes sure nothing could answer there anyway.
        EXPECT_EQ(curl_easy_perform(h), c.code);
        EXPECT_EQ(body, c.body);
        curl_easy_cleanup(h);
    }
}

TEST_F(CurlTest, HeaderLineWithALineBreakSendsNothing) {
    local.StartRecording();
    // Three line breaks are tried: CRLF, a lone LF and a trailing lone CR. Each must be refused
    // before the connection starts.
    for (const char* line : {"X-Token: a\r\nX-Injected: 1", "X-Token: a\nb", "X-Token: a\r"}) {
        Recorder r;
        r.OptionURL(local.Url("/h"));
        r.SetOptionHTTPHeader({"X-Fine: yes", line});
        EXPECT_EQ(r.Perform(), 43);  // CURLE_BAD_FUNCTION_ARGUMENT
        EXPECT_EQ(r.LastErrorMessage(), "A header line holds a line break, so nothing was sent");
    }
    // The server recorded no request at all, not even for the fine header line given beside the
    // bad one.
    EXPECT_TRUE(local.Received().empty());
}

}  // namespace

// Read on the program's own thread, where Qt keeps the cursor: from inside the transfer, as its body
// arrives.
TEST(BusyCursor, ShowsWhileASynchronousTransferBlocksAndGoesAfter) {
    // Checks the busy cursor from inside Event_Write, while Perform is still receiving, and then
    // passes the chunk on to Recorder.
    struct Watching : Recorder {
        int busyWhileReceiving = -1;
        int64_t Event_Write(const std::string& data) override {
            busyWhileReceiving = fwtest::BusyCursorShown() ? 1 : 0;
            return Recorder::Event_Write(data);
        }
    };
    // A plain TEST has no fixture, so it creates its own server and sets no time bounds.
    testsupport::LocalServer local;
    local.server.Get("/page", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    local.Start();
    // The cursor must not be showing before the transfer, while it receives, or after it has
    // returned.
    EXPECT_FALSE(fwtest::BusyCursorShown());
    Watching r;
    r.OptionURL(local.Url("/page"));
    r.Perform();
    EXPECT_EQ("ok", r.Joined());
    EXPECT_EQ(1, r.busyWhileReceiving);
    EXPECT_FALSE(fwtest::BusyCursorShown());
    int busyWhileGetting = -1;
    // HTTPSocket has no write event to override, so a test hook runs when its synchronous receive
    // happens and records the cursor state at that moment.
    fwtest::SetOnSynchronousReceive([&] { busyWhileGetting = fwtest::BusyCursorShown() ? 1 : 0; });
    EXPECT_EQ("ok", HTTPSocket().Get(local.Url("/page"), 5));
    EXPECT_EQ(1, busyWhileGetting);
    EXPECT_FALSE(fwtest::BusyCursorShown());
}

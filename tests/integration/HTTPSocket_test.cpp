// The framework's HTTP client against a local server of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/Files.h"
#include "framework/HTTPSocket.h"
#include "framework/TestSupport.h"
#include "support/RecordingApplication.h"
#include "support/LocalServer.h"
#include "support/TestFolders.h"

namespace {

constexpr int kWait = 20000;  // generous bound for anything the event loop must deliver

struct Progress {
    int64_t received, total;
    std::string data;
};

class RecordingSocket : public HTTPSocket {
public:
    std::vector<Progress> progress;
    int completions = 0;
    std::string completedUrl;
    int completedStatus = 0;
    InternetHeaders completedHeaders;
    std::shared_ptr<FolderItem> completedFile;
    std::vector<int> errors;
    std::function<void()> onProgress;  // runs inside the first progress event

    size_t Events() const { return progress.size() + completions + errors.size(); }
    bool Ended() const { return completions > 0 || !errors.empty(); }
    std::string Received() const {
        std::string all;
        for (const auto& p : progress) all += p.data;
        return all;
    }

    void Event_ReceiveProgress(int64_t received, int64_t total, const std::string& data) override {
        progress.push_back({received, total, data});
        if (onProgress) std::exchange(onProgress, nullptr)();
    }
    void Event_DownloadComplete(const std::string& url, int status, const InternetHeaders& headers,
                                const std::shared_ptr<FolderItem>& file) override {
        ++completions;
        completedUrl = url;
        completedStatus = status;
        completedHeaders = headers;
        completedFile = file;
    }
    void Event_Error(int code) override { errors.push_back(code); }
};

std::string pattern(size_t size) {
    std::string s;
    s.reserve(size);
    for (size_t i = 0; i < size; ++i) s += static_cast<char>((i * 31 + i / 1000) & 0xff);
    return s;
}

class HTTPSocketTest : public ::testing::Test {
protected:
    void TearDown() override { HTTPSocket::SetStallSecondsForTesting(0); }

    std::shared_ptr<FolderItem> Target(const std::string& name = "download.zip") {
        return std::make_shared<FolderItem>(testsupport::TestFolder() + "/" + name);
    }

    testsupport::LocalServer local;
};

TEST_F(HTTPSocketTest, SynchronousGetReturnsTheBodyWhateverTheStatus) {
    local.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<version>1.2.0</version>", "text/html");
    });
    local.server.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("oops", "text/plain");
    });
    local.Start();
    HTTPSocket socket;
    EXPECT_EQ(socket.Get(local.Url("/page"), 5), "<version>1.2.0</version>");
    EXPECT_EQ(socket.HTTPStatusCode(), 200);
    EXPECT_EQ(socket.ErrorMessage(), "");
    EXPECT_EQ(socket.Get(local.Url("/broken"), 5), "oops");
    EXPECT_EQ(socket.HTTPStatusCode(), 500);
}

TEST_F(HTTPSocketTest, SynchronousGetGivesUpAfterTheIdleTimeOutWithWhatArrived) {
    local.AddStallingRoute("/stall");
    local.AddSilentRoute("/silent");
    local.Start();
    HTTPSocket socket;
    EXPECT_EQ(socket.Get(local.Url("/stall"), 1), "partial");
    EXPECT_FALSE(socket.ErrorMessage().empty());
    EXPECT_EQ(socket.Get(local.Url("/silent"), 1), "");
    EXPECT_FALSE(socket.ErrorMessage().empty());
}

TEST_F(HTTPSocketTest, SynchronousGetOnARefusedConnectionGivesNothing) {
    testsupport::RefusingPort refusing;
    HTTPSocket socket;
    EXPECT_EQ(socket.Get(refusing.Url("/page"), 5), "");
    EXPECT_EQ(socket.HTTPStatusCode(), 0);
    EXPECT_FALSE(socket.ErrorMessage().empty());
}

TEST_F(HTTPSocketTest, AsynchronousGetWithContentLengthReportsProgressAndCompletes) {
    const std::string archive = pattern(300 * 1024);
    local.server.Get("/archive.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(archive, "application/zip");
    });
    local.Start();
    RecordingSocket socket;
    auto file = Target();
    socket.Get(local.Url("/archive.zip"), file);
    EXPECT_TRUE(socket.IsConnected());
    ASSERT_TRUE(fwtest::WaitUntil([&] { return socket.Ended(); }, kWait));

    EXPECT_TRUE(socket.errors.empty());
    EXPECT_EQ(socket.completions, 1);
    EXPECT_EQ(socket.completedUrl, local.Url("/archive.zip"));
    EXPECT_EQ(socket.completedStatus, 200);
    EXPECT_EQ(socket.completedHeaders.Value("content-length"), std::to_string(archive.size()));
    EXPECT_EQ(socket.completedFile, file);
    EXPECT_FALSE(socket.IsConnected());
    EXPECT_EQ(socket.HTTPStatusCode(), 200);

    ASSERT_FALSE(socket.progress.empty());
    int64_t before = 0;
    for (const auto& p : socket.progress) {
        EXPECT_EQ(p.total, static_cast<int64_t>(archive.size()));
        EXPECT_EQ(p.received, before + static_cast<int64_t>(p.data.size()));
        before = p.received;
    }
    EXPECT_EQ(before, static_cast<int64_t>(archive.size()));
    EXPECT_TRUE(socket.Received() == archive);
    EXPECT_TRUE(testsupport::ReadFile(file->NativePath()) == archive);
}

TEST_F(HTTPSocketTest, AsynchronousGetWithoutContentLengthReportsZeroTotal) {
    const std::string archive = pattern(100 * 1024);
    local.server.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        auto offset = std::make_shared<size_t>(0);
        res.set_chunked_content_provider("application/zip", [&archive, offset](size_t, httplib::DataSink& sink) {
            if (*offset >= archive.size()) {
                sink.done();
                return true;
            }
            const size_t n = std::min<size_t>(8192, archive.size() - *offset);
            sink.write(archive.data() + *offset, n);
            *offset += n;
            return true;
        });
    });
    local.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such file", "text/plain");
    });
    local.Start();

    RecordingSocket socket;
    auto file = Target();
    socket.Get(local.Url("/chunked"), file);
    ASSERT_TRUE(fwtest::WaitUntil([&] { return socket.Ended(); }, kWait));
    EXPECT_EQ(socket.completions, 1);
    ASSERT_FALSE(socket.progress.empty());
    for (const auto& p : socket.progress) EXPECT_EQ(p.total, 0);
    EXPECT_EQ(socket.progress.back().received, static_cast<int64_t>(archive.size()));
    EXPECT_TRUE(testsupport::ReadFile(file->NativePath()) == archive);

    // An error page is a completed download too; the same socket serves a second transfer.
    RecordingSocket second;
    second.Get(local.Url("/missing"), file);
    ASSERT_TRUE(fwtest::WaitUntil([&] { return second.Ended(); }, kWait));
    EXPECT_EQ(second.completions, 1);
    EXPECT_EQ(second.completedStatus, 404);
    EXPECT_EQ(testsupport::ReadFile(file->NativePath()), "no such file");
}

TEST_F(HTTPSocketTest, TargetThatCannotBePreparedGivesErrorOne) {
    local.server.Get("/a", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    local.Start();
    std::filesystem::create_directories(testsupport::TestFolder() + "/a folder");
    const std::vector<std::shared_ptr<FolderItem>> targets = {
        Target("a folder"),
        Target("no such folder/download.zip"),
        nullptr,
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target ? target->NativePath() : "nil");
        RecordingSocket socket;
        socket.Get(local.Url("/a"), target);
        EXPECT_TRUE(socket.errors.empty());  // through the event loop, not at once
        ASSERT_TRUE(fwtest::WaitUntil([&] { return socket.Ended(); }, kWait));
        fwtest::ProcessEvents(100);
        EXPECT_EQ(socket.errors, std::vector<int>{1});
        EXPECT_EQ(socket.completions, 0);
        EXPECT_TRUE(socket.progress.empty());
    }
}

TEST_F(HTTPSocketTest, AsynchronousFailuresGiveTheTransferErrorNumber) {
    local.AddStallingRoute("/stall");
    local.Start();
    HTTPSocket::SetStallSecondsForTesting(1);

    RecordingSocket stalled;
    stalled.Get(local.Url("/stall"), Target("stalled.zip"));
    ASSERT_TRUE(fwtest::WaitUntil([&] { return stalled.Ended(); }, kWait));
    EXPECT_EQ(stalled.errors, std::vector<int>{28});  // CURLE_OPERATION_TIMEDOUT
    EXPECT_EQ(stalled.completions, 0);
    EXPECT_EQ(stalled.Received(), "partial");
    EXPECT_EQ(testsupport::ReadFile(testsupport::TestFolder() + "/stalled.zip"), "partial");

    testsupport::RefusingPort refusing;
    RecordingSocket refused;
    refused.Get(refusing.Url("/x"), Target("refused.zip"));
    ASSERT_TRUE(fwtest::WaitUntil([&] { return refused.Ended(); }, kWait));
    EXPECT_EQ(refused.errors, std::vector<int>{7});  // CURLE_COULDNT_CONNECT
    EXPECT_FALSE(refused.ErrorMessage().empty());
}

TEST_F(HTTPSocketTest, CloseStopsTheTransferAndNoFurtherEventArrives) {
    local.AddStallingRoute("/stall");
    local.Start();
    RecordingSocket socket;
    socket.Get(local.Url("/stall"), Target());
    ASSERT_TRUE(fwtest::WaitUntil([&] { return !socket.progress.empty(); }, kWait));
    socket.Close();
    EXPECT_FALSE(socket.IsConnected());
    const size_t seen = socket.Events();
    fwtest::ProcessEvents(1500);
    EXPECT_EQ(socket.Events(), seen);
    EXPECT_EQ(testsupport::ReadFile(testsupport::TestFolder() + "/download.zip"), "partial");
}

TEST_F(HTTPSocketTest, CloseDropsEventsAlreadyQueued) {
    const std::string body = pattern(64 * 1024);
    local.server.Get("/small", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/zip");
    });
    local.Start();
    RecordingSocket socket;
    // By the first progress event the rest of the reply has usually been read and queued.
    socket.onProgress = [&] { socket.Close(); };
    socket.Get(local.Url("/small"), Target());
    ASSERT_TRUE(fwtest::WaitUntil([&] { return !socket.progress.empty(); }, kWait));
    fwtest::ProcessEvents(500);
    EXPECT_EQ(socket.progress.size(), 1u);
    EXPECT_EQ(socket.completions, 0);
    EXPECT_TRUE(socket.errors.empty());
}

TEST_F(HTTPSocketTest, SocketMayBeDroppedInsideItsOwnEvent) {
    local.server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(200000, 'z'), "application/zip");
    });
    local.Start();
    int completions = 0, progress = 0;
    struct Dropping : HTTPSocket {
        std::shared_ptr<Dropping>* holder = nullptr;
        int* completions = nullptr;
        int* progress = nullptr;
        void Event_ReceiveProgress(int64_t, int64_t, const std::string&) override {
            if (++*progress == 1) return;
            holder->reset();  // the last reference goes while the event is delivered
        }
        void Event_DownloadComplete(const std::string&, int, const InternetHeaders&,
                                    const std::shared_ptr<FolderItem>&) override {
            ++*completions;
            holder->reset();
        }
    };
    auto socket = std::make_shared<Dropping>();
    socket->holder = &socket;
    socket->completions = &completions;
    socket->progress = &progress;
    socket->Get(local.Url("/small"), Target());
    ASSERT_TRUE(fwtest::WaitUntil([&] { return !socket; }, kWait));
    fwtest::ProcessEvents(300);
    EXPECT_GE(progress, 1);
}

TEST_F(HTTPSocketTest, ExceptionOfAHandlerReachesTheApplication) {
    local.server.Get("/a", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    local.Start();
    auto app = std::make_shared<testsupport::RecordingApplication>();
    RegisterApplication(app);
    struct Throwing : HTTPSocket {
        bool done = false;
        void Event_DownloadComplete(const std::string&, int, const InternetHeaders&,
                                    const std::shared_ptr<FolderItem>&) override {
            done = true;
            throw IOException("handler failed");
        }
    } socket;
    socket.Get(local.Url("/a"), Target());
    ASSERT_TRUE(fwtest::WaitUntil([&] { return socket.done; }, kWait));
    fwtest::ProcessEvents(100);
    ASSERT_EQ(app->messages.size(), 1u);
    EXPECT_EQ(app->messages[0], "handler failed");
    RegisterApplication(nullptr);
}

}  // namespace

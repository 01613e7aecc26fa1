// The framework's HTTP client against a local server of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/Exceptions.h"
#include "framework/Files.h"
#include "framework/HTTPSocket.h"
#include "framework/TestSupport.h"
#include "support/RecordingApplication.h"
#include "support/LocalServer.h"
#include "support/TestFolders.h"

namespace {

// Each WaitUntil below is wrapped in ASSERT_TRUE, so a wait that runs out stops that test at that
// point instead of hanging it.
constexpr int kWait = 20000;  // generous bound for anything the event loop must deliver

// One progress event as it was delivered. total is the announced length, or 0 when the reply has
// no length. data is empty when the socket asks for counts only.
struct Progress {
    int64_t received, total;
    std::string data;
};

// Records every event HTTPSocket delivers so a test can inspect them after waiting on the event
// loop. Ended() turns true on the first completion or the first error, whichever comes first.
class RecordingSocket : public HTTPSocket {
public:
    // Returned from ProgressCarriesData. Tests that only count bytes set it to false, and then
    // Received() stays empty while the received counts still advance.
    bool carriesData = true;
    std::vector<Progress> progress;
    // Counted rather than flagged, so a test can check that exactly one completion arrived.
    int completions = 0;
    std::string completedUrl;
    int completedStatus = 0;
    InternetHeaders completedHeaders;
    std::shared_ptr<FolderItem> completedFile;
    std::vector<int> errors;
    std::function<void()> onProgress;  // runs inside the first progress event

    // Sums every recorded event. CloseStopsTheTransfer compares this sum before and after running
    // the loop to show that nothing more arrived after Close.
    size_t Events() const { return progress.size() + completions + errors.size(); }
    bool Ended() const { return completions > 0 || !errors.empty(); }
    // Joins the progress data in arrival order. It equals the whole body only when carriesData is
    // true and every byte was reported once.
    std::string Received() const {
        std::string all;
        for (const auto& p : progress) all += p.data;
        return all;
    }

    void Event_ReceiveProgress(int64_t received, int64_t total, const std::string& data) override {
        progress.push_back({received, total, data});
        // std::exchange clears onProgress before calling it. The hook therefore runs on the first
        // progress event only, and it is already cleared while it runs, even if it closes the
        // socket.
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
    bool ProgressCarriesData() const override { return carriesData; }
};

// Byte i is (31*i + i/1000) mod 256; for i = 1001 that is (31031 + 1) mod 256 = 56. The 31*i term
// alone repeats every 256 bytes. The i/1000 term changes every 1000 bytes, so a block written at
// the wrong offset fails the comparison.
std::string pattern(size_t size) {
    std::string s;
    s.reserve(size);
    for (size_t i = 0; i < size; ++i) s += static_cast<char>((i * 31 + i / 1000) & 0xff);
    return s;
}

// A chunked reply of `size` bytes of `fill`, `piece` bytes a write, `pause` between writes.
void ServePieces(httplib::Response& res, size_t size, char fill, size_t piece,
                 std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    // httplib calls the provider again and again with offset = bytes sent so far. With size 10 and
    // piece 4 it writes 4, 4 and 2 bytes, then calls done(). With size 0 the first call ends the
    // reply at once, giving an empty chunked body.
    res.set_chunked_content_provider("application/octet-stream", [=](size_t offset, httplib::DataSink& sink) {
        if (offset >= size) {
            sink.done();
            return true;
        }
        // The pause comes before every write, including the first. For /trickle that means 100 ms
        // before each single byte.
        std::this_thread::sleep_for(pause);
        const std::string out(std::min(piece, size - offset), fill);
        // The provider returns the write's result. A false result, for example when the client has
        // gone away, ends the provider.
        return sink.write(out.data(), out.size());
    });
}

// While it lives, no file of this process may grow beyond `bytes`: a write past that fails with
// EFBIG, as on a full disk, instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Saves the current limit so the destructor can put it back.
        getrlimit(RLIMIT_FSIZE, &before_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        // Ignores SIGXFSZ before the limit is lowered. Without this, the first write past the
        // limit would send the signal and end the process instead of failing with EFBIG.
        sigaction(SIGXFSZ, &ignore, &signalBefore_);
        rlimit limit = before_;
        // Only the soft limit changes. The hard limit stays as it was, so the destructor can raise
        // the soft limit again.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores in reverse order: the limit goes back up before SIGXFSZ gets its old handler. This
    // way the signal is never back at its default while the low limit is still in force.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        sigaction(SIGXFSZ, &signalBefore_, nullptr);
    }
    // Copying is deleted, since a copy would run the restore a second time.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    struct sigaction signalBefore_ {};
};

class HTTPSocketTest : public ::testing::Test {
protected:
    // Puts back the stall and total-time hooks that some tests set, and resets the fwtest hooks
    // (block size, failing writes, folder sync, log). No test then starts with another test's
    // settings.
    void TearDown() override {
        curlbase::SetStallSecondsForTesting(0);
        curlbase::SetTotalSecondsCapForTesting(0);
        fwtest::Reset();
    }

    // Only names a file in the test folder; nothing is created here. Two calls with the same name
    // give equal paths, so a later Target() can check whether an earlier download left a file.
    std::shared_ptr<FolderItem> Target(const std::string& name = "download.zip") {
        return std::make_shared<FolderItem>(testsupport::TestFolder() + "/" + name);
    }

    // Routes are added to local.server by each test before Start().
    testsupport::LocalServer local;
};

// With no target file, Get waits for the reply and returns its body. The second argument is the
// idle limit in seconds, as the timeout test shows.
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
    // The same socket is reused: the status of each call replaces the status of the one before.
    EXPECT_EQ(socket.Get(local.Url("/broken"), 5), "oops");
    EXPECT_EQ(socket.HTTPStatusCode(), 500);
}

// The stalling route sends "partial" and then goes quiet; the silent route sends nothing. The idle
// limit ends each request with whatever had arrived by then.
TEST_F(HTTPSocketTest, SynchronousGetGivesUpAfterTheIdleTimeOutWithWhatArrived) {
    local.AddStallingRoute("/stall");
    local.AddSilentRoute("/silent");
    local.Start();
    HTTPSocket socket;
    EXPECT_EQ(socket.Get(local.Url("/stall"), 1), "partial");
    // The message says "second" for 1 and "seconds" for 2.
    EXPECT_EQ(socket.ErrorMessage(), "Timed out: nothing received for 1 second");
    EXPECT_EQ(socket.Get(local.Url("/silent"), 2), "");
    EXPECT_EQ(socket.ErrorMessage(), "Timed out: nothing received for 2 seconds");
}

TEST_F(HTTPSocketTest, SynchronousGetIsBoundedInTimeAndSize) {
    // The size limit for a synchronous reply; the expected error text calls it 1 MiB.
    const size_t cap = static_cast<size_t>(kMaxReplyBytes);
    // Exactly at the limit, so this reply must pass whole.
    local.server.Get("/exact", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(cap, 'a'), "text/plain");
    });
    local.server.Get("/announced", [&](const httplib::Request&, httplib::Response& res) {
        // Announces cap + 1 bytes in Content-Length, then sends 'b' in pieces of at most 64 KiB.
        // The reply is over the limit by length before the body is even looked at.
        res.set_content_provider(cap + 1, "text/plain", [](size_t, size_t length, httplib::DataSink& sink) {
            const std::string out(std::min<size_t>(length, 65536), 'b');
            return sink.write(out.data(), out.size());
        });
    });
    local.server.Get("/unannounced", [&](const httplib::Request&, httplib::Response& res) {
        // Chunked with no length, four times the limit. Here the limit can only be enforced by
        // counting bytes as they arrive.
        ServePieces(res, 4 * cap, 'c', 65536);
    });
    // One byte a tenth of a second: never idle, never done.
    local.server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        ServePieces(res, 1 << 30, 't', 1, std::chrono::milliseconds(100));
    });
    local.Start();
    // A cap of one second on each whole request. /trickle is never idle, so only this cap can end
    // it.
    curlbase::SetTotalSecondsCapForTesting(1);

    struct Case {
        std::string path;
        char fill;
        size_t minSize, maxSize;
        std::string error;  // ErrorMessage(); "" = none
    };
    // The oversize replies must give back nothing at all. /trickle gives back what arrived within
    // the second: at one byte per 100 ms that is about 10 bytes, so the bounds of 1 to 100 leave
    // room for timing.
    const Case cases[] = {
        {"/exact", 'a', cap, cap, ""},
        {"/announced", 'b', 0, 0, "The reply was larger than 1 MiB"},
        {"/unannounced", 'c', 0, 0, "The reply was larger than 1 MiB"},
        {"/trickle", 't', 1, 100, "Timed out: the reply took longer than 1 second"},  // what arrived in time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HTTPSocket socket;
        const std::string body = socket.Get(local.Url(c.path), 5);
        EXPECT_GE(body.size(), c.minSize);
        EXPECT_LE(body.size(), c.maxSize);
        // Every byte must be the route's fill, so no stray bytes from elsewhere can hide in the
        // body.
        EXPECT_EQ(body, std::string(body.size(), c.fill));
        EXPECT_EQ(socket.ErrorMessage(), c.error);
    }
}

TEST_F(HTTPSocketTest, SynchronousGetOnARefusedConnectionGivesNothing) {
    // Gives a URL whose connection is refused; no HTTP reply ever comes, so the status stays 0.
    testsupport::RefusingPort refusing;
    HTTPSocket socket;
    EXPECT_EQ(socket.Get(refusing.Url("/page"), 5), "");
    EXPECT_EQ(socket.HTTPStatusCode(), 0);
    EXPECT_FALSE(socket.ErrorMessage().empty());
}

TEST_F(HTTPSocketTest, AsynchronousGetWithContentLengthReportsProgressAndCompletes) {
    // 300 KiB, enough for the body to arrive in several progress events.
    const std::string archive = pattern(300 * 1024);
    local.server.Get("/archive.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(archive, "application/zip");
    });
    local.Start();
    RecordingSocket socket;
    auto file = Target();
    // With a target file, Get returns at once and the transfer runs on the event loop; that is why
    // IsConnected is already true here.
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
    // Each event's received count must equal the previous count plus its own data, so no bytes are
    // skipped or repeated. total must stay at the Content-Length the whole time.
    for (const auto& p : socket.progress) {
        EXPECT_EQ(p.total, static_cast<int64_t>(archive.size()));
        EXPECT_EQ(p.received, before + static_cast<int64_t>(p.data.size()));
        before = p.received;
    }
    EXPECT_EQ(before, static_cast<int64_t>(archive.size()));
    EXPECT_TRUE(socket.Received() == archive);
    EXPECT_TRUE(testsupport::ReadFile(file->NativePath()) == archive);
    // Close after completion must not remove a finished download.
    socket.Close();  // a finished download stays
    EXPECT_TRUE(testsupport::ReadFile(file->NativePath()) == archive);
}

TEST_F(HTTPSocketTest, AsynchronousGetWithoutContentLengthReportsZeroTotal) {
    const std::string archive = pattern(100 * 1024);
    local.server.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        // The position is kept in a shared_ptr made fresh for each request. The provider's own
        // offset argument is ignored, and the lambda keeps its state between calls through this
        // pointer.
        auto offset = std::make_shared<size_t>(0);
        res.set_chunked_content_provider("application/zip", [&archive, offset](size_t, httplib::DataSink& sink) {
            if (*offset >= archive.size()) {
                sink.done();
                return true;
            }
            // Sends 8192 bytes per call: 100 KiB makes 12 full pieces and one of 4096 bytes.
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
    // Without Content-Length, every event reports a total of 0, while received still counts up to
    // the full size.
    for (const auto& p : socket.progress) EXPECT_EQ(p.total, 0);
    EXPECT_EQ(socket.progress.back().received, static_cast<int64_t>(archive.size()));
    EXPECT_TRUE(testsupport::ReadFile(file->NativePath()) == archive);

    // An error page is a completed transfer too, but it is no download: the file keeps the first one.
    RecordingSocket second;
    // The same target again, after a successful download. The 404 reply completes with status 404,
    // but the file keeps the first download.
    second.Get(local.Url("/missing"), file);
    ASSERT_TRUE(fwtest::WaitUntil([&] { return second.Ended(); }, kWait));
    EXPECT_EQ(second.completions, 1);
    EXPECT_EQ(second.completedStatus, 404);
    EXPECT_TRUE(testsupport::ReadFile(file->NativePath()) == archive);
}

TEST_F(HTTPSocketTest, OnlyAWholeSuccessfulReplyReplacesTheTarget) {
    local.server.Get("/whole", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("the new update", "application/zip");
    });
    local.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such file", "text/plain");
    });
    local.server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/whole");
        res.set_content("moved", "text/plain");
    });
    // Announces more than it sends, then drops the connection.
    local.server.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
        // Declares 1000 bytes, sends 9 on the first call, then returns false. The connection ends
        // before the announced length is reached.
        res.set_content_provider(1000, "application/zip", [](size_t offset, size_t, httplib::DataSink& sink) {
            return offset == 0 && sink.write("the begin", 9);
        });
    });
    // Success statuses that bring no file, though no Range was asked for.
    for (int status : {204, 205, 206}) {
        local.server.Get("/status" + std::to_string(status), [status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            if (status == 206) res.set_content(std::string(100, 'p'), "application/zip");
        });
    }
    local.server.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "application/zip");
    });
    local.server.Get("/empty-chunked", [](const httplib::Request&, httplib::Response& res) {
        ServePieces(res, 0, 'e', 1);
    });
    local.AddStallingRoute("/stall");
    local.Start();
    testsupport::RefusingPort refusing;
    // umask can only be read by setting it, so it is set to 0 and at once put back.
    const mode_t umaskNow = umask(0);
    umask(umaskNow);

    struct Case {
        const char* what;
        std::string url;
        bool closeMidway;     // Close once the first bytes are in
        std::string content;  // what the target holds afterwards
    };
    const std::string previous = "the user's own file";
    const Case cases[] = {
        {"whole 200", local.Url("/whole"), false, "the new update"},
        {"error page", local.Url("/missing"), false, previous},
        {"redirect", local.Url("/moved"), false, previous},
        {"204", local.Url("/status204"), false, previous},
        {"205", local.Url("/status205"), false, previous},
        {"206", local.Url("/status206"), false, previous},
        {"empty 200", local.Url("/empty"), false, previous},
        {"empty 200 without a length", local.Url("/empty-chunked"), false, previous},
        {"cut short", local.Url("/cut"), false, previous},
        {"closed midway", local.Url("/stall"), true, previous},
        {"refused", refusing.Url("/x"), false, previous},
    };
    // Each case gets its own folder, so the entries listed for one case hold nothing left over
    // from another.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = testsupport::TestFolder() + "/case" + std::to_string(++n);
        // The target holds the user's file before each download starts.
        auto file = std::make_shared<FolderItem>(testsupport::WriteFile(folder + "/update.zip", previous));
        RecordingSocket socket;
        socket.Get(c.url, file);
        // Meanwhile the body goes to a dot-named file beside the target, which stays as it was.
        auto entries = testsupport::FolderEntries(folder);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].rfind(".update.zip.", 0), 0u) << entries[0];
        EXPECT_EQ(entries[1], "update.zip");
        // The stalling route never finishes. So the case waits for the first bytes, checks that
        // the target is still untouched while the transfer runs, then closes the socket.
        if (c.closeMidway) {
            ASSERT_TRUE(fwtest::WaitUntil([&] { return !socket.progress.empty(); }, kWait));
            EXPECT_EQ(testsupport::ReadFile(file->NativePath()), previous);
            socket.Close();
        } else {
            ASSERT_TRUE(fwtest::WaitUntil([&] { return socket.Ended(); }, kWait));
        }
        EXPECT_EQ(testsupport::ReadFile(file->NativePath()), c.content);
        // Whatever the outcome, the temporary file is gone afterwards and only the target remains.
        EXPECT_EQ(testsupport::FolderEntries(folder), std::vector<std::string>{"update.zip"});
        // A completion names the file only when it holds the download.
        if (socket.completions > 0) {
            // completedFile must be set exactly in the cases where the target changed. Error pages
            // and the other non-download replies still complete, but with a null file.
            EXPECT_EQ(socket.completedFile != nullptr, c.content != previous);
        }
        if (c.content != previous) {
            struct stat st {};
            ASSERT_EQ(stat(file->NativePath().c_str(), &st), 0);
            // With umask 022, a new file gets 0666 & ~022 = 0644.
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~umaskNow) << "a download gets a new file's usual mode";
        }
    }
}

TEST_F(HTTPSocketTest, AFailedWriteFailsTheDownloadAndKeepsTheTarget) {
    // Not a whole number of blocks, so the last bytes wait in a buffer until the end.
    const std::string archive = pattern((1 << 20) + 100);
    local.server.Get("/archive.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(archive, "application/zip");
    });
    local.Start();
    const std::string previous = "the user's own file";
    // The file may not reach: the middle of the body, its last byte.
    for (const size_t limit : {size_t(300) << 10, archive.size() - 1}) {
        SCOPED_TRACE(limit);
        const std::string folder = testsupport::TestFolder() + "/limit" + std::to_string(limit);
        auto file = std::make_shared<FolderItem>(testsupport::WriteFile(folder + "/update.zip", previous));
        RecordingSocket socket;
        socket.carriesData = false;
        {
            // The limit lives only while the download runs. Its destructor restores the limit
            // before the checks read the folder, and before the next case or test.
            const FileSizeLimit full(limit);
            socket.Get(local.Url("/archive.zip"), file);
            ASSERT_TRUE(fwtest::WaitUntil([&] { return socket.Ended(); }, kWait));
        }
        EXPECT_EQ(socket.completions, 0);
        // The error code is the same for both limits, whichever write hit the limit.
        EXPECT_EQ(socket.errors, std::vector<int>{23});  // CURLE_WRITE_ERROR
        // The text after the colon is the system's message for EFBIG.
        EXPECT_EQ(socket.ErrorMessage(), "The download could not be saved: File too large");
        EXPECT_TRUE(testsupport::ReadFile(file->NativePath()) == previous) << "the target was replaced";
        EXPECT_EQ(testsupport::FolderEntries(folder), std::vector<std::string>{"update.zip"});
    }
}

// A disk full for a moment: one write fails, every later one would succeed. Whichever way a piece
// reaches the file, its failure fails the download.
TEST_F(HTTPSocketTest, AWriteThatFailsOnceFailsTheDownload) {
    // One chunk each. With blocks of 4 KiB the first piece waits in the block; the second writes the
    // block out (the flush before an append), then goes straight to the file (a piece larger than a
    // block); the last waits in the block until the end.
    const std::vector<std::string> pieces = {pattern(1000), pattern(8000), std::string(1000, 'z')};
    local.server.Get("/pieces", [&](const httplib::Request&, httplib::Response& res) {
        // Each call sends the whole piece that starts at offset, so each piece is one chunk. Once
        // offset reaches 10000, the sum of all three pieces, the reply ends.
        res.set_chunked_content_provider("application/zip", [&](size_t offset, httplib::DataSink& sink) {
            size_t sent = 0;
            for (const auto& piece : pieces) {
                if (offset == sent) return sink.write(piece.data(), piece.size());
                sent += piece.size();
            }
            sink.done();
            return true;
        });
    });
    local.Start();
    // Uses 4 KiB blocks, so the 1000- and 8000-byte pieces take the write paths described above.
    fwtest::SetDownloadBlockBytes(4096);
    const std::string previous = "the user's own file";
    // nth is the write that fails, counted from 1. 4 lies past the three writes, so in that case
    // no write fails.
    const std::pair<const char*, int> failing[] = {
        {"the flush before an append", 1}, {"a piece larger than a block", 2}, {"the last block", 3}, {"none", 4}};
    for (const auto& [what, nth] : failing) {
        SCOPED_TRACE(what);
        const std::string folder = testsupport::TestFolder() + "/write" + std::to_string(nth);
        auto file = std::make_shared<FolderItem>(testsupport::WriteFile(folder + "/update.zip", previous));
        RecordingSocket socket;
        // Set before Get, so the failure is in place before any write of this download.
        fwtest::FailWrite(nth, ENOSPC);
        socket.Get(local.Url("/pieces"), file);
        ASSERT_TRUE(fwtest::WaitUntil([&] { return socket.Ended(); }, kWait));
        EXPECT_EQ(testsupport::FolderEntries(folder), std::vector<std::string>{"update.zip"});
        if (nth > 3) {  // three writes in all
            EXPECT_EQ(socket.completions, 1);
            EXPECT_TRUE(testsupport::ReadFile(file->NativePath()) == pieces[0] + pieces[1] + pieces[2]);
            continue;
        }
        EXPECT_EQ(socket.completions, 0);
        EXPECT_EQ(socket.errors, std::vector<int>{23});  // CURLE_WRITE_ERROR
        // The text after the colon is the system's message for ENOSPC.
        EXPECT_EQ(socket.ErrorMessage(), "The download could not be saved: No space left on device");
        EXPECT_TRUE(testsupport::ReadFile(file->NativePath()) == previous) << "the target was replaced";
    }
}

TEST_F(HTTPSocketTest, WhatADownloadReplaces) {
    local.server.Get("/a", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("the new update", "application/zip");
    });
    local.Start();
    const mode_t umaskNow = umask(0);
    umask(umaskNow);
    const std::string previous = "the user's own file";

    struct Case {
        const char* what;
        std::function<std::string(const std::string& folder)> arrange;  // gives the chosen path
        std::string lands;  // where the download lands, under the case's folder; "" = it fails (Error 1)
        mode_t mode;        // the mode it has there
    };
    // Returns a step that writes the user's file under `name` and then sets `mode` with chmod.
    // Because chmod runs after the write, the umask does not affect the mode the test expects.
    auto existing = [&](const std::string& name, mode_t mode) {
        return [=](const std::string& folder) {
            const std::string path = testsupport::WriteFile(folder + "/" + name, previous);
            chmod(path.c_str(), mode);
            return path;
        };
    };
    // A link named "update.zip" in "chosen/" to `to`, and a file of `mode` at `file` unless it is "".
    auto link = [&](const std::string& to, const std::string& file, mode_t mode) {
        // Both folders are made first, so a relative target such as ../elsewhere/real.zip resolves
        // from chosen/.
        return [=](const std::string& folder) {
            std::filesystem::create_directories(folder + "/chosen");
            std::filesystem::create_directories(folder + "/elsewhere");
            if (!file.empty()) existing(file, mode)(folder);
            std::filesystem::create_symlink(to, folder + "/chosen/update.zip");
            return folder + "/chosen/update.zip";
        };
    };
    // 251 bytes plus ".zip" is 255 bytes, the longest name a folder entry takes.
    const std::string longName(255 - 4, 'n');
    // An existing file keeps its mode, executable bits included; a new file gets the umask mode. A
    // link is followed to where it points, even through a second link, and the data lands there. A
    // link that points back to itself fails.
    const Case cases[] = {
        {"a file of its own mode", existing("update.zip", 0604), "update.zip", 0604},
        {"an executable file", existing("update.zip", 0755), "update.zip", 0755},
        {"no file", [](const std::string& f) { return f + "/update.zip"; }, "update.zip", 0666 & ~umaskNow},
        {"a name of 242 bytes", existing(std::string(242 - 4, 'n') + ".zip", 0640),
         std::string(242 - 4, 'n') + ".zip", 0640},
        {"a name of 255 bytes", existing(longName + ".zip", 0640), longName + ".zip", 0640},
        {"a name of 255 bytes, two to a character", existing(std::string(250, '\xc3') + "\xa9.zip", 0640),
         std::string(250, '\xc3') + "\xa9.zip", 0640},
        {"a relative link", link("../elsewhere/real.zip", "elsewhere/real.zip", 0640), "elsewhere/real.zip", 0640},
        {"an absolute link to a link",
         [&](const std::string& folder) {
             // Here chosen/update.zip points by an absolute path to next.zip, and next.zip points
             // relatively to real.zip, so two links are followed.
             std::filesystem::create_directories(folder + "/elsewhere");
             std::filesystem::create_symlink("real.zip", folder + "/elsewhere/next.zip");
             return link(folder + "/elsewhere/next.zip", "elsewhere/real.zip", 0600)(folder);
         },
         "elsewhere/real.zip", 0600},
        {"a dangling link", link("../elsewhere/real.zip", "", 0), "elsewhere/real.zip", 0666 & ~umaskNow},
        {"a link loop", link("update.zip", "", 0), "", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = testsupport::TestFolder() + "/case" + std::to_string(++n);
        std::filesystem::create_directories(folder);
        // The arrange step returns the path handed to the download, which may be a link.
        const std::string chosen = c.arrange(folder);
        // Recorded before the download, so the check below can show that the link was not replaced
        // by a regular file.
        const bool wasLink = std::filesystem::is_symlink(chosen);
        auto file = std::make_shared<FolderItem>(chosen);
        RecordingSocket socket;
        socket.Get(local.Url("/a"), file);
        ASSERT_TRUE(fwtest::WaitUntil([&] { return socket.Ended(); }, kWait));
        EXPECT_EQ(std::filesystem::is_symlink(chosen), wasLink) << "a link stays a link";
        if (c.lands.empty()) {
            EXPECT_EQ(socket.errors, std::vector<int>{1});
            EXPECT_EQ(socket.ErrorMessage(), "The target file can't be written: Too many levels of symbolic links");
            // After the failure, chosen/ holds only the link: no temporary file is left beside it.
            EXPECT_EQ(testsupport::FolderEntries(folder + "/chosen"), std::vector<std::string>{"update.zip"});
            continue;
        }
        ASSERT_EQ(socket.completions, 1);
        EXPECT_EQ(socket.completedFile, file);
        const std::string landed = folder + "/" + c.lands;
        EXPECT_EQ(testsupport::ReadFile(landed), "the new update");
        // Reading through the link shows the new content too.
        EXPECT_EQ(testsupport::ReadFile(chosen), "the new update");
        struct stat st {};
        ASSERT_EQ(stat(landed.c_str(), &st), 0);
        // The mask 07777 also compares the setuid, setgid and sticky bits, not only the permission
        // bits.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        // No temporary file is left, beside the link or beside where it landed.
        for (const auto& where : {chosen, landed})
            for (const auto& entry : testsupport::FolderEntries(std::filesystem::path(where).parent_path()))
                EXPECT_NE(entry[0], '.') << entry;
    }
}

// A file's name may take the folder's whole limit of 255 bytes, so its temporary name keeps only its
// start; a cut that would split a character falls before that character.
TEST_F(HTTPSocketTest, ALongNameIsCutBeforeACharacterInItsTemporaryName) {
    local.AddStallingRoute("/stall");
    local.Start();
    // name is 125 two-byte characters plus ".zip", 254 bytes. kept is 120 characters, 240 bytes:
    // the 241st byte would be the first byte of the 121st character, so the cut falls before it.
    std::string name, kept;
    for (int i = 0; i < 125; ++i) name += "\xc3\xa9";  // the room of 241 bytes ends inside the 121st
    for (int i = 0; i < 120; ++i) kept += "\xc3\xa9";
    name += ".zip";
    const std::string folder = testsupport::TestFolder() + "/long";
    auto file = std::make_shared<FolderItem>(testsupport::WriteFile(folder + "/" + name, "previous"));
    RecordingSocket socket;
    // The stall keeps the transfer running, so the temporary file can be looked at.
    socket.Get(local.Url("/stall"), file);
    const auto entries = testsupport::FolderEntries(folder);
    ASSERT_EQ(entries.size(), 2u);
    // The temporary name is a dot, the kept start of the name, ".tmp-" and then 8 lowercase hex
    // digits: 1 + 240 + 5 + 8 = 254 bytes.
    const std::string prefix = "." + kept + ".tmp-";
    EXPECT_EQ(entries[0].substr(0, prefix.size()), prefix);
    EXPECT_EQ(entries[0].size(), prefix.size() + 8);
    EXPECT_EQ(entries[0].find_first_not_of("0123456789abcdef", prefix.size()), std::string::npos);
    // Close removes the temporary file, leaving only the target.
    socket.Close();
    EXPECT_EQ(testsupport::FolderEntries(folder), std::vector<std::string>{name});
}

// A download killed half way (power lost) left its temporary file; the next download of that file
// removes it, and nothing else: not another file's, not one that a running download is writing.
TEST_F(HTTPSocketTest, ADownloadRemovesWhatAKilledDownloadOfItsFileLeft) {
    local.server.Get("/a", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("the new update", "application/zip");
    });
    local.AddStallingRoute("/stall");
    local.Start();
    const std::string folder = testsupport::TestFolder() + "/sweep";
    auto file = std::make_shared<FolderItem>(testsupport::WriteFile(folder + "/update.zip", "the user's own file"));
    // This download is started first, so its temporary file exists before the sweep and must
    // survive it.
    RecordingSocket running;  // a download of the same file, still on its way
    running.Get(local.Url("/stall"), file);
    const auto before = testsupport::FolderEntries(folder);
    ASSERT_EQ(before.size(), 2u);
    // before[0] is taken as the running download's temporary file; the other entry is update.zip.
    const std::string runningTemp = before[0];
    // This one has the target's temporary form with 8 hex digits, so it is the only one the next
    // download removes. "notours" has no hex suffix, .other.zip belongs to another target, and the
    // last file has no leading dot.
    testsupport::WriteFile(folder + "/.update.zip.tmp-0badf00d", "half of last week's download");
    testsupport::WriteFile(folder + "/.update.zip.tmp-notours", "");
    testsupport::WriteFile(folder + "/.other.zip.tmp-12345678", "");
    testsupport::WriteFile(folder + "/update.zip.tmp-12345678", "");

    RecordingSocket socket;
    socket.Get(local.Url("/a"), file);
    ASSERT_TRUE(fwtest::WaitUntil([&] { return socket.Ended(); }, kWait));
    EXPECT_EQ(socket.completions, 1);
    EXPECT_EQ(testsupport::ReadFile(file->NativePath()), "the new update");
    std::vector<std::string> kept = {".other.zip.tmp-12345678", ".update.zip.tmp-notours", "update.zip",
                                     "update.zip.tmp-12345678"};
    std::vector<std::string> withRunning = kept;
    withRunning.push_back(runningTemp);
    std::sort(withRunning.begin(), withRunning.end());
    // After the sweep, the running download's temporary file is still there beside the kept
    // entries.
    EXPECT_EQ(testsupport::FolderEntries(folder), withRunning);
    running.Close();
    // Closing the running download removes its own temporary file.
    EXPECT_EQ(testsupport::FolderEntries(folder), kept);
}

// The rename is in place either way; that it may not survive a power cut is logged.
TEST_F(HTTPSocketTest, AFolderThatCannotBeFlushedAfterTheRenameIsLogged) {
    local.server.Get("/a", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("the new update", "application/zip");
    });
    local.Start();
    const std::string folder = testsupport::TestFolder() + "/unflushed";
    auto file = std::make_shared<FolderItem>(testsupport::WriteFile(folder + "/update.zip", "old"));
    // The folder sync that follows the rename fails with EIO. The download must still complete,
    // and one line must go to the log.
    fwtest::FailFolderSync(EIO);
    RecordingSocket socket;
    socket.Get(local.Url("/a"), file);
    ASSERT_TRUE(fwtest::WaitUntil([&] { return socket.Ended(); }, kWait));
    EXPECT_EQ(socket.completions, 1);
    EXPECT_EQ(testsupport::ReadFile(file->NativePath()), "the new update");
    EXPECT_EQ(fwtest::SystemLog(),
              std::vector<std::string>{"The folder " + folder + " could not be flushed: Input/output error"});
}

TEST_F(HTTPSocketTest, TargetThatCannotBePreparedGivesErrorOne) {
    local.server.Get("/a", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    local.Start();
    std::filesystem::create_directories(testsupport::TestFolder() + "/a folder");
    // A folder, a path in a folder that does not exist, and no target at all; each must fail with
    // error 1.
    const std::vector<std::shared_ptr<FolderItem>> targets = {
        Target("a folder"),
        Target("no such folder/download.zip"),
        nullptr,
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target ? target->NativePath() : "nil");
        RecordingSocket socket;
        socket.Get(local.Url("/a"), target);
        // Get itself reports nothing; the error comes later, through the event loop.
        EXPECT_TRUE(socket.errors.empty());  // through the event loop, not at once
        ASSERT_TRUE(fwtest::WaitUntil([&] { return socket.Ended(); }, kWait));
        // Runs the loop a little longer, so a second error or any other late event would also be
        // counted.
        fwtest::ProcessEvents(100);
        EXPECT_EQ(socket.errors, std::vector<int>{1});
        EXPECT_EQ(socket.completions, 0);
        EXPECT_TRUE(socket.progress.empty());
    }
}

TEST_F(HTTPSocketTest, AsynchronousFailuresGiveTheTransferErrorNumber) {
    local.AddStallingRoute("/stall");
    local.Start();
    // A transfer that receives nothing for one second fails.
    curlbase::SetStallSecondsForTesting(1);

    RecordingSocket stalled;
    stalled.Get(local.Url("/stall"), Target("stalled.zip"));
    ASSERT_TRUE(fwtest::WaitUntil([&] { return stalled.Ended(); }, kWait));
    EXPECT_EQ(stalled.errors, std::vector<int>{28});  // CURLE_OPERATION_TIMEDOUT
    EXPECT_EQ(stalled.completions, 0);
    // The bytes that came before the stall were still reported as progress.
    EXPECT_EQ(stalled.Received(), "partial");
    EXPECT_FALSE(Target("stalled.zip")->Exists()) << "a failed download leaves no partial file";

    testsupport::RefusingPort refusing;
    RecordingSocket refused;
    refused.Get(refusing.Url("/x"), Target("refused.zip"));
    ASSERT_TRUE(fwtest::WaitUntil([&] { return refused.Ended(); }, kWait));
    EXPECT_EQ(refused.errors, std::vector<int>{7});  // CURLE_COULDNT_CONNECT
    EXPECT_FALSE(refused.ErrorMessage().empty());
    EXPECT_FALSE(Target("refused.zip")->Exists());
}

TEST_F(HTTPSocketTest, CloseStopsTheTransferAndNoFurtherEventArrives) {
    local.AddStallingRoute("/stall");
    local.Start();
    RecordingSocket socket;
    socket.Get(local.Url("/stall"), Target());
    ASSERT_TRUE(fwtest::WaitUntil([&] { return !socket.progress.empty(); }, kWait));
    socket.Close();
    EXPECT_FALSE(socket.IsConnected());
    // The count taken after Close. Running the loop for 1.5 s must not add to it.
    const size_t seen = socket.Events();
    fwtest::ProcessEvents(1500);
    EXPECT_EQ(socket.Events(), seen);
    EXPECT_FALSE(Target()->Exists()) << "a closed download leaves no partial file";

    // Dropping the socket closes its transfer the same way.
    auto dropped = std::make_unique<RecordingSocket>();
    dropped->Get(local.Url("/stall"), Target("dropped.zip"));
    ASSERT_TRUE(fwtest::WaitUntil([&] { return !dropped->progress.empty(); }, kWait));
    // The destructor stops the transfer and removes its temporary file, just as Close does.
    dropped.reset();
    EXPECT_FALSE(Target("dropped.zip")->Exists());
}

TEST_F(HTTPSocketTest, ProgressIsCoalescedAndCarriesDataOnlyWhenAsked) {
    // 8 MiB sent in 4 KiB pieces makes 2048 pieces, far more than the reports allowed.
    const size_t size = 8 << 20;
    local.server.Get("/pieces", [&](const httplib::Request&, httplib::Response& res) {
        ServePieces(res, size, 'p', 4096);
    });
    local.Start();
    for (bool carriesData : {true, false}) {
        SCOPED_TRACE(carriesData ? "with data" : "counts only");
        RecordingSocket socket;
        socket.carriesData = carriesData;
        auto file = Target();
        const auto start = std::chrono::steady_clock::now();
        socket.Get(local.Url("/pieces"), file);
        ASSERT_TRUE(fwtest::WaitUntil([&] { return socket.Ended(); }, kWait));
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(socket.completions, 1);
        // One report per 50 ms at most, and one for the last bytes; 2048 pieces arrived.
        ASSERT_FALSE(socket.progress.empty());
        // With one report per 50 ms plus the last, a 400 ms download allows at most 400/50 + 2 =
        // 10 reports.
        EXPECT_LE(socket.progress.size(), static_cast<size_t>(ms.count() / 50 + 2));
        EXPECT_EQ(socket.progress.back().received, static_cast<int64_t>(size));
        EXPECT_EQ(socket.Received().size(), carriesData ? size : 0u);
        EXPECT_EQ(testsupport::ReadFile(file->NativePath()).size(), size);
    }
}

// Write system calls this process has made so far; -1 where the kernel keeps no count.
long long WriteCalls() {
    // Reads name/value pairs from /proc/self/io until "syscw:". A missing file, or a failed read,
    // ends the loop and gives -1.
    std::ifstream io("/proc/self/io");
    std::string field;
    long long value = 0;
    while (io >> field >> value)
        if (field == "syscw:") return value;
    return -1;
}

TEST_F(HTTPSocketTest, TheBodyIsWrittenInLargeBlocks) {
    // 10 MiB in all.
    const size_t size = 10 << 20;
    // Pieces of 16 KiB, the most libcurl hands over at a time.
    local.server.Get("/pieces", [&](const httplib::Request&, httplib::Response& res) {
        ServePieces(res, size, 'p', 16 << 10);
    });
    local.Start();
    // Without the count there is nothing to measure, so the test is skipped rather than failed.
    if (WriteCalls() < 0) GTEST_SKIP() << "no count of write calls";
    RecordingSocket socket;
    socket.carriesData = false;
    auto file = Target();
    const long long before = WriteCalls();
    socket.Get(local.Url("/pieces"), file);
    ASSERT_TRUE(fwtest::WaitUntil([&] { return socket.Ended(); }, kWait));
    const long long calls = WriteCalls() - before;  // the event loop's wake-ups included
    EXPECT_EQ(socket.completions, 1);
    EXPECT_EQ(file->Length(), size);
    // 10 MiB / 64 KiB = 160. Fewer write calls than that means the writes average more than 64 KiB
    // each.
    EXPECT_LT(calls, static_cast<long long>(size / (64 << 10))) << "writes of 64 KiB or more";
}

TEST_F(HTTPSocketTest, HeldBackProgressArrivesWithoutFurtherData) {
    local.server.Get("/two-then-stall", [this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
            // "first" at offset 0 and "second" at offset 5. At offset 11 the server stalls, so no
            // further bytes come and the reply never ends.
            if (offset == 0) return sink.write("first", 5);
            if (offset == 5) {
                // Close behind the first report, so the second is held back.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return sink.write("second", 6);
            }
            local.Stall();
            sink.done();
            return true;
        });
    });
    local.Start();
    RecordingSocket socket;
    socket.Get(local.Url("/two-then-stall"), Target());
    // The held-back report for "second" must still arrive while no more data comes in.
    ASSERT_TRUE(fwtest::WaitUntil([&] { return socket.Received() == "firstsecond"; }, kWait));
    // Not ended, because the server is still stalled.
    EXPECT_FALSE(socket.Ended());
}

TEST_F(HTTPSocketTest, CloseDropsEventsAlreadyQueued) {
    // 64 KiB, small enough that the whole reply has usually arrived by the first event.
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
    // Only that first event got through; the progress and completion already queued behind it are
    // dropped.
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
        // Points at the shared_ptr that owns this socket, so the handlers can let go of the last
        // reference from inside an event.
        std::shared_ptr<Dropping>* holder = nullptr;
        int* completions = nullptr;
        int* progress = nullptr;
        void Event_ReceiveProgress(int64_t, int64_t, const std::string&) override {
            // The first progress event returns normally; only the second one, or the completion,
            // drops the socket.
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
    // Waits until one of the handlers has reset the pointer.
    ASSERT_TRUE(fwtest::WaitUntil([&] { return !socket; }, kWait));
    // Keeps the loop running after the socket is gone, so events still queued for it are processed
    // while the test is running.
    fwtest::ProcessEvents(300);
    EXPECT_GE(progress, 1);
}

TEST_F(HTTPSocketTest, ExceptionOfAHandlerReachesTheApplication) {
    local.server.Get("/a", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    local.Start();
    auto app = std::make_shared<testsupport::RecordingApplication>();
    // Registers the recording application, which collects the messages of exceptions that escape a
    // handler.
    RegisterApplication(app);
    struct Throwing : HTTPSocket {
        bool done = false;
        void Event_DownloadComplete(const std::string&, int, const InternetHeaders&,
                                    const std::shared_ptr<FolderItem>&) override {
            done = true;
            // Thrown from inside the completion event; it must reach the application rather than
            // the code that started the download.
            throw IOException("handler failed");
        }
    } socket;
    socket.Get(local.Url("/a"), Target());
    ASSERT_TRUE(fwtest::WaitUntil([&] { return socket.done; }, kWait));
    fwtest::ProcessEvents(100);
    // The exception is reported exactly once.
    ASSERT_EQ(app->messages.size(), 1u);
    EXPECT_EQ(app->messages[0], "handler failed");
    // Unregistered so later tests do not report to this application.
    RegisterApplication(nullptr);
}

}  // namespace

// The framework's HTTP client on libcurl. The synchronous Get runs an easy transfer on the calling
// thread; the asynchronous Get drives a multi handle from Qt's event loop (a socket notifier per
// socket libcurl watches, one timer for libcurl's time-outs) and delivers its events as queued calls,
// progress at most every kProgressInterval so a fast download is not slowed by its own reports.
#include "framework/HTTPSocket.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

#include "framework/Application.h"
#include "framework/BusyCursor.h"
#include "framework/FileReplace.h"
#include "framework/Files.h"
#include "framework/QuitSignal.h"
#include "framework/Recorder.h"
#include "curl/CurlGlobal.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr auto kProgressInterval = std::chrono::milliseconds(50);
constexpr long kDownloadBufferBytes = 512 * 1024;  // libcurl's largest
// libcurl hands over at most 16 KiB at a time; they are collected into writes of this size.
constexpr size_t kFileBufferBytes = 256 * 1024;
constexpr off_t kWritebackStepBytes = 1024 * 1024;

bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// One header line of the reply; a status line starts a new header block (after 100 Continue, say).
void takeHeaderLine(InternetHeaders& headers, const char* data, size_t size) {
    std::string line(data, size);
    if (line.compare(0, 5, "HTTP/") == 0) {
        headers = InternetHeaders();
        return;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    headers.Append(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
}

std::string errorText(CURLcode code, const char* buffer) {
    if (code == CURLE_OK) return "";
    return buffer[0] ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

std::string notSavedText(int err) { return "The download could not be saved: " + std::string(std::strerror(err)); }

std::string secondsText(long seconds) { return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds"); }
}  // namespace

std::string InternetHeaders::Value(const std::string& name) const {
    for (const auto& [key, value] : values_)
        if (equalsNoCase(key, name)) return value;
    return "";
}

namespace fwhttp {
// One asynchronous download. Queued events hold only a weak reference and check `closed`, so a
// transfer that was closed (or whose socket is gone) delivers nothing more, queued events included.
struct AsyncTransfer : std::enable_shared_from_this<AsyncTransfer> {
    HTTPSocket* owner = nullptr;
    HTTPSocket::Impl* impl = nullptr;
    bool closed = false;
    bool running = false;
    std::string url;
    std::shared_ptr<FolderItem> target;
    std::string finalPath;  // the target, or the file its symbolic link points to
    std::string tempPath;   // the body goes here until it is complete, then it is renamed onto finalPath
    int fd = -1;            // tempPath's
    std::unique_ptr<char[]> buffer;
    size_t blockBytes = kFileBufferBytes;
    size_t buffered = 0;
    off_t written = 0;      // handed to the kernel so far
    off_t syncedBytes = 0;  // of those, handed to the disk
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    QObject* context = nullptr;  // parent of the notifiers and the timers
    QTimer* timer = nullptr;
    QTimer* progressTimer = nullptr;  // the next progress report, when one is held back
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    std::map<curl_socket_t, Watch> watches;
    int64_t received = 0;
    int64_t total = -1;  // the announced length, 0 when none; -1 until the body starts
    bool carryData = true;
    std::string unreportedData;  // bytes since the last progress report, when carryData
    int64_t reported = 0;
    Clock::time_point lastReport;
    InternetHeaders headers;
    curlbase::HeaderBudget headerBytes;
    std::string reason;  // the transfer's own reason for failing, before libcurl's
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    ~AsyncTransfer() { teardown(); }

    // Queues one event of this transfer for the event loop.
    void post(std::function<void(HTTPSocket&)> event) {
        std::weak_ptr<AsyncTransfer> weak = weak_from_this();
        QObject* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [weak, event = std::move(event)] {
                // The strong reference keeps this transfer valid even when the handler drops the socket.
                std::shared_ptr<AsyncTransfer> self = weak.lock();
                if (!self || self->closed) return;
                HTTPSocket* socket = self->owner;
                DispatchEvent([&] { event(*socket); });
            },
            Qt::QueuedConnection);
    }

    int open();
    void start();
    int store(const char* data, size_t size);
    int writeOut(const char* data, size_t size);
    bool isWholeFile(long status) const;
    CURLcode putInPlace();
    void finish(CURLcode code);
    void teardown();
    void progressDue();
    void reportProgress();
    void watch(curl_socket_t socket, int what);
    void drive(curl_socket_t socket, int events);

    static size_t onWrite(char* data, size_t size, size_t count, void* user);
    static size_t onHeader(char* data, size_t size, size_t count, void* user);
    static int onSocket(CURL*, curl_socket_t socket, int what, void* user, void*);
    static int onTimer(CURLM*, long milliseconds, void* user);
};

}  // namespace fwhttp
using fwhttp::AsyncTransfer;

struct HTTPSocket::Impl {
    std::shared_ptr<AsyncTransfer> transfer;
    int status = 0;
    std::string error;
};

void AsyncTransfer::start() {
    easy = curl_easy_init();
    multi = curl_multi_init();
    if (!easy || !multi) {
        finish(CURLE_FAILED_INIT);
        return;
    }
    curlbase::OptionSetter set(easy);
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_WRITEFUNCTION, &AsyncTransfer::onWrite);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_HEADERFUNCTION, &AsyncTransfer::onHeader);
    set(CURLOPT_HEADERDATA, this);
    // Fewer, larger reads: a fast download spends less time in libcurl and the event loop.
    set(CURLOPT_BUFFERSIZE, kDownloadBufferBytes);
    curlbase::ApplyLimits(set, kCurlConnectTimeoutSeconds);
    if (set.Result() != CURLE_OK) {
        reason = curlbase::OptionRefusedText(set.Result());
        finish(set.Result());
        return;
    }
    // Without its socket and timer callbacks the transfer would never move.
    for (CURLMcode code : {curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &AsyncTransfer::onSocket),
                           curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this),
                           curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &AsyncTransfer::onTimer),
                           curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this)}) {
        if (code != CURLM_OK) {
            finish(CURLE_FAILED_INIT);
            return;
        }
    }

    context = new QObject;
    timer = new QTimer(context);
    timer->setSingleShot(true);
    progressTimer = new QTimer(context);
    progressTimer->setSingleShot(true);
    std::weak_ptr<AsyncTransfer> weak = weak_from_this();
    QObject::connect(timer, &QTimer::timeout, context, [weak] {
        if (auto self = weak.lock()) self->drive(CURL_SOCKET_TIMEOUT, 0);
    });
    QObject::connect(progressTimer, &QTimer::timeout, context, [weak] {
        if (auto self = weak.lock()) self->reportProgress();
    });

    running = true;
    CURLMcode added = curl_multi_add_handle(multi, easy);
    if (added != CURLM_OK) finish(CURLE_FAILED_INIT);
}

void AsyncTransfer::watch(curl_socket_t socket, int what) {
    auto drop = [](QSocketNotifier*& notifier) {
        if (!notifier) return;
        // It may be the notifier whose signal is being delivered right now.
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    };
    if (what == CURL_POLL_REMOVE) {
        auto it = watches.find(socket);
        if (it != watches.end()) {
            drop(it->second.read);
            drop(it->second.write);
            watches.erase(it);
        }
        return;
    }
    Watch& w = watches[socket];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    std::weak_ptr<AsyncTransfer> weak = weak_from_this();
    auto make = [&](QSocketNotifier::Type type, int events) {
        auto* n = new QSocketNotifier(static_cast<qintptr>(socket), type, context);
        QObject::connect(n, &QSocketNotifier::activated, context, [weak, socket, events] {
            if (auto self = weak.lock()) self->drive(socket, events);
        });
        return n;
    };
    if (wantRead && !w.read) w.read = make(QSocketNotifier::Read, CURL_CSELECT_IN);
    if (wantWrite && !w.write) w.write = make(QSocketNotifier::Write, CURL_CSELECT_OUT);
    if (w.read) w.read->setEnabled(wantRead);
    if (w.write) w.write->setEnabled(wantWrite);
}

void AsyncTransfer::drive(curl_socket_t socket, int events) {
    if (!multi || !running) return;
    int stillRunning = 0;
    curl_multi_socket_action(multi, socket, events, &stillRunning);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
            finish(msg->data.result);
            return;
        }
    }
}

// The temporary file beside where the body lands, with the permission bits of the file it will replace;
// 0, or the errno of what failed.
int AsyncTransfer::open() {
    if (!target) return EINVAL;
    if (target->Directory()) return EISDIR;
    if (int err = fwinternal::FollowLinks(target->NativePath(), finalPath)) return err;
    fd = fwinternal::CreateTempBeside(finalPath, 0666, tempPath);
    if (fd < 0) return errno;
    struct stat old;
    if (stat(finalPath.c_str(), &old) == 0 && fchmod(fd, old.st_mode & 0777) != 0) return errno;
    if (fwinternal::testMode() && fwinternal::recorder().downloadBlockBytes > 0)
        blockBytes = fwinternal::recorder().downloadBlockBytes;
    buffer = std::make_unique<char[]>(blockBytes);
    return 0;
}

// Collects the body into the buffer; 0, or the errno of a failed write.
int AsyncTransfer::store(const char* data, size_t size) {
    if (buffered + size > blockBytes) {
        if (int err = writeOut(buffer.get(), std::exchange(buffered, 0))) return err;
    }
    if (size >= blockBytes) return writeOut(data, size);
    std::memcpy(buffer.get() + buffered, data, size);
    buffered += size;
    return 0;
}

// Writes to the temporary file; every MiB the disk starts writing what came, so the flush before the
// rename has little left to wait for (a failure of that writeback shows in the flush).
int AsyncTransfer::writeOut(const char* data, size_t size) {
    if (!fwinternal::WriteAll(fd, data, size)) return errno;
    written += static_cast<off_t>(size);
    if (written - syncedBytes >= kWritebackStepBytes) {
        sync_file_range(fd, syncedBytes, written - syncedBytes, SYNC_FILE_RANGE_WRITE);
        syncedBytes = written;
    }
    return 0;
}

// A 200 reply with a body: anything else is no file to keep. libcurl fails a body shorter than
// announced and reads no further than announced.
bool AsyncTransfer::isWholeFile(long status) const { return status == 200 && received > 0; }

// The whole body is in the temporary file: written out, flushed to disk and renamed into place.
CURLcode AsyncTransfer::putInPlace() {
    int err = writeOut(buffer.get(), std::exchange(buffered, 0));
    if (err == 0 && fsync(fd) != 0) err = errno;
    if (::close(std::exchange(fd, -1)) != 0 && err == 0 && errno != EINTR) err = errno;
    if (err == 0) err = fwinternal::RenameIntoPlace(tempPath, finalPath);
    if (err != 0) {
        reason = notSavedText(err);
        return CURLE_WRITE_ERROR;
    }
    tempPath.clear();
    return CURLE_OK;
}

void AsyncTransfer::finish(CURLcode code) {
    long status = 0;
    if (easy) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (headerBytes.exceeded) {
        code = CURLE_FILESIZE_EXCEEDED;
        reason = curlbase::HeadersTooLargeText();
    }
    // Anything but a whole file leaves the target as it was.
    bool saved = false;
    if (code == CURLE_OK && fd >= 0 && isWholeFile(status)) {
        code = putInPlace();
        saved = code == CURLE_OK;
    }
    std::string error = reason.empty() ? errorText(code, errorBuffer) : reason;
    teardown();  // removes a temporary file that was not put in place
    if (impl) {
        impl->status = static_cast<int>(status);
        impl->error = error;
    }
    reportProgress();  // the last bytes before the end
    if (code == CURLE_OK) {
        post([url = url, status, headers = headers, file = saved ? target : nullptr](HTTPSocket& s) {
            s.Event_DownloadComplete(url, static_cast<int>(status), headers, file);
        });
    } else {
        post([code](HTTPSocket& s) { s.Event_Error(static_cast<int>(code)); });
    }
}

void AsyncTransfer::teardown() {
    running = false;
    if (timer) timer->stop();
    if (progressTimer) progressTimer->stop();
    for (auto& [socket, w] : watches) {
        (void)socket;
        for (QSocketNotifier* n : {w.read, w.write})
            if (n) n->setEnabled(false);
    }
    if (multi && easy) curl_multi_remove_handle(multi, easy);  // may report sockets to remove
    watches.clear();
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    easy = nullptr;
    multi = nullptr;
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!tempPath.empty()) {
        ::unlink(tempPath.c_str());
        tempPath.clear();
    }
    if (context) {
        context->deleteLater();  // takes the notifiers and the timers with it
        context = nullptr;
        timer = nullptr;
        progressTimer = nullptr;
    }
}

// Reports now, or arms the progress timer when the last report is too recent.
void AsyncTransfer::progressDue() {
    if (!progressTimer || progressTimer->isActive()) return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(kProgressInterval - (Clock::now() - lastReport));
    if (wait.count() <= 0)
        reportProgress();
    else
        progressTimer->start(wait);
}

void AsyncTransfer::reportProgress() {
    if (received == reported) return;
    reported = received;
    lastReport = Clock::now();
    post([received = received, total = total > 0 ? total : 0, data = std::move(unreportedData)](HTTPSocket& s) {
        s.Event_ReceiveProgress(received, total, data);
    });
    unreportedData.clear();
}

size_t AsyncTransfer::onWrite(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<AsyncTransfer*>(user);
    const size_t n = size * count;
    if (int err = self->store(data, n)) {
        self->reason = notSavedText(err);
        return 0;  // ends the transfer
    }
    if (self->total < 0) {
        curl_off_t length = -1;
        curl_easy_getinfo(self->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        self->total = length > 0 ? static_cast<int64_t>(length) : 0;
    }
    self->received += static_cast<int64_t>(n);
    if (self->carryData) self->unreportedData.append(data, n);
    self->progressDue();
    return n;
}

size_t AsyncTransfer::onHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<AsyncTransfer*>(user);
    if (!self->headerBytes.Take(size * count)) return 0;  // ends the transfer
    takeHeaderLine(self->headers, data, size * count);
    return size * count;
}

int AsyncTransfer::onSocket(CURL*, curl_socket_t socket, int what, void* user, void*) {
    auto* self = static_cast<AsyncTransfer*>(user);
    if (self->context) self->watch(socket, what);
    return 0;
}

int AsyncTransfer::onTimer(CURLM*, long milliseconds, void* user) {
    auto* self = static_cast<AsyncTransfer*>(user);
    if (!self->timer) return 0;
    if (milliseconds < 0)
        self->timer->stop();
    else
        self->timer->start(static_cast<int>(milliseconds));
    return 0;
}

namespace {
// The synchronous Get: the body, and a clock that restarts whenever the connection is made or
// bytes arrive.
struct SyncTransfer {
    CURL* easy = nullptr;
    std::string body;
    InternetHeaders headers;
    curlbase::HeaderBudget headerBytes;
    std::chrono::seconds idleLimit{0};
    std::chrono::seconds totalLimit{0};
    Clock::time_point started;
    Clock::time_point lastActivity;
    curl_off_t lastReceived = 0;
    bool connected = false;
    bool timedOut = false;
    bool overTime = false;
    bool tooLarge = false;

    void touch() { lastActivity = Clock::now(); }

    static size_t onWrite(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<SyncTransfer*>(user);
        const size_t n = size * count;
        if (self->body.size() + n > static_cast<size_t>(kMaxReplyBytes)) {
            self->tooLarge = true;
            return 0;  // ends the transfer
        }
        self->body.append(data, n);
        self->touch();
        if (fwinternal::testMode()) {
            if (auto hook = std::exchange(fwinternal::recorder().onSynchronousReceive, nullptr)) hook();
        }
        return n;
    }
    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<SyncTransfer*>(user);
        if (!self->headerBytes.Take(size * count)) return 0;  // ends the transfer
        takeHeaderLine(self->headers, data, size * count);
        self->touch();
        return size * count;
    }
    static int onProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
        auto* self = static_cast<SyncTransfer*>(user);
        if (quitsignal::Pending()) return 1;
        if (received != self->lastReceived) {
            self->lastReceived = received;
            self->touch();
        }
        if (!self->connected) {
            curl_off_t connectTime = 0;
            curl_easy_getinfo(self->easy, CURLINFO_CONNECT_TIME_T, &connectTime);
            if (connectTime > 0) {
                self->connected = true;
                self->touch();
            }
        }
        const auto now = Clock::now();
        if (now - self->started >= self->totalLimit) {
            self->overTime = true;
            return 1;
        }
        if (now - self->lastActivity >= self->idleLimit) {
            self->timedOut = true;
            return 1;
        }
        return 0;
    }
};
}  // namespace

HTTPSocket::HTTPSocket() : d(std::make_unique<Impl>()) { curlbase::EnsureGlobalInit(); }

HTTPSocket::~HTTPSocket() { Close(); }

std::string HTTPSocket::Get(const std::string& url, int timeoutSeconds) {
    Close();
    d->status = 0;
    d->error.clear();
    const long timeout = timeoutSeconds > 0 ? timeoutSeconds : curlbase::StallSeconds();

    SyncTransfer t;
    t.easy = curl_easy_init();
    if (!t.easy) {
        d->error = curl_easy_strerror(CURLE_FAILED_INIT);
        return "";
    }
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    t.idleLimit = std::chrono::seconds(timeout);
    t.totalLimit = std::chrono::seconds(curlbase::CappedTotalSeconds(kTotalSeconds));
    t.touch();
    t.started = t.lastActivity;
    curlbase::OptionSetter set(t.easy);
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_WRITEFUNCTION, &SyncTransfer::onWrite);
    set(CURLOPT_WRITEDATA, &t);
    set(CURLOPT_HEADERFUNCTION, &SyncTransfer::onHeader);
    set(CURLOPT_HEADERDATA, &t);
    set(CURLOPT_XFERINFOFUNCTION, &SyncTransfer::onProgress);
    set(CURLOPT_XFERINFODATA, &t);
    set(CURLOPT_NOPROGRESS, 0L);
    // The idle and total limits are watched by onProgress, so the stall rule stays the common one. A
    // length announced beyond the cap fails before the body; onWrite stops any other.
    curlbase::ApplyLimits(set, timeout, 0, kMaxReplyBytes);
    if (set.Result() != CURLE_OK) {
        curl_easy_cleanup(t.easy);
        d->error = curlbase::OptionRefusedText(set.Result());
        return "";
    }

    const BusyCursor busy;
    CURLcode code = curl_easy_perform(t.easy);
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(t.easy);

    d->status = static_cast<int>(status);
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        d->error = curlbase::ReplyTooLargeText();
        return "";
    }
    if (t.headerBytes.exceeded) {
        d->error = curlbase::HeadersTooLargeText();
        return "";
    }
    if (t.overTime)
        d->error = "Timed out: the reply took longer than " + secondsText(t.totalLimit.count());
    else if (t.timedOut)
        d->error = "Timed out: nothing received for " + secondsText(timeout);
    else
        d->error = errorText(code, errorBuffer);
    return t.body;
}

void HTTPSocket::Get(const std::string& url, const std::shared_ptr<FolderItem>& file) {
    Close();
    d->status = 0;
    d->error.clear();
    auto t = std::make_shared<AsyncTransfer>();
    t->owner = this;
    t->impl = d.get();
    t->url = url;
    t->target = file;
    t->carryData = ProgressCarriesData();
    d->transfer = t;
    // The body goes into a new file beside the target, so the target keeps what it held until a
    // whole download replaces it.
    if (const int err = t->open()) {
        d->error = "The target file can't be written: " + std::string(std::strerror(err));
        t->teardown();
        t->post([](HTTPSocket& s) { s.Event_Error(1); });
        return;
    }
    t->start();
}

void HTTPSocket::Close() {
    if (!d->transfer) return;
    std::shared_ptr<AsyncTransfer> t = std::move(d->transfer);
    d->transfer.reset();
    t->closed = true;
    t->impl = nullptr;
    t->teardown();
}

bool HTTPSocket::IsConnected() const { return d->transfer && d->transfer->running; }

int HTTPSocket::HTTPStatusCode() const { return d->status; }

std::string HTTPSocket::ErrorMessage() const { return d->error; }

void HTTPSocket::Event_ReceiveProgress(int64_t, int64_t, const std::string&) {}

void HTTPSocket::Event_DownloadComplete(const std::string&, int, const InternetHeaders&,
                                        const std::shared_ptr<FolderItem>&) {}

void HTTPSocket::Event_Error(int) {}

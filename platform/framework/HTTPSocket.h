#pragma once
// The framework's HTTP client (on libcurl). Every transfer has a connect time-out and is abandoned
// when no byte arrives for a while, so none can hang the program; the synchronous Get, which blocks
// the event loop and holds its reply in memory, is also bounded in time and in size.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "curl/HttpStatus.h"
#include "curl/TransferLimits.h"

class FolderItem;

class InternetHeaders {
public:
    void Append(const std::string& name, const std::string& value) { values_.emplace(name, value); }
    // The first value of a header (name matched without regard to case), "" when absent.
    std::string Value(const std::string& name) const;

private:
    std::multimap<std::string, std::string> values_;
};

class HTTPSocket {
public:
    HTTPSocket();
    virtual ~HTTPSocket();  // closes a running transfer
    HTTPSocket(const HTTPSocket&) = delete;
    HTTPSocket& operator=(const HTTPSocket&) = delete;

    // The synchronous Get ends after this long however steadily data arrive (a trickling server
    // must not freeze the program; tests may cap it, curlbase::SetTotalSecondsCapForTesting), and
    // refuses a reply longer than kMaxReplyBytes.
    static constexpr int kTotalSeconds = 15;

    // Synchronous GET: blocks until the body is complete, an error occurs, nothing has happened on
    // the connection for `timeoutSeconds` (restarted whenever the connection is made or data arrive),
    // or kTotalSeconds have passed. Returns the body received so far, possibly "", and "" when the
    // reply is longer than kMaxReplyBytes. The HTTP status is in HTTPStatusCode(), why it ended early
    // in ErrorMessage().
    std::string Get(const std::string& url, int timeoutSeconds);
    // Asynchronous GET into `file`, with no size or total time limit. Returns at once; the events
    // below follow through the event loop. The body is written as it arrives into a new dot-named
    // file in the same folder, which replaces `file` only once a 200 reply's whole, non-empty body is
    // in, every write checked; any other ending removes it and leaves `file` as it was. The replaced
    // file keeps its permission bits; when `file` is a symbolic link, the file it points to is
    // replaced and the link stays. What a killed download of the same file left there is removed
    // first. When no such file can be made, or `file` is a folder or a link that leads nowhere (a
    // loop), Error(1) follows; ErrorMessage() says why, in the system's words.
    void Get(const std::string& url, const std::shared_ptr<FolderItem>& file);
    // Ends the transfer; no further event of it arrives.
    void Close();
    bool IsConnected() const;
    int HTTPStatusCode() const;
    // libcurl's text for the last failure, "" when none.
    std::string ErrorMessage() const;

    // bytesReceived: body bytes so far; totalBytes: the announced length, 0 when none; newData: the
    // bytes since the previous progress event ("" when ProgressCarriesData() is false). At most about
    // 20 a second, and one for the last bytes before DownloadComplete or Error.
    virtual void Event_ReceiveProgress(int64_t bytesReceived, int64_t totalBytes, const std::string& newData);
    // Whether progress events hand over the received bytes (asked once when a download starts). A
    // socket that only shows progress answers false, so the download's bytes are never copied.
    virtual bool ProgressCarriesData() const { return true; }
    // Once, when the transfer has ended with a whole reply; `file` is the target when it now holds the
    // body, nil when the reply was none to keep (not a 200, or an empty body).
    virtual void Event_DownloadComplete(const std::string& url, int httpStatus, const InternetHeaders& headers,
                                        const std::shared_ptr<FolderItem>& file);
    // 1 when the target can't be prepared, else libcurl's error number.
    virtual void Event_Error(int code);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
